/*
 * Paths and text are drawn in design units into a software image, whose pixels then become float
 * data for the plate. A canvas is painted through its graphics context first and read afterwards,
 * either as a mask of alpha values or as colour composited over an existing field. The text
 * helpers lay out glyphs the same way for drawing and for measuring, so alignment and letter
 * heights match the outlines.
 */
#include "tools/plategen/Canvas.h"

namespace qo::tools::plate
{

// The image starts cleared, so unpainted pixels have zero alpha. With 2 pixels per unit, a point
// drawn at (10, 5) lands on pixel (20, 10).
Canvas::Canvas(int width, int height, float pixelsPerUnit, juce::Image::PixelFormat format)
    : image(format, width, height, true, juce::SoftwareImageType()), g(image)
{
    g.addTransform(juce::AffineTransform::scale(pixelsPerUnit));
}

Field Canvas::toField() const
{
    Field out(image.getWidth(), image.getHeight());
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            out.at(x, y) = data.getPixelColour(x, y).getFloatAlpha();
    return out;
}

// Rows are read as PixelARGB, so the canvas must have been created in the ARGB format, and
// `colours` must be at least as large as the canvas.
void Canvas::paintOver(ColourField& colours) const
{
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
    {
        const auto* row = reinterpret_cast<const juce::PixelARGB*>(data.getLinePointer(y));
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto& p = row[x];
            const float alpha = static_cast<float>(p.getAlpha()) / 255.0f;
            if (alpha <= 0.0f)
                continue;
            // Already multiplied by alpha in the image, so it is added without scaling again:
            // white at alpha 0.5 over 0.2 gives 0.2 * 0.5 + 0.5 = 0.6.
            const Rgb premultiplied{static_cast<float>(p.getRed()) / 255.0f,
                                    static_cast<float>(p.getGreen()) / 255.0f,
                                    static_cast<float>(p.getBlue()) / 255.0f};
            colours.at(x, y) = colours.at(x, y) * (1.0f - alpha) + premultiplied;
        }
    }
}

juce::Path textPath(const juce::String& text, const juce::Font& font, juce::Point<float> anchor, Align align)
{
    // For a width of 40 and an anchor at 100, the line starts at 100, 80 or 60 for left, centre
    // and right.
    const float width = textWidth(text, font);
    float x = anchor.x;
    if (align == Align::centre)
        x -= width * 0.5f;
    else if (align == Align::right)
        x -= width;
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, x, anchor.y);
    juce::Path path;
    glyphs.createPath(path);
    return path;
}

float textWidth(const juce::String& text, const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    // -1 takes in all glyphs, and true counts white space, so trailing spaces widen the result.
    return glyphs.getBoundingBox(0, -1, true).getWidth();
}

namespace
{
float glyphTop(const juce::Font& font, const juce::String& letter)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, letter, 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath(path);
    // The baseline is at 0 and y grows downwards, so the top of the outline is negative.
    return -path.getBounds().getY();
}
} // namespace

float xHeight(const juce::Font& font)
{
    return glyphTop(font, "x");
}

float capHeight(const juce::Font& font)
{
    return glyphTop(font, "H");
}

} // namespace qo::tools::plate
