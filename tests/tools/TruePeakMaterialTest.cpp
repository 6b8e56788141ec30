// "True Peak" on must hold the output's true peak, as a BS.1770 meter reads it, at the ceiling on
// material whose peaks lie between the samples: high tones, bright dense mixes, transients.
#include "helpers/LimiterFixture.h"
#include "tools/render/LoudnessMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

using Make = std::function<float(int channel, int i, juce::Random&)>;

// Frames are filled in time order, both channels within a frame, from one generator with a fixed
// seed. Every run therefore tests the same signal, the two channels draw different random values,
// and a callable that keeps filter state per channel sees its own samples in sequence.
juce::AudioBuffer<float> make(int frames, const Make& sample)
{
    juce::AudioBuffer<float> b(2, frames);
    juce::Random rng(7);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            b.setSample(c, i, sample(c, i, rng));
    return b;
}

float sine(double hz, double fs, int i, double phase)
{
    return (float)std::sin(twoPi * hz * i / fs + phase);
}

// A band-limited sawtooth and square, so the synths' own peaks are real and not aliasing.
double saw(double hz, double t)
{
    // The sum stops below 18 kHz, under half of 48 kHz: saw(110, t) has 163 harmonics, the last at
    // 17930 Hz. The series tends to a ramp of height pi/2, so the factor 0.55 puts it near 0.86,
    // with ringing beside the jump up to about 1.02.
    double v = 0.0;
    for (int k = 1; k * hz < 18000.0; ++k)
        v += std::sin(twoPi * k * hz * t) / k;
    return v * 0.55;
}

double square(double hz, double t)
{
    double v = 0.0;
    // Odd harmonics only, falling as 1/k, give a plateau of pi/4; times 0.9 that is about 0.71.
    for (int k = 1; k * hz < 18000.0; k += 2)
        v += std::sin(twoPi * k * hz * t) / k;
    return v * 0.9;
}

struct Pink
{
    // The filter's memory. Each channel needs its own Pink, and next() must be called once per
    // sample in order.
    double b[7] = {};
    // Paul Kellet's filter of white noise, about -3 dB per octave.
    double next(double white)
    {
        b[0] = 0.99886 * b[0] + white * 0.0555179;
        b[1] = 0.99332 * b[1] + white * 0.0750759;
        b[2] = 0.96900 * b[2] + white * 0.1538520;
        b[3] = 0.86650 * b[3] + white * 0.3104856;
        b[4] = 0.55000 * b[4] + white * 0.5329522;
        b[5] = -0.7616 * b[5] - white * 0.0168980;
        // b[6] still holds the scaled white value of the previous call here, so it has to be
        // summed before the next line replaces it.
        const double out = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + white * 0.5362;
        b[6] = white * 0.115926;
        return out * 0.2;
    }
};

struct Material
{
    // Becomes the suffix of the test's name, so it must be unique among the materials and hold
    // only letters, digits and underscores.
    const char* name;
    double sampleRate;
    std::function<juce::AudioBuffer<float>(double fs, int frames)> build;
};

juce::AudioBuffer<float> quarterRateSine(double fs, int frames)
{
    // Samples at 45 degrees: every one is 3 dB under the crest.
    return make(frames,
                [fs](int c, int i, juce::Random&) { return sine(fs / 4, fs, i, 0.785398 + c * 0.3); });
}

// The counterpart to the quarter-rate tone: at 48 kHz a cycle spans about 48 samples, so some
// sample always falls within about 0.02 dB of each crest, and sample peak and true peak nearly
// agree.
juce::AudioBuffer<float> midSine(double fs, int frames)
{
    return make(frames, [fs](int, int i, juce::Random&) { return sine(997.0, fs, i, 0.0); });
}

juce::AudioBuffer<float> denseMix(double fs, int frames)
{
    // Filter state for each channel, captured by reference below. That works because make() calls
    // the lambda only before it returns.
    Pink pink[2];
    double bright[2] = {};
    return make(frames,
                [&, fs](int c, int i, juce::Random& rng)
                {
                    const double t = i / fs;
                    // At 48 kHz a hit starts every 6000 samples and decays with a time constant of
                    // 480, so it has died away before the next one.
                    const int beat = (int)(fs * 0.125);
                    const double hit = std::exp(-(i % beat) / (fs * 0.01));
                    const double white = rng.nextDouble() * 2.0 - 1.0;
                    // The negative feedback gives a gain of 1 / 1.6 = 0.625 at DC and 1 / 0.4 =
                    // 2.5 at half the sample rate, 12 dB more.
                    bright[c] = white - bright[c] * 0.6; // tilted towards the top octave
                    const double chord = saw(110.0 * (c == 0 ? 1.0 : 1.003), t) + saw(164.8, t) +
                                         square(220.0 * (c == 0 ? 1.0 : 0.997), t) + 0.5 * square(659.3, t);
                    return (float)(0.3 * chord + 0.25 * bright[c] + 0.8 * hit * white +
                                   0.3 * pink[c].next(white));
                });
}

