/*
 * Puts the toolkit's widgets on one board under a shared look-and-feel, checks that the visible
 * ones leave ink, and saves pictures of the result. The widgets draw their states from one
 * processor and theme, so the parameters are set before anything is rendered. Single widgets are
 * rendered first and compared in two states, then put back, so that the later board picture shows
 * the intended mix. The popup menu is painted by hand into the same image as the board, and the
 * area it returns tells the test where to count pixels.
 */
#include "gui/Knob.h"
#include "gui/LookAndFeel.h"
#include "gui/RoundToggle.h"
#include "gui/Toggle.h"
#include "gui/TooltipLayer.h"
#include "gui/qo_Typography.h"
#include "helpers/FamilyProcessor.h"
#include "helpers/GuiFixtures.h"

#include <gtest/gtest.h>

using namespace qo::gui;

namespace
{

// A dial standing in for the plate's knob painter: the override receives the normalised value.
void paintDial(juce::Graphics& g, juce::Rectangle<float> area, float position)
{
    const auto centre = area.getCentre();
    // The radius comes from the width alone, so the area is expected to be square.
    const float r = area.getWidth() * 0.5f;
    g.setColour(juce::Colour(0xFF2F3542u));
    g.fillEllipse(area);
    // Angles run clockwise from twelve o'clock: position 0 gives 1.25 pi (225 degrees, lower
    // left), 0.5 gives 2 pi (straight up) and 1 gives 2.75 pi (135 degrees after a full turn,
    // lower right), a sweep of 270 degrees.
    const float angle = juce::MathConstants<float>::pi * (1.25f + 1.5f * position);
    g.setColour(juce::Colour(0xFFE8C495u));
    g.drawLine(
        {centre.getPointOnCircumference(r * 0.3f, angle), centre.getPointOnCircumference(r * 0.85f, angle)},
        3.0f);
}

// The menu drawn by the look-and-feel's own rules, item by item, at its ideal sizes; returns its area.
juce::Rectangle<int> paintMenu(juce::Graphics& g, LookAndFeel& lnf, juce::Point<int> origin)
{
    struct Item
    {
        juce::String text;
        bool header, separator, active, highlighted, ticked;
        juce::String shortcut;
    };
    // The rows differ in their flags so that one menu shows a header, a ticked, a highlighted and
    // an inactive item, a separator and an item with a shortcut text.
    const Item items[] = {
        {"Window Size", true, false, true, false, false, {}},
        {"100 %", false, false, true, false, true, {}},
        {"150 %", false, false, true, true, false, {}},
        {"200 %", false, false, false, false, false, {}},
        {"", false, true, true, false, false, {}},
        {"latency", false, false, true, false, false, "66 samples"},
    };
    // The 8 extra pixels are 4 above the first item and 4 below the last; the drawing loop starts
    // at y = 4 to match. With heights of 22 for the five text rows and 7 for the separator, the
    // menu is 5 * 22 + 7 + 8 = 125 pixels high.
    int width = 0, height = 8;
    for (const auto& item : items)
    {
        int w = 0, h = 0;
        lnf.getIdealPopupMenuItemSize(item.text, item.separator, 0, w, h);
        width = juce::jmax(width, w);
        height += h;
    }
    // Restores the caller's origin on return, since the lines below draw in the menu's own
    // coordinates, starting at (0, 0).
    juce::Graphics::ScopedSaveState state(g);
    g.setOrigin(origin);
    lnf.drawPopupMenuBackgroundWithOptions(g, width, height, juce::PopupMenu::Options());
    int y = 4;
    for (const auto& item : items)
    {
        int w = 0, h = 0;
        lnf.getIdealPopupMenuItemSize(item.text, item.separator, 0, w, h);
        const juce::Rectangle<int> area(0, y, width, h);
        if (item.header)
            lnf.drawPopupMenuSectionHeader(g, area, item.text);
        else
            lnf.drawPopupMenuItem(g, area, item.separator, item.active, item.highlighted, item.ticked, false,
                                  item.text, item.shortcut, nullptr, nullptr);
        y += h;
    }
    // Given in the caller's coordinates, not the shifted ones, so it can be used to index pixels
    // of the image when the caller's origin is the image's corner.
    return {origin.x, origin.y, width, height};
}

// Compares exactly, with no tolerance. Sizes are checked first, so both images can then be read at
// the same coordinates.
bool samePixels(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

// The test's own temporary home folder: the pictures are there to look at while debugging.
juce::File galleryFolder()
{
    const auto folder = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("gallery");
    folder.createDirectory();
    return folder;
}

} // namespace

// Every widget of the toolkit on one board, drawn with the family's look-and-feel: each draws
// something, and each state it shows looks different.
TEST(Gallery, EveryWidgetDrawsAndShowsItsStates)
{
    const auto theme = makeLimiterTheme();
    LookAndFeel lnf(theme);
    qo::test::FamilyProcessor processor;
    auto& sm = processor.getStateManager();
    // The host-facing setter takes a normalised value, so -6.5 dB goes through the parameter's
    // range first.
    sm.getParameter("ceiling").setValueNotifyingHost(sm.getParameter("ceiling").convertTo0to1(-6.5f));
    sm.getParameter("bypass").setValueNotifyingHost(1.0f);

    juce::Component board;
    // Children without a look-and-feel of their own take the board's, so it is set in this one
    // place.
    board.setLookAndFeel(&lnf);
    board.setBounds(0, 0, 560, 320);

    Knob plate(sm, "ceiling", "Ceiling", theme, false, "Ceiling: maximaler Ausgangspegel -24 bis -0.1 dB",
               Knob::Size::medium);
    plate.setBounds(20, 20, 100, 130);
    // The dial's area repeats the slider rectangle passed below, and the hit circle fits it:
    // centre (15 + 35, 10 + 35) = (50, 45), radius 70 / 2 = 35. Change them together, or the drawn
    // dial and the part that takes the mouse drift apart.
    plate.setPaintOverride([](juce::Graphics& g, float p) { paintDial(g, {15.0f, 10.0f, 70.0f, 70.0f}, p); });
    plate.setSkinGeometry({15, 10, 70, 70}, {0, 90, 100, 30}, {50.0f, 45.0f}, 35.0f);
    ValueChip::SkinStyle style;
    style.anchor = {50.0f, 20.0f};
    style.font = mediumFont(15.0f);
    style.ink = theme.text;
    style.maxWidth = 90.0f;
    plate.getValueChip()->setSkinStyle(style);
    board.addAndMakeVisible(plate);

    Knob plain(sm, "release", "Release", theme, false, "", Knob::Size::medium);
    plain.setBounds(130, 20, 100, 130);
    board.addAndMakeVisible(plain);

    Toggle truePeak(sm, "truePeak", "true peak", "");
    truePeak.setBounds(250, 24, 110, 24);
    board.addAndMakeVisible(truePeak);

    RoundToggle bypassOn(sm, "bypass", RoundToggle::Icon::bypass, theme, "");
    bypassOn.setBounds(250, 60, 36, 36);
    board.addAndMakeVisible(bypassOn);
    // No parameter has this id; the button must still draw something to get through the pixel
    // count below.
    RoundToggle delta(sm, "nope", RoundToggle::Icon::delta, theme, "");
    delta.setBounds(296, 60, 36, 36);
    board.addAndMakeVisible(delta);

    juce::TextButton normal("A"), toggled("B"), disabled("undo");
    juce::Component disabledParent;
    toggled.setToggleState(true, juce::dontSendNotification);
    normal.setBounds(250, 110, 50, 24);
    toggled.setBounds(306, 110, 50, 24);
    disabledParent.setBounds(362, 110, 60, 24);
    disabled.setBounds(0, 0, 60, 24);
    // The button is disabled through its parent: its own flag stays on, but a component counts as
    // enabled only while its parents are too.
    disabledParent.addAndMakeVisible(disabled);
    disabledParent.setEnabled(false);
    for (auto* c : {static_cast<juce::Component*>(&normal), static_cast<juce::Component*>(&toggled),
                    static_cast<juce::Component*>(&disabledParent)})
        board.addAndMakeVisible(c);

    TooltipLayer tooltip(theme);
    board.addChildComponent(tooltip);
    tooltip.setLanguage(i18n::Lang::deutsch);
    tooltip.toggleHelpMode();
    tooltip.pointAt(plate, "Ceiling: maximaler Ausgangspegel -24 bis -0.1 dB");
    // Needed before the loop, which skips invisible children and would pass without having looked
    // at the tooltip.
    ASSERT_TRUE(tooltip.isVisible());

    // Walks direct children, so the disabled button is counted through the parent that holds it.
    for (auto* widget : board.getChildren())
    {
        if (!widget->isVisible())
            continue;
        EXPECT_GT(qo::test::countVisiblePixels(qo::test::render(*widget)), 20)
            << widget->getName() << " at " << widget->getBounds().toString();
    }

    // The reference picture must be taken before the toggle state changes, and the state is put
    // back afterwards for the board picture.
    const auto untoggled = qo::test::render(normal);
    normal.setToggleState(true, juce::dontSendNotification);
    EXPECT_FALSE(samePixels(qo::test::render(normal), untoggled)) << "toggled";
    normal.setToggleState(false, juce::dontSendNotification);
    // The parent is rendered because it carries the enabled flag; being a plain component it
    // paints nothing itself, so a difference comes from the button inside.
    const auto disabledLook = qo::test::render(disabledParent);
    disabledParent.setEnabled(true);
    EXPECT_FALSE(samePixels(qo::test::render(disabledParent), disabledLook)) << "disabled";
    disabledParent.setEnabled(false);

    juce::Image image(juce::Image::ARGB, 560, 320, true);
    juce::Rectangle<int> menu;
    {
        juce::Graphics g(image);
        g.fillAll(theme.panel);
        board.paintEntireComponent(g, true);
        menu = paintMenu(g, lnf, {350, 150});
    }
    // Counts pixels that no longer have the panel colour. More than half must differ, which text
    // alone would hardly reach: a menu of 190 by 125 needs more than 11875.
    int menuInk = 0;
    for (int y = menu.getY(); y < menu.getBottom(); ++y)
        for (int x = menu.getX(); x < menu.getRight(); ++x)
            menuInk += image.getPixelAt(x, y) != theme.panel ? 1 : 0;
    EXPECT_GT(menuInk, menu.getWidth() * menu.getHeight() / 2) << "the menu's background";
    const auto folder = galleryFolder();
    EXPECT_TRUE(qo::test::savePng(image, folder.getChildFile("widgets.png")));

    // The tooltip bubble three times larger, to judge its shadow and text.
    juce::Image zoomed(juce::Image::ARGB, tooltip.getWidth() * 3, tooltip.getHeight() * 3, true);
    {
        juce::Graphics g(zoomed);
        g.fillAll(theme.panel);
        // Scaling the context has the tooltip paint itself at the larger size, instead of
        // enlarging finished pixels.
        g.addTransform(juce::AffineTransform::scale(3.0f));
        tooltip.paintEntireComponent(g, true);
    }
    EXPECT_TRUE(qo::test::savePng(zoomed, folder.getChildFile("tooltip.png")));
    // Detaches the look-and-feel while both objects are still alive.
    board.setLookAndFeel(nullptr);
}
