#pragma once

#include "plugins/qolimiter/DspKernels.h"
#include "plugins/qolimiter/ThresholdTrack.h"

#include <array>
#include <vector>

namespace qo::plugins::qolimiter
{

// Adaptive inter-sample margin: each channel oversampled four times by the interpolation filter of
// BS.1770-4, on a grid of the signal's own time, steps of 16 outputs counted from the first sample
// after `prepare` or `clear`. A step's largest interpolated peak that could reach the ceiling is
// set against the largest sample of the last look-ahead's steps (the limiter lowers that sample to
// the threshold, and the peak with it); the margin jumps up to the excess at once and releases
// step by step. It moves the threshold from the next sample on, for every sample still in the
// look-ahead, so the output does not depend on how the host cuts its blocks.
class TruePeakEstimator
{
public:
    static constexpr float maxMarginDb = dsp::maxMarginDb;

    // Allocates: the filter lines hold the history and one block of `maxBlockSize` samples.
    void prepare(double sampleRate, int lookahead, int maxBlockSize);
    void clear();

    // Sets the block's thresholds: the ceiling less the margin in force at each sample, over a
    // floor `maxMarginDb` under the ceiling. The block's samples have their input gain applied; a
    // null `right` is a mono block; `n` is at most the prepared length. The history persists.
    void track(const float* left, const float* right, int n, float ceilingDb, float releaseMs,
               ThresholdTrack& thresholds) noexcept;
    float getMarginDb() const { return marginDb; }

private:
    void setGate(float ceilingDb) noexcept;
    float nextMargin(float peak, float around, float margin) const noexcept;

    double sampleRate = 44100.0;
    int capacity = 0;
    // Per channel, the filter's history, then the block being measured, then reading room for
    // the last vector. Per step of the block: the largest interpolated peak and sample, the largest
    // sample of the look-ahead up to the step, and what a peak must pass to count.
    std::array<std::vector<float>, 2> lines;
    std::vector<float> peaks, samples, arounds, floors;

    // The step in progress: how many of its outputs came in, and their largest peak and sample.
    int phase = 0;
    float stepPeak = 0.0f, stepSample = 0.0f;
    // The largest sample of each of the last steps, a look-ahead's worth.
    std::vector<float> recentSamples;
    size_t recentIndex = 0;
    float marginDb = 0.0f;

    // Interpolated peaks under `gateFrom` do not count; the share of their excess that counts
    // grows to all of it over the next 1 / `gateInverseWidth`, so the margin never jumps with rounding.
    float gateCeilingDb = 1.0f; // the ceiling the gate was made for
    float gateFrom = 0.0f, gateInverseWidth = 0.0f;
    // The release factor of one step at `factorReleaseMs`.
    float factorReleaseMs = -1.0f;
    float releaseFactor = 0.0f;
};

} // namespace qo::plugins::qolimiter
