/*
 * Gives stock JUCE widgets the theme's colours and shapes. The constructor registers colours for
 * the parts JUCE still draws itself, while the overrides read the theme directly. Buttons and
 * marked text editors share one pill routine, so their outlines match. For popup menus, JUCE asks
 * for an item's size first and draws into the resulting row later, so the widths allowed there and
 * the columns used in drawing belong together. The theme is a constant member, so its colours stay
 * fixed for the object's lifetime.
 */
#include "gui/LookAndFeel.h"

#include "gui/qo_JuceCompat.h"
#include "gui/qo_Typography.h"

#include <cmath>

namespace qo::gui
{

LookAndFeel::LookAndFeel(const Theme& t) : theme(t)
{
    setColour(juce::Label::textColourId, theme.textDim);
    setColour(juce::TextButton::buttonColourId, theme.surface);
    setColour(juce::TextButton::buttonOnColourId, theme.accentSoft);
    setColour(juce::TextButton::textColourOffId, theme.text);
    setColour(juce::TextButton::textColourOnId, theme.text);
    setColour(juce::TextEditor::backgroundColourId, theme.surface);
    setColour(juce::TextEditor::textColourId, theme.text);
    setColour(juce::TextEditor::outlineColourId, theme.outline);
    setColour(juce::TextEditor::focusedOutlineColourId, theme.accent);
    setColour(juce::TextEditor::highlightColourId, theme.accentSoft);
    setColour(juce::CaretComponent::caretColourId, theme.text);
    setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    setColour(juce::PopupMenu::backgroundColourId, theme.surface);
    setColour(juce::PopupMenu::textColourId, theme.text);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, theme.accentSoft);
    setColour(juce::PopupMenu::headerTextColourId, theme.text);
    setColour(juce::PopupMenu::highlightedTextColourId, theme.text);
    setColour(juce::ScrollBar::thumbColourId, theme.line);
    setColour(juce::Slider::textBoxTextColourId, theme.text);
}

// The half-pixel inset keeps the one-pixel outline inside the component, and a corner of half the
// height makes the ends semicircles. A 60 by 30 component gets a 59 by 29 pill with corner 14.5.
// Sizes below one pixel clamp to zero.
void LookAndFeel::drawPill(juce::Graphics& g, int width, int height, juce::Colour fill,
                           std::optional<juce::Colour> outline)
{
    const float w = juce::jmax(0.0f, static_cast<float>(width) - 1.0f);
    const float h = juce::jmax(0.0f, static_cast<float>(height) - 1.0f);
    const juce::Rectangle<float> pill(0.5f, 0.5f, w, h);
    const float corner = h * 0.5f;
    g.setColour(fill);
    g.fillRoundedRectangle(pill, corner);
    if (outline.has_value())
    {
        g.setColour(*outline);
        g.drawRoundedRectangle(pill, corner, 1.0f);
    }
}

// The toggled state wins over pressed, and pressed over hovered. The background colour passed in
// is ignored, so setting a button's own colour id does not change this drawing.
void LookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                       bool highlighted, bool down)
{
    if (button.getToggleState())
    {
        drawPill(g, button.getWidth(), button.getHeight(), theme.toggleOn, std::nullopt);
        return;
    }

    auto fill = down ? theme.accentSoft : theme.surface;
    if (highlighted && !down)
        fill = theme.surface.darker(0.04f);
    drawPill(g, button.getWidth(), button.getHeight(), fill, theme.outline);
}

void LookAndFeel::fillTextEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // A missing property reads as false, so unmarked editors keep the stock look. The outline
    // method makes the same test, and the two must agree or an editor would get half of each
    // style.
    if (!editor.getProperties()["qoPill"])
    {
        LookAndFeel_V4::fillTextEditorBackground(g, width, height, editor);
        return;
    }
    // The fill comes from the editor's colour id rather than the theme, so a colour set on one
    // editor still counts. The outline is left to the outline method.
    drawPill(g, width, height, editor.findColour(juce::TextEditor::backgroundColourId), std::nullopt);
}

void LookAndFeel::drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (!editor.getProperties()["qoPill"])
    {
        LookAndFeel_V4::drawTextEditorOutline(g, width, height, editor);
        return;
    }
    // A read-only editor keeps the normal outline even with focus. The pill's fill is transparent
    // because JUCE draws the outline over the text, which an opaque fill would cover.
    const bool focused = editor.hasKeyboardFocus(true) && !editor.isReadOnly();
    drawPill(g, width, height, juce::Colours::transparentBlack, focused ? theme.accent : theme.outline);
}

juce::Font LookAndFeel::getTextButtonFont(juce::TextButton&, int buttonHeight)
{
    // The size follows the button's height up to a cap: 20 pixels gives 11.6, while 30 would give
    // 17.4 and is held at 14.
    return displayFont(juce::jmin(static_cast<float>(buttonHeight) * 0.58f, 14.0f));
}

void LookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont(getTextButtonFont(button, button.getHeight()));
    // Matches the order in the background method: a toggled button is filled with the toggle
    // colour, so its text needs the contrasting one even when disabled.
    if (button.getToggleState())
        g.setColour(theme.onText);
    else
        g.setColour(button.isEnabled() ? theme.text : theme.textMuted);
    g.drawText(button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(),
               juce::Justification::centred, true);
}

