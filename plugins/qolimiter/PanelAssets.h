#pragma once

#include "gui/porzellan/Front.h"

namespace qo::plugins::qolimiter
{

// The front panel's layout and plate pictures embedded in this plug-in. Pictures come through
// JUCE's image cache, so a reopened editor reuses them; the larger pair is decoded only when a
// HiDPI target first needs it.
qo::gui::porzellan::Front::Data loadPanelAssets();

} // namespace qo::plugins::qolimiter
