#include "plugins/qolimiter/DspKernels.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace qo::plugins::qolimiter::dsp;

// Accuracy against the library functions, over the ranges the limiter uses.
TEST(DspKernels, CloseToTheLibraryFunctions)
{
    std::vector<float> db, gain, in, out(4001), gains(4001);
    for (int i = 0; i <= 4000; ++i)
    {
        db.push_back(-120.0f + 0.03f * (float)i);
        gain.push_back(1.0f);
        in.push_back(-6.0f + 0.003f * (float)i);
    }
    dbToGainBlock(db.data(), gains.data(), 4001);
    softClipBlock(gain.data(), in.data(), out.data(), 4001, 0.5f, 0.5f);
    for (int i = 0; i <= 4000; ++i)
    {
        const float exact = db[i] > -100.0f ? std::pow(10.0f, db[i] * 0.05f) : 0.0f;
        ASSERT_NEAR(gains[(size_t)i], exact, 2e-6f * exact) << db[i];
        const float y = in[i] / 0.5f;
        const float clipped = (0.5f * std::tanh(y) + 0.5f * std::clamp(y, -1.0f, 1.0f)) * 0.5f;
        ASSERT_NEAR(out[(size_t)i], clipped, 2e-7f) << in[i];
    }
    const float zero = 0.0f;
    float one = 0.0f;
    dbToGainBlock(&zero, &one, 1);
    EXPECT_EQ(one, 1.0f);
}

// The AVX2 kernels must give exactly what the baseline gives, tails included.
TEST(DspKernels, WiderInstructionSetGivesTheSameBits)
{
    if (!avx2Available())
        GTEST_SKIP() << "no AVX2 on this machine";
    juce::Random rng(3);
    for (int n : {1, 3, 4, 7, 8, 9, 31, 512, 1021})
    {
        std::vector<float> a((size_t)n + 3), b((size_t)n), x((size_t)n), o1((size_t)n), o2((size_t)n);
        for (auto& v : a)
            v = rng.nextFloat() * 2.0f;
        for (int i = 0; i < n; ++i)
        {
            b[(size_t)i] = -rng.nextFloat() * 40.0f * (float)rng.nextBool();
            x[(size_t)i] = rng.nextFloat() * 4.0f - 2.0f;
        }
        EXPECT_EQ(catmullRomMaximumBaseline(a.data(), n), catmullRomMaximumAvx2(a.data(), n)) << n;
        dbToGainBlockBaseline(b.data(), o1.data(), n);
        dbToGainBlockAvx2(b.data(), o2.data(), n);
        EXPECT_EQ(o1, o2) << n;
        softClipBlockBaseline(o1.data(), x.data(), o1.data(), n, 0.9f, 0.5f);
        softClipBlockAvx2(o2.data(), x.data(), o2.data(), n, 0.9f, 0.5f);
        EXPECT_EQ(o1, o2) << n;
    }
}

// Both widths of the moving averages follow plain running sums over rings, block after block,
// with the history carried between calls.
TEST(DspKernels, MovingAveragesFollowRunningSums)
{
    using Kernel =
        bool (*)(const float*, float*, float*, int, int, double, double&, double&, float&) noexcept;
    std::vector<Kernel> kernels{movingAveragesToDbBaseline};
    if (avx2Available())
        kernels.push_back(movingAveragesToDbAvx2);
    for (auto kernel : kernels)
        for (int m : {4, 5, 36, 144})
        {
            juce::Random rng(m);
            const int maxBlock = 600;
            std::vector<float> env((size_t)(m + maxBlock)), a1((size_t)(m + maxBlock)), g((size_t)maxBlock);
            std::vector<float> ring1((size_t)m), ring2((size_t)m);
            double sum1 = 0, sum2 = 0, refSum1 = 0, refSum2 = 0;
            int idx = 0;
            float level = 0.0f;
            for (int block : {1, 3, 7, 512, 2, 600, 37, 4, 5, 600})
            {
                for (int i = 0; i < block; ++i)
                {
                    level = rng.nextInt(8) == 0 ? rng.nextFloat() * 30.0f : level * 0.999f;
                    env[(size_t)(m + i)] = level;
                }
                float lowest = 0.0f, refLowest = 0.0f;
                ASSERT_TRUE(
                    kernel(env.data() + m, a1.data() + m, g.data(), block, m, 1.0 / m, sum1, sum2, lowest));
                for (int i = 0; i < block; ++i)
                {
                    const float e = env[(size_t)(m + i)];
                    refSum1 += double(e - ring1[(size_t)idx]);
                    ring1[(size_t)idx] = e;
                    const float avg1 = (float)(refSum1 / m);
                    refSum2 += double(avg1 - ring2[(size_t)idx]);
                    ring2[(size_t)idx] = avg1;
                    idx = (idx + 1) % m;
                    const float expected = -(float)(refSum2 / m);
                    ASSERT_NEAR(g[(size_t)i], expected, 1e-5f)
                        << "m " << m << " block " << block << " at " << i;
                    refLowest = std::min(refLowest, expected);
                }
                EXPECT_NEAR(lowest, refLowest, 1e-5f);
                std::copy(env.begin() + block, env.begin() + block + m, env.begin());
                std::copy(a1.begin() + block, a1.begin() + block + m, a1.begin());
            }
        }
    float lowest = 0.0f;
    double s1 = 0, s2 = 0;
    std::vector<float> e(8), a(8), g(4);
    EXPECT_FALSE(movingAveragesToDbBaseline(e.data() + 1, a.data() + 1, g.data(), 4, 1, 1.0, s1, s2, lowest));
}