void LookAndFeel::drawPopupMenuBackgroundWithOptions(juce::Graphics& g, int width, int height,
                                                     const juce::PopupMenu::Options&)
{
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    g.setColour(theme.surface);
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, theme.radiusLarge);
    g.setColour(theme.line);
    g.drawRoundedRectangle(0.5f, 0.5f, juce::jmax(0.0f, w - 1.0f), juce::jmax(0.0f, h - 1.0f),
                           theme.radiusLarge, 1.0f);
}

// Lays out a row from left to right as icon or tick, text, then submenu arrow, with the shortcut
// at the right of the text column. The item's own text colour is ignored; only the active state
// picks the colour.
void LookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                    bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                    const juce::String& text, const juce::String& shortcutKeyText,
                                    const juce::Drawable* icon, const juce::Colour*)
{
    if (isSeparator)
    {
        g.setColour(theme.line);
        // Centres a one-pixel line, 12 pixels in from each side; in a row 7 high it sits 3 pixels
        // down.
        g.fillRect(area.getX() + 12, area.getY() + (area.getHeight() - 1) / 2,
                   juce::jmax(0, area.getWidth() - 24), 1);
        return;
    }

    // The highlight shape is inset by one pixel above and below, so neighbouring rows keep a
    // two-pixel gap.
    const juce::Rectangle<int> r(area.getX() + 6, area.getY() + 1, juce::jmax(0, area.getWidth() - 12),
                                 juce::jmax(0, area.getHeight() - 2));

    if (isHighlighted && isActive)
    {
        g.setColour(theme.accentSoft);
        g.fillRoundedRectangle(r.toFloat(), theme.radiusSmall);
    }

    const auto textColour = isActive ? theme.text : theme.textDim;
    g.setFont(getPopupMenuFont());

    // The icon column is taken off even when there is no icon or tick, so texts line up across
    // rows. In an area 200 wide starting at 0, the inner row runs from 6 to 194, the icon from 16
    // to 32 and the text from 36 to 194. The limits stop narrow rows from taking more than they
    // have.
    auto columns = r;
    columns.removeFromLeft(10);
    const int w = juce::jmax(0, r.getWidth() - 20);
    const auto iconColumn = columns.removeFromLeft(juce::jmin(16, w));
    columns.removeFromLeft(juce::jmin(4, juce::jmax(0, w - iconColumn.getWidth())));
    auto textColumn = columns;

    // An icon takes the place of the tick: a ticked item with an icon shows no dot.
    if (icon != nullptr)
    {
        const auto box = juce::Rectangle<float>(14.0f, 14.0f).withCentre(iconColumn.toFloat().getCentre());
        icon->drawWithin(g, box, juce::RectanglePlacement::centred, 1.0f);
    }
    else if (isTicked)
    {
        g.setColour(textColour);
        g.fillEllipse(juce::Rectangle<float>(6.0f, 6.0f).withCentre(iconColumn.toFloat().getCentre()));
    }

    if (hasSubMenu)
    {
        // Cut from the text column before the text is drawn, so long text is shortened ahead of
        // the arrow.
        const auto strip = textColumn.removeFromRight(juce::jmin(12, textColumn.getWidth()));
        const float x = static_cast<float>(strip.getX());
        const float cy = r.toFloat().getCentreY();
        juce::Path arrow;
        arrow.addTriangle(x + 3.0f, cy - 4.0f, x + 3.0f, cy + 4.0f, x + 8.0f, cy);
        g.setColour(textColour);
        g.fillPath(arrow);
    }

    g.setColour(textColour);
    g.drawText(text, textColumn, juce::Justification::centredLeft, true);

    if (shortcutKeyText.isNotEmpty())
    {
        g.setColour(theme.textDim);
        g.setFont(displayFont(11.5f));
        g.drawText(shortcutKeyText, textColumn, juce::Justification::centredRight, true);
    }
}

void LookAndFeel::drawPopupMenuSectionHeader(juce::Graphics& g, const juce::Rectangle<int>& area,
                                             const juce::String& sectionName)
{
    g.setFont(displayFont(10.5f));
    g.setColour(theme.textDim);
    g.drawText(sectionName.toLowerCase(), area.getX() + 14, area.getY() + 3,
               juce::jmax(0, area.getWidth() - 28), juce::jmax(0, area.getHeight() - 3),
               juce::Justification::centredLeft, true);
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return displayFont(12.5f);
}

void LookAndFeel::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator,
                                            int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 7;
        return;
    }

    auto font = getPopupMenuFont();
    int h = 0;
    if (standardMenuItemHeight <= 0)
    {
        h = juce::roundToInt(font.getHeight() * 1.3f);
    }
    else
    {
        // The given height does not set the row's height, which is fixed at 22; it caps the font
        // used for measuring and supplies the side allowance below.
        h = standardMenuItemHeight;
        const float limit = static_cast<float>(standardMenuItemHeight) / 1.3f;
        if (font.getHeight() > limit)
            font.setHeight(limit);
    }

    idealWidth = static_cast<int>(std::ceil(compat::stringWidth(font, text))) + 2 * h;
    idealHeight = 22;
    // The extra 24 and the minimum apply last. With a standard height of 20, text 150 wide gives
    // 150 + 40 + 24 = 214, while text 100 wide gives 164 and is raised to 190.
    idealWidth = juce::jmax(idealWidth + 24, 190);
}

juce::Font LookAndFeel::getLabelFont(juce::Label& label)
{
    // Only the height of the label's font is kept; its typeface and style give way to the body
    // font.
    return bodyFont(label.getFont().getHeight());
}

} // namespace qo::gui