juce::AudioBuffer<float> pinkNoise(double, int frames)
{
    Pink pink[2];
    return make(frames, [&](int c, int, juce::Random& rng)
                { return (float)pink[c].next(rng.nextDouble() * 2.0 - 1.0); });
}

juce::AudioBuffer<float> noiseBursts(double fs, int frames)
{
    return make(frames,
                [fs](int, int i, juce::Random& rng)
                {
                    // At 48 kHz this is 4320 + 17 = 4337 samples. Being odd, it shares no factor
                    // with the power-of-two block sizes, so the start of a burst moves by 17
                    // samples within a 32-sample block each time.
                    const int every = (int)(fs * 0.09) + 17; // bursts land anywhere in a block
                    return (float)(std::exp(-(i % every) / (fs * 0.008)) * (rng.nextDouble() * 2.0 - 1.0));
                });
}

struct Setting
{
    float ceilingDb, inGainDb;
    int block, channels;
};

// All combinations: 2 ceilings, 3 gains, 3 block sizes and 2 channel counts make 36 limiter runs
// per material.
std::vector<Setting> settings()
{
    std::vector<Setting> all;
    for (float ceiling : {-1.0f, -6.0f})
        for (float gain : {0.0f, 4.0f, 12.0f})
            for (int block : {32, 512, 4096})
                for (int channels : {2, 1})
                    all.push_back({ceiling, gain, block, channels});
    return all;
}
} // namespace

class TruePeakMaterial : public ::testing::TestWithParam<Material>
{
};

TEST_P(TruePeakMaterial, OutputTruePeakStaysAtTheCeiling)
{
    const auto& material = GetParam();
    const double fs = material.sampleRate;
    // Built once and only read afterwards; each setting works on its own copy, since the host
    // writes its output over the buffer it is given.
    const auto input = material.build(fs, (int)(fs * 1.5));
    for (const auto& s : settings())
    {
        SCOPED_TRACE(testing::Message() << "ceiling " << s.ceilingDb << " dB, gain " << s.inGainDb
                                        << " dB, block " << s.block << ", channels " << s.channels);
        // A new host for each setting, so no gain reduction or delayed audio carries over from the
        // one before.
        LimiterHost host;
        host.set("ceiling", s.ceilingDb);
        host.set("inGain", s.inGainDb);
        host.set("truePeak", 1.0f);
        host.prepare(fs, s.block, s.channels);
        juce::AudioBuffer<float> out(s.channels, input.getNumSamples());
        // With one channel, only the left side of the material is used.
        for (int c = 0; c < s.channels; ++c)
            out.copyFrom(c, 0, input, c, 0, input.getNumSamples());
        host.run(out, s.block);

        qo::tools::LoudnessMeter meter(s.channels, fs);
        // A failure here leaves the test body and skips the remaining settings, whereas the EXPECT
        // checks below let the loop go on.
        ASSERT_TRUE(meter.isValid());
        meter.add(out, 0, out.getNumSamples());
        // The tolerance is 0.1 dB: at a ceiling of -1 dB a reading up to -0.9 passes.
        EXPECT_LE(meter.truePeakDb(), s.ceilingDb + 0.1);
        // Without a lower bound a silent output would pass. At a ceiling of -6 dB the peak must be
        // above -12.
        EXPECT_GT(meter.truePeakDb(), s.ceilingDb - 6.0) << "it passed the signal";
    }
}

INSTANTIATE_TEST_SUITE_P(Limiter, TruePeakMaterial,
                         ::testing::Values(Material{"quarterRateSine48k", 48000, quarterRateSine},
                                           Material{"quarterRateSine44k", 44100, quarterRateSine},
                                           Material{"quarterRateSine96k", 96000, quarterRateSine},
                                           Material{"sine997", 48000, midSine},
                                           Material{"denseMix", 48000, denseMix},
                                           Material{"pinkNoise", 48000, pinkNoise},
                                           Material{"noiseBursts", 48000, noiseBursts}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A tone whose peaks sit on its samples needs no margin: "True Peak" costs it no loudness.
TEST(TruePeakMaterialCost, ATonePeakingOnItsSamplesKeepsItsLoudness)
{
    // Indexed by the state of the parameter: 0 is off, 1 is on.
    double lufs[2];
    for (int on = 0; on < 2; ++on)
    {
        // Rebuilt for each pass because the run overwrites it; both passes start from identical
        // samples.
        auto signal = midSine(48000, 96000);
        LimiterHost host;
        host.set("truePeak", (float)on);
        host.prepare(48000, 512);
        host.run(signal, 512);
        qo::tools::LoudnessMeter meter(2, 48000);
        meter.add(signal, 0, signal.getNumSamples());
        lufs[on] = meter.integratedLufs();
    }
    // The check works both ways: a gain in loudness of more than 0.05 fails as well as a loss.
    EXPECT_NEAR(lufs[1], lufs[0], 0.05);
}
