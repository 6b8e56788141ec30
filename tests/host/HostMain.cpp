#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

int main(int argc, char** argv)
{
    // The plug-in's settings, presets and logs go to a fresh folder, and the LV2 host does not
    // pick up a copy the user installed into ~/.lv2 instead of the bundle just built.
    const auto home = std::filesystem::temp_directory_path() /
                      ("qo-host-tests-" + std::to_string(static_cast<long>(::getpid())));
    const auto config = home / ".config";
    std::filesystem::create_directories(config);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return result;
}
