#include "core/simd/Simd.h"
#include "plugins/qolimiter/DspKernels.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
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

// A kernel's state over buffers of its own: a window of `d` samples, averages of `m`, room for
// blocks of up to `maxBlock` samples.
struct KernelState
{
    std::vector<float> segment, suffix, env, a1;
    LimiterState state;

    KernelState(int d, int m, float coeff, int maxBlock)
        : segment((size_t)d), suffix((size_t)d + 1), env((size_t)(m + maxBlock)),
          a1((size_t)(m + maxBlock)), state{.window = {.segment = segment.data(),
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
                                                         .sum2 = 0.0}}
    {
    }

    // After a block of `n`: the last `m` envelope values and first averages are the next block's
    // history.
    void shift(int n)
    {
        const int m = state.averages.length;
        std::copy(env.begin() + n, env.begin() + n + m, env.begin());
        std::copy(a1.begin() + n, a1.begin() + n + m, a1.begin());
    }
};

// The block's steps written plainly, sample by sample, with the library's pow and tanh.
struct PlainBlock
{
    int window, length;
    float coeff, floorGain, floorDb;
    std::deque<float> recent;
    std::vector<float> ring1, ring2;
    double sum1 = 0, sum2 = 0;
    int idx = 0;
    double env = 0;

    PlainBlock(int w, int m, float c, float floor)
        : window(w), length(m), coeff(c), floorGain(floor), floorDb(20.0f * std::log10(floor)),
          ring1((size_t)m), ring2((size_t)m)
    {
    }

