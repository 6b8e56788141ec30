#include "tools/render/Dither.h"

#include <algorithm>
#include <cmath>

namespace qo::tools
{

Dither::Dither(int bitsPerSample, float ceilingGain, int numChannels, juce::int64 seed)
    : lsb(std::ldexp(1.0f, 1 - bitsPerSample)), halfLsb(0.5f * lsb), limit(ceilingGain - lsb)
{
    for (int ch = 0; ch < numChannels; ++ch)
        generators.emplace_back(seed + ch);
}

void Dither::process(juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    const int channels = std::min(buffer.getNumChannels(), static_cast<int>(generators.size()));
    for (int ch = 0; ch < channels; ++ch)
    {
        auto& random = generators[(size_t)ch];
        float* x = buffer.getWritePointer(ch, startSample);
        for (int i = 0; i < numSamples; ++i)
        {
            const float noise = (random.nextFloat() + random.nextFloat() - 1.0f) * lsb;
            const float y = x[i] + noise;
            const float bound = std::max(limit, std::abs(x[i]));
            // JUCE's writers take samples to whole numbers by rounding down (through 32-bit
            // integers); half an LSB more makes that a rounding, without the offset.
            x[i] = std::clamp(y, -bound, bound) + halfLsb;
        }
    }
}

} // namespace qo::tools
