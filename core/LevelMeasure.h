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

} // namespace qo::core
