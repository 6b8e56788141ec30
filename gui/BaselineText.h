#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qo::gui
{

// Text drawn as glyph outlines on a baseline, the way the plate's printed texts and readouts are:
// anchored left, centred or right, and either shrunk or ellipsised when wider than a limit.
struct BaselineText
{
    enum class Align
    {
        left,
        centre,
        right
    };
    enum class Overflow
    {
        shrink,
        ellipsis
    };

    // U+2212, the minus sign the plate's texts print instead of a hyphen.
    static const juce::String minusSign;
    static juce::String withMinusSign(const juce::String& text);

    // Width of the glyphs laid out on one line, white space included.
    static float width(const juce::Font& font, const juce::String& text);

    static void draw(juce::Graphics& g, const juce::String& text, juce::Font font, juce::Colour colour,
                     juce::Point<float> anchor, Align align, float maxWidth = 0.0f,
                     Overflow overflow = Overflow::shrink);
};

} // namespace qo::gui
