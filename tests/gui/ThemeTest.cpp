/*
 * Pins the default theme and the limiter theme to fixed values, so a changed colour, shadow or
 * radius shows up here; colours are compared as ARGB with the alpha byte first.
 */
#include "gui/Theme.h"

#include <gtest/gtest.h>

TEST(Theme, DefaultsAndLimiterValues)
{
    const qo::gui::Theme plain;
    EXPECT_TRUE(plain.surface.isTransparent());
    EXPECT_EQ(plain.popupShadow.radius, 8);
    EXPECT_EQ(plain.popupShadow.offset, juce::Point<int>(0, 2));

    const auto t = qo::gui::makeLimiterTheme();
    EXPECT_EQ(t.surface.getARGB(), 0xFFF4FBF8u);
    EXPECT_EQ(t.accentSoft.getARGB(), 0x4CE8C495u);
    EXPECT_EQ(t.popupShadow.colour.getARGB(), 0x402B5244u);
    EXPECT_EQ(t.popupShadow.radius, 24);
    EXPECT_EQ(t.popupShadow.offset, juce::Point<int>(0, 10));
    EXPECT_FLOAT_EQ(t.radiusPanel, 14.0f);
}
