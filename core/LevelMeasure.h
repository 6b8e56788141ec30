#pragma once

// The meters' one pass over a block, written once over a SIMD trait of core/simd/Simd.h and
// instantiated per instruction set (LevelFeed.cpp, LevelFeedAvx2.cpp).

#include <algorithm>
#include <cmath>

namespace qo::core
{

struct MeasuredLevels
{
    float magnitude;     // the largest |x|
    double sumOfSquares; // in double precision
};

// The AVX2 instance; only to be called where qo::simd::avx2Available().
MeasuredLevels measureLevelsAvx2(const float* x, int n) noexcept;

// The largest |x| of a block (at least 0), for a peak meter alone; the AVX2 instance only where
// qo::simd::avx2Available().
float largestMagnitude(const float* x, int n) noexcept;
float largestMagnitudeAvx2(const float* x, int n) noexcept;

// Two independent partial sums, so the additions do not form one long dependency chain.
template <typename V> MeasuredLevels measureLevels(const float* x, int n) noexcept
{
    using T = typename V::T;
    using D = typename V::D;
    const T sign = V::set(-0.0f);
    T peak = V::set(0.0f);
    D acc0 = V::setD(0.0), acc1 = V::setD(0.0);
    int i = 0;
    for (; i + V::width <= n; i += V::width)
    {
        peak = V::max(peak, V::bitAndNot(sign, V::load(x + i)));
        const D low = V::loadAsDoubles(x + i), high = V::loadAsDoubles(x + i + V::doubleWidth);
        acc0 = V::mulAddD(low, low, acc0);
        acc1 = V::mulAddD(high, high, acc1);
    }
    float magnitude = V::horizontalMax(peak);
    double sum = V::horizontalSumD(V::addD(acc0, acc1));
    for (; i < n; ++i)
    {
        magnitude = std::max(magnitude, std::abs(x[i]));
        sum += double(x[i]) * double(x[i]);
    }
    return {magnitude, sum};
}

// Two vectors a step, so the maxima do not form one long dependency chain.
template <typename V> float largestMagnitudeOf(const float* x, int n) noexcept
{
    using T = typename V::T;
    const T sign = V::set(-0.0f);
    T peak0 = V::set(0.0f), peak1 = V::set(0.0f);
    int i = 0;
    for (; i + 2 * V::width <= n; i += 2 * V::width)
    {
        peak0 = V::max(peak0, V::bitAndNot(sign, V::load(x + i)));
        peak1 = V::max(peak1, V::bitAndNot(sign, V::load(x + i + V::width)));
    }
    float magnitude = V::horizontalMax(V::max(peak0, peak1));
    for (; i < n; ++i)
        magnitude = std::max(magnitude, std::abs(x[i]));
    return magnitude;
}

} // namespace qo::core
