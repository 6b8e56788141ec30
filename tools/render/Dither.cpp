#include "tools/render/Dither.h"

#include <algorithm>
#include <cmath>

namespace qo::tools
{

Dither::Dither(Kind k, int bitsPerSample, float ceilingGain, int numChannels, juce::int64 seed)
    : kind(k), lsb(std::ldexp(1.0f, 1 - bitsPerSample)), scale(std::ldexp(1.0f, bitsPerSample - 1)),
      limit(ceilingGain - lsb)
{
    for (int ch = 0; ch < numChannels; ++ch)
        channels.push_back({juce::Random(seed + ch), {}});
}

// JUCE's writers take samples to whole numbers by rounding down (through 32-bit integers): each
// value handed on lies half an LSB above the whole sample it means, which makes that a rounding.
void Dither::process(juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    const int count = std::min(buffer.getNumChannels(), static_cast<int>(channels.size()));
    for (int ch = 0; ch < count; ++ch)
    {
        auto& channel = channels[(size_t)ch];
        float* x = buffer.getWritePointer(ch, startSample);
        for (int i = 0; i < numSamples; ++i)
        {
            const float bound = std::max(limit, std::abs(x[i]));
            if (kind == Kind::shaped)
                x[i] = std::clamp(shaped(channel, x[i]), -bound, bound) + 0.5f * lsb;
            else
                x[i] = std::clamp(x[i] + tpdf(channel.random), -bound, bound) + 0.5f * lsb;
        }
    }
}

// The sample less the filtered errors of the samples before, dithered and rounded here to the
// whole sample the writer will make of it; its error feeds the next samples. The error is kept
// within the dither's own span, so that a sample held at the ceiling cannot wind the loop up.
float Dither::shaped(Channel& channel, float x) noexcept
{
    float feedback = 0.0f;
    for (size_t k = 0; k < shapingFilter.size(); ++k)
        feedback += shapingFilter[k] * channel.errors[k];
    const float wanted = x - feedback;
    const float rounded = std::floor((wanted + tpdf(channel.random)) * scale + 0.5f) / scale;
    std::copy_backward(channel.errors.begin(), channel.errors.end() - 1, channel.errors.end());
    channel.errors[0] = std::clamp(rounded - wanted, -1.5f * lsb, 1.5f * lsb);
    return rounded;
}

} // namespace qo::tools
