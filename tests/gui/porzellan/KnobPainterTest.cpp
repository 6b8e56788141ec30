/*
 * Paints a knob onto a transparent 120 x 120 canvas and probes single pixels to see where the arc
 * and pointer lie. A value from 0 to 1 maps to -135 to 135 degrees, clockwise from the top, and
 * positions are given as an angle and a radius about the centre. A render counter shows when the
 * blurred layers are drawn anew.
 */
#include "gui/porzellan/KnobPainter.h"
#include "helpers/PanelLayout.h"

#include <gtest/gtest.h>

#include <cmath>

using qo::gui::porzellan::KnobPainter;

namespace
{
struct KnobPainterTest : ::testing::Test
{
    qo::gui::porzellan::Layout layout = qo::test::productLayout();
    juce::Point<float> origin{60.0f, 60.0f};

    juce::Image paint(KnobPainter& painter, float value, float pixelScale = 1.0f)
    {
        juce::Image image(juce::Image::ARGB, juce::roundToInt(120 * pixelScale),
                          juce::roundToInt(120 * pixelScale), true, juce::SoftwareImageType());
        juce::Graphics g(image);
        // The image grows with the scale while the painter keeps its own coordinates, which
        // imitates a denser display.
        g.addTransform(juce::AffineTransform::scale(pixelScale));
        painter.paint(g, value);
        return image;
    }

    // Opacity at a point given by an angle (degrees clockwise from 12 o'clock) and a radius.
    static int alphaAt(const juce::Image& image, float degrees, float radius, juce::Point<float> centre)
    {
        const float a = juce::degreesToRadians(degrees);
        // y grows downwards, hence the minus. At -135 degrees and radius 15 the point is 10.6 left
        // of and 10.6 below the centre, pixel (49, 71).
        return image
            .getPixelAt(juce::roundToInt(centre.x + radius * std::sin(a)),
                        juce::roundToInt(centre.y - radius * std::cos(a)))
            .getAlpha();
    }
};
} // namespace

TEST_F(KnobPainterTest, ArcAndPointerFollowTheValue)
{
    const auto& spec = layout.knobs[0];
    KnobPainter painter(layout, spec, origin);
    const float arcR = spec.arcR * layout.uniformScale();
    EXPECT_NEAR(arcR, 38.34f, 0.01f);

    const auto atZero = paint(painter, 0.0f);
    EXPECT_EQ(alphaAt(atZero, 0.0f, arcR, origin), 0);       // no arc
    EXPECT_GT(alphaAt(atZero, -135.0f, 15.0f, origin), 200); // pointer toward 7:30
    EXPECT_EQ(alphaAt(atZero, 135.0f, 15.0f, origin), 0);

    const auto atOne = paint(painter, 1.0f);
    for (float degrees : {-130.0f, -90.0f, 0.0f, 90.0f, 130.0f})
        EXPECT_GT(alphaAt(atOne, degrees, arcR, origin), 200) << degrees; // 270-degree arc
    // The 90-degree gap at the bottom; below 10 still allows a trace of blur.
    EXPECT_LT(alphaAt(atOne, 180.0f, arcR, origin), 10);
    EXPECT_GT(alphaAt(atOne, 135.0f, 15.0f, origin), 200); // pointer toward 4:30

    // Outside 0..1 is clamped; a change under 1 degree from the start draws no arc but moves the pointer.
    const auto clamped = paint(painter, 7.0f);
    EXPECT_EQ(clamped.getPixelAt(60, 20), atOne.getPixelAt(60, 20));
    // Half a degree of travel. Comparing with the picture at zero cancels whatever else is painted
    // at that spot.
    const auto tiny = paint(painter, 0.5f / 270.0f);
    EXPECT_EQ(alphaAt(tiny, -134.0f, arcR, origin), alphaAt(atZero, -134.0f, arcR, origin));
}

TEST_F(KnobPainterTest, BipolarArcStartsAtTheTop)
{
    // A copy, so the layout's own knob keeps its setting.
    auto spec = layout.knobs[0];
    spec.bipolar = true;
    KnobPainter painter(layout, spec, origin);
    const float arcR = spec.arcR * layout.uniformScale();
    const auto centre = paint(painter, 0.5f);
    EXPECT_EQ(alphaAt(centre, 30.0f, arcR, origin), 0);
    // -135 + 0.75 x 270 = 67.5 degrees, so the arc covers 30 but not -30.
    const auto right = paint(painter, 0.75f);
    EXPECT_GT(alphaAt(right, 30.0f, arcR, origin), 200);
    EXPECT_LT(alphaAt(right, -30.0f, arcR, origin), 10);
}

TEST_F(KnobPainterTest, BlurCachesRenderOnlyOnChange)
{
    KnobPainter painter(layout, layout.knobs[0], origin);
    paint(painter, 0.4f);
    EXPECT_EQ(painter.getRenderCount(), 2); // glow and shadow
    paint(painter, 0.4f);
    paint(painter, 0.4f);
    EXPECT_EQ(painter.getRenderCount(), 2);
    paint(painter, 0.6f);
    EXPECT_EQ(painter.getRenderCount(), 4);
    paint(painter, 0.6f, 2.0f); // another display density
    EXPECT_EQ(painter.getRenderCount(), 6);
    EXPECT_FLOAT_EQ(painter.getShadowCache().pixelScale, 2.0f);
    EXPECT_GT(painter.getHaloCache().image.getWidth(), 100);
}
