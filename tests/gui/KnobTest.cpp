/*
 * Checks how a knob turns mouse gestures into parameter values and parameter changes into
 * repaints. Gestures are played through a desktop host, in the knob's own coordinates, and the
 * results are read back from the state manager as normalised values. Starting values are set on
 * the parameter and messages are pumped before a gesture, so that the slider has followed. Drag
 * distances are expressed as fractions of the 170 pixels that cover the full range.
 */
#include "gui/Knob.h"
#include "helpers/FamilyProcessor.h"
#include "helpers/GuiFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qo::gui;
using qo::test::DesktopHost;

namespace
{

// A knob of 100 x 120 with its slider at (10, 10, 80, 80) and a hit circle of radius 30 around (50, 50).
struct KnobTest : ::testing::Test
{
    KnobTest()
    {
        knob.setBounds(0, 0, 100, 120);
        knob.setVisible(true);
        knob.setSkinGeometry({10, 10, 80, 80}, {10, 95, 80, 20}, {50.0f, 50.0f}, 30.0f);
    }

    float normalised(const char* id) { return sm().getParameter(id).getValue(); }
    qo::core::StateManager& sm() { return processor.getStateManager(); }

    // Declared before the knob, whose initialiser already reaches into the processor through sm().
    qo::test::FamilyProcessor processor;
    Knob knob{sm(), "ceiling", "Ceiling", makeLimiterTheme(), false, "tip", Knob::Size::medium};
};

} // namespace

TEST_F(KnobTest, HitCircleDecidesWhoGetsThePress)
{
    auto& slider = knob.getSlider();
    EXPECT_EQ(slider.hitCentre, juce::Point<float>(40.0f, 40.0f)); // knob to slider coordinates

    // Pixel (49, 19) has its centre at distance exactly 30.5 - 0.5 = 30 from (50, 50): inside.
    EXPECT_EQ(knob.getComponentAt(49, 20), &slider);
    // Distances count from pixel centres: (49.5, 20.5) is about 29.50 from (50, 50) and goes to
    // the slider, while (49.5, 19.5) is about 30.50 away and falls through to the knob.
    EXPECT_EQ(knob.getComponentAt(49, 19), &knob);
    EXPECT_EQ(knob.getComponentAt(12, 12), &knob); // slider rectangle, outside the circle

    // A radius of zero switches the circle off, and the whole slider rectangle takes the mouse.
    knob.setSkinGeometry({10, 10, 80, 80}, {10, 95, 80, 20}, {50.0f, 50.0f}, 0.0f);
    EXPECT_EQ(knob.getComponentAt(12, 12), &slider);
}

TEST_F(KnobTest, DragCovers170PixelsAndShiftSwitchesToVelocityMode)
{
    DesktopHost host(knob);
    // Low enough that a rise of 0.2 does not run into the top of the range.
    sm().getParameter("ceiling").setValueNotifyingHost(0.3f);
    qo::test::pumpMessages(20);
    const float start = normalised("ceiling");

    host.press({50.0f, 50.0f});
    host.drag({50.0f, 50.0f - 34.0f}); // up 34 pixels: a fifth of the range
    host.release({50.0f, 16.0f});
    EXPECT_NEAR(normalised("ceiling") - start, 34.0f / 170.0f, 0.002f);

    host.settle();
    const float before = normalised("ceiling");
    const auto shift = juce::ModifierKeys(juce::ModifierKeys::shiftModifier);
    host.press({50.0f, 50.0f}, shift);
    host.drag({50.0f, 40.0f}, shift);
    host.release({50.0f, 40.0f}, shift);
    // Velocity mode: sensitivity 0.12, threshold 1, offset 0 for a 10-pixel step.
    const double expected =
        0.2 * 0.12 * (1.0 + std::sin(juce::MathConstants<double>::pi * (1.5 + juce::jmin(0.5, 9.0 / 200.0))));
    // The formula gives 0.024 * (1 + sin(1.545 pi)), about 0.00024: the value hardly moves, where
    // a plain drag of 10 pixels would cover 10 / 170, about 0.059.
    EXPECT_NEAR(normalised("ceiling") - before, expected, 0.002);
    EXPECT_LT(normalised("ceiling") - before, 10.0f / 170.0f * 0.5f);
}

