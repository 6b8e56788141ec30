#pragma once

#include "core/LevelFeed.h"
#include "core/ProcessorBase.h"
#include "plugins/qolimiter/BypassFader.h"
#include "plugins/qolimiter/PeakLimiter.h"
#include "plugins/qolimiter/TruePeakEstimator.h"

#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

namespace qo::plugins::qolimiter
{

class Processor : public qo::core::ProcessorBase
{
public:
    Processor();
    ~Processor() override;

    void prepare(double sampleRate, int maxChunkLength) override;
    void process(juce::AudioBuffer<float>& chunk) override;

    juce::AudioProcessorEditor* createEditor() override;

    static Info makeInfo();
    static juce::AudioProcessorValueTreeState::ParameterLayout makeParameterLayout();

    static constexpr double lookaheadMs = 1.5;
    static constexpr double smoothingSeconds = 0.03;
    static constexpr int editorWidth = 560;
    static constexpr int editorHeight = 480;

    // Metering for the editor: levels are raised, gain reduction lowered, by the audio thread.
    qo::core::LevelFeed inputLevels;
    qo::core::LevelFeed outputLevels;
    // [0] newest (taken by the reader), [1] deepest since the last reset; must stay adjacent.
    std::atomic<float> gainReduction[2]{0.0f, 0.0f};

    // For tests and the tools.
    const PeakLimiter& getLimiter() const { return limiter; }
    const TruePeakEstimator& getTruePeak() const { return truePeakEstimator; }
    const BypassFader& getBypassFader() const { return fader; }

private:
    // The input gain on channels 0 and 1, then their linked levels into `levels`.
    void applyInputGainAndLink(juce::AudioBuffer<float>& buffer) noexcept;
    void startAtHostValues(bool bypassed) noexcept;

    juce::SmoothedValue<float> inputGain;
    float inputGainDb = 0.0f; // what the smoother's target was made from
    bool atFirstChunk = true; // since prepare
    PeakLimiter limiter;
    TruePeakEstimator truePeakEstimator;
    BypassFader fader;
    std::vector<float> levels;

    // A parameter as the audio thread reads it: the parameter's own value, which the wrappers
    // store without locks on the audio thread (its listeners hear of it later, off that thread).
    // Hosts can send NaN, which would pass every range clamp and silence the output for good; the
    // parameter's default stands in for it.
    // The conversion from the normalised value (a range with snapping) is only redone when that
    // value changed, which it rarely does from block to block.
    struct HostValue
    {
        const juce::RangedAudioParameter* parameter = nullptr;
        float fallback = 0.0f;
        mutable float normalised = std::numeric_limits<float>::quiet_NaN(), value = 0.0f;

        float get() const noexcept
        {
            if (const float now = parameter->getValue(); now != normalised)
            {
                normalised = now;
                const float v = parameter->convertFrom0to1(now);
                value = std::isfinite(v) ? v : fallback;
            }
            return value;
        }
    };
    HostValue hostValue(const juce::String& id);

    HostValue inGain, ceiling, release, truePeak, bypass;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Processor)
};

} // namespace qo::plugins::qolimiter
