#include "core/simd/Simd.h"
#include "plugins/qolimiter/DspKernels.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <utility>
#include <vector>

using namespace qo::plugins::qolimiter::dsp;

namespace
{
using Kernel = float (*)(LimiterState&, const LimiterBlock&) noexcept;

std::vector<Kernel> kernels()
{
    std::vector<Kernel> k{limitBlockBaseline};
    if (qo::simd::avx2Available())
        k.push_back(limitBlockAvx2);
    return k;
}

// The block's steps written plainly, sample by sample, with the library's pow and tanh.
struct PlainBlock
{
    int window, length;
    float coeff, ceiling, thresholdDb;
    std::deque<float> recent;
    std::vector<float> ring1, ring2;
    double sum1 = 0, sum2 = 0;
    int idx = 0;
    float env = 0;

    PlainBlock(int w, int m, float c, float ceil)
        : window(w), length(m), coeff(c), ceiling(ceil), thresholdDb(20.0f * std::log10(ceil)),
          ring1((size_t)m), ring2((size_t)m)
    {
    }

    // Returns the gain in dB; `out` receives the clipped outputs.
    float step(float level, const float* in, float* out, int channels)
    {
        const float o =
            level > ceiling ? std::max(0.0f, (float)(20.0 * std::log10((double)level)) - thresholdDb) : 0.0f;
        recent.push_back(o);
        if ((int)recent.size() > window)
            recent.pop_front();
        const float w = *std::max_element(recent.begin(), recent.end());
        env = w >= env ? w : w + (env - w) * coeff;
        sum1 += double(env - ring1[(size_t)idx]);
        ring1[(size_t)idx] = env;
        const float a1 = (float)(sum1 / length);
        sum2 += double(a1 - ring2[(size_t)idx]);
        ring2[(size_t)idx] = a1;
        idx = (idx + 1) % length;
        const float g = -(float)(sum2 / length);
        const float lin = g > -100.0f ? std::pow(10.0f, g * 0.05f) : 0.0f;
        for (int ch = 0; ch < channels; ++ch)
        {
            const float y = lin * in[ch] / ceiling;
            out[ch] = (0.5f * std::tanh(y) + 0.5f * std::clamp(y, -1.0f, 1.0f)) * ceiling;
        }
        return g;
    }
};
} // namespace

// Both widths follow the plain steps block after block, across quiet stretches, levels deep
// enough to reach the -100 dB cut-off, samples far beyond the clipper, tails of every length,
// averages shorter than a vector, and mono.
TEST(DspKernels, BothWidthsFollowThePlainBlock)
{
    for (auto kernel : kernels())
        for (int m : {1, 3, 4, 36})
            for (int channels : {2, 1})
            {
                const int d = 2 * m, maxBlock = 600;
                const float coeff = 0.995f, ceiling = 0.9f;
                PlainBlock plain(d, m, coeff, ceiling);
                std::vector<float> segment((size_t)d), suffix((size_t)d + 1), env((size_t)(m + maxBlock)),
                    a1((size_t)(m + maxBlock));
                LimiterState state{.window = {.segment = segment.data(),
                                              .suffix = suffix.data(),
                                              .window = d,
                                              .position = 0,
                                              .prefix = 0.0f,
                                              .envelope = 0.0f,
                                              .coeff = coeff,
                                              .quiet = false},
                                   .averages = {.envelope = env.data() + m,
                                                .firstAverage = a1.data() + m,
                                                .length = m,
                                                .inverseLength = 1.0 / m,
                                                .sum1 = 0.0,
                                                .sum2 = 0.0}};
                juce::Random rng(m * 10 + channels);
                float level = 0.0f;
                for (int n : {1, 3, 7, 512, 2, 600, 37, 4, 5, 8, 9, 600})
                {
                    std::vector<float> levels((size_t)n), in[2], out[2];
                    for (int i = 0; i < n; ++i)
                    {
                        const int pick = rng.nextInt(100);
                        level = pick < 3    ? rng.nextFloat() * 110.0f
                                : pick < 20 ? rng.nextFloat() * 12.0f
                                            : (pick < 60 ? level : 0.0f);
                        levels[(size_t)i] = level > 0.0f ? ceiling * std::pow(10.0f, level / 20.0f)
                                                         : ceiling * rng.nextFloat();
                    }
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        for (int i = 0; i < n; ++i)
                            in[ch].push_back((rng.nextFloat() * 2.0f - 1.0f) *
                                             (rng.nextInt(50) == 0 ? 9.0f : 2.0f));
                        out[ch].assign((size_t)n, -5.0f);
                    }
                    const float kernelLowest =
                        kernel(state, {.levels = levels.data(),
                                       .delayed = {in[0].data(), in[1].data()},
                                       .out = {out[0].data(), channels > 1 ? out[1].data() : nullptr},
                                       .n = n,
                                       .thresholdDb = plain.thresholdDb,
                                       .thresholdGain = ceiling,
                                       .blend = 0.5f});
                    float lowest = 0.0f;
                    for (int i = 0; i < n; ++i)
                    {
                        const float x[2] = {in[0][(size_t)i], in[1][(size_t)i]};
                        float y[2];
                        lowest = std::min(lowest, plain.step(levels[(size_t)i], x, y, channels));
                        for (int ch = 0; ch < channels; ++ch)
                            ASSERT_NEAR(out[(size_t)ch][(size_t)i], y[ch], 2e-6f)
                                << "m " << m << " channels " << channels << " block " << n << " at " << i;
                    }
                    if (channels == 1)
                    {
                        EXPECT_EQ(out[1], std::vector<float>((size_t)n, -5.0f))
                            << "mono writes channel 0 only";
                    }
                    EXPECT_NEAR(kernelLowest, lowest, 1e-4f);
                    std::copy(env.begin() + n, env.begin() + n + m, env.begin());
                    std::copy(a1.begin() + n, a1.begin() + n + m, a1.begin());
                }
            }
}

