#include "core/ApplicationData.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Only Linux and BSD have the XDG rule; elsewhere the folder is JUCE's own.
#if JUCE_LINUX || JUCE_BSD
TEST(ApplicationData, XdgConfigHomeWinsWhenAbsolute)
{
    const juce::String saved = std::getenv("XDG_CONFIG_HOME");
    const auto fallback = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);

    ::setenv("XDG_CONFIG_HOME", "/tmp/qo-xdg-elsewhere", 1);
    EXPECT_EQ(qo::core::applicationDataFolder().getFullPathName(), "/tmp/qo-xdg-elsewhere");
    ::setenv("XDG_CONFIG_HOME", "relative/path", 1); // not a usable folder
    EXPECT_EQ(qo::core::applicationDataFolder(), fallback);
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(qo::core::applicationDataFolder(), fallback);

    ::setenv("XDG_CONFIG_HOME", saved.toRawUTF8(), 1);
}
#endif
