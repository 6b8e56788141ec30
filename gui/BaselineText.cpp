/*
 * Sets one line of text on a baseline by filling the glyph outlines as a single path, with the x
 * position worked out from the measured width.
 */
#include "gui/BaselineText.h"

namespace qo::gui
{

const juce::String BaselineText::minusSign =
    juce::String::charToString(static_cast<juce::juce_wchar>(0x2212));

juce::String BaselineText::withMinusSign(const juce::String& text)
{
    return text.replace("-", minusSign);
}

float BaselineText::width(const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox(0, -1, true).getWidth();
}

void BaselineText::draw(juce::Graphics& g, const juce::String& text, juce::Font font, juce::Colour colour,
                        juce::Point<float> anchor, Align align, float maxWidth, Overflow overflow)
{
    if (text.isEmpty() || g.getClipBounds().isEmpty())
        return;

    float w = width(font, text);
    const bool tooWide = maxWidth > 0.0f && w > maxWidth;
    // The limit counts only when maxWidth is above zero. Shrinking scales the height in
    // proportion: a font 20 high whose text is 200 wide, limited to 150, becomes 15 high. The
    // width is then measured again so that centring uses the new glyphs.
    if (tooWide && overflow == Overflow::shrink && w > 0.0f)
    {
        font.setHeight(font.getHeight() * maxWidth / w);
        w = width(font, text);
    }
    const bool curtail = tooWide && overflow == Overflow::ellipsis;
    if (curtail)
        w = maxWidth;

    const float x = align == Align::left    ? anchor.x
                    : align == Align::right ? anchor.x - w
                                            : anchor.x - w * 0.5f;
    juce::GlyphArrangement glyphs;
    glyphs.addCurtailedLineOfText(font, text, x, anchor.y, curtail ? maxWidth : 1.0e10f, curtail);
    juce::Path path;
    glyphs.createPath(path);
    // Text made only of spaces has no outline to fill.
    if (path.isEmpty())
        return;
    g.setColour(colour);
    g.fillPath(path);
}

} // namespace qo::gui