    // Returns the gain in dB; `out` receives the outputs clipped at `ceiling`, the threshold
    // `lift` dB above the floor.
    float step(float level, float lift, float ceiling, const float* in, float* out, int channels)
    {
        const float o =
            level > floorGain ? std::max(0.0f, (float)(20.0 * std::log10((double)level)) - floorDb) : 0.0f;
        recent.push_back(o);
        if ((int)recent.size() > window)
            recent.pop_front();
        const float w = std::max(0.0f, *std::max_element(recent.begin(), recent.end()) - lift);
        env = std::max(double(w), double(coeff) * env + (1.0 - coeff) * w);
        sum1 += double(float(env) - ring1[(size_t)idx]);
        ring1[(size_t)idx] = float(env);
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
// averages shorter than a vector, and mono; with the threshold on the floor and moving above it
// within a block, which lowers or raises the limiting of the samples already in the window.
TEST(DspKernels, BothWidthsFollowThePlainBlock)
{
    for (auto kernel : kernels())
        for (int m : {1, 3, 4, 36})
            for (int channels : {2, 1})
            {
                const int d = 2 * m, maxBlock = 600;
                const float coeff = 0.995f, floor = 0.9f;
                PlainBlock plain(d, m, coeff, floor);
                KernelState buffers(d, m, coeff, maxBlock);
                auto& state = buffers.state;
                juce::Random rng(m * 10 + channels);
                float level = 0.0f;
                int block = 0;
                for (int n : {1, 3, 7, 512, 2, 600, 37, 4, 5, 8, 9, 600})
                {
                    std::vector<float> levels((size_t)n), in[2], out[2], lift((size_t)n), gain((size_t)n);
                    float stepLift = 0.0f;
                    for (int i = 0; i < n; ++i)
                    {
                        const int pick = rng.nextInt(100);
                        level = pick < 3    ? rng.nextFloat() * 110.0f
                                : pick < 20 ? rng.nextFloat() * 12.0f
                                            : (pick < 60 ? level : 0.0f);
                        levels[(size_t)i] =
                            level > 0.0f ? floor * std::pow(10.0f, level / 20.0f) : floor * rng.nextFloat();
                        // Every other block keeps the threshold on the floor; the others move it.
                        if (block % 2 == 1 && rng.nextInt(8) == 0)
                            stepLift = rng.nextFloat() * 3.0f;
                        lift[(size_t)i] = stepLift;
                        gain[(size_t)i] = std::pow(10.0f, (plain.floorDb + stepLift) / 20.0f);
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
                                       .threshold = {.floorDb = plain.floorDb,
                                                     .floorGain = floor,
                                                     .liftDb = block % 2 == 0 ? nullptr : lift.data()},
                                       .blend = 0.5f});
                    float lowest = 0.0f;
                    for (int i = 0; i < n; ++i)
                    {
                        const float x[2] = {in[0][(size_t)i], in[1][(size_t)i]};
                        float y[2];
                        lowest = std::min(lowest, plain.step(levels[(size_t)i], lift[(size_t)i],
                                                             gain[(size_t)i], x, y, channels));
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
                    buffers.shift(n);
                    ++block;
                }
            }
}

// At each width, the output depends only on the samples, never on where the blocks begin: the
// envelope's groups are counted on the signal's own time. One stream through blocks of every kind
// of length, against the same stream in one block, bit for bit; with the threshold on the floor
// and moving over it, and averages shorter and longer than a vector.
TEST(DspKernels, EachWidthGivesTheSameOutputWhateverTheBlocks)
{
    constexpr int total = 3000;
    juce::Random rng(11);
    std::vector<float> levels(total), lift(total), in[2];
    float level = 0.0f, stepLift = 0.0f;
    for (int i = 0; i < total; ++i)
    {
        const int pick = rng.nextInt(100);
        level = pick < 3    ? rng.nextFloat() * 30.0f
                : pick < 20 ? rng.nextFloat() * 12.0f
                            : (pick < 70 ? level : 0.0f);
        levels[(size_t)i] = level > 0.0f ? 0.9f * std::pow(10.0f, level / 20.0f) : 0.5f * rng.nextFloat();
        if (i % 16 == 0 && rng.nextInt(4) == 0)
            stepLift = rng.nextFloat() * 3.0f;
        lift[(size_t)i] = stepLift;
        for (auto& channel : in)
            channel.push_back(rng.nextFloat() * 2.0f - 1.0f);
    }
    for (auto kernel : kernels())
        for (int m : {3, 36})
            for (bool moving : {false, true})
            {
                const auto run = [&](const std::vector<int>& lengths)
                {
                    KernelState buffers(2 * m, m, 0.999f, total);
                    std::vector<float> out[2] = {std::vector<float>(total), std::vector<float>(total)};
                    for (int start = 0, k = 0; start < total; start += lengths[(size_t)k++ % lengths.size()])
                    {
                        const int n = std::min(lengths[(size_t)k % lengths.size()], total - start);
                        kernel(buffers.state,
                               {.levels = levels.data() + start,
                                .delayed = {in[0].data() + start, in[1].data() + start},
                                .out = {out[0].data() + start, out[1].data() + start},
                                .n = n,
                                .threshold = {.floorDb = -0.9151f,
                                              .floorGain = 0.9f,
                                              .liftDb = moving ? lift.data() + start : nullptr},
                                .blend = 0.5f});
                        buffers.shift(n);
                    }
                    return std::vector<float>{out[0].begin(), out[0].end()};
                };
                const auto whole = run({total});
                for (const auto& lengths :
                     std::vector<std::vector<int>>{{1}, {7}, {64}, {5, 1, 12, 3, 600, 9}})
                    EXPECT_EQ(run(lengths), whole)
                        << "m " << m << " moving " << moving << " first block " << lengths[0];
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

// Per grid step, the largest sample and the interpolated peak of either channel follow the plain
// 4x filter at both widths, for stereo and mono, wherever the block starts in a step and however
// long it is; what lies past the block never counts, however loud. A peak may be left out only
// where it cannot pass its step's floor: fixed floors, and the step's own largest sample (as the
// margin uses them), over noise bursts and over tones of every speed, whose peaks fall between
// their samples.
TEST(DspKernels, GridPeaksFollowThePlainFilter)
{
    struct Version
    {
        int (*samples)(const float*, const float*, int, int, float*) noexcept;
        void (*peaks)(const float*, const float*, int, int, const float*, const float*, float*) noexcept;
    };
    std::vector<Version> versions{{gridSamplesBaseline, gridPeaksBaseline}};
    if (qo::simd::avx2Available())
        versions.push_back({gridSamplesAvx2, gridPeaksAvx2});
    juce::Random rng(3);
    const auto bursts = [&rng](int i)
    { return (rng.nextFloat() * 2.0f - 1.0f) * ((i / 16) % 3 == 0 ? 2.0f : 0.2f); };
    const auto tone = [](double cycles)
    {
        return [cycles](int i)
        { return float(0.9 * std::sin(cycles * 2.0 * juce::MathConstants<double>::pi * i + 0.3)); };
    };
    const std::vector<std::function<float(int)>> materials{bursts, tone(0.004), tone(0.05), tone(0.13),
                                                           tone(0.37)};
    for (const auto& material : materials)
        for (int channels : {1, 2})
            for (float floor : {0.0f, 0.5f, 1.5f, 100.0f, -1.0f /* the step's largest sample */})
                for (int phase = 0; phase < gridStep; ++phase)
                    for (int n : {1, 3, 4, 7, 8, 9, 31, 512, 1021})
                    {
                        std::vector<float> lines[2];
                        for (auto& line : lines)
                        {
                            line.assign((size_t)n + 11 + 8, 100.0f);
                            for (int i = 0; i < n + 11; ++i)
                                line[(size_t)i] = material(i + (&line - lines) * 7);
                        }
                        const float* x[2] = {lines[0].data() + 11,
                                             channels > 1 ? lines[1].data() + 11 : nullptr};
                        std::vector<float> peaks, largest, floors;
                        for (int start = 0, end = std::min(n, gridStep - phase); start < n;
                             start = end, end = std::min(n, end + gridStep))
                        {
                            double interpolated = 0.0;
                            float sample = 0.0f;
                            for (int c = 0; c < channels; ++c)
                                for (int i = start; i < end; ++i)
                                {
                                    for (const auto& filterPhase : bs1770Interpolator)
                                    {
                                        double y = 0.0;
                                        for (int k = 0; k < interpolatorTaps; ++k)
                                            y += double(filterPhase[k]) * x[c][i - k];
                                        interpolated = std::max(interpolated, std::abs(y));
                                    }
                                    sample = std::max(sample, std::abs(x[c][i - interpolatorDelay]));
                                }
                            peaks.push_back((float)interpolated);
                            largest.push_back(sample);
                            floors.push_back(floor < 0.0f ? sample : floor);
                        }
                        const auto size = peaks.size() + 1;
                        std::vector<float> firstPeaks(size);
                        versions[0].peaks(x[0], x[1], n, phase, largest.data(), floors.data(),
                                          firstPeaks.data());
                        for (const auto& version : versions)
                        {
                            std::vector<float> gotPeaks(size, -1.0f), gotLargest(size, -1.0f);
                            ASSERT_EQ(version.samples(x[0], x[1], n, phase, gotLargest.data()),
                                      (int)peaks.size());
                            version.peaks(x[0], x[1], n, phase, gotLargest.data(), floors.data(),
                                          gotPeaks.data());
                            for (size_t s = 0; s < peaks.size(); ++s)
                            {
                                if (peaks[s] > floors[s] * 1.00001f || gotPeaks[s] != 0.0f)
                                {
                                    EXPECT_NEAR(gotPeaks[s], peaks[s], 4e-6f * peaks[s])
                                        << n << " phase " << phase << " floor " << floors[s];
                                }
                                EXPECT_EQ(gotLargest[s], largest[s]) << n << " phase " << phase;
                                // The margin moves the threshold: every width rounds alike.
                                EXPECT_EQ(gotPeaks[s], firstPeaks[s]) << n << " phase " << phase;
                            }
                        }
                    }
}
