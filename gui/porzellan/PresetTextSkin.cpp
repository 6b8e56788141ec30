/*
 * Draws a text centred on a fixed baseline point, cut with an ellipsis at the maximum width.
 */
#include "gui/porzellan/PresetTextSkin.h"

#include "gui/BaselineText.h"

#include <cmath>

namespace qo::gui::porzellan
{

PresetTextSkin::PresetTextSkin(qo::gui::HeaderBar* h, juce::Point<float> c, float maxW, juce::Font f,
                               juce::Colour col)
    : header(h), centre(c), maxWidth(maxW), font(std::move(f)), colour(col)
{
}

bool PresetTextSkin::drawPresetText(juce::Graphics& g, juce::Rectangle<int>, const juce::String& text,
                                    bool enabled)
{
    auto ink = colour;
    // Half the alpha marks the disabled state: 255 gives 127.5, which rounds to 128.
    if (!enabled)
        ink = ink.withAlpha((juce::uint8)std::min(255L, std::lround(ink.getAlpha() * 0.5)));
    auto anchor = centre;
    // The centre is made relative to the preset button's corner; without a header it is used
    // unchanged.
    if (header != nullptr)
        anchor -= header->getButton(qo::gui::HeaderBar::Control::preset).getPosition().toFloat();
    BaselineText::draw(g, text, font, ink, anchor, BaselineText::Align::centre, maxWidth,
                       BaselineText::Overflow::ellipsis);
    return true;
}

} // namespace qo::gui::porzellan
