/*
 * Renders shadows into small transparent images and checks single pixels. shadowOf() draws only
 * the shadow, never the shape itself, so a pixel's alpha is the shadow's own. The tests cover
 * offset, blur and spread, and then reuse one DropShadow to show that its cached mask does not go
 * stale.
 */
#include "gui/DropShadow.h"

#include <gtest/gtest.h>

using qo::gui::DropShadow;

namespace
{

juce::Image shadowOf(DropShadow& shadow, const juce::Path& path, int size = 60)
{
    // The image starts cleared, and the software type renders on the CPU, so exact pixel values do
    // not depend on a platform's native renderer.
    juce::Image image(juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    shadow.render(g, path);
    return image;
}

juce::Path square(float x, float y, float side)
{
    juce::Path p;
    p.addRectangle(x, y, side, side);
    return p;
}

} // namespace

TEST(DropShadow, ZeroRadiusIsTheShapeMovedByTheOffset)
{
    DropShadow shadow(juce::Colours::red, 0, {3, 4});
    const auto image = shadowOf(shadow, square(10.0f, 10.0f, 20.0f));
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
        {
            // The square spans 10 to 30 on both axes; moved by (3, 4) it fills x 13 to 32 and y 14
            // to 33. Comparing every pixel also rules out soft edges.
            const bool inside = x >= 13 && x < 33 && y >= 14 && y < 34;
            ASSERT_EQ(image.getPixelAt(x, y).getARGB(), inside ? 0xFFFF0000u : 0u) << x << "," << y;
        }
}

TEST(DropShadow, BlurFadesOverTheRadiusAndSpreadGrowsTheShape)
{
    DropShadow blurred(juce::Colour(0x80000000u), 8, {0, 0});
    const auto image = shadowOf(blurred, square(15.0f, 15.0f, 30.0f));
    EXPECT_NEAR(image.getPixelAt(30, 30).getAlpha(), 0x80, 2); // deep inside: the colour's own alpha
    EXPECT_NEAR(image.getPixelAt(15, 30).getAlpha(), 0x40, 8); // on the edge: about half
    EXPECT_EQ(image.getPixelAt(2, 30).getAlpha(), 0);          // 1.5 radii out: nothing
    EXPECT_GT(image.getPixelAt(10, 30).getAlpha(), 0);         // inside the radius: some
    // The fade ends smoothly, with no step where the blur stops.
    for (int x = 3; x < 15; ++x)
    {
        const int step = image.getPixelAt(x, 30).getAlpha() - image.getPixelAt(x - 1, 30).getAlpha();
        EXPECT_GE(step, 0) << x;
        // Far out the alpha may rise by 2 at most per pixel, nearer the edge by 13; a blur cut off
        // abruptly would exceed the smaller bound.
        EXPECT_LE(step, x < 8 ? 2 : 13) << x;
    }
    EXPECT_LE(image.getPixelAt(4, 30).getAlpha(), 1);

    DropShadow spread(juce::Colours::black, 0, {0, 0}, 4);
    // A spread of 4 grows the square from 20..40 to 16..44, so x = 17 is covered and x = 14 is
    // not.
    const auto grown = shadowOf(spread, square(20.0f, 20.0f, 20.0f));
    EXPECT_EQ(grown.getPixelAt(17, 30).getAlpha(), 255);
    EXPECT_EQ(grown.getPixelAt(14, 30).getAlpha(), 0);
}

TEST(DropShadow, CachedMaskFollowsPathAndScaleChanges)
{
    DropShadow shadow(juce::Colours::black, 0, {0, 0});
    const auto first = shadowOf(shadow, square(0.0f, 0.0f, 10.0f));
    EXPECT_EQ(first.getPixelAt(5, 5).getAlpha(), 255);
    // Same shadow, same size, new position: a mask reused without regard to the path would leave
    // (5, 5) filled.
    const auto moved = shadowOf(shadow, square(30.0f, 30.0f, 10.0f));
    EXPECT_EQ(moved.getPixelAt(5, 5).getAlpha(), 0);
    EXPECT_EQ(moved.getPixelAt(35, 35).getAlpha(), 255);

    // At twice the pixel scale the mask is rebuilt at that resolution: the edge stays sharp.
    juce::Image big(juce::Image::ARGB, 120, 120, true, juce::SoftwareImageType());
    {
        juce::Graphics g(big);
        g.addTransform(juce::AffineTransform::scale(2.0f));
        shadow.render(g, square(30.0f, 30.0f, 10.0f));
    }
    EXPECT_EQ(big.getPixelAt(60, 60).getAlpha(), 255);
    EXPECT_EQ(big.getPixelAt(59, 60).getAlpha(), 0);
}
