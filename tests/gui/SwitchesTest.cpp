/*
 * Clicks the two kinds of switch through a desktop host and checks the parameters they are bound
 * to. In their invisible form they draw no pixels but still take the mouse. The fixture's
 * processor owns the parameters, so a test can change a value from the host's side and see whether
 * the switch follows.
 */
#include "gui/InvisibleButtonLookAndFeel.h"
#include "gui/RoundToggle.h"
#include "gui/Toggle.h"
#include "helpers/FamilyProcessor.h"
#include "helpers/GuiFixtures.h"

#include <gtest/gtest.h>

using namespace qo::gui;
using qo::test::DesktopHost;

namespace
{

struct SwitchesTest : ::testing::Test
{
    qo::core::StateManager& sm() { return processor.getStateManager(); }
    // Parameter values are normalised to 0..1, so a switch counts as on above one half.
    bool bypassed() { return sm().getParameter("bypass").getValue() > 0.5f; }

    qo::test::FamilyProcessor processor;
};

} // namespace

TEST_F(SwitchesTest, InvisibleRoundToggleAnswersInsideItsCircleOnly)
{
    juce::Component panel;
    panel.setBounds(0, 0, 40, 30);
    panel.setVisible(true);
    RoundToggle toggle(sm(), "bypass", RoundToggle::Icon::bypass, makeLimiterTheme(), "bypass tip");
    toggle.setBounds(0, 0, 40, 30);
    toggle.setInvisible(true);
    panel.addAndMakeVisible(toggle);

    EXPECT_EQ(qo::test::countVisiblePixels(qo::test::render(toggle)), 0);
    // This point is 14 pixels from the centre, inside the radius of 15. The corner (0, 0) is 25
    // away, so the hit falls through to the parent.
    EXPECT_EQ(panel.getComponentAt(34, 15), &toggle); // right edge of the circle (radius 15 round 20, 15)
    EXPECT_EQ(panel.getComponentAt(0, 0), &panel);

    DesktopHost host(panel);
    host.click({0.0f, 0.0f});
    EXPECT_FALSE(bypassed());
    host.settle();
    host.click({34.0f, 15.0f});
    EXPECT_TRUE(bypassed());
}

TEST_F(SwitchesTest, RoundToggleReleaseOutsideChangesNothingAndFlipsFromTheReportedState)
{
    juce::Component panel;
    panel.setBounds(0, 0, 100, 60);
    RoundToggle toggle(sm(), "bypass", RoundToggle::Icon::bypass, makeLimiterTheme(), "");
    toggle.setBounds(0, 0, 40, 30);
    toggle.setInvisible(true);
    panel.addAndMakeVisible(toggle);
    DesktopHost host(panel);

    // The release point lies outside the 40 x 30 toggle but still inside the panel.
    host.press({20.0f, 15.0f});
    host.drag({80.0f, 50.0f});
    host.release({80.0f, 50.0f});
    EXPECT_FALSE(bypassed());

    // The host turns bypass on: the next click turns it off.
    sm().getParameter("bypass").setValueNotifyingHost(1.0f);
    // The toggle has to take over the host's value; if it flipped from a stale "off", the click
    // below would send "on" again.
    qo::test::pumpMessages(30);
    EXPECT_TRUE(toggle.isOn());
    host.settle();
    host.click({20.0f, 15.0f});
    EXPECT_FALSE(bypassed());
}

TEST_F(SwitchesTest, RoundToggleForUnknownParameterIsDisabled)
{
    RoundToggle toggle(sm(), "nope", RoundToggle::Icon::delta, makeLimiterTheme(), "");
    EXPECT_FALSE(toggle.isEnabled());
}

TEST_F(SwitchesTest, InvisibleToggleFlipsItsParameterAndKeepsItsTooltip)
{
    // Declared before the toggle so that it outlives it; the toggle also lets go of it before the
    // scope ends.
    InvisibleButtonLookAndFeel lnf(makeLimiterTheme());
    Toggle toggle(sm(), "truePeak", "true peak",
                  "True Peak: adaptiver Inter-Sample-Sicherheitsabstand (dBTP)");
    toggle.setLookAndFeel(&lnf);
    toggle.setBounds(0, 0, 60, 20);
    auto& truePeak = sm().getParameter("truePeak");
    EXPECT_TRUE(toggle.getToggleState()); // taken from the parameter at once
    EXPECT_EQ(qo::test::countVisiblePixels(qo::test::render(toggle)), 0);
    EXPECT_EQ(toggle.getProperties()["qoTooltip"].toString(),
              "True Peak: adaptiver Inter-Sample-Sicherheitsabstand (dBTP)");
    {
        DesktopHost host(toggle);
        host.click({30.0f, 10.0f});
        EXPECT_LT(truePeak.getValue(), 0.5f);
        host.settle();
        host.click({30.0f, 10.0f});
        EXPECT_GT(truePeak.getValue(), 0.5f);
    }
    toggle.setLookAndFeel(nullptr);

    // Unlike RoundToggle, a Toggle without a parameter stays enabled and flips its own state.
    Toggle unbound(sm(), "nope", "x", "");
    unbound.setBounds(0, 0, 60, 20);
    EXPECT_TRUE(unbound.isEnabled());
    EXPECT_FALSE(unbound.isBound());
    DesktopHost host(unbound);
    host.click({30.0f, 10.0f});
    EXPECT_TRUE(unbound.getToggleState());
}
