#pragma once

#include "plugins/qolimiter/DspKernels.h"

#include <array>
#include <vector>

namespace qo::plugins::qolimiter
{

// Adaptive inter-sample margin: each channel oversampled four times by the interpolation filter
// of BS.1770-4; in every stretch of about the look-ahead's length, the largest interpolated peak
// that could reach the ceiling is set against the largest sample around it (the limiter lowers
// that sample to the threshold, and the peak with it). The margin is the largest such excess,
// jumps up at once and releases block by block. The filter looks six samples back, so a block's
// estimate covers the stretch ending five samples before its end; the rest follows in the next.
class TruePeakEstimator
{
public:
    // Allocates: the filter lines hold the history and one block of `maxBlockSize` samples.
    void prepare(double sampleRate, int lookahead, int maxBlockSize);
    void clear();

    // Margin in dB (0 to 3) after the block, whose samples have their input gain applied; a null
    // `right` is a mono block. The history persists.
    float estimate(const float* left, const float* right, int n, float ceilingDb, float releaseMs) noexcept;
    float getMarginDb() const { return marginDb; }

private:
    double sampleRate = 44100.0;
    int capacity = 0;
    int stretchLength = 8;
    // Per channel: the filter's history, then the block being measured, then reading room for
    // the last vector.
    std::array<std::vector<float>, 2> lines;
    float marginDb = 0.0f;
    float gateCeilingDb = 1.0f; // the ceiling `gate` was made for
    dsp::PeakGate gate{};
    // The release factor for blocks of `factorLength` samples at `factorReleaseMs`.
    int factorLength = -1;
    float factorReleaseMs = 0.0f;
    double releaseFactor = 0.0;
};

} // namespace qo::plugins::qolimiter
