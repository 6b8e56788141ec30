#include "plugins/qolimiter/DspKernels.h"

#include <cmath>
#include <limits>

#include <emmintrin.h>

namespace qo::plugins::qolimiter::dsp
{

namespace
{
// SSE2, the x86-64 baseline.
struct Sse2
{
    using T = __m128;
    static constexpr int width = 4;
    static T set(float v) { return _mm_set1_ps(v); }
    static T load(const float* p) { return _mm_loadu_ps(p); }
    static void store(float* p, T v) { _mm_storeu_ps(p, v); }
    static T add(T a, T b) { return _mm_add_ps(a, b); }
    static T sub(T a, T b) { return _mm_sub_ps(a, b); }
    static T mul(T a, T b) { return _mm_mul_ps(a, b); }
    static T mulAdd(T a, T b, T c) { return _mm_add_ps(_mm_mul_ps(a, b), c); }
    static T div(T a, T b) { return _mm_div_ps(a, b); }
    static T min(T a, T b) { return _mm_min_ps(a, b); }
    static T max(T a, T b) { return _mm_max_ps(a, b); }
    static T bitAnd(T a, T b) { return _mm_and_ps(a, b); }
    static T bitAndNot(T a, T b) { return _mm_andnot_ps(a, b); }
    static T greater(T a, T b) { return _mm_cmpgt_ps(a, b); }
    // 2^n from 1.5 x 2^23 + n: n + 127 in the exponent field (the high bits shift out).
    static T powerOfTwo(T rounded)
    {
        return _mm_castsi128_ps(
            _mm_slli_epi32(_mm_add_epi32(_mm_castps_si128(rounded), _mm_set1_epi32(127)), 23));
    }
    static bool anyTrue(T mask) { return _mm_movemask_ps(mask) != 0; }
    static float horizontalMax(T v)
    {
        v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
        v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
        return _mm_cvtss_f32(v);
    }

    // Doubles, two at a time, fed from two floats.
    using D = __m128d;
    static constexpr int doubleWidth = 2;
    static D setD(double v) { return _mm_set1_pd(v); }
    static D addD(D a, D b) { return _mm_add_pd(a, b); }
    static D mulD(D a, D b) { return _mm_mul_pd(a, b); }
    static D subD(D a, D b) { return _mm_sub_pd(a, b); }
    static D divD(D a, D b) { return _mm_div_pd(a, b); }
    static D mulAddD(D a, D b, D c) { return _mm_add_pd(_mm_mul_pd(a, b), c); }
    static void toDoubles(T v, D& low, D& high)
    {
        low = _mm_cvtps_pd(v);
        high = _mm_cvtps_pd(_mm_movehl_ps(v, v));
    }
    // For positive normal x = m 2^k: k, and m in [1, 2).
    static T exponentOf(T x)
    {
        return _mm_cvtepi32_ps(_mm_sub_epi32(_mm_srli_epi32(_mm_castps_si128(x), 23), _mm_set1_epi32(127)));
    }
    static T mantissaOf(T x)
    {
        const __m128i bits = _mm_and_si128(_mm_castps_si128(x), _mm_set1_epi32(0x007FFFFF));
        return _mm_castsi128_ps(_mm_or_si128(bits, _mm_set1_epi32(0x3F800000)));
    }
    static void storeD(double* p, D v) { _mm_storeu_pd(p, v); }
    static D floatDifference(const float* a, const float* b)
    {
        const __m128 x = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(a)));
        const __m128 y = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(b)));
        return _mm_cvtps_pd(_mm_sub_ps(x, y));
    }
    static void storeAsFloat(float* p, D v) { _mm_storel_pi(reinterpret_cast<__m64*>(p), _mm_cvtpd_ps(v)); }
    static D runningSum(D v)
    {
        return _mm_add_pd(v, _mm_castsi128_pd(_mm_slli_si128(_mm_castpd_si128(v), 8)));
    }
    static D broadcastLast(D v) { return _mm_unpackhi_pd(v, v); }
    static T floatsOf(D low, D high) { return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high)); }
};

#include "plugins/qolimiter/DspKernelsImpl.h"

using Baseline = Kernels<Sse2>;

// Chosen once: the wider kernels only where the processor and the system support them.
const bool useAvx2 = avx2Available();
} // namespace

void zeroNonFinite(float* x, int n) noexcept
{
    if (useAvx2)
        zeroNonFiniteAvx2(x, n);
    else
        Baseline::zeroNonFinite(x, n);
}

float gainAndLinkedLevels(float* left, float* right, float* levels, int n, float gain) noexcept
{
    return useAvx2 ? gainAndLinkedLevelsAvx2(left, right, levels, n, gain)
                   : Baseline::gainAndLinkedLevels(left, right, levels, n, gain);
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
    return useAvx2 ? limitBlockAvx2(state, block) : Baseline::limitBlock(state, block);
}

float limitBlockBaseline(LimiterState& state, const LimiterBlock& block) noexcept
{
    return Baseline::limitBlock(state, block);
}

InterSamplePeaks interSamplePeaks(const float* x, int n, PeakGate gate, int stretchLength) noexcept
{
    return useAvx2 ? interSamplePeaksAvx2(x, n, gate, stretchLength)
                   : Baseline::interSamplePeaks(x, n, gate, stretchLength);
}

InterSamplePeaks interSamplePeaksBaseline(const float* x, int n, PeakGate gate, int stretchLength) noexcept
{
    return Baseline::interSamplePeaks(x, n, gate, stretchLength);
}

} // namespace qo::plugins::qolimiter::dsp

namespace qo::plugins::qolimiter::dsp
{
bool avx2Available() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
} // namespace qo::plugins::qolimiter::dsp
