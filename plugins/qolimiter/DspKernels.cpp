#include "plugins/qolimiter/DspKernels.h"

#include "plugins/qolimiter/DspMath.h"

#include <emmintrin.h>
#include <initializer_list>

namespace qo::plugins::qolimiter::dsp
{

namespace
{
inline __m128 select(__m128 mask, __m128 a, __m128 b) noexcept
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// e^x for x in [-87, 88], the same polynomial as fastExp.
inline __m128 expPs(__m128 x) noexcept
{
    const __m128 t = _mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(1.44269504088896341f)), _mm_set1_ps(0.5f));
    __m128 fx = _mm_cvtepi32_ps(_mm_cvttps_epi32(t));
    fx = _mm_sub_ps(fx, _mm_and_ps(_mm_cmpgt_ps(fx, t), _mm_set1_ps(1.0f)));
    x = _mm_sub_ps(x, _mm_mul_ps(fx, _mm_set1_ps(0.693359375f)));
    x = _mm_add_ps(x, _mm_mul_ps(fx, _mm_set1_ps(2.12194440e-4f)));
    const __m128 z = _mm_mul_ps(x, x);
    __m128 y = _mm_set1_ps(1.9875691500e-4f);
    y = _mm_add_ps(_mm_mul_ps(y, x), _mm_set1_ps(1.3981999507e-3f));
    y = _mm_add_ps(_mm_mul_ps(y, x), _mm_set1_ps(8.3334519073e-3f));
    y = _mm_add_ps(_mm_mul_ps(y, x), _mm_set1_ps(4.1665795894e-2f));
    y = _mm_add_ps(_mm_mul_ps(y, x), _mm_set1_ps(1.6666665459e-1f));
    y = _mm_add_ps(_mm_mul_ps(y, x), _mm_set1_ps(5.0000001201e-1f));
    y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(y, z), x), _mm_set1_ps(1.0f));
    const __m128i scale = _mm_slli_epi32(_mm_add_epi32(_mm_cvttps_epi32(fx), _mm_set1_epi32(127)), 23);
    return _mm_mul_ps(y, _mm_castsi128_ps(scale));
}

// tanh as an odd rational function, accurate to a few ulp and saturating beyond |x| = 7.9.
inline __m128 tanhPs(__m128 x) noexcept
{
    x = _mm_max_ps(_mm_set1_ps(-7.90531110763549805f), _mm_min_ps(x, _mm_set1_ps(7.90531110763549805f)));
    const __m128 x2 = _mm_mul_ps(x, x);
    __m128 p = _mm_set1_ps(-2.76076847742355e-16f);
    p = _mm_add_ps(_mm_mul_ps(p, x2), _mm_set1_ps(2.00018790482477e-13f));
    p = _mm_add_ps(_mm_mul_ps(p, x2), _mm_set1_ps(-8.60467152213735e-11f));
    p = _mm_add_ps(_mm_mul_ps(p, x2), _mm_set1_ps(5.12229709037114e-08f));
    p = _mm_add_ps(_mm_mul_ps(p, x2), _mm_set1_ps(1.48572235717979e-05f));
    p = _mm_add_ps(_mm_mul_ps(p, x2), _mm_set1_ps(6.37261928875436e-04f));
    p = _mm_add_ps(_mm_mul_ps(p, x2), _mm_set1_ps(4.89352455891786e-03f));
    p = _mm_mul_ps(p, x);
    __m128 q = _mm_set1_ps(1.19825839466702e-06f);
    q = _mm_add_ps(_mm_mul_ps(q, x2), _mm_set1_ps(1.18534705686654e-04f));
    q = _mm_add_ps(_mm_mul_ps(q, x2), _mm_set1_ps(2.26843463243900e-03f));
    q = _mm_add_ps(_mm_mul_ps(q, x2), _mm_set1_ps(4.89352518554385e-03f));
    return _mm_div_ps(p, q);
}

