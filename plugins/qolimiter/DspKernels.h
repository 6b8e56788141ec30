#pragma once

#include "plugins/qolimiter/WindowEnvelope.h"

// Block kernels of the limiter. The baseline build uses SSE2 (every x86-64 CPU); where the
// CPU and the system support AVX2 and FMA, eight-wide versions are chosen at run time. Their
// results differ in the last bits: the double sums of the moving averages are grouped by the
// width, and the polynomials round once per fused multiply-add.
// Arguments must be finite.
namespace qo::plugins::qolimiter::dsp
{

// Non-finite samples to 0.
void zeroNonFinite(float* x, int n) noexcept;

// Both channels times `gain` in place, then levels[i] = max(|left[i]|, |right[i]|); returns the
// largest level (at least 0). A null `right` is a mono buffer, whose level is the left one.
float gainAndLinkedLevels(float* left, float* right, float* levels, int n, float gain) noexcept;

// The larger of `peak` and the largest Catmull-Rom value at t = 0.25, 0.5, 0.75 between p1 and
// p2 over every window p[i..i+3] of the n + 3 values, which must not be negative.
float catmullRomMaximum(const float* p, int n, float peak) noexcept;

// One block of the limiter from the linked levels: overshoot over the threshold, window
// maximum and envelope (in `window`),
// the two moving averages of `length` samples, the gain, and the soft clipper at `ceiling`
// with tanh share `blend` applied to the delayed input.
struct LimiterBlock
{
    const float* levels;     // [0, n), the linked levels
    float* envelope;         // [-length, 0) the previous envelope values; [0, n) receives this block's
    float* firstAverage;     // the same for the first average
    const float* delayed[2]; // per channel, the input `lookahead` samples ago
    float* out[2];           // per channel; out[1] null for a mono buffer
    int n;
    int length;
    double inverseLength;
    double sum1, sum2; // the running sums, carried from block to block
    float thresholdDb;
    float ceiling; // the threshold as a linear level, also the clipper's ceiling
    float blend;
    float lowest; // lowered to the smallest gain in dB
};

void limitBlock(WindowEnvelope& window, LimiterBlock& block) noexcept;

// AVX2 and FMA, both needed by the wider kernels.
bool avx2Available() noexcept;

// The two instruction-set versions, for the tests that compare them.
void limitBlockBaseline(WindowEnvelope&, LimiterBlock&) noexcept;
void limitBlockAvx2(WindowEnvelope&, LimiterBlock&) noexcept;
void zeroNonFiniteBaseline(float*, int) noexcept;
void zeroNonFiniteAvx2(float*, int) noexcept;
float gainAndLinkedLevelsBaseline(float*, float*, float*, int, float) noexcept;
float gainAndLinkedLevelsAvx2(float*, float*, float*, int, float) noexcept;
float catmullRomMaximumBaseline(const float*, int, float) noexcept;
float catmullRomMaximumAvx2(const float*, int, float) noexcept;

} // namespace qo::plugins::qolimiter::dsp
