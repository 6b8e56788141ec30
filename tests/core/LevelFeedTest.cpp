#include "core/LevelFeed.h"

#include <gtest/gtest.h>

using qo::core::LevelFeed;

namespace
{
juce::AudioBuffer<float> block(std::initializer_list<float> left, std::initializer_list<float> right)
{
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
    EXPECT_FLOAT_EQ(feed.peak[0].exchange(0.0f), 0.7f);
    EXPECT_FLOAT_EQ(feed.peak[0].exchange(0.0f), 0.0f);

    feed.push(block({1.01f}, {0.0f}));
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
