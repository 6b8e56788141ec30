#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace qo::tools
{

// TPDF dither for an integer output format: the sum of two uniform random values, ±1 LSB of the
// format in all, added after the limiter so that rounding to whole samples leaves noise instead
// of distortion (without it a quiet sine becomes a staircase rich in harmonics). Each channel has
// its own generator, seeded from the render's seed, so a render is the same byte for byte at any
// block size. The noise never takes a sample past the ceiling: near it, the sample keeps its own
// magnitude or one LSB under the ceiling, whichever is larger.
class Dither
{
public:
    Dither(int bitsPerSample, float ceilingGain, int numChannels, juce::int64 seed);

    void process(juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

    float getLsb() const { return lsb; }

private:
    float lsb;
    float halfLsb;
    float limit;
    std::vector<juce::Random> generators;
};

} // namespace qo::tools
