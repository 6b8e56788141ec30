/*
 * Places a tooltip layer over a bare editor with three targets, one in the open and two at edges,
 * and checks when the card appears, where it sits and how its text wraps. Timing comes from real
 * timers, so pumping messages is what moves the layer from pointed at to shown or hidden. Tests
 * that are not about the delay switch help mode on first, as the tooltip then appears at once. The
 * translation table that supplies the texts is tested here too, and the last test inspects the
 * drawn shadow pixel by pixel.
 */
#include "gui/I18n.h"
#include "gui/TooltipLayer.h"
#include "gui/qo_JuceCompat.h"
#include "gui/qo_Typography.h"
#include "helpers/GuiFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qo::gui;

namespace
{

struct TooltipTest : ::testing::Test
{
    TooltipTest()
    {
        editor.setBounds(0, 0, 560, 480);
        // Added without being made visible: the layer has to show itself, which is what the tests
        // look for.
        editor.addChildComponent(layer);
        for (auto* c : {&middle, &bottom, &left})
            editor.addAndMakeVisible(c);
        middle.setBounds(250, 100, 60, 40);
        // Ends at 478 of the editor's 480 pixels, so no card fits below it.
        bottom.setBounds(250, 440, 60, 38);
        left.setBounds(0, 100, 10, 20);
    }

    // The modifier state is global to the process; a button left held by a failed test would hold
    // back tooltips in the next one.
    ~TooltipTest() override { juce::ModifierKeys::currentModifiers = {}; }

    // Measured with the font at run time and rounded up, so the expected card sizes follow the
    // fonts of the machine.
    static int widthOf(const juce::String& text)
    {
        return static_cast<int>(std::ceil(compat::stringWidth(bodyFont(11.5f), text)));
    }

    juce::Component editor, middle, bottom, left;
    TooltipLayer layer{makeLimiterTheme()};
};

} // namespace

TEST_F(TooltipTest, WaitsBeforeShowingAndLaysOutShortAndLongTexts)
{
    layer.pointAt(middle, "info");
    EXPECT_FALSE(layer.isVisible());
    // The layer must still be hidden after 200 ms and visible once 300 more have passed, which
    // leaves the exact delay some play.
    qo::test::pumpMessages(200);
    EXPECT_FALSE(layer.isVisible());
    qo::test::pumpMessages(300);
    ASSERT_TRUE(layer.isVisible());

    // A short text: two lines of room, 48 pixels high, centred 4 pixels under the target.
    const int tw = widthOf("info");
    EXPECT_EQ(layer.getLineCount(), 2);
    // The target's centre is 250 + 30 = 280 and its bottom 140. With a text 24 wide the card would
    // be 60 wide and start at x = 250, y = 144.
    EXPECT_EQ(layer.getCardBounds(), juce::Rectangle<int>(250 + 30 - (tw + 36) / 2, 144, tw + 36, 48));

    // A long text is wrapped into a 240-pixel column; a visible layer moves without delay.
    const juce::String key = "Pegelreduktion (Gain Reduction) in dB, Skala 0 bis -24 dB (Klick: Max-Anzeige "
                             "zuruecksetzen)";
    const auto text = i18n::translate(i18n::Lang::english, key);
    const int longWidth = widthOf(text);
    // Makes sure that the text is long enough for the fixed column; a shorter one would be sized
    // to its text and the checks below would not apply.
    ASSERT_GE(longWidth + 8, 240);
    layer.pointAt(middle, key);
    EXPECT_EQ(layer.getShownText(), text);
    EXPECT_EQ(layer.getCardBounds().getWidth(), 268);
    // A text 500 wide gives 508 / 240 + 1 = 3 lines and a height of 3 * 14 + 20 = 62. The same
    // height rule gives the 48 of the two-line card.
    EXPECT_EQ(layer.getLineCount(), (longWidth + 8) / 240 + 1);
    EXPECT_EQ(layer.getCardBounds().getHeight(), layer.getLineCount() * 14 + 20);
}

TEST_F(TooltipTest, PlacementAtTheEdges)
{
    layer.toggleHelpMode();
    layer.pointAt(bottom, "info");
    ASSERT_TRUE(layer.isVisible());
    // Below the target the card would start at 478 + 4 = 482, outside the editor, so it goes to
    // 440 - 48 - 4 = 388.
    EXPECT_EQ(layer.getCardBounds().getY(), 440 - 48 - 4); // no room below: above the target
    layer.pointAt(left, "info");
    // Centred on x = 5 the card would start left of the editor, so it is held 2 pixels inside. Its
    // height is not affected: 100 + 20 + 4 = 124.
    EXPECT_EQ(layer.getCardBounds().getX(), 2);
    EXPECT_EQ(layer.getCardBounds().getY(), 124);
}

