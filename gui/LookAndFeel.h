#pragma once

#include "gui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace qo::gui
{

// The family's styling of the stock JUCE widgets: pill buttons, rounded popup menus with
// lower-case section headers, and the theme's colours. Must outlive the components using it.
// A text editor carrying the property "qoPill" is drawn as a pill like the buttons beside it.
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit LookAndFeel(const Theme& theme);

    const Theme& getTheme() const { return theme; }

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;

    void drawPopupMenuBackgroundWithOptions(juce::Graphics&, int width, int height,
                                            const juce::PopupMenu::Options&) override;
    void drawPopupMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader(juce::Graphics&, const juce::Rectangle<int>& area,
                                    const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;

    juce::Font getLabelFont(juce::Label&) override;

    void fillTextEditorBackground(juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline(juce::Graphics&, int width, int height, juce::TextEditor&) override;

    // The editor shell draws its own resize corner.
    void drawCornerResizer(juce::Graphics&, int, int, bool, bool) override {}

protected:
    const Theme theme;

private:
    // A pill filling a component of that size, with an optional outline.
    static void drawPill(juce::Graphics&, int width, int height, juce::Colour fill,
                         std::optional<juce::Colour> outline);
};

} // namespace qo::gui
