/*
 * Picks the per-user data folder: on Linux and BSD an environment variable is tried first, then
 * JUCE's special location.
 */
#include "core/ApplicationData.h"

#include <cstdlib>

namespace qo::core
{

juce::File applicationDataFolder()
{
#if JUCE_LINUX || JUCE_BSD
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && juce::File::isAbsolutePath(xdg))
        return juce::File(juce::CharPointer_UTF8(xdg));
#endif
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
}

} // namespace qo::core