TEST_F(KnobTest, DoubleClickAndAltClickRestoreTheDefaultThroughTheRange)
{
    qo::test::FamilyProcessor p;
    // A separate knob on "release", whose skewed range tells a proper conversion of the default
    // from a plain division.
    Knob release(p.getStateManager(), "release", "Release", makeLimiterTheme(), false, "",
                 Knob::Size::medium);
    release.setBounds(0, 0, 100, 100);
    release.setSkinGeometry({0, 0, 100, 100}, {0, 0, 0, 0}, {50.0f, 50.0f}, 50.0f);
    auto& parameter = p.getStateManager().getParameter("release");
    DesktopHost host(release);

    for (const bool alt : {false, true})
    {
        parameter.setValueNotifyingHost(0.9f);
        qo::test::pumpMessages(20);
        // Without this, a value already at its default would make the check below pass for no
        // reason.
        ASSERT_NE(parameter.getValue(), parameter.getDefaultValue());
        if (alt)
        {
            host.click({50.0f, 50.0f}, juce::ModifierKeys::altModifier);
        }
        else
        {
            // No settling between the two clicks, since together they have to count as a double
            // click.
            host.click({50.0f, 50.0f});
            host.click({50.0f, 50.0f});
        }
        // 100 ms sits in the middle of the skewed range, not at normalised 100 / 1000.
        EXPECT_NEAR(parameter.convertFrom0to1(parameter.getValue()), 100.0f, 0.01f)
            << (alt ? "alt" : "double");
        host.settle();
    }
}

TEST_F(KnobTest, EachDragIsItsOwnUndoStep)
{
    DesktopHost host(knob);
    sm().getParameter("ceiling").setValueNotifyingHost(0.3f);
    // The starting value must have reached the value tree before the history is cleared, or it
    // could arrive afterwards as a step of its own.
    qo::test::pumpMessages(150);
    sm().getUndoManager().clearUndoHistory();
    const float start = normalised("ceiling");
    for (int i = 0; i < 2; ++i)
    {
        host.press({50.0f, 50.0f});
        host.drag({50.0f, 33.0f});
        host.release({50.0f, 33.0f});
        qo::test::pumpMessages(150); // the value tree takes parameter changes on a timer
        host.settle();
    }
    const float afterTwo = normalised("ceiling");
    // Two drags of 17 pixels add 0.1 each, 0.2 in total. A single undo must take back just the
    // second and leave 0.1.
    EXPECT_NEAR(afterTwo - start, 34.0f / 170.0f, 0.003f);
    sm().getUndoManager().undo();
    EXPECT_NEAR(normalised("ceiling") - start, 17.0f / 170.0f, 0.003f);
}

TEST_F(KnobTest, PaintsThroughTheOverrideAndRepaintsOnHostChanges)
{
    // Lies outside the range 0 to 1, so it shows that the override has not run.
    float seen = -1.0f;
    knob.setPaintOverride(
        [&seen](juce::Graphics& g, float p)
        {
            seen = p;
            g.fillAll(juce::Colours::red);
        });
    sm().getParameter("ceiling").setValueNotifyingHost(0.25f);
    qo::test::pumpMessages(50);
    (void)qo::test::render(knob);
    EXPECT_NEAR(seen, 0.25f, 1.0e-3f); // the slider snaps to the 0.01 dB step

    // Host change: the attachment moves the slider, which asks for a repaint of a shown knob.
    DesktopHost host(knob);
    // Lets the paints caused by opening the window pass before the marker is reset, so that a
    // later value stems from the host change.
    qo::test::pumpMessages(50);
    seen = -1.0f;
    sm().getParameter("ceiling").setValueNotifyingHost(0.75f);
    qo::test::pumpMessages(100);
    // Nothing is rendered by hand in this half; the override runs only if the knob asks for a
    // repaint itself.
    EXPECT_NEAR(seen, 0.75f, 1.0e-3f);
}

TEST(Knob, UnknownParameterShowsNothingAndIgnoresTheMouse)
{
    qo::test::FamilyProcessor processor;
    // The knob has a size, a geometry and a tip, so what is missing below is due to the unknown
    // id.
    Knob knob(processor.getStateManager(), "nope", "", makeLimiterTheme(), false, "tip", Knob::Size::medium);
    knob.setBounds(0, 0, 80, 80);
    knob.setSkinGeometry({0, 0, 80, 80}, {0, 60, 80, 20}, {40.0f, 40.0f}, 40.0f);
    bool painted = false;
    knob.setPaintOverride([&painted](juce::Graphics&, float) { painted = true; });
    EXPECT_FALSE(knob.isEnabled());
    EXPECT_EQ(knob.getValueChip(), nullptr);
    EXPECT_FALSE(knob.getProperties().contains("qoTooltip"));
    EXPECT_EQ(qo::test::countVisiblePixels(qo::test::render(knob)), 0);
    EXPECT_FALSE(painted);
}
