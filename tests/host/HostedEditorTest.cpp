/*
 * Opens the built VST3's editor in a real window, tries sizes beyond and within its limits, and
 * checks the scale file left behind. Sizes and file both follow from one scale, and the message
 * loop is pumped between steps because the view and its timer answer through it.
 */
#include "HostedPlugin.h"

#include <gtest/gtest.h>

using namespace qo::tests::host;

namespace
{

void pump(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

juce::File settingsFolder()
{
    // The test's main() points this variable at a fresh folder before JUCE starts.
    return juce::File(juce::SystemStats::getEnvironmentVariable("XDG_CONFIG_HOME", {}))
        .getChildFile("Qo Audio");
}

} // namespace

TEST(HostedVst3Editor, OpensResizesWithinItsLimitsAndWritesItsScaleFile)
{
    HostedPlugin plugin{Format::vst3};
    ASSERT_NE(plugin.getDescription(), nullptr);
    juce::String error;
    auto instance = plugin.createInstance(error);
    ASSERT_NE(instance, nullptr) << error;
    ASSERT_TRUE(instance->hasEditor());

    const auto scaleFile = settingsFolder().getChildFile("QoLimiter").getChildFile("ui-scale.txt");
    // A file from an earlier run would let the later checks pass without a save.
    scaleFile.deleteFile();
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(instance->createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->getWidth(), 560);
        EXPECT_EQ(editor->getHeight(), 480);

        // On screen, the host's window asks the plug-in's view to constrain each size it tries.
        editor->addToDesktop(0);
        ASSERT_NE(editor->getPeer(), nullptr) << "no display: run the host tests under xvfb-run";
        editor->setVisible(true);
        pump(200);

        struct Case
        {
            int w, h, expectW, expectH;
        };
        // Against the 560 x 480 start these are scales 2, 0.75 and 1.5. The last one passes
        // unchanged and is the value expected in the file.
        const Case cases[] = {{3000, 3000, 1120, 960}, {100, 100, 420, 360}, {840, 720, 840, 720}};
        for (const auto& c : cases)
        {
            editor->setSize(c.w, c.h);
            pump(100);
            EXPECT_EQ(editor->getWidth(), c.expectW) << c.w << " x " << c.h;
            EXPECT_EQ(editor->getHeight(), c.expectH) << c.w << " x " << c.h;
        }
        pump(800); // past the plug-in's scale-saving debounce
        EXPECT_EQ(scaleFile.loadFileAsString(), "1.5000");

        // The window goes first, then the editor at the end of this scope, while the instance it
        // belongs to still lives.
        editor->removeFromDesktop();
    }
    pump(100);
    EXPECT_TRUE(scaleFile.existsAsFile());
}
