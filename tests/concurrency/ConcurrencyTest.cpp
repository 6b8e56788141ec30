#include "plugins/qolimiter/Processor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

// The threads a host and the editor really use, all at once: the audio thread, host automation,
// the metering readers, and the message thread with the host's state calls (a VST3 host makes them
// there), presets, A/B, undo and the editor's timers. Each test checks the results it can, but is
// written first for ThreadSanitizer, which sees every unsynchronised access on the way.

using qo::plugins::qolimiter::Processor;

namespace
{

constexpr auto runFor = std::chrono::milliseconds(1500);

void pump(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

bool allFinite(const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite(buffer.getSample(ch, i)))
                return false;
    return true;
}

// A thread that runs its body until it is stopped, and is always joined.
class Worker
{
public:
    template <typename Body>
    explicit Worker(Body body)
        : thread(
              [this, body]() mutable
              {
                  while (!stop.load())
                      body();
              })
    {
    }
    ~Worker() { finish(); }

    void finish()
    {
        stop.store(true);
        if (thread.joinable())
            thread.join();
    }

private:
    std::atomic<bool> stop{false};
    std::thread thread;
};

// The audio thread: blocks of changing length, some longer than prepared, of loud noise.
struct AudioThread
{
    explicit AudioThread(Processor& processor)
        : worker(
              [this, &processor]
              {
                  const int length = std::uniform_int_distribution<int>(1, 700)(random);
                  buffer.setSize(2, length, false, false, true);
                  for (int ch = 0; ch < 2; ++ch)
                      for (int i = 0; i < length; ++i)
                          buffer.setSample(ch, i, noise(random));
                  processor.processBlock(buffer, midi);
                  if (!allFinite(buffer))
                      nonFinite.store(true);
                  blocks.fetch_add(1);
              })
    {
    }

    std::mt19937 random{7};
    std::uniform_real_distribution<float> noise{-4.0f, 4.0f};
    juce::AudioBuffer<float> buffer{2, 700};
    juce::MidiBuffer midi;
    std::atomic<bool> nonFinite{false};
    std::atomic<int> blocks{0};
    Worker worker;
};

// Host automation: any parameter moved to any value, from a thread of the host's.
struct AutomationThread
{
    explicit AutomationThread(Processor& processor)
        : worker(
              [this, &processor]
              {
                  const auto& parameters = processor.getParameters();
                  auto* parameter =
                      parameters[std::uniform_int_distribution<int>(0, parameters.size() - 1)(random)];
                  parameter->beginChangeGesture();
                  parameter->setValueNotifyingHost(std::uniform_real_distribution<float>(0.0f, 1.0f)(random));
                  parameter->endChangeGesture();
                  std::this_thread::sleep_for(std::chrono::microseconds(200));
              })
    {
    }

    std::mt19937 random{11};
    Worker worker;
};

// What the editor's displays do on their timers: take the running values, read the latched ones.
void readMeters(Processor& processor)
{
    for (auto* feed : {&processor.inputLevels, &processor.outputLevels})
    {
        for (size_t ch = 0; ch < 2; ++ch)
        {
            feed->peak[ch].exchange(0.0f);
            feed->rms[ch].exchange(0.0f);
        }
        if (feed->clip.load())
            feed->clip.store(false);
    }
    processor.gainReduction[0].exchange(0.0f);
    if (processor.gainReduction[1].load() < -20.0f)
        processor.gainReduction[1].store(0.0f);
}

void prepare(Processor& processor)
{
    processor.setRateAndBufferSizeDetails(48000.0, 256);
    processor.prepareToPlay(48000.0, 256);
}

} // namespace

TEST(Concurrency, HostStateAndPresetsBesideTheAudioThreadAndAutomation)
{
    Processor processor;
    prepare(processor);
    auto& presets = processor.getPresetManager();
    ASSERT_TRUE(presets.savePreset("Concurrent"));

    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    {
        AudioThread audio(processor);
        AutomationThread automation(processor);
        Worker meters([&] { readMeters(processor); });

        // The message thread: the project saved and restored, presets, A/B and undo, with the value
        // tree state's own timer running.
        const auto names = presets.getAllPresetNames();
        const auto end = std::chrono::steady_clock::now() + runFor;
        int turn = 0;
        for (; std::chrono::steady_clock::now() < end; ++turn)
        {
            juce::MemoryBlock block;
            processor.getStateInformation(block);
            const auto& restore = turn % 2 == 0 ? saved : block;
            processor.setStateInformation(restore.getData(), static_cast<int>(restore.getSize()));
            presets.loadPreset(names[turn % names.size()]);
            if (turn % 5 == 0)
                processor.getStateManager().toggleSlot();
            if (turn % 7 == 0)
                processor.getStateManager().getUndoManager().undo();
            if (turn % 11 == 0)
                presets.savePreset("Concurrent");
            pump(2);
        }
        automation.worker.finish();
        meters.finish();
        audio.worker.finish();

        EXPECT_FALSE(audio.nonFinite.load());
        EXPECT_GT(audio.blocks.load(), 0);
        EXPECT_GT(turn, 0);
    }
    pump(20);
}

TEST(Concurrency, EditorTimersWhileTheHostProcessesAndRestores)
{
    Processor processor;
    prepare(processor);
    juce::MemoryBlock saved;
    processor.getStateInformation(saved);

    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    {
        AudioThread audio(processor);
        AutomationThread automation(processor);

        // The message thread runs the editor's timers (its displays read the meters), resizes it,
        // which moves the scale the state calls read, and saves and restores the project.
        const auto end = std::chrono::steady_clock::now() + runFor;
        for (int turn = 0; std::chrono::steady_clock::now() < end; ++turn)
        {
            const int width = 420 + (turn * 37) % 700;
            editor->setSize(width, width * 480 / 560);
            juce::MemoryBlock block;
            processor.getStateInformation(block);
            if (turn % 3 == 0)
                processor.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
            pump(10);
        }
        automation.worker.finish();
        audio.worker.finish();
        EXPECT_FALSE(audio.nonFinite.load());
    }
    processor.editorBeingDeleted(editor.get());
    editor.reset();
    pump(20);
}

TEST(Concurrency, InstancesComeAndGoOnSeveralThreads)
{
    // Each instance registers with the process-wide diagnostics, whose watchdog thread starts with
    // the first and stops with the last; several threads create, run and destroy them at once.
    std::atomic<bool> nonFinite{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back(
            [&, t]
            {
                std::mt19937 random(static_cast<unsigned>(t));
                for (int round = 0; round < 6; ++round)
                {
                    auto processor = std::make_unique<Processor>();
                    const double rate = round % 2 == 0 ? 44100.0 : 96000.0;
                    processor->setRateAndBufferSizeDetails(rate, 128);
                    processor->prepareToPlay(rate, 128);
                    juce::AudioBuffer<float> buffer(2, 300);
                    juce::MidiBuffer midi;
                    for (int block = 0; block < 20; ++block)
                    {
                        for (int ch = 0; ch < 2; ++ch)
                            for (int i = 0; i < buffer.getNumSamples(); ++i)
                                buffer.setSample(ch, i,
                                                 std::uniform_real_distribution<float>(-2.0f, 2.0f)(random));
                        processor->processBlock(buffer, midi);
                        if (!allFinite(buffer))
                            nonFinite.store(true);
                    }
                    processor->releaseResources();
                }
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(nonFinite.load());
    pump(20);
}
