/*
 * Builds repeatable signals sample by sample and measures how far two buffers differ. The same
 * arguments, seed included, give the same music().
 */
#include "helpers/TestSignals.h"

#include <cmath>

namespace testsignals
{

juce::AudioBuffer<float> music(double fs, int n, int channels, float peak, juce::int64 seed)
{
    juce::Random rng(seed);
    juce::AudioBuffer<float> b(channels, n);
    b.clear();
    const double twoPi = juce::MathConstants<double>::twoPi;
    const int beat = (int)(fs * 0.25);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / fs;
        const int sinceBeat = i % beat;
        // The envelope restarts every quarter second and decays with a 50 ms time constant; it
        // also pulls the drum's frequency term from 130 down towards 50.
        const double kickEnv = std::exp(-sinceBeat / (fs * 0.05));
        const double kick = kickEnv * std::sin(twoPi * (50.0 + 80.0 * kickEnv) * sinceBeat / fs);
        const double bass = 0.35 * std::sin(twoPi * (i / (int)(fs) % 2 ? 55.0 : 41.2) * t);
        const double chord =
            0.12 * (std::sin(twoPi * 220.0 * t) + std::sin(twoPi * 277.2 * t) + std::sin(twoPi * 329.6 * t));
        // Sounds in the second of every three half-second slots. Sampled at 45 degrees, its
        // samples reach only 0.354 while the wave between them peaks at 0.5.
        const double quarter =
            ((i / (int)(fs * 0.5)) % 3 == 1) ? 0.5 * std::sin(twoPi * 0.25 * i + 0.785398) : 0.0;
        // Drawn once per sample, outside the channel loop, so all channels share the noise and
        // their number does not alter it.
        const double noise = 0.05 * (rng.nextDouble() * 2.0 - 1.0) * kickEnv;
        for (int c = 0; c < channels; ++c)
        {
            const double pan = c == 0 ? 1.0 : 0.8;
            double v = peak * 0.55 * (kick * pan + bass + chord * (c == 0 ? 1.0 : 1.1) + quarter + noise);
            if (i % 9973 == 0)
                v = (c == 0 ? 1.0 : -0.9) * peak;
            b.setSample(c, i, (float)v);
        }
    }
    return b;
}

juce::AudioBuffer<float> sine(double fs, int n, int channels, double frequency, float amplitude)
{
    juce::AudioBuffer<float> b(channels, n);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample(c, i,
                        amplitude * (float)std::sin(juce::MathConstants<double>::twoPi * frequency * i / fs));
    return b;
}

float maxAbsDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    // Only the common channels and samples are compared; a size mismatch goes unreported, and an
    // empty overlap gives 0.
    for (int c = 0; c < std::min(a.getNumChannels(), b.getNumChannels()); ++c)
        for (int i = 0; i < std::min(a.getNumSamples(), b.getNumSamples()); ++i)
            worst = std::max(worst, std::abs(a.getSample(c, i) - b.getSample(c, i)));
    return worst;
}

} // namespace testsignals
