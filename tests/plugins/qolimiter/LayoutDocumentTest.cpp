/*
 * Parses the limiter's own layout.json from the source tree and compares selected values with
 * fixed numbers, so an edit to that document can require an edit here.
 */
#include "gui/porzellan/Layout.h"
#include "helpers/LayoutChecks.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

using qo::gui::porzellan::Layout;
using qo::test::expectRect;
using qo::test::parseOk;

namespace
{
// QO_SOURCE_DIR is set at build time, so the test reads the source tree's file rather than an
// embedded copy.
juce::String productDocument()
{
    return juce::File(QO_SOURCE_DIR "/plugins/qolimiter/layout.json").loadFileAsString();
}

} // namespace

TEST(Layout, ProductDocument)
{
    auto layout = parseOk(productDocument());
    EXPECT_EQ(layout.plugin, "QoLimiter");
    EXPECT_NEAR(layout.uniformScale(), 0.79876f, 1e-5f);
    // Width and height scale slightly differently: 552 to 440.97 is about 0.79886, 220 to 175.71
    // about 0.79868. The uniform scale lies between them.
    expectRect(layout.toBase(juce::Rectangle<float>(24, 66, 552, 220)), 19.17f, 52.71f, 440.97f, 175.71f);
    EXPECT_EQ(layout.power.id, "power");
    EXPECT_TRUE(layout.power.hasStateBox);
    EXPECT_EQ(layout.preset.font, "preset");
    expectRect(layout.a.stateBox, 436, 16, 28, 28);
    EXPECT_FALSE(layout.settings.hasStateBox);
    // Sizes are asserted, not just expected, because the elements are indexed right after.
    ASSERT_EQ(layout.footerItems.size(), 1u);
    EXPECT_EQ(layout.footerItems[0].id, "truePeak");
    EXPECT_EQ(layout.footerItems[0].text, "true peak");
    ASSERT_EQ(layout.knobs.size(), 3u);
    EXPECT_EQ(layout.knobs[2].id, "release");
    EXPECT_FLOAT_EQ(layout.knobs[2].center.x, 480.5f);
    EXPECT_EQ(layout.fonts.size(), 5u);
    EXPECT_EQ(layout.colours.size(), 17u);
    const auto* gr = layout.findWindow("gr");
    ASSERT_NE(gr, nullptr);
    EXPECT_FLOAT_EQ(
        qo::gui::porzellan::readNumber(qo::gui::porzellan::readPath(gr->json, "history.points"), 0), 200);
    EXPECT_NE(layout.findWindow("meters"), nullptr);
    EXPECT_TRUE(layout.missing.isEmpty());
}
