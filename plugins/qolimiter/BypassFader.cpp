/*
 * Cross-fades over 30 ms between processed audio and the delayed input. After prepare(), each
 * block goes to pushDry() before it is processed and to mix() afterwards, both with the same
 * bypass flag. The dry block and its length pass from one to the other, while the history carries
 * the delay line across blocks.
 */
#include "plugins/qolimiter/BypassFader.h"

#include <algorithm>

namespace qo::plugins::qolimiter
{

void BypassFader::prepare(double sampleRate, int d, int maxBlockSize)
{
    delay = std::max(1, d);
    wet.reset(sampleRate, 0.03);
    wet.setCurrentAndTargetValue(1.0f);
    dry.setSize(2, std::max(1, maxBlockSize));
    dry.clear();
    for (auto& h : history)
        h.assign((size_t)(delay + dry.getNumSamples()), 0.0f);
    dryLength = 0;
}

// Audio thread from here on: no allocation.
void BypassFader::pushDry(const juce::AudioBuffer<float>& buffer, bool bypassed) noexcept
{
    const int n = std::min(buffer.getNumSamples(), dry.getNumSamples());
    const int channels = std::min(2, buffer.getNumChannels());
    // Fully processed and staying so: mix() will not read the dry block, only the history
    // of the last `delay` inputs must stay current.
    const bool dryNeeded = bypassed || wet.isSmoothing() || wet.getTargetValue() != 1.0f;
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* x = buffer.getReadPointer(ch);
        float* h = history[ch].data();
        if (dryNeeded)
        {
            // With delay 3, history a b c and block d e, the line becomes a b c d e; a b goes out
            // as the dry block and c d e is kept.
            std::copy(x, x + n, h + delay);
            std::copy(h, h + n, dry.getWritePointer(ch));
            std::copy(h + n, h + n + delay, h);
        }
        else if (n >= delay)
            std::copy(x + n - delay, x + n, h);
        else
        {
            // A block shorter than the delay replaces only the oldest n inputs: a b c followed by
            // d e becomes c d e.
            std::copy(h + n, h + delay, h);
            std::copy(x, x + n, h + delay - n);
        }
    }
    dryLength = dryNeeded ? n : 0;
}

void BypassFader::mix(juce::AudioBuffer<float>& buffer, bool bypassed) noexcept
{
    // The target changes only here, after pushDry() has run, which is why pushDry() tests the flag
    // as well as the smoother.
    wet.setTargetValue(bypassed ? 0.0f : 1.0f);
    if (!wet.isSmoothing() && wet.getTargetValue() == 1.0f)
        return;

    const int n = std::min({buffer.getNumSamples(), dry.getNumSamples(), dryLength});
    const int channels = std::min(2, buffer.getNumChannels());
    float* out[2] = {buffer.getWritePointer(0), channels > 1 ? buffer.getWritePointer(1) : nullptr};
    const float* in[2] = {dry.getReadPointer(0), dry.getReadPointer(1)};

    if (!wet.isSmoothing())
    {
        for (int ch = 0; ch < channels; ++ch)
            std::copy(in[ch], in[ch] + n, out[ch]);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        // Advanced once per sample, outside the channel loop, so both channels share one weight
        // and the ramp keeps its length.
        const float x = wet.getNextValue();
        for (int ch = 0; ch < channels; ++ch)
            out[ch][i] = (1.0f - x) * in[ch][i] + x * out[ch][i];
    }
}

} // namespace qo::plugins::qolimiter
