/*
 * Routes each block kernel to one of two instruction-set versions: the plain functions let
 * dispatch() choose between AVX2 and the SSE2 one instantiated here, and the Baseline functions
 * call the SSE2 one directly. The kernel templates are included inside the unnamed namespace, so
 * what is instantiated here stays private to this translation unit. No state is kept here; it
 * passes between blocks through the caller's LimiterState and phase.
 */
#include "plugins/qolimiter/DspKernels.h"

#include "core/simd/Simd.h"

#include <cmath>
#include <limits>

namespace qo::plugins::qolimiter::dsp
{

namespace
{
using qo::simd::Sse2;

#include "plugins/qolimiter/DspKernelsImpl.h"

using Baseline = Kernels<Sse2>;
using qo::simd::dispatch;
} // namespace

void zeroNonFinite(float* x, int n) noexcept
{
    dispatch(zeroNonFiniteAvx2, Baseline::zeroNonFinite, x, n);
}

float gainAndLinkedLevels(float* left, float* right, float* levels, int n, float gain) noexcept
{
    return dispatch(gainAndLinkedLevelsAvx2, Baseline::gainAndLinkedLevels, left, right, levels, n, gain);
}

float gainAndLinkedLevelsBaseline(float* left, float* right, float* levels, int n, float gain) noexcept
{
    return Baseline::gainAndLinkedLevels(left, right, levels, n, gain);
}

void zeroNonFiniteBaseline(float* x, int n) noexcept
{
    Baseline::zeroNonFinite(x, n);
}

float limitBlock(LimiterState& state, const LimiterBlock& block) noexcept
{
    // The state is updated in place, so blocks have to go through in signal order, each of them
    // once.
    return dispatch(limitBlockAvx2, Baseline::limitBlock, state, block);
}

float limitBlockBaseline(LimiterState& state, const LimiterBlock& block) noexcept
{
    return Baseline::limitBlock(state, block);
}

int gridSamples(const float* left, const float* right, int n, int phase, float* samples) noexcept
{
    // With n = 40 and phase 10 the steps end at outputs 6, 22, 38 and 40, so samples needs room
    // for 4 values.
    return dispatch(gridSamplesAvx2, Baseline::gridSamples, left, right, n, phase, samples);
}

int gridSamplesBaseline(const float* left, const float* right, int n, int phase, float* samples) noexcept
{
    return Baseline::gridSamples(left, right, n, phase, samples);
}

void gridPeaks(const float* left, const float* right, int n, int phase, const float* samples,
               const float* floors, float* peaks) noexcept
{
    // Needs the samples gridSamples() filled for the same n and phase, so that the step indices
    // agree.
    dispatch(gridPeaksAvx2, Baseline::gridPeaks, left, right, n, phase, samples, floors, peaks);
}

void gridPeaksBaseline(const float* left, const float* right, int n, int phase, const float* samples,
                       const float* floors, float* peaks) noexcept
{
    Baseline::gridPeaks(left, right, n, phase, samples, floors, peaks);
}

} // namespace qo::plugins::qolimiter::dsp
