#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace qo::plugins::qolimiter
{

// Bypass as a cross-fade to the input delayed by the look-ahead, so the latency never
// changes with bypass.
class BypassFader
{
public:
    void prepare(double sampleRate, int delay, int maxBlockSize);
    // Fully bypassed or fully processed from the next buffer on, with no cross-fade.
    void startAt(bool bypassed) noexcept { wet.setCurrentAndTargetValue(bypassed ? 0.0f : 1.0f); }

    // Keeps the input of this buffer, delayed by the look-ahead, for mix(); `bypassed` is the
    // value mix() will be given for this buffer.
    void pushDry(const juce::AudioBuffer<float>& buffer, bool bypassed) noexcept;
    void mix(juce::AudioBuffer<float>& buffer, bool bypassed) noexcept;

    bool isRamping() const { return wet.isSmoothing(); }
    float getWetAmount() const { return wet.getCurrentValue(); }

private:
    juce::SmoothedValue<float> wet;
    juce::AudioBuffer<float> dry;
    // Per channel: the last `delay` inputs in time order followed by the current block.
    std::vector<float> history[2];
    int delay = 1;
    int dryLength = 0;
};

} // namespace qo::plugins::qolimiter
