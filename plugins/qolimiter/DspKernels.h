#pragma once

#include "plugins/qolimiter/WindowEnvelope.h"

#include <array>
#include <cstddef>
#include <utility>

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

// The 4x interpolation filter of ITU-R BS.1770-4 Annex 2 (its table 1): four phases of 12 taps,
// tap k weighing the input k samples back. The phases sit at 1/8, 3/8, 5/8 and 7/8 of the way
// from x[i - 6] to x[i - 5]; the last two are the first two reversed.
inline constexpr int interpolatorTaps = 12;
inline constexpr int interpolatorDelay = 5; // output i lies just before x[i - 5]
inline constexpr float bs1770Interpolator[4][interpolatorTaps] = {
    {0.0017089843750f, 0.0109863281250f, -0.0196533203125f, 0.0332031250000f, -0.0594482421875f,
     0.1373291015625f, 0.9721679687500f, -0.1022949218750f, 0.0476074218750f, -0.0266113281250f,
     0.0148925781250f, -0.0083007812500f},
    {-0.0291748046875f, 0.0292968750000f, -0.0517578125000f, 0.0891113281250f, -0.1665039062500f,
     0.4650878906250f, 0.7797851562500f, -0.2003173828125f, 0.1015625000000f, -0.0582275390625f,
     0.0330810546875f, -0.0189208984375f},
    {-0.0189208984375f, 0.0330810546875f, -0.0582275390625f, 0.1015625000000f, -0.2003173828125f,
     0.7797851562500f, 0.4650878906250f, -0.1665039062500f, 0.0891113281250f, -0.0517578125000f,
     0.0292968750000f, -0.0291748046875f},
    {-0.0083007812500f, 0.0148925781250f, -0.0266113281250f, 0.0476074218750f, -0.1022949218750f,
     0.9721679687500f, 0.1373291015625f, -0.0594482421875f, 0.0332031250000f, -0.0196533203125f,
     0.0109863281250f, 0.0017089843750f}};

// Phases 0 and 3, then 1 and 2, as the sums (k + (11 - k)) and differences (k - (11 - k)) of
// their taps k and 11 - k, for k < 6: a pair's outputs are the half sum and half difference of
// the symmetric and antisymmetric parts. The taps are multiples of 2^-16, so these are exact.
inline constexpr auto interpolatorPairs = []
{
    std::array<std::array<float, interpolatorTaps / 2>, 4> pairs{};
    for (int p = 0; p < 2; ++p)
        for (int k = 0; k < interpolatorTaps / 2; ++k)
        {
            const float newer = bs1770Interpolator[p][k],
                        older = bs1770Interpolator[p][interpolatorTaps - 1 - k];
            pairs[(std::size_t)(2 * p)][(std::size_t)k] = newer + older;
            pairs[(std::size_t)(2 * p + 1)][(std::size_t)k] = newer - older;
        }
    return pairs;
}();

// The true-peak margin moves on a grid of the signal's own time: steps of this many filter outputs,
// counted from the first sample after the limiter was prepared or reset.
inline constexpr int gridStep = 16;

// The steps of a block of `n` outputs cut at the grid: the first holds the outputs up to the first
// grid line, `gridStep - phase` of them, where `phase` outputs of that step came in earlier blocks;
// then whole steps; then what the block leaves of the last. Calls f(step, start, end, closes), where
// `closes` says that the step reaches its grid line in this block; returns the number of steps.
template <typename F> inline int forEachGridStep(int n, int phase, F&& f)
{
    int steps = 0;
    for (int start = 0, filled = phase; start < n; filled = 0)
    {
        const int end = start + gridStep - filled < n ? start + gridStep - filled : n;
        f(steps++, start, end, filled + end - start == gridStep);
        start = end;
    }
    return steps;
}

// The margin's largest value, and 20 log10 of an excess ratio of at least 1, limited to it: ln r =
// 2 atanh(s) with s = (r - 1) / (r + 1) under 0.172, whose series past s^7 / 7 adds under 2.5e-7 dB.
// Once per step, where the library's log10 would cost more than the step's other work.
inline constexpr float maxMarginDb = 3.0f;
inline float excessDecibels(float ratio) noexcept
{
    constexpr float largest = 1.41253754f; // 10^(3 / 20)
    static_assert(maxMarginDb == 3.0f);
    if (ratio >= largest)
        return maxMarginDb;
    const float s = (ratio - 1.0f) / (ratio + 1.0f), z = s * s;
    return 17.3717792761f * s * (1.0f + z * (1.0f / 3.0f + z * (1.0f / 5.0f + z * (1.0f / 7.0f))));
}

