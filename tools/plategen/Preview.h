#pragma once

#include "gui/porzellan/Layout.h"
#include "tools/plategen/Plates.h"

#include <juce_graphics/juce_graphics.h>

namespace qo::tools::plate
{

// The unlit plate with the lamps lit that the layout's "idle" entry names, as the editor
// composes it.
juce::Image idlePanel(const Plates& plates, const gui::porzellan::Layout& layout);

// The plate with made-up values drawn where the editor draws its own: a preset name, knob
// arcs, pointers and values, a gain-reduction curve with its bar and readout, and meter bars.
// For judging the pictures; the editor's real drawing lives with the editor.
juce::Image drawPreview(const juce::Image& plate, const gui::porzellan::Layout& layout);

} // namespace qo::tools::plate
