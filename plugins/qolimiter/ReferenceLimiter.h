#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace qo::plugins::qolimiter
{

// The definition of the limiter's algorithm: its signal path written sample by sample, in the
// order of its design, with nothing restructured. The processor (Processor, PeakLimiter,
// TruePeakEstimator and the block kernels of DspKernels.h) must give what this gives; the tests
// hold them to it and the benchmarks run it beside them. Per block, in this order:
//  1. non-finite input samples become 0;
//  2. the input gain, smoothed over 30 ms;
//  3. with True Peak on, the margin: each channel 4x oversampled by the BS.1770-4 filter, in
//     stretches of the look-ahead (rounded down to eight samples); a stretch's largest interpolated
//     peak above 0.8 of the ceiling, set against the largest sample around it, gives an excess
//     that counts in full from 0.9 of the ceiling on; the margin is 20 log10 of the largest excess,
//     0 to 3 dB, jumping up and decaying with the release. The threshold is the ceiling minus it;
//  4. per sample: the linked level max(|L|, |R|) in dB, its overshoot over the threshold, the
//     maximum overshoot of the last d samples (d = 1.5 ms, the latency), an envelope with instant
//     attack and exponential release, two moving averages of d / 2 samples, the gain of the
//     negated second average applied to the input d samples ago, and a soft clipper at the
//     threshold, half tanh and half hard clip;
//  5. the bypass cross-fade (30 ms) against the input delayed by d.
class ReferenceLimiter
{
public:
    struct Params
    {
        float inGainDb = 0.0f, ceilingDb = -1.0f, releaseMs = 100.0f;
        bool truePeak = true, bypass = false;
    };

    void prepare(double sampleRate, int maxBlockSize, const Params& p);
    void process(juce::AudioBuffer<float>& buffer, const Params& p);

    int latency() const { return d; }
    float minGainDb = 0.0f;
    float truePeakMarginDb = 0.0f;

private:
    float estimateMargin(const juce::AudioBuffer<float>& buffer, float ceilingDb, float releaseMs);
    void limit(juce::AudioBuffer<float>& buffer);
    float softClip(float x) const;

    double fs = 48000.0;
    int d = 1, m = 1, r = 1;
    juce::SmoothedValue<float> inputGain;
    std::vector<float> qValues;
    std::vector<std::int64_t> qStamps;
    int qFront = 0, qBack = 0, qCount = 0;
    std::int64_t counter = 0;
    std::vector<float> ring1, ring2;
    double sum1 = 0, sum2 = 0;
    int idx1 = 0, idx2 = 0;
    std::vector<float> delayL, delayR;
    int delayIndex = 0;
    float thresholdDb = 0, releaseCoeff = 0, envelopeDb = 0;
    float thresholdGain = 1;   // the threshold as a linear level: the clipper's ceiling
    float history[2][12] = {}; // per channel, the last 12 inputs of the true-peak filter
    juce::SmoothedValue<float> wet;
    juce::AudioBuffer<float> dry;
    std::vector<float> dryRing[2];
    int dryPos[2] = {0, 0};
};

} // namespace qo::plugins::qolimiter
