/*
 * Renders the footer before and after it takes a skin, then clicks it on a desktop host: once
 * skinned it paints no pixel, yet its bypass toggle still works at the rectangle it was given.
 */
#include "gui/BottomBar.h"
#include "helpers/GuiFixtures.h"
#include "helpers/FamilyProcessor.h"

#include <gtest/gtest.h>

using namespace qo::gui;

TEST(BottomBarTest, SkinnedFooterDrawsNothingAndItsInvisibleSwitchTogglesBypass)
{
    qo::test::FamilyProcessor processor;
    BottomBar footer(processor, makeLimiterTheme());
    footer.setBounds(0, 0, 560, 44);
    EXPECT_GT(qo::test::countVisiblePixels(qo::test::render(footer)), 0);

    footer.useSkin({500, 4, 36, 36});
    EXPECT_EQ(footer.getBypassToggle().getBounds(), juce::Rectangle<int>(500, 4, 36, 36));
    EXPECT_EQ(qo::test::countVisiblePixels(qo::test::render(footer)), 0);

    qo::test::DesktopHost host(footer);
    host.click({518.0f, 22.0f});
    EXPECT_GT(processor.getStateManager().getParameter("bypass").getValue(), 0.5f);
    host.settle();
    // Left of the 36 x 36 switch, which starts at x = 500, so this click must not toggle bypass
    // back.
    host.click({400.0f, 22.0f});
    EXPECT_GT(processor.getStateManager().getParameter("bypass").getValue(), 0.5f);
}