TEST_F(TooltipTest, HidingHelpModeAndHeldButtons)
{
    layer.toggleHelpMode();
    layer.pointAt(middle, "info");
    EXPECT_TRUE(layer.isVisible()); // help mode: at once

    layer.hide();
    EXPECT_TRUE(layer.isVisible());
    // Shorter than the hide delay, so the hide is still pending when the pointer returns. The 150
    // ms after that would let it happen had it not been cancelled.
    qo::test::pumpMessages(60);
    layer.pointAt(middle, "info"); // back within the hide delay: stays up
    qo::test::pumpMessages(150);
    EXPECT_TRUE(layer.isVisible());
    layer.hide();
    qo::test::pumpMessages(200);
    EXPECT_FALSE(layer.isVisible());

    layer.pointAt(middle, "info");
    ASSERT_TRUE(layer.isVisible());
    layer.toggleHelpMode();
    EXPECT_FALSE(layer.isVisible()); // help mode off hides at once

    // A held button postpones the tooltip until it is released.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
    layer.pointAt(middle, "info");
    // Well past the normal delay; help mode is off again here, so only the held button keeps the
    // tooltip away.
    qo::test::pumpMessages(800);
    EXPECT_FALSE(layer.isVisible());
    juce::ModifierKeys::currentModifiers = {};
    qo::test::pumpMessages(250);
    EXPECT_TRUE(layer.isVisible());
}

TEST_F(TooltipTest, DeletedTargetShowsNothing)
{
    auto doomed = std::make_unique<juce::Component>();
    editor.addAndMakeVisible(*doomed);
    doomed->setBounds(10, 10, 20, 20);
    layer.pointAt(*doomed, "info");
    // The target goes while its tooltip is still waiting, so the layer must notice this when the
    // delay ends and not use the component.
    doomed.reset();
    qo::test::pumpMessages(450);
    EXPECT_FALSE(layer.isVisible());
}

TEST(Translate, KnownKeysPerLanguageAndUnknownKeys)
{
    using i18n::Lang;
    // Has to be updated along with the table whenever an entry is added or removed.
    EXPECT_EQ(i18n::tableSize(), 67);
    EXPECT_EQ(i18n::translate(Lang::deutsch, "language"), "sprache");
    EXPECT_EQ(i18n::translate(Lang::english, "language"), "language");
    EXPECT_EQ(i18n::translate(Lang::tuerkce, "language"), "dil");
    EXPECT_EQ(i18n::translate(Lang::deutsch, "Eingangspegel (Klick: Clip-Anzeige zuruecksetzen)"),
              juce::String(juce::CharPointer_UTF8("Eingangspegel (Klick: Clip-Anzeige zur\xc3\xbc"
                                                  "cksetzen)")));
    EXPECT_EQ(i18n::translate(Lang::tuerkce, "samples"),
              juce::String(juce::CharPointer_UTF8("\xc3\xb6rnek")));
    // A language outside the enum falls back to the key itself, as a key without an entry does.
    EXPECT_EQ(i18n::translate(static_cast<Lang>(7), "window size"), "window size");
    for (const auto lang : {Lang::english, Lang::deutsch, Lang::tuerkce})
    {
        EXPECT_EQ(i18n::translate(lang, "bypass: plugin klanglos durchschleifen"),
                  "bypass: plugin klanglos durchschleifen");
        EXPECT_EQ(i18n::translate(lang, "Language"), "Language"); // keys are case-sensitive
    }
}

// The shadow has room for its blur: it fades out to nothing inside the layer, smoothly, with no
// edge where the layer's bounds would cut it.
TEST_F(TooltipTest, ShadowFadesOutInsideTheLayer)
{
    layer.toggleHelpMode();
    layer.pointAt(middle, "info");
    ASSERT_TRUE(layer.isVisible());
    // As large as the layer and transparent at first, so each alpha read below comes from the
    // layer's own painting.
    juce::Image image(juce::Image::ARGB, layer.getWidth(), layer.getHeight(), true);
    {
        juce::Graphics g(image);
        layer.paintEntireComponent(g, false);
    }
    const auto alpha = [&image](int x, int y) { return (int)image.getPixelAt(x, y).getAlpha(); };
    for (int x = 0; x < image.getWidth(); ++x)
    {
        EXPECT_LE(alpha(x, 0), 1) << x;
        EXPECT_LE(alpha(x, image.getHeight() - 1), 1) << x;
    }
    for (int y = 0; y < image.getHeight(); ++y)
    {
        EXPECT_LE(alpha(0, y), 1) << y;
        EXPECT_LE(alpha(image.getWidth() - 1, y), 1) << y;
    }
    // Under the card's middle, down to the layer's edge: darkest first, then ever lighter.
    const auto card = layer.getCardBounds() - layer.getPosition();
    // The card's bounds are in the editor's coordinates, so the layer's position was subtracted to
    // get those of the image.
    const int x = card.getCentreX();
    EXPECT_GT(alpha(x, card.getBottom() - 3), 8);
    for (int y = card.getBottom() - 3; y + 1 < image.getHeight(); ++y)
    {
        // One step of alpha is allowed for rounding. After a pixel of 20, the next may be 14 to
        // 21: more would be a shadow growing darker, less a visible edge.
        EXPECT_LE(alpha(x, y + 1), alpha(x, y) + 1) << y;
        EXPECT_LE(alpha(x, y) - alpha(x, y + 1), 6) << y;
    }
}
