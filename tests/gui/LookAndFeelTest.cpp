/*
 * Calls the look-and-feel's drawing methods directly on small transparent images and checks sizes
 * and single pixels against the theme. Working without a window lets a test choose flags such as
 * highlighted or down freely, and ink in the image comes from the method under test. Sample points
 * are picked where text, outline and icon do not get in each other's way. The look-and-feel for
 * invisible buttons is tested differently, with real buttons that are rendered and clicked.
 */
#include "gui/InvisibleButtonLookAndFeel.h"
#include "gui/LookAndFeel.h"
#include "gui/qo_JuceCompat.h"
#include "helpers/GuiFixtures.h"

#include <gtest/gtest.h>

using namespace qo::gui;
using qo::test::render;

namespace
{

struct LookAndFeelTest : ::testing::Test
{
    // Comes before the look-and-feel, which is built from it.
    Theme theme = makeLimiterTheme();
    LookAndFeel lnf{theme};
};

// Adds up the differences in red, green and blue and leaves alpha out. A pixel off by 10 in each
// channel has a sum of 30 and still matches at the default of 40.
bool hasPixelNear(const juce::Image& image, juce::Colour colour, int tolerance = 40)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt(x, y);
            if (std::abs(p.getRed() - colour.getRed()) + std::abs(p.getGreen() - colour.getGreen()) +
                    std::abs(p.getBlue() - colour.getBlue()) <=
                tolerance)
                return true;
        }
    return false;
}

} // namespace

TEST_F(LookAndFeelTest, MenuItemSizes)
{
    struct Case
    {
        juce::String text;
        bool separator;
        int standardHeight;
        int width, height;
    };
    // 96 characters, long enough that the text and not the minimum of 190 decides the width.
    const auto longText = juce::String::repeatedString("window size ", 8);
    auto font = lnf.getPopupMenuFont();
    // Rounded up so that a fraction of a pixel does not cut off the text.
    const int longWidth = static_cast<int>(std::ceil(qo::gui::compat::stringWidth(font, longText)));
    // Short texts get the minimum width, and a requested standard height of 30 still gives 22. For
    // the long text, 12.5 * 1.3 = 16.25 rounds to 16, so the width is the text plus 2 * 16 + 24 =
    // 56.
    const Case cases[] = {
        {"", true, 0, 50, 7},
        {"info", false, 0, 190, 22},
        {"info", false, 30, 190, 22},
        {longText, false, 0, longWidth + 2 * juce::roundToInt(12.5f * 1.3f) + 24, 22},
    };
    for (const auto& c : cases)
    {
        int w = 0, h = 0;
        lnf.getIdealPopupMenuItemSize(c.text, c.separator, c.standardHeight, w, h);
        EXPECT_EQ(w, c.width) << c.text;
        EXPECT_EQ(h, c.height) << c.text;
    }
}

TEST_F(LookAndFeelTest, ToggledOnButtonIsFilledWithoutOutlineWhateverItsState)
{
    for (const bool down : {false, true})
    {
        juce::TextButton button("A");
        button.setLookAndFeel(&lnf);
        button.setBounds(0, 0, 80, 24);
        button.setToggleState(true, juce::dontSendNotification);
        juce::Image image(juce::Image::ARGB, 80, 24, true);
        juce::Graphics g(image);
        // Red is passed as the background colour on purpose: the fill has to come from the theme
        // and not from this argument.
        lnf.drawButtonBackground(g, button, juce::Colours::red, true, down);
        lnf.drawButtonText(g, button, true, down);
        // The letter is centred and may cover the middle pixel, so a second point at x = 20,
        // beside the text, may show the fill instead.
        EXPECT_EQ(image.getPixelAt(40, 12).getARGB() == theme.toggleOn.getARGB() ||
                      image.getPixelAt(20, 12).getARGB() == theme.toggleOn.getARGB(),
                  true);
        // The pill's top edge is the fill colour, not the outline.
        EXPECT_EQ(image.getPixelAt(40, 1).withAlpha(1.0f).getARGB(), theme.toggleOn.getARGB());
        // Needs a tolerance because the edges of the letters are blended with the fill.
        EXPECT_TRUE(hasPixelNear(image, theme.onText, 30));
        button.setLookAndFeel(nullptr);
    }
}

