#include "plugins/qolimiter/DspKernels.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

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
