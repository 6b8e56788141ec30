#pragma once

// The one SIMD mechanism of the project: width traits over SSE2 (the x86-64 baseline, every
// translation unit) and AVX2 with FMA (only in translation units built with -mavx2 -mfma), and
// the run-time check that chooses between them. Code is written once as a template over a trait
// and instantiated per instruction set; the AVX2 instantiation lives in a file of its own that is
// only called after avx2Available() said yes.
//
// The traits sit in an anonymous namespace: each translation unit gets its own copies, so inline
// code compiled for AVX2 can never be picked by the linker for a baseline caller.

#include <utility>

#include <emmintrin.h>
#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>
#endif

namespace qo::simd
{

// AVX2 and FMA, both needed by the wider code, on the processor and the system. Checked once,
// when the module loads; do not call it from another module's static initialisers.
bool avx2Available() noexcept;

// Calls the AVX2 version where the processor has it, else the baseline one.
template <typename Avx2Function, typename BaselineFunction, typename... Args>
decltype(auto) dispatch(Avx2Function avx2, BaselineFunction baseline, Args&&... args) noexcept
{
    return avx2Available() ? avx2(std::forward<Args>(args)...) : baseline(std::forward<Args>(args)...);
}

namespace
{
// SSE2: four floats, two doubles. A multiply-add is two roundings.
struct Sse2
{
    using T = __m128;
    static constexpr int width = 4, widthLog2 = 2;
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
    static bool allEqual(T a, T b) { return _mm_movemask_ps(_mm_cmpeq_ps(a, b)) == 0xF; }
    static float horizontalMax(T v)
    {
        v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
        v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
        return _mm_cvtss_f32(v);
    }
    // Bit k set where lane k of the mask is.
    static int lanes(T mask) { return _mm_movemask_ps(mask); }
    static float firstLane(T v) { return _mm_cvtss_f32(v); }
    static float lastLane(T v) { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3))); }
    // For lanes of at least 0: each lane's maximum with the lanes before it (prefixMax) or after it
    // (suffixMax). The lanes shifted in are 0.
    static T prefixMax(T v)
    {
        v = _mm_max_ps(v, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 4)));
        return _mm_max_ps(v, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 8)));
    }
    static T suffixMax(T v)
    {
        v = _mm_max_ps(v, _mm_castsi128_ps(_mm_srli_si128(_mm_castps_si128(v), 4)));
        return _mm_max_ps(v, _mm_castsi128_ps(_mm_srli_si128(_mm_castps_si128(v), 8)));
    }
    // Lane k + lanes of the result is lane k of v; the first `lanes` are 0.
    template <int lanes> static T shiftUp(T v)
    {
        return _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 4 * lanes));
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
    static D maxD(D a, D b) { return _mm_max_pd(a, b); }
    static double lastLaneD(D v) { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }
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
    static D loadD(const double* p) { return _mm_loadu_pd(p); }
    static void storeD(double* p, D v) { _mm_storeu_pd(p, v); }
    static D loadAsDoubles(const float* p)
    {
        return _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p))));
    }
    static double horizontalSumD(D v) { return _mm_cvtsd_f64(_mm_add_sd(v, _mm_unpackhi_pd(v, v))); }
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

#if defined(__AVX2__) && defined(__FMA__)
// AVX2 with FMA: eight floats, four doubles. A multiply-add is one fused rounding.
struct Avx2
{
    using T = __m256;
    static constexpr int width = 8, widthLog2 = 3;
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
    static bool allEqual(T a, T b) { return _mm256_movemask_ps(_mm256_cmp_ps(a, b, _CMP_EQ_OQ)) == 0xFF; }
    static float horizontalMax(T v)
    {
        return Sse2::horizontalMax(_mm_max_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1)));
    }
    static int lanes(T mask) { return _mm256_movemask_ps(mask); }
    static float firstLane(T v) { return _mm256_cvtss_f32(v); }
    static float lastLane(T v) { return Sse2::lastLane(_mm256_extractf128_ps(v, 1)); }
    // Within each half, then across: the low half's last lane into the high half (prefixMax), the
    // high half's first lane into the low half (suffixMax).
    static T prefixMax(T v)
    {
        v = _mm256_max_ps(v, _mm256_castsi256_ps(_mm256_slli_si256(_mm256_castps_si256(v), 4)));
        v = _mm256_max_ps(v, _mm256_castsi256_ps(_mm256_slli_si256(_mm256_castps_si256(v), 8)));
        const T low = _mm256_permute2f128_ps(v, v, 0x08); // [0, low half]
        return _mm256_max_ps(v, _mm256_shuffle_ps(low, low, _MM_SHUFFLE(3, 3, 3, 3)));
    }
    static T suffixMax(T v)
    {
        v = _mm256_max_ps(v, _mm256_castsi256_ps(_mm256_srli_si256(_mm256_castps_si256(v), 4)));
        v = _mm256_max_ps(v, _mm256_castsi256_ps(_mm256_srli_si256(_mm256_castps_si256(v), 8)));
        const T high = _mm256_permute2f128_ps(v, v, 0x81); // [high half, 0]
        return _mm256_max_ps(v, _mm256_shuffle_ps(high, high, _MM_SHUFFLE(0, 0, 0, 0)));
    }
    template <int lanes> static T shiftUp(T v)
    {
        const T low = _mm256_permute2f128_ps(v, v, 0x08); // [0, low half]
        if constexpr (lanes == 4)
            return low;
        else
            return _mm256_castsi256_ps(
                _mm256_alignr_epi8(_mm256_castps_si256(v), _mm256_castps_si256(low), 16 - 4 * lanes));
    }

    using D = __m256d;
    static constexpr int doubleWidth = 4;
    static D setD(double v) { return _mm256_set1_pd(v); }
    static D addD(D a, D b) { return _mm256_add_pd(a, b); }
    static D mulD(D a, D b) { return _mm256_mul_pd(a, b); }
    static D subD(D a, D b) { return _mm256_sub_pd(a, b); }
    static D divD(D a, D b) { return _mm256_div_pd(a, b); }
    static D mulAddD(D a, D b, D c) { return _mm256_fmadd_pd(a, b, c); }
    static D maxD(D a, D b) { return _mm256_max_pd(a, b); }
    static double lastLaneD(D v) { return Sse2::lastLaneD(_mm256_extractf128_pd(v, 1)); }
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
    static D loadD(const double* p) { return _mm256_loadu_pd(p); }
    static void storeD(double* p, D v) { _mm256_storeu_pd(p, v); }
    // Converting straight from memory spares the shuffle unit the extraction of each half.
    static D loadAsDoubles(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
    static double horizontalSumD(D v)
    {
        return Sse2::horizontalSumD(_mm256_castpd256_pd128(v)) +
               Sse2::horizontalSumD(_mm256_extractf128_pd(v, 1));
    }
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
#endif
} // namespace

} // namespace qo::simd
