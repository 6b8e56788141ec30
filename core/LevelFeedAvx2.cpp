// Built with AVX2 and FMA enabled; only reached when qo::simd::avx2Available() says so.
#include "core/LevelMeasure.h"
#include "core/simd/Simd.h"

namespace qo::core
{

MeasuredLevels measureLevelsAvx2(const float* x, int n) noexcept
{
    return measureLevels<qo::simd::Avx2>(x, n);
}

float largestMagnitudeAvx2(const float* x, int n) noexcept
{
    return largestMagnitudeOf<qo::simd::Avx2>(x, n);
}

} // namespace qo::core
