/*
 * Draws parts of a window and the preset name onto transparent canvases and measures the result by
 * the alpha of its pixels. The tests place a view before drawing, as its bounds come from the
 * offset and clip given there. Text is judged by the columns it covers, fills by their opacity.
 */
#include "gui/qo_JuceCompat.h"
#include "gui/BaselineText.h"
#include "gui/porzellan/PresetTextSkin.h"
#include "gui/porzellan/WindowView.h"
#include "helpers/PanelLayout.h"

#include <gtest/gtest.h>

using qo::gui::porzellan::WindowView;

namespace
{
juce::Image canvas(int w, int h)
{
    return juce::Image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
}

// Horizontal extent of the drawn pixels.
juce::Range<int> inkColumns(const juce::Image& image)
{
    // A blank image leaves lo at the width and hi at -1, and juce::Range lifts its end to its
    // start, so the result is empty. Alpha up to 40 is not counted, which leaves out faint edges.
    int lo = image.getWidth(), hi = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() > 40)
            {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
    return {lo, hi + 1};
}
} // namespace

TEST(WindowViewTest, PlacesReadoutsAndFills)
{
    const auto layout = qo::test::productLayout();
    WindowView gr(layout, *layout.findWindow("gr"));
    gr.place({0, 56}, {0, 0, 560, 368});
    EXPECT_EQ(gr.getBounds(), juce::Rectangle<int>(19, 0, 442, 173)); // the top is cut off by the clip
    EXPECT_EQ(gr.getPosition(), juce::Point<float>(19, 56));
    WindowView offside(layout, *layout.findWindow("gr"));
    // The window ends at 56 + 173 = 229, above the 500 where the visible area now starts.
    offside.place({0, 500}, {0, 0, 560, 368});
    EXPECT_EQ(offside.getBounds(), juce::Rectangle<int>());

    auto image = canvas(442, 173);
    juce::Graphics g(image);
    // This window has no such readout; anything drawn here would spoil the extent measured below.
    EXPECT_FALSE(gr.drawReadout(g, "min", "-1.0 dB"));
    EXPECT_TRUE(gr.drawReadout(g, "max", "-3.2 dB"));
    const auto normal = inkColumns(image);
    // 482.5 is in design units: 482.5 x 560 / 701 = 385.4, less the view's left edge 19, gives
    // 366.4.
    const float anchorX = 482.5f * 560.0f / 701.0f - 19.0f;
    EXPECT_NEAR(normal.getStart(), anchorX, 2.0f); // left-aligned at its baseline point

    // A text wider than max_w is drawn smaller so it fits.
    auto wide = canvas(442, 173);
    juce::Graphics gw(wide);
    gr.drawReadout(gw, "max", "-123456.7 dB");
    const float maxWidth = 49.5f * layout.uniformScale();
    EXPECT_LE(inkColumns(wide).getLength(), maxWidth + 2.0f);

    // The fill: the layout's "fill" colour at the window's default opacity, or a gradient when asked.
    auto filled = canvas(442, 173);
    juce::Graphics gf(filled);
    juce::Path all;
    all.addRectangle(0, 0, 442, 173);
    gr.drawFill(gf, all, 0.6f);
    // 0.6 x 255 = 153.
    EXPECT_EQ(filled.getPixelAt(100, 100).getAlpha(), 153);

    const auto gradientWindow =
        qo::test::windowWith(layout, "gr", R"({"fill": {"alpha_top": 1.0, "color": "fill"}})");
    WindowView gradient(layout, gradientWindow);
    gradient.place({0, 56}, {0, 0, 560, 368});
    auto shaded = canvas(442, 173);
    juce::Graphics gs(shaded);
    gradient.drawFill(gs, all, 0.2f);
    const auto plot = layout.toBase(gradientWindow.plot) - gradient.getPosition();
    // alpha_top sets the opacity at the plot's top edge and the argument 0.2 the one at its
    // bottom, 0.2 x 255 = 51.
    EXPECT_GT(shaded.getPixelAt(200, (int)plot.getY() + 1).getAlpha(), 240);
    EXPECT_NEAR(shaded.getPixelAt(200, (int)plot.getBottom() - 1).getAlpha(), 51, 4);
}

TEST(WindowViewTest, PresetNameIsCentredEllipsisedAndDimmedWhenDisabled)
{
    const juce::Point<float> centre(100, 20);
    qo::gui::porzellan::PresetTextSkin skin(nullptr, centre, 80.0f, qo::gui::compat::defaultFont(13.0f),
                                            juce::Colour(0xFF3A4650));

    auto shortName = canvas(200, 30);
    {
        // The inner block ends the Graphics object before the pixels are read.
        juce::Graphics g(shortName);
        EXPECT_TRUE(skin.drawPresetText(g, {0, 0, 200, 30}, "Loud", true));
    }
    const auto ink = inkColumns(shortName);
    EXPECT_NEAR((ink.getStart() + ink.getEnd()) * 0.5f, centre.x, 1.5f);

    auto longName = canvas(200, 30);
    {
        juce::Graphics g(longName);
        skin.drawPresetText(g, {0, 0, 200, 30}, "Master - Streaming -1 dBTP with a very long tail", true);
    }
    // 100 - 40 and 100 + 40 are the limits, with one pixel to spare.
    EXPECT_GE(inkColumns(longName).getStart(), 59);
    EXPECT_LE(inkColumns(longName).getEnd(), 141);

    auto disabled = canvas(200, 30);
    {
        juce::Graphics g(disabled);
        skin.drawPresetText(g, {0, 0, 200, 30}, "Loud", false);
    }
    int enabledMax = 0, disabledMax = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 200; ++x)
        {
            enabledMax = std::max(enabledMax, (int)shortName.getPixelAt(x, y).getAlpha());
            disabledMax = std::max(disabledMax, (int)disabled.getPixelAt(x, y).getAlpha());
        }
    EXPECT_NEAR(disabledMax, enabledMax / 2, 2);

    // The sign is U+2212. The literal is split because the 3 would otherwise be read as part of
    // the \x92 escape.
    EXPECT_EQ(qo::gui::BaselineText::withMinusSign("-3.2 dB"), juce::String::fromUTF8("\xe2\x88\x92"
                                                                                      "3.2 dB"));
}
