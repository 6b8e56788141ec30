#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qo::gui
{

// The blurred shadow of a path: colour, blur radius, offset and spread, drawn with `render`
// before the shape itself. The blur fades out to nothing 1.5 radii from the shape. The blurred mask is kept
// until the path, the parameters or the context's pixel scale change, so repainting an unchanged shape costs
// one image draw.
class DropShadow
{
public:
    DropShadow() = default;
    DropShadow(juce::Colour colour, int radius, juce::Point<int> offset, int spread = 0);

    void render(juce::Graphics& g, const juce::Path& path);

    juce::Colour getColour() const { return colour; }
    int getRadius() const { return radius; }
    juce::Point<int> getOffset() const { return offset; }
    int getSpread() const { return spread; }

    // How far the shadow reaches past a shape's edge on each side, less `inset` (the space the
    // shape already leaves in its component): the blur, shifted by the offset, grown by the spread.
    juce::BorderSize<int> reachBeyond(int inset) const;

private:
    void rebuild(const juce::Path& path, float scale);

    juce::Colour colour;
    int radius = 0;
    juce::Point<int> offset;
    int spread = 0;

    juce::Path cachedPath;
    float cachedScale = 0.0f;
    juce::Image mask;
    juce::Rectangle<float> maskArea;
};

} // namespace qo::gui
