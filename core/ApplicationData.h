#pragma once

#include <juce_core/juce_core.h>

namespace qo::core
{

// The user's application-data folder as JUCE reports it; on Linux an absolute
// XDG_CONFIG_HOME takes precedence (JUCE 7 itself only looks at ~/.config).
juce::File applicationDataFolder();

} // namespace qo::core
