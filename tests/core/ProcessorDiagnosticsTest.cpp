#include "core/ApplicationData.h"
#include "core/DiagLog.h"
#include "core/DiagLogPlatform.h"
#include "helpers/FamilyProcessor.h"

#include <gtest/gtest.h>

using qo::core::DiagLog;
using Processor = qo::test::FamilyProcessor;

namespace
{

juce::StringArray logLines()
{
    juce::StringArray lines;
    lines.addLines(DiagLog::instance().getLogFile().loadFileAsString());
    lines.removeEmptyStrings(false);
    return lines;
}

int indexOfLineEndingWith(const juce::StringArray& lines, const juce::String& text, int start = 0)
{
    for (int i = start; i < lines.size(); ++i)
        if (lines[i].endsWith("] " + text))
            return i;
    return -1;
}

} // namespace

TEST(ProcessorDiagnostics, LifetimeAndPreparationAreLoggedToTheProcessLog)
{
    auto& diag = DiagLog::instance();
    const int processorsBefore = diag.getProcessorCount();
    // The log takes its name from the process's first processor, which this one is when the case
    // runs in a process of its own (as ctest runs it); after other cases, an earlier one named it.
    const bool firstOfTheProcess = diag.getLogFile() == juce::File();
    auto processor = std::make_unique<Processor>();

    // The process log lives in the user's configuration folder, named after the first processor.
    const auto file = diag.getLogFile();
    const auto pid = juce::String(static_cast<juce::uint64>(qo::core::diagplatform::currentProcessId()));
    if (firstOfTheProcess)
        EXPECT_EQ(file,
                  qo::core::applicationDataFolder().getChildFile("Qo Audio/diag/QoLimiter-" + pid + ".log"));
    else
        EXPECT_TRUE(file.getParentDirectory() ==
                        qo::core::applicationDataFolder().getChildFile("Qo Audio/diag") &&
                    file.getFileName().endsWith("-" + pid + ".log"))
            << file.getFullPathName();
    EXPECT_EQ(diag.getProcessorCount(), processorsBefore + 1);
    EXPECT_TRUE(diag.isWatchdogRunning());

    processor->prepareToPlay(48000.0, 0);
    processor.reset();
    EXPECT_EQ(diag.getProcessorCount(), processorsBefore);

    const auto lines = logLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines[0].endsWith("] === session start ==="));
    const int ctor = indexOfLineEndingWith(lines, "processor CTOR QoLimiter v" QO_VERSION);
    ASSERT_GE(ctor, 0);
    const int prepare = indexOfLineEndingWith(lines, "prepareToPlay sr=48000 block=0", ctor);
    ASSERT_GT(prepare, ctor);
    EXPECT_GT(indexOfLineEndingWith(lines, "processor DTOR QoLimiter", prepare), prepare);
}

TEST(ProcessorDiagnostics, EveryBlockStampsTheAudioBeatEvenUnprepared)
{
    auto& diag = DiagLog::instance();
    Processor processor;
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    juce::MidiBuffer midi;

    for (const bool prepared : {false, true})
    {
        if (prepared)
            processor.prepareToPlay(48000.0, 64);
        // Let the clock pass the last stamp so a fresh stamp can be told from an old one.
        while (qo::core::diagplatform::tickCount() <= diag.getLastAudioBeat())
            juce::Thread::sleep(1);
        const auto before = qo::core::diagplatform::tickCount();
        processor.processBlock(buffer, midi);
        EXPECT_GE(diag.getLastAudioBeat(), before) << "prepared " << prepared;
    }
}

TEST(ProcessorDiagnostics, WatchdogStopsWithTheLastProcessor)
{
    auto& diag = DiagLog::instance();
    ASSERT_EQ(diag.getProcessorCount(), 0);
    auto first = std::make_unique<Processor>();
    auto second = std::make_unique<Processor>();
    EXPECT_EQ(diag.getProcessorCount(), 2);
    EXPECT_TRUE(diag.isWatchdogRunning());
    first.reset();
    EXPECT_TRUE(diag.isWatchdogRunning());
    second.reset();
    EXPECT_FALSE(diag.isWatchdogRunning());
    EXPECT_EQ(diag.getProcessorCount(), 0);
}
