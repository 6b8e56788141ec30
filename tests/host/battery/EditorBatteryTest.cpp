#include "Battery.h"

#include <atomic>
#include <thread>

using namespace qo::tests;
using namespace qo::tests::battery;

namespace
{

using EditorBattery = BatteryTest;

void pump(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

// The editor, whichever the plug-in opens, on screen while audio and automation run: opened and
// closed again and again, dragged to its limits and past them.
TEST_P(EditorBattery, OpenedAndClosedWhileProcessingResizedToItsLimitsWithParametersMoving)
{
    auto instance = create();
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(instance->hasEditor());
    instance->prepareToPlay(48000.0, 256);

    CheckedAudioThread audio(*instance, 48000.0, random());
    std::atomic<bool> stop{false};
    // Host automation under the editor; bypass stays where it is, so the audio check knows it.
    std::thread automation(
        [&, automationSeed = random()]
        {
            std::mt19937 local(automationSeed);
            const char* names[]{"Gain", "Ceiling", "Release", "True Peak"};
            while (!stop.load())
            {
                if (auto* parameter = host::findParameter(*instance, names[local() % 4]))
                    parameter->setValueNotifyingHost(
                        std::uniform_real_distribution<float>(0.0f, 1.0f)(local));
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });

    struct Size
    {
        int w, h;
    };
    for (int round = 0; round < 6; ++round)
    {
        SCOPED_TRACE(round);
        std::unique_ptr<juce::AudioProcessorEditor> editor(instance->createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        editor->addToDesktop(0);
        ASSERT_NE(editor->getPeer(), nullptr) << "no display: run the battery under xvfb-run";
        editor->setVisible(true);
        pump(60);

        // The limits, past them both ways (as far as a screen goes), and sizes of any shape between.
        const Size sizes[]{{4000, 3000},
                           {1, 1},
                           {std::uniform_int_distribution<int>(300, 1300)(random),
                            std::uniform_int_distribution<int>(300, 1000)(random)},
                           {3000, 200},
                           {1120, 960},
                           {420, 360}};
        for (const auto& size : sizes)
        {
            editor->setSize(size.w, size.h);
            pump(30);
            // An LV2 host has no way to ask the plug-in's window for its limits; it resizes it anyway.
            if (GetParam() == Format::lv2)
                continue;
            EXPECT_GE(editor->getWidth(), 420) << size.w << " x " << size.h;
            EXPECT_LE(editor->getWidth(), 1120) << size.w << " x " << size.h;
            EXPECT_GE(editor->getHeight(), 360) << size.w << " x " << size.h;
            EXPECT_LE(editor->getHeight(), 960) << size.w << " x " << size.h;
            // The window keeps the panel's proportions, to the pixel.
            EXPECT_NEAR(editor->getWidth() * 480.0 / 560.0, editor->getHeight(), 1.0)
                << size.w << " x " << size.h;
        }
        // JUCE 7's X11 embedding in the host queues callbacks that refer to the host window by a raw
        // pointer; the window events are let in before it is deleted, as a host's event loop would.
        editor->setVisible(false);
        pump(50);
        editor->removeFromDesktop();
        pump(50);
        editor.reset();
        pump(20);
    }
    stop.store(true);
    automation.join();
    EXPECT_EQ(audio.finish(), juce::String());
}

INSTANTIATE_TEST_SUITE_P(Formats, EditorBattery, ::testing::Values(Format::vst3, Format::lv2),
                         [](const auto& test) { return host::formatName(test.param).toStdString(); });

} // namespace