inline __m128 catmullRomPs(__m128 p0, __m128 p1, __m128 p2, __m128 p3, float t) noexcept
{
    // 0.5 (2 p1 + (p2 - p0) t + (2 p0 - 5 p1 + 4 p2 - p3) t^2 + (3 p1 - p0 - 3 p2 + p3) t^3),
    // evaluated in the same order as the scalar form.
    const __m128 vt = _mm_set1_ps(t);
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 three = _mm_set1_ps(3.0f);
    __m128 a = _mm_add_ps(_mm_mul_ps(two, p1), _mm_mul_ps(_mm_sub_ps(p2, p0), vt));
    __m128 b = _mm_sub_ps(_mm_mul_ps(two, p0), _mm_mul_ps(_mm_set1_ps(5.0f), p1));
    b = _mm_add_ps(b, _mm_mul_ps(_mm_set1_ps(4.0f), p2));
    b = _mm_sub_ps(b, p3);
    a = _mm_add_ps(a, _mm_mul_ps(_mm_mul_ps(b, vt), vt));
    __m128 c = _mm_sub_ps(_mm_mul_ps(three, p1), p0);
    c = _mm_sub_ps(c, _mm_mul_ps(three, p2));
    c = _mm_add_ps(c, p3);
    a = _mm_add_ps(a, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(c, vt), vt), vt));
    return _mm_mul_ps(_mm_set1_ps(0.5f), a);
}

inline float horizontalMax(__m128 v) noexcept
{
    v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm_cvtss_f32(v);
}

inline float catmullRom(float p0, float p1, float p2, float p3, float t) noexcept
{
    return 0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t * t
                   + (3.0f * p1 - p0 - 3.0f * p2 + p3) * t * t * t);
}
} // namespace

void softClipBlock(const float* gain, const float* in, float* out, int n, float ceiling, float blend) noexcept
{
    const __m128 inv = _mm_set1_ps(1.0f / ceiling);
    const __m128 c = _mm_set1_ps(ceiling);
    const __m128 w = _mm_set1_ps(blend);
    const __m128 lo = _mm_set1_ps(-1.0f), hi = _mm_set1_ps(1.0f);
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 y = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(gain + i), _mm_loadu_ps(in + i)), inv);
        const __m128 k = _mm_max_ps(lo, _mm_min_ps(y, hi));
        const __m128 r = _mm_add_ps(_mm_mul_ps(w, tanhPs(y)), _mm_mul_ps(w, k));
        _mm_storeu_ps(out + i, _mm_mul_ps(r, c));
    }
    for (; i < n; ++i)
    {
        const float y = gain[i] * in[i] * (1.0f / ceiling);
        const float k = y < -1.0f ? -1.0f : (y > 1.0f ? 1.0f : y);
        out[i] = (blend * fastTanh(y) + blend * k) * ceiling;
    }
}

void dbToGainBlock(const float* db, float* out, int n) noexcept
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 floorDb = _mm_set1_ps(-100.0f);
    const __m128 scale = _mm_set1_ps(0.05f * 2.30258509299404568f);
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 d = _mm_loadu_ps(db + i);
        const __m128 g = expPs(_mm_mul_ps(_mm_max_ps(d, floorDb), scale));
        __m128 r = _mm_and_ps(_mm_cmpgt_ps(d, floorDb), g);
        r = select(_mm_cmpeq_ps(d, zero), _mm_set1_ps(1.0f), r);
        _mm_storeu_ps(out + i, r);
    }
    for (; i < n; ++i)
        out[i] = db[i] == 0.0f ? 1.0f : dbToGain(db[i]);
}

float catmullRomMaximum(const float* p, int n) noexcept
{
    __m128 best = _mm_setzero_ps();
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 p0 = _mm_loadu_ps(p + i), p1 = _mm_loadu_ps(p + i + 1);
        const __m128 p2 = _mm_loadu_ps(p + i + 2), p3 = _mm_loadu_ps(p + i + 3);
        best = _mm_max_ps(best, catmullRomPs(p0, p1, p2, p3, 0.25f));
        best = _mm_max_ps(best, catmullRomPs(p0, p1, p2, p3, 0.5f));
        best = _mm_max_ps(best, catmullRomPs(p0, p1, p2, p3, 0.75f));
    }
    float result = horizontalMax(best);
    for (; i < n; ++i)
        for (float t : {0.25f, 0.5f, 0.75f})
        {
            const float v = catmullRom(p[i], p[i + 1], p[i + 2], p[i + 3], t);
            result = result < v ? v : result;
        }
    return result;
}

} // namespace qo::plugins::qolimiter::dsp
