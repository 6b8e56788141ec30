#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace qo::tools
{

// Dither for an integer output format, added after the limiter so that rounding to whole samples
// leaves noise instead of distortion (without it a quiet sine becomes a staircase rich in
// harmonics).
// - TPDF: the sum of two uniform random values, +/-1 LSB of the format in all.
// - Shaped: the same TPDF, inside an error-feedback quantiser whose fixed filter (Wannamaker's
//   9-tap F-weighted one) takes the noise out of the ear's most sensitive range: about 12 dB less
//   at low frequencies, and the most above 15 kHz at 44.1 and 48 kHz.
// Each channel has its own generator, seeded from the render's seed, so a render is the same byte
// for byte at any block size. The noise never takes a sample past the ceiling: near it, the sample
// keeps its own magnitude or one LSB under the ceiling, whichever is larger.
class Dither
{
public:
    enum class Kind
    {
        tpdf,
        shaped
    };

    Dither(Kind kind, int bitsPerSample, float ceilingGain, int numChannels, juce::int64 seed);

    void process(juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

    static constexpr std::array<float, 9> shapingFilter{2.412f,  -3.370f, 3.937f,  -4.174f, 3.353f,
                                                        -2.205f, 1.281f,  -0.569f, 0.0847f};

private:
    struct Channel
    {
        juce::Random random;
        std::array<float, shapingFilter.size()> errors{}; // newest first
    };

    float tpdf(juce::Random& random) const noexcept
    {
        return (random.nextFloat() + random.nextFloat() - 1.0f) * lsb;
    }
    float shaped(Channel& channel, float x) noexcept;

    Kind kind;
    float lsb;
    float scale; // whole samples per full scale
    float limit;
    std::vector<Channel> channels;
};

} // namespace qo::tools
