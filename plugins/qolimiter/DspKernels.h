#pragma once

// Block kernels of the limiter. The baseline build uses SSE2 (every x86-64 CPU); where the
// CPU and the system support AVX2, eight-wide versions are chosen at run time. Both give the
// same results, except the moving averages, whose double sums are grouped by the width and so
// differ in their last bits. Arguments must be finite.
namespace qo::plugins::qolimiter::dsp
{

// out[i] = softClip(gain[i] * in[i]) for a clipper at `ceiling` with tanh share `blend`.
void softClipBlock(const float* gain, const float* in, float* out, int n, float ceiling,
                   float blend) noexcept;

// out[i] = 10^(db[i] / 20), exactly 1 where db[i] is 0 and 0 at or below -100 dB.
void dbToGainBlock(const float* db, float* out, int n) noexcept;

// Largest Catmull-Rom value at t = 0.25, 0.5, 0.75 between p1 and p2 over every window
// p[i..i+3] of the n + 3 values (at least 0).
float catmullRomMaximum(const float* p, int n) noexcept;

// The two moving averages of `length` samples over envelope[0, n), in dB, as gains in dB:
// gainDb[i] = -(second average). envelope[-length, 0) and firstAverage[-length, 0) hold the
// previous values; firstAverage[0, n) receives the first average. The running sums are double
// and carry over; each float difference enters them in order of time. `lowest` is lowered to
// the smallest gain. Returns false, touching nothing, when `length` is too short for the
// vector width (the caller then runs them sample by sample).
bool movingAveragesToDb(const float* envelope, float* firstAverage, float* gainDb, int n, int length,
                        double inverseLength, double& sum1, double& sum2, float& lowest) noexcept;

bool avx2Available() noexcept;

// The two instruction-set versions, for the tests that compare them.
void softClipBlockBaseline(const float*, const float*, float*, int, float, float) noexcept;
void dbToGainBlockBaseline(const float*, float*, int) noexcept;
float catmullRomMaximumBaseline(const float*, int) noexcept;
bool movingAveragesToDbBaseline(const float*, float*, float*, int, int, double, double&, double&,
                                float&) noexcept;
bool movingAveragesToDbAvx2(const float*, float*, float*, int, int, double, double&, double&,
                            float&) noexcept;
void softClipBlockAvx2(const float*, const float*, float*, int, float, float) noexcept;
void dbToGainBlockAvx2(const float*, float*, int) noexcept;
float catmullRomMaximumAvx2(const float*, int) noexcept;

} // namespace qo::plugins::qolimiter::dsp
