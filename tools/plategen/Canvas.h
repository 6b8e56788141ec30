#pragma once

#include "tools/plategen/Field.h"

#include <juce_graphics/juce_graphics.h>

namespace qo::tools::plate
{

// A JUCE picture of the plate's size to draw paths on in design pixels: prints, glyphs, masks.
class Canvas
{
public:
    Canvas(int width, int height, float pixelsPerUnit, juce::Image::PixelFormat format);

    juce::Graphics& graphics() { return g; }
    const juce::Image& getImage() const { return image; }

    // The coverage of a single-channel canvas, 0 to 1.
    Field toField() const;
    // A colour canvas laid over the colours (premultiplied alpha).
    void paintOver(ColourField& colours) const;

private:
    juce::Image image;
    juce::Graphics g;
};

enum class Align
{
    left,
    centre,
    right
};

// One line of text as a path, on the baseline at `anchor`, placed horizontally by `align`.
juce::Path textPath(const juce::String& text, const juce::Font& font, juce::Point<float> anchor, Align align);
float textWidth(const juce::String& text, const juce::Font& font);
// The height of lower-case letters without ascenders.
float xHeight(const juce::Font& font);
float capHeight(const juce::Font& font);

} // namespace qo::tools::plate
