#pragma once

#include "tools/plategen/Lamp.h"
#include "tools/plategen/Surface.h"

namespace qo::tools::plate
{

// One soft key light from the top left, as in a product photograph, plus the room's ambient light.
struct Light
{
    juce::Point<float> towardLight{-0.6f, -0.8f}; // in the picture plane, unit length
    float elevation = 0.9f;                       // rise over run of the light's direction
    float ambient = 0.52f;                        // flat surfaces get ambient + direct = 1
    float direct = 0.48f;
    float shadowStrength = 0.55f;
    float occlusionStrength = 0.16f;
    Rgb specularColour{1.0f, 0.99f, 0.96f};
};

// How much key light (cast) and room light (occlusion) the relief takes from each pixel. They
// depend on the heights alone, so surfaces of equal relief share them.
struct Shadows
{
    Field cast;      // 0 = in full light, 1 = in full shadow
    Field occlusion; // multiplier of the ambient light
};
Shadows shadowsOf(const Surface& surface, const Light& light = {});

// The lit surface: albedo under diffuse light, cast shadows and ambient occlusion from the
// relief, specular highlights, and whatever the surface emits itself.
ColourField shade(const Surface& surface, const Shadows& shadows, const Light& light = {});
// The same for the pixels of `area` only, written into `out`.
void shadeArea(ColourField& out, const Surface& surface, const Shadows& shadows, juce::Rectangle<int> area,
               const Light& light = {});

// Lamp light scattered in the glass and the porcelain: the lit surface's emission inside `box`
// (image pixels), blurred and added back within the lamp's reach, so the box leaves no seam.
void addBloom(ColourField& picture, const Surface& lit, const Lamp& lamp, juce::Rectangle<int> box);

// Weight 1 inside the box shrunk by `margin` pixels, falling smoothly to 0 at its edge.
float boxWindow(juce::Rectangle<int> box, int x, int y, float margin);

// 8-bit RGB, rounded; values above 1 roll off softly instead of clipping.
juce::Image toImage(const ColourField& picture);

} // namespace qo::tools::plate
