// Built with AVX2 and FMA enabled; only reached when qo::simd::avx2Available() says so.
#include "plugins/qolimiter/DspKernels.h"

#include "core/simd/Simd.h"

#include <cmath>
#include <limits>

namespace qo::plugins::qolimiter::dsp
{

namespace
{
using qo::simd::Avx2;

#include "plugins/qolimiter/DspKernelsImpl.h"
} // namespace

// NaN fails the test for a magnitude below infinity just as the infinities do, so one comparison
// clears both.
void zeroNonFiniteAvx2(float* x, int n) noexcept
{
    Kernels<Avx2>::zeroNonFinite(x, n);
}

float gainAndLinkedLevelsAvx2(float* left, float* right, float* levels, int n, float gain) noexcept
{
    return Kernels<Avx2>::gainAndLinkedLevels(left, right, levels, n, gain);
}

// Returns the lowest gain in dB, at most 0. The window and both running sums carry over in the
// state, so blocks must come in signal order.
float limitBlockAvx2(LimiterState& state, const LimiterBlock& block) noexcept
{
    return Kernels<Avx2>::limitBlock(state, block);
}

// Each step reads interpolatorDelay samples back, so the channels need valid history before
// element 0.
int gridSamplesAvx2(const float* left, const float* right, int n, int phase, float* samples) noexcept
{
    return Kernels<Avx2>::gridSamples(left, right, n, phase, samples);
}

// Needs the samples gridSamples wrote for the same n and phase: they bound each step's peak, and
// too small a value would skip the filter.
void gridPeaksAvx2(const float* left, const float* right, int n, int phase, const float* samples,
                   const float* floors, float* peaks) noexcept
{
    Kernels<Avx2>::gridPeaks(left, right, n, phase, samples, floors, peaks);
}

} // namespace qo::plugins::qolimiter::dsp
