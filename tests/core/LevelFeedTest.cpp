/*
 * Pushes small hand-made buffers into a LevelFeed and reads its peaks, RMS and clip flag back,
 * then tests the peak search alone. The first case keeps one feed throughout, so its expectations
 * depend on the pushes and exchanges before them.
 */
#include "core/LevelFeed.h"
#include "core/LevelMeasure.h"
#include "core/simd/Simd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using qo::core::LevelFeed;

namespace
{
juce::AudioBuffer<float> block(std::initializer_list<float> left, std::initializer_list<float> right)
{
    // The left list sets the length, so the right one must match it: a longer one would write past
    // the end.
    juce::AudioBuffer<float> b(2, (int)left.size());
    int i = 0;
    for (float v : left)
        b.setSample(0, i++, v);
    i = 0;
    for (float v : right)
        b.setSample(1, i++, v);
    return b;
}
} // namespace

TEST(LevelFeed, RaisesUntilTakenAndLatchesClip)
{
    LevelFeed feed;
    feed.peak[1] = 0.2f;
    feed.push(block({0.1f, -0.5f}, {0.0f, 0.0f}));
    EXPECT_FLOAT_EQ(feed.peak[0].load(), 0.5f);
    EXPECT_FLOAT_EQ(feed.peak[1].load(), 0.2f); // silent channel leaves the old value
    EXPECT_NEAR(feed.rms[0].load(), std::sqrt((0.01 + 0.25) / 2), 1e-6);
    EXPECT_FALSE(feed.clip.load());

    feed.push(block({0.3f}, {1.0f}));
    EXPECT_FALSE(feed.clip.load()); // exactly full scale is not a clip
    feed.push(block({0.7f}, {0.0f}));
    // The peak is the largest of 0.5, 0.3 and 0.7. Exchanging it for zero takes it, so the second
    // read finds nothing.
    EXPECT_FLOAT_EQ(feed.peak[0].exchange(0.0f), 0.7f);
    EXPECT_FLOAT_EQ(feed.peak[0].exchange(0.0f), 0.0f);

    feed.push(block({1.01f}, {0.0f}));
    // A quiet block after the 1.01 one shows that clip stays set.
    feed.push(block({0.01f}, {0.0f}));
    EXPECT_TRUE(feed.clip.load());

    juce::AudioBuffer<float> mono(1, 4);
    mono.clear();
    mono.setSample(0, 2, 0.9f);
    feed.peak[0] = 0.0f;
    feed.peak[1] = 0.0f;
    feed.push(mono);
    EXPECT_FLOAT_EQ(feed.peak[0].load(), 0.9f);
    EXPECT_FLOAT_EQ(feed.peak[1].load(), 0.0f);
}

// The peak alone, wherever the largest magnitude lies (the vectors, the rest, a negative sample)
// and for every length, through the dispatching function and the baseline instance.
TEST(LevelFeed, LargestMagnitudeOfEveryLengthAndPlace)
{
    for (int n = 0; n <= 40; ++n)
        for (int at = 0; at < std::max(n, 1); ++at)
        {
            std::vector<float> x((size_t)n);
            // The filler stays within 0.25, so the planted 0.9 is the only possible answer.
            for (int i = 0; i < n; ++i)
                x[(size_t)i] = 0.25f * std::sin(0.7f * i);
            const float expected = n == 0 ? 0.0f : 0.9f;
            // Even places get a negative peak, which a search ignoring magnitude would miss.
            if (n > 0)
                x[(size_t)at] = (at % 2 == 0 ? -1.0f : 1.0f) * expected;
            EXPECT_EQ(qo::core::largestMagnitude(x.data(), n), expected) << n << " at " << at;
            EXPECT_EQ(qo::core::largestMagnitudeOf<qo::simd::Sse2>(x.data(), n), expected)
                << n << " at " << at;
        }
}
