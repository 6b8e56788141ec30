#pragma once

#include "gui/HeaderBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qo::gui::porzellan
{

// Writes the current preset name onto the plate's printed preset display.
class PresetTextSkin : public qo::gui::HeaderBar::PresetSkin
{
public:
    PresetTextSkin(qo::gui::HeaderBar* header, juce::Point<float> centre, float maxWidth, juce::Font font,
                   juce::Colour colour);

    bool drawPresetText(juce::Graphics&, juce::Rectangle<int> bounds, const juce::String& text,
                        bool enabled) override;

private:
    qo::gui::HeaderBar* header;
    juce::Point<float> centre;
    float maxWidth;
    juce::Font font;
    juce::Colour colour;
};

} // namespace qo::gui::porzellan
