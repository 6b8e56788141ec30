#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qo::plugins::qolimiter::lv2
{

// Embedding hosts size their socket from the plug-in window's X size hints (suil's GTK wrapper
// takes the size the window last had when the hints name no minimum). The hints follow the
// window's current size, so a host may shrink it as readily as grow it.
void setSizeHintsToCurrentSize(juce::Component& window);

} // namespace qo::plugins::qolimiter::lv2
