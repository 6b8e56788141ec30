#pragma once

#include "tools/plategen/Field.h"

#include <juce_graphics/juce_graphics.h>

namespace qo::tools::plate
{

// The panel as layers of material, in image pixels. Heights and lengths are in design pixels,
// so the look does not change with the picture's resolution.
struct Surface
{
    Surface(int width, int height, float pixelsPerUnit);

    int pixelWidth, pixelHeight;
    float ppu; // image pixels per design pixel
    Field height;
    ColourField albedo;
    Field gloss;     // strength of the specular highlight
    Field sharpness; // its exponent: glass and lacquer are sharper than glaze
    ColourField emission;

    juce::Point<float> toDesign(int x, int y) const;
    // The image pixels covering a design rectangle, clipped to the picture.
    juce::Rectangle<int> pixelsOf(juce::Rectangle<float> design) const;

    // Calls fn(x, y, design point) for every pixel of the design rectangle.
    template <typename Fn> void forEach(juce::Rectangle<float> design, Fn&& fn)
    {
        const auto area = pixelsOf(design);
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                fn(x, y, toDesign(x, y));
    }

    // Antialiased coverage of a shape at a signed distance (design pixels, negative inside).
    float coverage(float distance) const { return std::clamp(0.5f - distance * ppu, 0.0f, 1.0f); }
};

// Signed distances in design pixels, negative inside.
float circleDistance(juce::Point<float> p, juce::Point<float> centre, float radius);
float roundedBoxDistance(juce::Point<float> p, juce::Rectangle<float> box, float radius);

float smoothStep(float edge0, float edge1, float x);

} // namespace qo::tools::plate
