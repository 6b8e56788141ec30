#pragma once

#include "gui/porzellan/Layout.h"

#include <juce_graphics/juce_graphics.h>

namespace qo::tools::plate
{

struct Plates
{
    juce::Image unlit; // every lamp dark: the bypassed panel
    juce::Image lit;   // the same picture with every lamp lit
};

// Renders both pictures from one scene at `pixelsPerUnit` image pixels per design pixel. The lit
// picture is the unlit one with only the layout's state boxes replaced, so the two are equal
// pixel for pixel everywhere else.
Plates renderPlates(const gui::porzellan::Layout& layout, float pixelsPerUnit);

// Baseline JPEG without chroma subsampling: every 8 x 8 block is coded from its own pixels
// alone, so regions that are equal in two pictures stay equal after decoding.
juce::Result writeJpeg(const juce::Image& image, const juce::File& destination, int quality);

} // namespace qo::tools::plate
