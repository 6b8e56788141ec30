/*
 * Drives a value chip with mouse and keyboard and checks the parameter behind it. One press can
 * become three things: a drag changes the value, a single click opens a text editor after a wait,
 * and a double-click restores the default. The tests therefore pump messages for 600 ms where the
 * editor should, or should not, have opened. The probe processor keeps the last text its parser
 * received, which shows how typed input was cleaned up on the way.
 */
#include "gui/ValueChip.h"
#include "gui/qo_JuceCompat.h"
#include "helpers/GuiFixtures.h"

#include <gtest/gtest.h>

using namespace qo::gui;
using qo::test::DesktopHost;

namespace
{

struct ChipTest : ::testing::Test
{
    ChipTest() { chip.setBounds(0, 0, 80, 24); }

    qo::test::ParserProbeProcessor processor;
    // Refers to a parameter owned by the processor, so the processor has to be declared first.
    juce::RangedAudioParameter& level = processor.getStateManager().getParameter("level");
    ValueChip chip{processor.getStateManager(), "level", makeLimiterTheme(), "tip"};
};

// Puts the text into the open editor, presses the key and lets the result arrive. A failed
// assertion leaves just this helper, not the test that called it, so the caller's checks still
// run.
void typeAndPress(ValueChip& chip, const juce::String& text, const juce::KeyPress& key)
{
    auto* editor = chip.getEditor();
    ASSERT_NE(editor, nullptr);
    editor->setText(text, true);
    editor->keyPressed(key);
    qo::test::pumpMessages(30);
}

} // namespace

TEST_F(ChipTest, DragStartsBeyondThreePixels)
{
    level.setValueNotifyingHost(0.5f);
    DesktopHost host(chip);
    host.press({40.0f, 12.0f});
    host.drag({40.0f, 9.0f}); // 3 pixels: still a click
    EXPECT_FLOAT_EQ(level.getValue(), 0.5f);
    host.drag({40.0f, 8.0f}); // 4 pixels: dragging
    // The distance counts from the press, not from the point where dragging began: 4 / 220 is
    // about 0.018, while 1 / 220 would miss the tolerance.
    EXPECT_NEAR(level.getValue(), 0.5f + 4.0f / 220.0f, 0.003f);
    host.release({40.0f, 8.0f});
    qo::test::pumpMessages(600);
    EXPECT_FALSE(chip.isEditing()); // a drag never opens the editor
}

TEST_F(ChipTest, DragRatesAndClamping)
{
    struct Case
    {
        float pixelsUp;
        bool shift;
        float expected;
    };
    // A full range takes 220 pixels, or 900 with shift: 0.2 + 110 / 220 = 0.7 and 0.2 + 450 / 900
    // = 0.7. The other two would reach about 1.56 and -0.25 and are held at 1 and 0.
    const Case cases[] = {
        {110.0f, false, 0.7f}, {450.0f, true, 0.7f}, {300.0f, false, 1.0f}, {-100.0f, false, 0.0f}};
    // The drag is measured in chip coordinates, so the mouse may leave the small chip.
    juce::Component host;
    // Tall enough for every case: from the press at y = 510 the drags end between y = 60 and y =
    // 610.
    host.setBounds(0, 0, 100, 700);
    host.addAndMakeVisible(chip);
    chip.setBounds(0, 500, 80, 24);
    DesktopHost desktop(host);
    for (const auto& c : cases)
    {
        level.setValueNotifyingHost(0.2f);
        desktop.press({40.0f, 510.0f}, c.shift ? juce::ModifierKeys::shiftModifier : 0);
        desktop.drag({40.0f, 510.0f - c.pixelsUp}, c.shift ? juce::ModifierKeys::shiftModifier : 0);
        desktop.release({40.0f, 510.0f - c.pixelsUp});
        EXPECT_NEAR(level.getValue(), c.expected, 0.003f) << c.pixelsUp;
        desktop.settle();
    }
}

