#include "core/LevelFeed.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qo::core
{

namespace
{
struct Levels
{
    float magnitude;
    double sumOfSquares;
};

#if defined(__x86_64__)
// Eight samples a step where the processor has AVX2 and FMA; chosen at run time, the build
// stays SSE2.
__attribute__((target("avx2,fma"))) Levels measureAvx2(const float* x, int n) noexcept
{
    const __m256 signBit = _mm256_set1_ps(-0.0f);
    __m256 peak = _mm256_setzero_ps();
    __m256d acc0 = _mm256_setzero_pd(), acc1 = _mm256_setzero_pd();
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256 v = _mm256_loadu_ps(x + i);
        peak = _mm256_max_ps(peak, _mm256_andnot_ps(signBit, v));
        // Converting straight from memory spares the shuffle unit the extraction of each half.
        const __m256d lo = _mm256_cvtps_pd(_mm_loadu_ps(x + i));
        const __m256d hi = _mm256_cvtps_pd(_mm_loadu_ps(x + i + 4));
        acc0 = _mm256_fmadd_pd(lo, lo, acc0);
        acc1 = _mm256_fmadd_pd(hi, hi, acc1);
    }
    alignas(32) float p[8];
    _mm256_store_ps(p, peak);
    float magnitude = 0.0f;
    for (float v : p)
        magnitude = std::max(magnitude, v);
    alignas(32) double s[4];
    _mm256_store_pd(s, _mm256_add_pd(acc0, acc1));
    double sum = (s[0] + s[1]) + (s[2] + s[3]);
    for (; i < n; ++i)
    {
        magnitude = std::max(magnitude, std::abs(x[i]));
        sum += double(x[i]) * double(x[i]);
    }
    return {magnitude, sum};
}

const bool useAvx2 = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
}();
#endif

// One pass: the largest magnitude and the sum of squares in double precision, with
// independent partial sums so the additions do not form one long dependency chain.
Levels measure(const float* x, int n) noexcept
{
#if defined(__x86_64__)
    if (useAvx2)
        return measureAvx2(x, n);
#endif
    int i = 0;
    float magnitude = 0.0f;
    double sum = 0.0;
#if defined(__SSE2__)
    const __m128 signBit = _mm_set1_ps(-0.0f);
    __m128 peak = _mm_setzero_ps();
    __m128d acc0 = _mm_setzero_pd(), acc1 = _mm_setzero_pd();
    for (; i + 4 <= n; i += 4)
    {
        const __m128 v = _mm_loadu_ps(x + i);
        peak = _mm_max_ps(peak, _mm_andnot_ps(signBit, v));
        const __m128d lo = _mm_cvtps_pd(v);
        const __m128d hi = _mm_cvtps_pd(_mm_movehl_ps(v, v));
        acc0 = _mm_add_pd(acc0, _mm_mul_pd(lo, lo));
        acc1 = _mm_add_pd(acc1, _mm_mul_pd(hi, hi));
    }
    alignas(16) float p[4];
    _mm_store_ps(p, peak);
    magnitude = std::max(std::max(p[0], p[1]), std::max(p[2], p[3]));
    alignas(16) double s[2];
    _mm_store_pd(s, _mm_add_pd(acc0, acc1));
    sum = s[0] + s[1];
#endif
    for (; i < n; ++i)
    {
        magnitude = std::max(magnitude, std::abs(x[i]));
        sum += double(x[i]) * double(x[i]);
    }
    return {magnitude, sum};
}
} // namespace

void LevelFeed::raise(std::atomic<float>& cell, float value) noexcept
{
    float stored = cell.load(std::memory_order_relaxed);
    while (stored < value && !cell.compare_exchange_weak(stored, value, std::memory_order_relaxed))
    {
    }
}

void LevelFeed::lower(std::atomic<float>& cell, float value) noexcept
{
    float stored = cell.load(std::memory_order_relaxed);
    while (stored > value && !cell.compare_exchange_weak(stored, value, std::memory_order_relaxed))
    {
    }
}

// Audio thread: no allocation, no locks.
void LevelFeed::push(const juce::AudioBuffer<float>& buffer) noexcept
{
    const int channels = juce::jmin(2, buffer.getNumChannels());
    const int n = buffer.getNumSamples();
    const bool cleared = buffer.hasBeenCleared();

    for (int ch = 0; ch < channels; ++ch)
    {
        float magnitude = 0.0f;
        float rmsValue = 0.0f;
        if (!cleared && n > 0)
        {
            const auto levels = measure(buffer.getReadPointer(ch), n);
            magnitude = levels.magnitude;
            rmsValue = static_cast<float>(std::sqrt(levels.sumOfSquares / n));
        }
        raise(peak[(size_t)ch], magnitude);
        raise(rms[(size_t)ch], rmsValue);
        if (magnitude > 1.0f)
            clip.store(true, std::memory_order_relaxed);
    }
}

} // namespace qo::core
