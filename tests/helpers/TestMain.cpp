#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#if !defined(_WIN32)
#include <unistd.h>
#endif

int main(int argc, char** argv)
{
#if !defined(_WIN32)
    // Presets, settings and logs go to a fresh home folder, never into the user's own (JUCE 7
    // finds the application-data folder through HOME); nor does a host test pick up a copy of
    // the plug-in the user installed into ~/.lv2 or ~/.vst3.
    const auto home = std::filesystem::temp_directory_path() /
                      ("qo-tests-" + std::to_string(static_cast<long>(::getpid())));
    const auto config = home / ".config";
    std::filesystem::create_directories(config);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
#endif
    // Windows asks the shell for the application-data folder, whatever the environment says; the
    // Windows tests run in a Wine prefix of their own instead, one program at a time.

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
#if !defined(_WIN32)
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
#endif
    return result;
}
