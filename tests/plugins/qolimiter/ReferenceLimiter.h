#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

// The limiter's signal path written sample by sample, exactly in the order of its design,
// with nothing restructured: the yardstick for the optimised processor.
class ReferenceLimiter
{
public:
    struct Params
    {
        float inGain = 0.0f, ceiling = -1.0f, release = 100.0f;
        bool truePeak = true, bypass = false;
    };

    void prepare(double sampleRate, int maxBlockSize, const Params& p);
    void process(juce::AudioBuffer<float>& buffer, const Params& p);

    int latency() const { return d; }
    float minGainDb = 0.0f;
    float truePeakMarginDb = 0.0f;

private:
    float estimateMargin(const juce::AudioBuffer<float>& buffer, float ceiling, float release);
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
    float thresholdDb = 0, releaseCoeff = 0, envelopeDb = 0, clipCeiling = 1;
    float history[2][12] = {}; // per channel, the last 12 inputs of the true-peak filter
    juce::SmoothedValue<float> wet;
    juce::AudioBuffer<float> dry;
    std::vector<float> dryRing[2];
    int dryPos[2] = {0, 0};
};
