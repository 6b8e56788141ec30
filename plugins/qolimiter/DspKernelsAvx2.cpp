// Built with AVX2 enabled; only reached when avx2Available() says so.
#include "plugins/qolimiter/DspKernels.h"

#include <cmath>
#include <limits>

#include <immintrin.h>

namespace qo::plugins::qolimiter::dsp
{

namespace
{
struct Avx2
{
    using T = __m256;
    static constexpr int width = 8;
    static T set(float v) { return _mm256_set1_ps(v); }
    static T load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, T v) { _mm256_storeu_ps(p, v); }
    static T add(T a, T b) { return _mm256_add_ps(a, b); }
    static T sub(T a, T b) { return _mm256_sub_ps(a, b); }
    static T mul(T a, T b) { return _mm256_mul_ps(a, b); }
    static T mulAdd(T a, T b, T c) { return _mm256_fmadd_ps(a, b, c); }
    static T div(T a, T b) { return _mm256_div_ps(a, b); }
    static T min(T a, T b) { return _mm256_min_ps(a, b); }
    static T max(T a, T b) { return _mm256_max_ps(a, b); }
    static T bitAnd(T a, T b) { return _mm256_and_ps(a, b); }
    static T bitAndNot(T a, T b) { return _mm256_andnot_ps(a, b); }
    static T greater(T a, T b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
    // 2^n from 1.5 x 2^23 + n: n + 127 in the exponent field (the high bits shift out).
    static T powerOfTwo(T rounded)
    {
        return _mm256_castsi256_ps(
            _mm256_slli_epi32(_mm256_add_epi32(_mm256_castps_si256(rounded), _mm256_set1_epi32(127)), 23));
    }
    static bool anyTrue(T mask) { return _mm256_movemask_ps(mask) != 0; }
    static float horizontalMax(T v)
    {
        __m128 m = _mm_max_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
        m = _mm_max_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
        m = _mm_max_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
        return _mm_cvtss_f32(m);
    }

    using D = __m256d;
    static constexpr int doubleWidth = 4;
    static D setD(double v) { return _mm256_set1_pd(v); }
    static D addD(D a, D b) { return _mm256_add_pd(a, b); }
    static D mulD(D a, D b) { return _mm256_mul_pd(a, b); }
    static D subD(D a, D b) { return _mm256_sub_pd(a, b); }
    static D divD(D a, D b) { return _mm256_div_pd(a, b); }
    static D mulAddD(D a, D b, D c) { return _mm256_fmadd_pd(a, b, c); }
    static void toDoubles(T v, D& low, D& high)
    {
        low = _mm256_cvtps_pd(_mm256_castps256_ps128(v));
        high = _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1));
    }
    // For positive normal x = m 2^k: k, and m in [1, 2).
    static T exponentOf(T x)
    {
        return _mm256_cvtepi32_ps(
            _mm256_sub_epi32(_mm256_srli_epi32(_mm256_castps_si256(x), 23), _mm256_set1_epi32(127)));
    }
    static T mantissaOf(T x)
    {
        const __m256i bits = _mm256_and_si256(_mm256_castps_si256(x), _mm256_set1_epi32(0x007FFFFF));
        return _mm256_castsi256_ps(_mm256_or_si256(bits, _mm256_set1_epi32(0x3F800000)));
    }
    static void storeD(double* p, D v) { _mm256_storeu_pd(p, v); }
    static D floatDifference(const float* a, const float* b)
    {
        return _mm256_cvtps_pd(_mm_sub_ps(_mm_loadu_ps(a), _mm_loadu_ps(b)));
    }
    static void storeAsFloat(float* p, D v) { _mm_storeu_ps(p, _mm256_cvtpd_ps(v)); }
    static D runningSum(D v)
    {
        const D zero = _mm256_setzero_pd();
        v = _mm256_add_pd(v, _mm256_blend_pd(_mm256_permute4x64_pd(v, _MM_SHUFFLE(2, 1, 0, 0)), zero, 1));
        return _mm256_add_pd(v, _mm256_permute2f128_pd(v, v, 0x08));
    }
    static D broadcastLast(D v) { return _mm256_permute4x64_pd(v, _MM_SHUFFLE(3, 3, 3, 3)); }
    static T floatsOf(D low, D high) { return _mm256_set_m128(_mm256_cvtpd_ps(high), _mm256_cvtpd_ps(low)); }
};

#include "plugins/qolimiter/DspKernelsImpl.h"
} // namespace

void zeroNonFiniteAvx2(float* x, int n) noexcept
{
    Kernels<Avx2>::zeroNonFinite(x, n);
}

float gainAndLinkedLevelsAvx2(float* left, float* right, float* levels, int n, float gain) noexcept
{
    return Kernels<Avx2>::gainAndLinkedLevels(left, right, levels, n, gain);
}

float limitBlockAvx2(LimiterState& state, const LimiterBlock& block) noexcept
{
    return Kernels<Avx2>::limitBlock(state, block);
}

InterSamplePeaks interSamplePeaksAvx2(const float* x, int n, PeakGate gate, int stretchLength) noexcept
{
    return Kernels<Avx2>::interSamplePeaks(x, n, gate, stretchLength);
}

} // namespace qo::plugins::qolimiter::dsp