TEST_F(LookAndFeelTest, UntoggledButtonHasOutlineAndDisabledTextIsMuted)
{
    // The button is disabled through this parent, so the drawing has to respect the effective
    // state and not just the button's own flag.
    juce::Component parent;
    juce::TextButton button("WWW");
    parent.addAndMakeVisible(button);
    parent.setBounds(0, 0, 80, 24);
    button.setBounds(0, 0, 80, 24);
    button.setLookAndFeel(&lnf);

    // Draws the text alone on a transparent image and returns its colour. Blended edge pixels are
    // skipped because they are not fully opaque; if no pixel is, the result is white.
    auto textColourOf = [&](bool parentEnabled)
    {
        parent.setEnabled(parentEnabled);
        juce::Image image(juce::Image::ARGB, 80, 24, true);
        juce::Graphics g(image);
        lnf.drawButtonText(g, button, false, false);
        // The darkest ink in the image is the text colour at full coverage.
        juce::Colour darkest = juce::Colours::white;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 80; ++x)
            {
                const auto p = image.getPixelAt(x, y);
                if (p.getAlpha() == 255 && p.getBrightness() < darkest.getBrightness())
                    darkest = p;
            }
        return darkest.getARGB();
    };
    EXPECT_EQ(textColourOf(true), theme.text.getARGB());
    EXPECT_EQ(textColourOf(false), theme.textMuted.getARGB());

    juce::Image image(juce::Image::ARGB, 80, 24, true);
    juce::Graphics g(image);
    // No text is drawn this time, so the middle pixel shows the plain fill. Red is again an
    // argument that must not appear.
    lnf.drawButtonBackground(g, button, juce::Colours::red, false, false);
    EXPECT_EQ(image.getPixelAt(40, 12).getARGB(), theme.surface.getARGB());
    EXPECT_NE(image.getPixelAt(40, 0).getAlpha(), 0); // outline stroke reaches the top row
    button.setLookAndFeel(nullptr);
}

TEST_F(LookAndFeelTest, SectionHeaderIsDrawnInLowerCase)
{
    auto draw = [&](const juce::String& name)
    {
        juce::Image image(juce::Image::ARGB, 160, 24, true);
        juce::Graphics g(image);
        lnf.drawPopupMenuSectionHeader(g, {0, 0, 160, 24}, name);
        return image;
    };
    const auto upper = draw("Window Size");
    const auto lower = draw("window size");
    // Two empty images would also be equal, so make sure that something was drawn.
    EXPECT_GT(qo::test::countVisiblePixels(upper), 0);
    // Asserting stops at the first difference instead of reporting up to 3840 pixels.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 160; ++x)
            ASSERT_EQ(upper.getPixelAt(x, y).getARGB(), lower.getPixelAt(x, y).getARGB());
}

TEST_F(LookAndFeelTest, MenuItemHighlightTickAndIcon)
{
    // Text and shortcut are left empty, so any ink comes from the highlight, the tick or the icon.
    auto draw = [&](bool active, bool highlighted, bool ticked, const juce::Drawable* icon)
    {
        juce::Image image(juce::Image::ARGB, 200, 22, true);
        juce::Graphics g(image);
        lnf.drawPopupMenuItem(g, {0, 0, 200, 22}, false, active, highlighted, ticked, false, "", "", icon,
                              nullptr);
        return image;
    };
    // Highlight fill only for active items.
    EXPECT_NE(draw(true, true, false, nullptr).getPixelAt(150, 11).getAlpha(), 0);
    // The sample point at x = 150 lies far to the right of the icon column, so neither tick nor
    // icon can affect it.
    EXPECT_EQ(draw(false, true, false, nullptr).getPixelAt(150, 11).getAlpha(), 0);

    // Tick dot centred in the icon column (x 16..32): drawn in the text colour.
    const auto ticked = draw(true, false, true, nullptr);
    // The column's middle is (16 + 32) / 2 = 24, and 11 is half of the row's height of 22.
    EXPECT_EQ(ticked.getPixelAt(24, 11).getARGB(), theme.text.getARGB());

    // With an icon the icon shows and no dot.
    juce::DrawableRectangle icon;
    icon.setRectangle(juce::Parallelogram<float>({0.0f, 0.0f, 14.0f, 14.0f}));
    icon.setFill(juce::Colours::red);
    // Ticked as well, so the dot would land on the very pixel that is checked if it were still
    // drawn.
    const auto withIcon = draw(true, false, true, &icon);
    EXPECT_EQ(withIcon.getPixelAt(24, 11).getARGB(), juce::Colours::red.getARGB());
}

TEST(InvisibleButtonLookAndFeel, PaintsNothingButStillToggles)
{
    const auto theme = makeLimiterTheme();
    InvisibleButtonLookAndFeel lnf(theme);
    juce::TextButton text("Text");
    juce::ToggleButton toggle("Toggle");
    for (juce::Button* b : {static_cast<juce::Button*>(&text), static_cast<juce::Button*>(&toggle)})
    {
        b->setLookAndFeel(&lnf);
        // A text button does not toggle on a click by default; without this the last check would
        // fail for it.
        b->setClickingTogglesState(true);
        b->setBounds(0, 0, 60, 24);
        b->setToggleState(true, juce::dontSendNotification);
        // Rendered while toggled on, so the toggled look must be invisible too.
        EXPECT_EQ(qo::test::countVisiblePixels(render(*b)), 0);
        // Back to off, so that the click has to turn it on and the check below cannot pass on the
        // old state.
        b->setToggleState(false, juce::dontSendNotification);
        qo::test::DesktopHost host(*b);
        host.click({30.0f, 12.0f});
        EXPECT_TRUE(b->getToggleState());
        b->setLookAndFeel(nullptr);
    }
}