TEST_F(ChipTest, ClickOpensEditorWithTheValueAndTypedTextIsCleaned)
{
    DesktopHost host(chip);
    host.click({40.0f, 12.0f});
    EXPECT_FALSE(chip.isEditing()); // waits until a double-click can no longer follow
    qo::test::pumpMessages(600);
    // The editor is dereferenced on the next line, so it has to be open.
    ASSERT_TRUE(chip.isEditing());
    EXPECT_EQ(chip.getEditor()->getText(), chip.displayText());

    // Changing the style while the editor is open must not close it; typeAndPress asserts that it
    // is still there.
    chip.setSkinStyle({});
    // Typed with the Unicode minus sign and a decimal comma, which must reach the parser as
    // "-3.5". The literal is split because the 3 is a hex digit and would join the escape.
    typeAndPress(chip,
                 juce::String(juce::CharPointer_UTF8("\xe2\x88\x92"
                                                     "3,5")),
                 juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_EQ(processor.lastParsedText, "-3.5");
    EXPECT_NEAR(level.convertFrom0to1(level.getValue()), -3.5f, 1.0e-4f);
    EXPECT_FALSE(chip.isEditing());
}

TEST_F(ChipTest, EscapeDiscardsAndFocusLossApplies)
{
    chip.setSkinStyle({});
    level.setValueNotifyingHost(level.convertTo0to1(-6.0f));
    DesktopHost host(chip);

    host.click({40.0f, 12.0f});
    qo::test::pumpMessages(600);
    // Escape has to drop the "-12", so the value stays at the -6 set above.
    typeAndPress(chip, "-12", juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_FALSE(chip.isEditing());
    EXPECT_NEAR(level.convertFrom0to1(level.getValue()), -6.0f, 1.0e-4f);

    host.settle();
    host.click({40.0f, 12.0f});
    qo::test::pumpMessages(600);
    ASSERT_TRUE(chip.isEditing());
    chip.getEditor()->setText("  -12 ", true);
    // Called directly, so the test does not depend on the desktop moving the keyboard focus.
    chip.getEditor()->focusLost(juce::Component::focusChangedByMouseClick);
    qo::test::pumpMessages(30);
    EXPECT_FALSE(chip.isEditing());
    EXPECT_EQ(processor.lastParsedText, "-12");
    EXPECT_NEAR(level.convertFrom0to1(level.getValue()), -12.0f, 1.0e-4f);
}

TEST_F(ChipTest, DoubleClickRestoresTheDefaultWithoutOpeningTheEditor)
{
    level.setValueNotifyingHost(0.1f);
    DesktopHost host(chip);
    host.click({40.0f, 12.0f});
    // No settle() between the two clicks, unlike elsewhere, so that they count as a double-click.
    host.click({40.0f, 12.0f});
    qo::test::pumpMessages(600);
    EXPECT_NEAR(level.convertFrom0to1(level.getValue()), -6.0f, 1.0e-4f);
    EXPECT_FALSE(chip.isEditing());
}

TEST_F(ChipTest, DragsAreSeparateUndoSteps)
{
    auto& undo = processor.getStateManager().getUndoManager();
    level.setValueNotifyingHost(0.2f);
    qo::test::pumpMessages(150);
    // Cleared after the pumping, so the starting value of 0.2 has reached the tree and is no undo
    // step of its own.
    undo.clearUndoHistory();
    DesktopHost host(chip);
    for (int i = 0; i < 2; ++i)
    {
        host.press({40.0f, 12.0f});
        // 22 pixels are 22 / 220 = 0.1, so the two drags go from 0.2 to 0.3 to 0.4. One undo must
        // stop at 0.3; if the drags were merged it would go back to 0.2.
        host.drag({40.0f, 12.0f - 22.0f});
        host.release({40.0f, 12.0f - 22.0f});
        qo::test::pumpMessages(150); // the value tree takes parameter changes on a timer
        host.settle();
    }
    EXPECT_NEAR(level.getValue(), 0.4f, 0.003f);
    undo.undo();
    qo::test::pumpMessages(50);
    EXPECT_NEAR(level.getValue(), 0.3f, 0.003f);
}

TEST_F(ChipTest, PlateTextUsesTheMinusSignAndShrinksToMaxWidth)
{
    level.setValueNotifyingHost(level.convertTo0to1(-12.0f)); // "-12.0 dB"
    ValueChip::SkinStyle style;
    // The text is centred on x = 40 and its baseline is at y = 17, as the reference drawing below
    // repeats.
    style.anchor = {40.0f, 17.0f};
    style.ink = juce::Colours::black;
    style.font = qo::gui::compat::defaultFont(16.0f);
    chip.setSkinStyle(style);

    // Draws the reference image from glyph outlines filled as a path. The comparison is exact to
    // the pixel, so the chip has to draw its text in a way that gives the same edges.
    auto expected = [&](const juce::String& text, const juce::Font& font)
    {
        juce::Image image(juce::Image::ARGB, 80, 24, true);
        juce::Graphics g(image);
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText(font, text, 40.0f - qo::gui::compat::stringWidth(font, text) * 0.5f, 17.0f);
        juce::Path path;
        glyphs.createPath(path);
        g.setColour(juce::Colours::black);
        g.fillPath(path);
        return image;
    };
    auto same = [](const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt(x, y).getARGB() != b.getPixelAt(x, y).getARGB())
                    return false;
        return true;
    };
    const auto minus = juce::String(juce::CharPointer_UTF8("\xe2\x88\x92"
                                                           "12.0 dB"));
    const auto drawn = qo::test::render(chip);
    EXPECT_TRUE(same(drawn, expected(minus, style.font)));
    // Shows that the comparison can tell the minus sign from a hyphen.
    EXPECT_FALSE(same(drawn, expected("-12.0 dB", style.font)));

    style.maxWidth = 30.0f;
    chip.setSkinStyle(style);
    auto small = style.font;
    // The height shrinks in proportion to the width: a text 60 wide at height 16 would be drawn at
    // 16 * 30 / 60 = 8.
    small.setHeight(16.0f * 30.0f / qo::gui::compat::stringWidth(style.font, minus));
    EXPECT_TRUE(same(qo::test::render(chip), expected(minus, small)));
}

TEST(ValueChip, UnknownParameterIsDisabledAndSilent)
{
    qo::test::ParserProbeProcessor processor;
    ValueChip chip(processor.getStateManager(), "missing", makeLimiterTheme(), "");
    chip.setBounds(0, 0, 80, 24);
    // An unknown id must not fail: the chip is built, but disabled, with no text and nothing
    // drawn.
    EXPECT_FALSE(chip.isEnabled());
    EXPECT_EQ(chip.displayText(), "");
    EXPECT_EQ(qo::test::countVisiblePixels(qo::test::render(chip)), 0);
}
