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
//  3. with True Peak on, the margin: each channel 4x oversampled by the BS.1770-4 filter, on a
//     grid of steps of 16 outputs counted from prepare; a step's largest interpolated peak of
//     either channel above 0.8 of the ceiling, set against the largest sample of either channel
//     in the last d / 16 steps (rounded down), gives an excess that counts in
//     full from 0.9 of the ceiling on; its 20 log10, 0 to 3 dB, is the step's target, to which the
//     margin jumps up or releases (per step, with the release time). The threshold of a sample is
//     the ceiling minus the margin after the steps closed before it;
//  4. per sample: the linked level max(|L|, |R|) in dB, its overshoot over the floor (the
//     ceiling, or with True Peak on 3 dB under it; when the floor moves, the overshoots held move
//     with it), the maximum overshoot of the last d samples
//     (d = 1.5 ms, the latency) less the threshold's height over the floor, an envelope with
//     instant attack and exponential release, two moving averages of d / 2 samples, the gain of
//     the negated second average applied to the input d samples ago, and a soft clipper at the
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
    // The filter's outputs for the next input sample (left, right; mono: right null), closing the
    // grid step when it is full.
    void trackTruePeak(float left, const float* right, float ceilingDb, float releaseMs);
    void closeStep(float ceilingDb, float releaseMs);
    void limit(juce::AudioBuffer<float>& buffer, const Params& p);
    float softClip(float x) const;

    double fs = 48000.0;
    int d = 1, m = 1, r = 1;
    juce::SmoothedValue<float> inputGain;
    std::vector<float> qValues;
    std::vector<std::int64_t> qStamps;
    int qFront = 0, qBack = 0, qCount = 0;
    std::int64_t counter = 0;
    float windowFloorDb = 0; // the floor the queue's overshoots are measured against
    std::vector<float> ring1, ring2;
    double sum1 = 0, sum2 = 0;
    int idx1 = 0, idx2 = 0;
    std::vector<float> delayL, delayR;
    int delayIndex = 0;
    float releaseCoeff = 0;
    double envelopeDb = 0;
    float thresholdGain = 1;   // the threshold as a linear level: the clipper's ceiling
    float history[2][12] = {}; // per channel, the last 12 inputs of the true-peak filter
    int phase = 0;             // outputs of the grid step in progress
    float stepPeak = 0, stepSample = 0;
    std::vector<float> recentSamples; // the largest sample of each of the last steps
    size_t recentIndex = 0;
    juce::SmoothedValue<float> wet;
    juce::AudioBuffer<float> dry;
    std::vector<float> dryRing[2];
    int dryPos[2] = {0, 0};
};

} // namespace qo::plugins::qolimiter