// A bound on the filter's output from its inputs' shape. Each phase is a x[i - 5] + b x[i - 6],
// with a + b its taps' sum and 5 a + 6 b their first moment, plus what remains: taps that sum to 0
// with no first moment, which is a weighted sum of the second differences x[j - 1] - 2 x[j] + x[j + 1]
// for j from i - 10 to i - 1 (weights g: the remaining taps summed twice). So an interpolated peak
// is at most `neighbours` times the larger neighbour plus `curvature` times the largest second
// difference. Both carry 0.1 % more than the taps give, far over what rounding in single precision
// can add to the filter or to the bound (under 5e-6 of the largest sample the filter reads).
struct InterpolatorPeakBound
{
    float neighbours, curvature;
};
inline constexpr InterpolatorPeakBound interpolatorPeakBound = []
{
    const auto magnitude = [](double v) { return v < 0.0 ? -v : v; };
    double neighbours = 0.0, curvature = 0.0;
    for (const auto& taps : bs1770Interpolator)
    {
        double sum = 0.0, moment = 0.0;
        for (int k = 0; k < interpolatorTaps; ++k)
        {
            sum += taps[k];
            moment += k * double(taps[k]);
        }
        const double b = moment - interpolatorDelay * sum, a = sum - b;
        double rest[interpolatorTaps];
        for (int k = 0; k < interpolatorTaps; ++k)
            rest[k] = taps[k] - (k == interpolatorDelay ? a : k == interpolatorDelay + 1 ? b : 0.0);
        double weights = 0.0;
        for (int j = 1; j < interpolatorTaps - 1; ++j)
        {
            double g = 0.0;
            for (int k = 0; k < j; ++k)
                g += (j - k) * rest[k];
            weights += magnitude(g);
        }
        neighbours = magnitude(a) + magnitude(b) > neighbours ? magnitude(a) + magnitude(b) : neighbours;
        curvature = weights > curvature ? weights : curvature;
    }
    return InterpolatorPeakBound{float(neighbours * 1.001), float(curvature * 1.001)};
}();

// Over the outputs i in [0, n), in the steps of `forEachGridStep`. Per channel (a null `right` is a
// mono block), x[-11, 0) is the history carried from the previous block, and x[n, n + 7) must be
// readable (its values do not matter).
//
// Per step, the largest sample x[i - 5] of either channel; returns the number of steps.
int gridSamples(const float* left, const float* right, int n, int phase, float* samples) noexcept;
// Per step, the largest interpolated peak of either channel where it could pass the step's floor,
// given its `samples`; else 0: a step whose bound shows that none of its peaks passes is not
// filtered.
void gridPeaks(const float* left, const float* right, int n, int phase, const float* samples,
               const float* floors, float* peaks) noexcept;

// The two moving averages of `length` samples over the envelope, carried from block to block.
struct MovingAverages
{
    float* envelope;     // [-length, 0) the previous envelope values; [0, n) receives this block's
    float* firstAverage; // the same for the first average
    int length;
    double inverseLength;
    double sum1, sum2; // the running sums
};

// Everything the limiter's kernel carries from one block to the next; owned by the limiter and
// updated in place.
struct LimiterState
{
    WindowEnvelope window;
    MovingAverages averages;
};

// The threshold of each sample of a block. Overshoots enter the window measured against a fixed
// floor; the threshold stands `liftDb` above it, taken off the window's maximum when the envelope
// follows it, so that a threshold lowered now reaches the samples already in the look-ahead.
struct Thresholds
{
    float floorDb;
    float floorGain;     // the floor as a linear level
    const float* liftDb; // [0, n), at least 0; null: the threshold is the floor throughout
};

// One block's input, settings and output.
struct LimiterBlock
{
    const float* levels;     // [0, n), the linked levels
    const float* delayed[2]; // per channel, the input `lookahead` samples ago
    float* out[2];           // per channel; out[1] null for a mono buffer
    int n;
    Thresholds threshold;
    float blend; // the clipper's tanh share
};

// One block of the limiter from the linked levels: overshoot over the threshold, window maximum
// and envelope, the two moving averages, the gain, and the soft clipper applied to the delayed
// input. Returns the lowest gain in dB (at most 0). The plain per-sample definition of these
// steps is the reference limiter of the tests (ReferenceLimiter.h beside this file).
float limitBlock(LimiterState& state, const LimiterBlock& block) noexcept;

// The two instruction-set versions (see core/simd/Simd.h), for the tests that compare them.
float limitBlockBaseline(LimiterState&, const LimiterBlock&) noexcept;
float limitBlockAvx2(LimiterState&, const LimiterBlock&) noexcept;
void zeroNonFiniteBaseline(float*, int) noexcept;
void zeroNonFiniteAvx2(float*, int) noexcept;
float gainAndLinkedLevelsBaseline(float*, float*, float*, int, float) noexcept;
float gainAndLinkedLevelsAvx2(float*, float*, float*, int, float) noexcept;
int gridSamplesBaseline(const float*, const float*, int, int, float*) noexcept;
int gridSamplesAvx2(const float*, const float*, int, int, float*) noexcept;
void gridPeaksBaseline(const float*, const float*, int, int, const float*, const float*, float*) noexcept;
void gridPeaksAvx2(const float*, const float*, int, int, const float*, const float*, float*) noexcept;

} // namespace qo::plugins::qolimiter::dsp