// Non-finite samples become 0 and nothing else changes; the input gain, linked levels and their
// peak, for stereo and mono, tails included.
TEST(DspKernels, SanitisingGainAndLinkedLevelsAtBothWidths)
{
    using Zero = void (*)(float*, int) noexcept;
    using Link = float (*)(float*, float*, float*, int, float) noexcept;
    std::vector<std::pair<Zero, Link>> versions{{zeroNonFiniteBaseline, gainAndLinkedLevelsBaseline}};
    if (qo::simd::avx2Available())
        versions.emplace_back(zeroNonFiniteAvx2, gainAndLinkedLevelsAvx2);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> left{0.5f,  -inf,  nan,    -0.0f, 3e38f, -0.7f, inf,
                                  0.25f, -1.5f, 1e-30f, nan,   0.1f,  -0.2f};
    const std::vector<float> right{-0.6f, 0.3f,  0.2f, nan,   -inf, 0.7f, 0.1f,
                                   -0.5f, 1.25f, 0.0f, -2.0f, nan,  0.3f};
    const auto finite = [](float x) { return std::isfinite(x) ? x : 0.0f; };
    for (auto [zero, link] : versions)
        for (int n : {1, 4, 5, 8, 13})
            for (auto [stereo, gain] :
                 {std::pair{true, 1.995f}, {false, 1.995f}, {true, 1.0f}, {false, 1.0f}})
            {
                auto l = left, r = right;
                zero(l.data(), n);
                zero(r.data(), n);
                for (int i = 0; i < n; ++i)
                {
                    ASSERT_EQ(l[(size_t)i], finite(left[(size_t)i])) << i;
                    ASSERT_EQ(r[(size_t)i], finite(right[(size_t)i])) << i;
                }
                EXPECT_EQ(l[(size_t)n - 1 + (n < 13)], n < 13 ? left[(size_t)n] : l[12]) << "only n samples";
                std::vector<float> levels((size_t)n);
                const float peak = link(l.data(), stereo ? r.data() : nullptr, levels.data(), n, gain);
                float expectedPeak = 0.0f;
                for (int i = 0; i < n; ++i)
                {
                    const float a = finite(left[(size_t)i]) * gain,
                                b = finite(right[(size_t)i]) * (stereo ? gain : 1.0f);
                    EXPECT_EQ(l[(size_t)i], a) << i;
                    EXPECT_EQ(r[(size_t)i], b) << i;
                    const float e = stereo ? std::max(std::abs(a), std::abs(b)) : std::abs(a);
                    EXPECT_EQ(levels[(size_t)i], e) << i;
                    expectedPeak = std::max(expectedPeak, e);
                }
                EXPECT_EQ(peak, expectedPeak) << n;
            }
}

// The inter-sample excess follows the plain 4x filter at both widths, for every tail length and
// stretch; what lies past the block never counts, however loud, and peaks under the gate never
// count.
TEST(DspKernels, InterSampleExcessFollowsThePlainFilter)
{
    std::vector<InterSamplePeaks (*)(const float*, int, PeakGate, int) noexcept> versions{
        interSamplePeaksBaseline};
    if (qo::simd::avx2Available())
        versions.push_back(interSamplePeaksAvx2);
    juce::Random rng(3);
    for (int stretch : {8, 16, 72})
        for (PeakGate gate :
             {PeakGate{0.0f, 1e30f}, PeakGate{0.5f, 2.0f}, PeakGate{1.5f, 0.5f}, PeakGate{100.0f, 1.0f}})
            for (int n : {1, 3, 4, 7, 8, 9, 31, 512, 1021})
            {
                // Quiet stretches with loud bursts; signs change from sample to sample.
                std::vector<float> line((size_t)n + 11 + 8, 100.0f);
                for (int i = 0; i < n + 11; ++i)
                    line[(size_t)i] = (rng.nextFloat() * 2.0f - 1.0f) * ((i / 16) % 3 == 0 ? 2.0f : 0.2f);
                const float* x = line.data() + 11;
                float samplePeak = 0.0f, excess = 0.0f;
                for (int start = 0; start < n; start += stretch)
                {
                    double interpolated = 0.0, around = 0.0;
                    for (int i = start; i < std::min(n, start + stretch); ++i)
                    {
                        for (const auto& phase : bs1770Interpolator)
                        {
                            double y = 0.0;
                            for (int k = 0; k < interpolatorTaps; ++k)
                                y += double(phase[k]) * x[i - k];
                            interpolated = std::max(interpolated, std::abs(y));
                        }
                        for (int k = localFrom; k <= localTo; ++k)
                            around = std::max(around, (double)std::abs(x[i - k]));
                        samplePeak = std::max(samplePeak, std::abs(x[i - interpolatorDelay]));
                    }
                    if (interpolated > gate.from)
                    {
                        const double share = std::min(1.0, (interpolated - gate.from) * gate.inverseWidth);
                        excess = std::max(excess, (float)(1.0 + (interpolated / around - 1.0) * share));
                    }
                }
                for (auto version : versions)
                {
                    const auto peaks = version(x, n, gate, stretch);
                    EXPECT_EQ(peaks.samplePeak, samplePeak) << n;
                    EXPECT_NEAR(peaks.excess, excess, 4e-6f * excess) << n << " gate " << gate.from;
                    // The margin moves the threshold: every width rounds alike.
                    EXPECT_EQ(peaks.excess, versions[0](x, n, gate, stretch).excess) << n;
                }
            }
}
