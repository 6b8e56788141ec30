#pragma once

#include <cstdint>
#include <cstring>

// Branch-free single-precision approximations (a few ulp) written so the compiler can
// vectorise loops over them. Only for finite arguments in the ranges noted.
namespace qo::plugins::qolimiter::dsp
{

inline std::int32_t floatBits(float x) noexcept
{
    std::int32_t i;
    std::memcpy(&i, &x, sizeof i);
    return i;
}

inline float bitsToFloat(std::int32_t i) noexcept
{
    float x;
    std::memcpy(&x, &i, sizeof x);
    return x;
}

// e^x for x in [-87, 88].
inline float fastExp(float x) noexcept
{
    const float t = x * 1.44269504088896341f + 0.5f;
    float fx = static_cast<float>(static_cast<std::int32_t>(t));
    fx = fx > t ? fx - 1.0f : fx; // floor
    x = x - fx * 0.693359375f;
    x = x + fx * 2.12194440e-4f;
    const float z = x * x;
    float y = 1.9875691500e-4f;
    y = y * x + 1.3981999507e-3f;
    y = y * x + 8.3334519073e-3f;
    y = y * x + 4.1665795894e-2f;
    y = y * x + 1.6666665459e-1f;
    y = y * x + 5.0000001201e-1f;
    y = y * z + x + 1.0f;
    return y * bitsToFloat((static_cast<std::int32_t>(fx) + 127) << 23);
}

// Linear gain of a level in dB; 0 at or below -100 dB, exactly 1 at 0 dB.
inline float dbToGain(float db) noexcept
{
    const float g = fastExp((db > -100.0f ? db : -100.0f) * (0.05f * 2.30258509299404568f));
    return db > -100.0f ? g : 0.0f;
}

inline float fastTanh(float x) noexcept
{
    const float a = x < 0.0f ? -x : x;
    // Large arguments: 1 - 2 / (e^2a + 1); tanh saturates to 1.0f well before a = 9.
    const float big = 1.0f - 2.0f / (fastExp(2.0f * (a < 9.0f ? a : 9.0f)) + 1.0f);
    const float z = x * x;
    float p = -5.70498872745e-3f;
    p = p * z + 2.06390887954e-2f;
    p = p * z - 5.37397155531e-2f;
    p = p * z + 1.33314422036e-1f;
    p = p * z - 3.33332819422e-1f;
    const float small = x + x * z * p;
    const float r = a > 0.625f ? big : (small < 0.0f ? -small : small);
    return x < 0.0f ? -r : r;
}

} // namespace qo::plugins::qolimiter::dsp
