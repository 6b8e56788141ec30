#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qo::plugins::qolimiter::lv2
{

// Embedding hosts size their socket from the plug-in window's X size hints; where they name no
// base size, suil's GTK wrapper keeps the socket at the size the window had when it was embedded.
// The hints follow the window's current size, so a host may shrink it as readily as grow it.
// JUCE writes hints of its own (the size alone) whenever it moves the window and at the first
// paint after a few seconds without one, Xlib holds requests until it flushes, and a host reads
// the hints as soon as a call into the UI returns: so ours are written where the server's differ,
// and flushed.
void setSizeHintsToCurrentSize(juce::Component& window);

} // namespace qo::plugins::qolimiter::lv2
