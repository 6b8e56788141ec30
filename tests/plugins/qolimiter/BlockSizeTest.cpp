// With its parameters held, the limiter gives the same master however the host cuts the stream
// into blocks: one sample at a time, odd lengths, the usual sizes, and random splits. The true-peak
// margin runs on a grid of the signal's own time, so it reaches the threshold at the same samples.
#include "helpers/LimiterFixture.h"
#include "helpers/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace
{

struct Material
{
    const char* name;
    double sampleRate;
    int channels;
    float inGainDb, ceilingDb, releaseMs;
    std::function<juce::AudioBuffer<float>(double fs, int frames, int channels)> build;
};

// A tone at a quarter of the rate sampled at 45 degrees: every peak lies between two samples.
juce::AudioBuffer<float> quarterRateTone(double, int frames, int channels)
{
    juce::AudioBuffer<float> b(channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample(c, i,
                        0.9f * (float)std::sin(juce::MathConstants<double>::halfPi * i + 0.785398 + c * 0.3));
    return b;
}

// Bright bursts after silence, landing anywhere in a block: the margin jumps on each.
juce::AudioBuffer<float> noiseBursts(double fs, int frames, int channels)
{
    juce::AudioBuffer<float> b(channels, frames);
    juce::Random rng(11);
    const int every = (int)(fs * 0.05) + 13;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
        {
            const int t = i % every;
            const double white = rng.nextDouble() * 2.0 - 1.0;
            b.setSample(c, i, t < (int)(fs * 0.01) ? (float)(std::exp(-t / (fs * 0.003)) * white) : 0.0f);
        }
    return b;
}

juce::AudioBuffer<float> music(double fs, int frames, int channels)
{
    return testsignals::music(fs, frames, channels);
}

// Runs the whole material through a fresh limiter in blocks of the lengths `next` gives.
juce::AudioBuffer<float> render(const Material& m, bool truePeak, int prepared,
                                const std::function<int()>& next)
{
    LimiterHost host;
    host.set("inGain", m.inGainDb);
    host.set("ceiling", m.ceilingDb);
    host.set("release", m.releaseMs);
    host.set("truePeak", truePeak ? 1.0f : 0.0f);
    host.prepare(m.sampleRate, prepared, m.channels);
    auto out = m.build(m.sampleRate, (int)m.sampleRate, m.channels);
    juce::MidiBuffer midi;
    for (int start = 0; start < out.getNumSamples();)
    {
        const int len = std::min(next(), out.getNumSamples() - start);
        juce::AudioBuffer<float> view(out.getArrayOfWritePointers(), m.channels, start, len);
        host.processor->processBlock(view, midi);
        start += len;
    }
    return out;
}

class BlockSizes : public ::testing::TestWithParam<Material>
{
};

TEST_P(BlockSizes, EveryBlockSizeGivesTheSameOutput)
{
    const auto& m = GetParam();
    for (const bool truePeak : {true, false})
    {
        SCOPED_TRACE(truePeak ? "True Peak on" : "True Peak off");
        const auto reference = render(m, truePeak, 4096, [] { return 4096; });
        // Blocks as hosts prepare and send them.
        for (const int block : {1, 7, 64, 512})
        {
            const auto out = render(m, truePeak, block, [block] { return block; });
            EXPECT_EQ(testsignals::maxAbsDifference(out, reference), 0.0f) << "blocks of " << block;
        }
        // Blocks of any length up to the prepared one, as hosts send at loop points and automation.
        for (const unsigned seed : {1u, 2u})
        {
            std::mt19937 random(seed);
            std::uniform_int_distribution<int> length(1, 1024);
            const auto out = render(m, truePeak, 1024, [&] { return length(random); });
            EXPECT_EQ(testsignals::maxAbsDifference(out, reference), 0.0f) << "random split " << seed;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Limiter, BlockSizes,
    ::testing::Values(Material{"quarterRateTone", 48000, 2, 6.0f, -1.0f, 100.0f, quarterRateTone},
                      Material{"noiseBursts", 48000, 2, 12.0f, -1.0f, 100.0f, noiseBursts},
                      Material{"music", 48000, 2, 6.0f, -1.0f, 100.0f, music},
                      Material{"loudMusicFastRelease", 44100, 2, 12.0f, -0.3f, 10.0f, music},
                      Material{"monoMusic", 96000, 1, 6.0f, -6.0f, 300.0f, music}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
