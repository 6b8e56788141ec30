#pragma once

#include "tools/plategen/Surface.h"

namespace qo::tools::plate
{

// One indicator of the panel: the state box the editor swaps, and the area its light may reach,
// a rounded rectangle inside the box (a disc for round buttons), so no glow ever shows the box's
// straight edges.
struct Lamp
{
    juce::String name;
    juce::Rectangle<float> box;  // design pixels
    juce::Rectangle<float> glow; // design pixels, inside box
    float glowCorner = 0.0f;     // corner radius of glow
    juce::Point<float> source;   // where the light sits
    float spread = 10.0f;        // how far the light carries through the porcelain

    // 1 well inside the glow area, falling to 0 at its edge.
    float reach(juce::Point<float> p) const
    {
        constexpr float feather = 1.5f;
        return smoothStep(0.0f, feather, -roundedBoxDistance(p, glow, glowCorner));
    }
};

} // namespace qo::tools::plate
