#pragma once

#include "gui/LookAndFeel.h"

namespace qo::gui
{

// Buttons drawn by a plate image: they still take clicks, focus and tooltips but paint nothing.
class InvisibleButtonLookAndFeel : public LookAndFeel
{
public:
    explicit InvisibleButtonLookAndFeel(const Theme& t) : LookAndFeel(t) {}

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool, bool) override {}
    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool, bool) override {}
    void drawTickBox(juce::Graphics&, juce::Component&, float, float, float, float, bool, bool, bool,
                     bool) override
    {
    }
};

} // namespace qo::gui
