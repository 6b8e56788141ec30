/*
 * Drives the diagnostic log and its freeze watchdog on a fake clock, then checks the lines and
 * files they leave on disk. The fixture hands each log the clock, a wait function and a private
 * folder. The watchdog thread blocks in that wait until the test grants a pass, and the pass moves
 * the clock on, so freeze times come out exact without real waiting. A test registers a processor,
 * waits for the watchdog to reach its first wait, and only then steps it or reads the file. The
 * last tests cover the pruning of old files and the reading of process ids from file names.
 */
#include "core/DiagFolderCleanup.h"
#include "core/DiagLog.h"
#include "core/DiagLogPlatform.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <thread>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

using qo::core::DiagLog;

namespace
{

// Milliseconds. Atomic because the watchdog thread advances it while the test thread sets it and
// both read it.
std::atomic<std::uint64_t> fakeNow{0};

std::uint64_t fakeTicks() noexcept
{
    return fakeNow.load();
}

// Stands in for the watchdog's timed wait: each granted pass moves the clock on by the timeout,
// so the watchdog runs through minutes of frozen UI in no time, one pass per step().
class WatchdogStepper
{
public:
    // The returned function keeps a pointer to this stepper, so the stepper must outlive the log
    // that waits through it.
    DiagLog::StopWait wait()
    {
        return [this](juce::WaitableEvent& stop, int timeoutMs) { return waitForPass(stop, timeoutMs); };
    }

    // Grants one pass and returns once the watchdog has finished it and is waiting again.
    void step()
    {
        // The watchdog clears waiting in the same locked section that takes the grant, so both
        // conditions hold together only after it has run its pass and come back to wait. Without a
        // running watchdog this blocks for good.
        std::unique_lock lock(mutex);
        ++granted;
        changed.notify_all();
        changed.wait(lock, [this] { return granted == 0 && waiting; });
    }

    // Needed after the registration that starts the watchdog: its thread writes a start line on
    // its own time, and a test that counts lines must not race it.
    void awaitWaiting()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return waiting; });
    }

private:
    // Runs on the watchdog's thread. True means stop was signalled, false that the timeout has
    // passed, as with the event's own wait.
    bool waitForPass(juce::WaitableEvent& stop, int timeoutMs)
    {
        std::unique_lock lock(mutex);
        waiting = true;
        changed.notify_all();
        for (;;)
        {
            // Stop is looked at before the grants, so shutting down needs no further step.
            if (stop.wait(0))
            {
                // Cleared so that awaitWaiting() after a restart waits for the new thread instead
                // of seeing the old one's flag.
                waiting = false;
                return true;
            }
            if (granted > 0)
            {
                --granted;
                waiting = false;
                // Moved before returning, so the pass that follows already reads the later time.
                // With the watchdog's timeout of 1000 ms, six steps take the clock from 1'000'000
                // to 1'006'000.
                fakeNow += static_cast<std::uint64_t>(timeoutMs);
                return false;
            }
            // Signalling the stop event does not wake this condition variable, so the loop looks
            // again every 2 ms. The wait also releases the mutex, which step() needs to grant a
            // pass.
            changed.wait_for(lock, std::chrono::milliseconds(2));
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    int granted = 0;
    bool waiting = false;
};

// Each test keeps its log in a local variable, which is destroyed before TearDown() deletes the
// folder and before the stepper member goes.
class DiagLogTest : public ::testing::Test
{
protected:
    // The clock is global and keeps its value between tests. It starts well above zero because a
    // beat of 0 stands for none so far.
    void SetUp() override { fakeNow = 1'000'000; }
    void TearDown() override { folder.deleteRecursively(); }

    std::unique_ptr<DiagLog> makeLog()
    {
        return std::make_unique<DiagLog>(DiagLog::Options{&fakeTicks, stepper.wait(), folder});
    }

    // The name carries the first registered processor's name and the process id; the company names
    // the folder above.
    juce::File expectedLogFile() const
    {
        return folder.getChildFile(
            "Qo Test/diag/QoLimiter-" +
            juce::String(static_cast<juce::uint64>(qo::core::diagplatform::currentProcessId())) + ".log");
    }

    // The texts of the log's lines, prefix removed; every line must carry the prefix.
    std::vector<std::string> texts()
    {
        // The thread id is padded to at least five columns, and longer ids pass too: both "[t
        // 42]" and "[t1234567]" match.
        static const std::regex line{
            R"(^[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\.[0-9]{3} \[t[ 0-9]{4}[0-9]+\] (.*)$)"};
        std::vector<std::string> result;
        juce::StringArray lines;
        lines.addLines(expectedLogFile().loadFileAsString());
        // False keeps lines made only of spaces, so a stray one fails the prefix check instead of
        // vanishing.
        lines.removeEmptyStrings(false);
        for (const auto& l : lines)
        {
            std::smatch match;
            const auto text = l.toStdString();
            EXPECT_TRUE(std::regex_match(text, match, line)) << text;
            // A line without the prefix fails the test but is still returned whole, so line counts
            // and indices stay right.
            result.push_back(match.size() > 1 ? match[1].str() : text);
        }
        return result;
    }

    // Counts lines whose text begins with the given words; rfind from position 0 can match nowhere
    // else.
    int countLines(const std::string& start)
    {
        int n = 0;
        for (const auto& t : texts())
            n += t.rfind(start, 0) == 0 ? 1 : 0;
        return n;
    }

    // Inside the test program's private home, so concurrent test processes never share it.
    const juce::File folder{juce::File::getSpecialLocation(juce::File::userHomeDirectory)
                                .getNonexistentChildFile("qo-diag", "", false)};
    WatchdogStepper stepper;
};

} // namespace

TEST_F(DiagLogTest, LogFileOpensWithTheFirstProcessorAndKeepsItsName)
{
    auto diag = makeLog();
    diag->log("before any processor");
    EXPECT_EQ(diag->getLogFile(), juce::File{});

    diag->registerProcessor("QoLimiter", "Qo Test");
    stepper.awaitWaiting();
    EXPECT_EQ(diag->getLogFile(), expectedLogFile());
    // A second processor under other names must neither move the log nor create a folder of its
    // own.
    diag->registerProcessor("Other", "Other Company");
    diag->log("prepareToPlay sr=%.0f block=%d", 44100.0, 256);
    diag->log("%s", std::string(600, 'x').c_str());

    const auto lines = texts();
    // Four lines also show that the message logged before any processor was dropped, not kept for
    // later.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "=== session start ===");
    EXPECT_EQ(lines[1], "watchdog started");
    EXPECT_EQ(lines[2], "prepareToPlay sr=44100 block=256");
    // The message of 600 characters arrives cut to 511.
    EXPECT_EQ(lines[3], std::string(511, 'x'));
    EXPECT_FALSE(folder.getChildFile("Other Company").exists());

    // The prefix is the local time and the writing thread's id in five columns.
    char expected[64];
    std::snprintf(expected, sizeof(expected), " [t%5lu] prepareToPlay",
                  qo::core::diagplatform::currentThreadId());
    EXPECT_TRUE(expectedLogFile().loadFileAsString().contains(expected));
}

TEST_F(DiagLogTest, CountersAndBeats)
{
    auto diag = makeLog();
    diag->registerProcessor("QoLimiter", "Qo Test");
    stepper.awaitWaiting();

    EXPECT_EQ(diag->getLastUiBeat(), 0u);
    EXPECT_EQ(diag->getLastAudioBeat(), 0u);
    diag->editorOpened();
    // Opening an editor counts as a UI beat, so a freeze is measured from that moment at the
    // earliest.
    EXPECT_EQ(diag->getLastUiBeat(), 1'000'000u);
    fakeNow = 1'000'250;
    diag->editorOpened();
    diag->editorClosed();
    diag->noteAudioBeat();
    fakeNow = 1'000'500;
    diag->noteUiBeat();

    EXPECT_EQ(diag->getEditorCount(), 1);
    EXPECT_EQ(diag->getLastUiBeat(), 1'000'500u);
    EXPECT_EQ(diag->getLastAudioBeat(), 1'000'250u);
    const auto lines = texts();
    // The two starting lines and three editor lines; the beats themselves write nothing.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], "editor OPEN  (now 1)");
    EXPECT_EQ(lines[3], "editor OPEN  (now 2)");
    EXPECT_EQ(lines[4], "editor CLOSE (now 1)");
}

TEST_F(DiagLogTest, WatchdogRunsWhileAnyProcessorLives)
{
    auto diag = makeLog();
    EXPECT_FALSE(diag->isWatchdogRunning());

    diag->registerProcessor("QoLimiter", "Qo Test");
    diag->registerProcessor("QoLimiter", "Qo Test");
    stepper.awaitWaiting();
    EXPECT_EQ(diag->getProcessorCount(), 2);
    EXPECT_TRUE(diag->isWatchdogRunning());

    diag->unregisterProcessor();
    EXPECT_TRUE(diag->isWatchdogRunning());
    // Returns only if the watchdog still makes passes, so one processor leaving has not stopped
    // it.
    stepper.step();

    diag->unregisterProcessor();
    EXPECT_EQ(diag->getProcessorCount(), 0);
    // Checked with no wait in between: the last unregister has to return after the thread has
    // written its stop line and ended.
    EXPECT_FALSE(diag->isWatchdogRunning());
    EXPECT_EQ(countLines("watchdog started"), 1);
    EXPECT_EQ(countLines("watchdog stopped"), 1);

    diag->registerProcessor("QoLimiter", "Qo Test");
    stepper.awaitWaiting();
    EXPECT_TRUE(diag->isWatchdogRunning());
    diag->unregisterProcessor();
    // The restarted watchdog goes on in the same session, so the opening line is not repeated.
    EXPECT_EQ(countLines("=== session start ==="), 1);
    EXPECT_EQ(countLines("watchdog started"), 2);
    EXPECT_EQ(countLines("watchdog stopped"), 2);
}

TEST_F(DiagLogTest, FreezeIsReportedAfterFiveSecondsThenEveryThirty)
{
    auto diag = makeLog();
    diag->registerProcessor("QoLimiter", "Qo Test");
    stepper.awaitWaiting();
    diag->editorOpened(); // UI beat at 1'000'000, no audio beat yet

    std::vector<int> reportedAt;
    for (int step = 1; step <= 70; ++step)
    {
        // Stamped before the step moves the clock, so the beat is at 1'019'000. The report at step
        // 37, at 1'037'000, then gives an audio age of 18000 ms.
        if (step == 20)
            diag->noteAudioBeat();
        stepper.step();
        if (countLines("!!! FREEZE DETECTED") > static_cast<int>(reportedAt.size()))
            reportedAt.push_back(step);
    }
    // Both limits must be exceeded, not just reached. At step 5 the beat is exactly 5000 ms old
    // and nothing is reported; step 6 reports. Step 36 is exactly 30000 ms after that, so the next
    // comes at 37, and 31 steps later at 68.
    EXPECT_EQ(reportedAt, (std::vector<int>{6, 37, 68}));

    std::vector<std::string> reports;
    for (const auto& t : texts())
        if (t.rfind("!!!", 0) == 0)
            reports.push_back(t);
    // Each of the three reports has an opening and a closing line that start this way.
    ASSERT_EQ(reports.size(), 6u);
    // Without any audio block the audio age is the time since system start.
    EXPECT_EQ(
        reports[0],
        "!!! FREEZE DETECTED: UI-Thread seit 6000 ms ohne Herzschlag (Audio vor 1006000 ms, Editoren 1)");
    EXPECT_EQ(reports[1], "!!! Freeze-Daten geschrieben");
    EXPECT_EQ(
        reports[2],
        "!!! FREEZE DETECTED: UI-Thread seit 37000 ms ohne Herzschlag (Audio vor 18000 ms, Editoren 1)");

    // A beat ends the freeze; the next report needs five silent seconds and thirty since the last.
    diag->noteUiBeat();
    // The beat is at 1'070'000 and the last report was at 1'068'000. After 28 steps the clock is
    // at 1'098'000, exactly 30000 ms after that report, so it stays quiet although the UI has been
    // silent for 28 seconds. One more step passes the limit.
    for (int step = 0; step < 28; ++step)
        stepper.step();
    EXPECT_EQ(countLines("!!! FREEZE DETECTED"), 3);
    stepper.step();
    EXPECT_EQ(countLines("!!! FREEZE DETECTED"), 4);
}

// On Windows a report carries the stack of every other thread of the process and a minidump
// beside the log; elsewhere it stands alone.
TEST_F(DiagLogTest, FreezeReportCarriesEveryThreadsStackAndAMinidump)
{
    // Two threads parked besides the test's own, so there is more than one stack to dump.
    juce::WaitableEvent release{true};
    // Zero means the thread has not stored its id yet; the loop below waits for both.
    std::atomic<unsigned long> parkedIds[2]{};
    std::vector<std::thread> parked;
    for (auto& id : parkedIds)
        parked.emplace_back(
            [&release, &id]
            {
                id = qo::core::diagplatform::currentThreadId();
                release.wait(-1);
            });
    while (parkedIds[0] == 0 || parkedIds[1] == 0)
        juce::Thread::sleep(1);

    auto diag = makeLog();
    diag->registerProcessor("QoLimiter", "Qo Test");
    stepper.awaitWaiting();
    diag->editorOpened();
    for (int step = 0; step < 6; ++step)
        stepper.step();
    // The report is finished once step() returns, so the threads can go. They are joined before
    // the first ASSERT, which leaves the function on failure: destroying a thread that is still
    // joinable ends the whole program.
    release.signal();
    for (auto& thread : parked)
        thread.join();

    const auto lines = texts();
    const auto report = std::find_if(lines.begin(), lines.end(),
                                     [](const auto& t) { return t.rfind("!!! FREEZE DETECTED", 0) == 0; });
    ASSERT_NE(report, lines.end());
    const auto done = std::find(report, lines.end(), "!!! Freeze-Daten geschrieben");
    ASSERT_NE(done, lines.end());
    const auto pid = juce::String(static_cast<juce::uint64>(qo::core::diagplatform::currentProcessId()));
    // The last number is the clock at the report, 1'000'000 plus six steps of 1000 ms.
    const auto dump = folder.getChildFile("Qo Test/diag/freeze-QoLimiter-" + pid + "-1006000.dmp");

#if defined(_WIN32)
    static const std::regex section{R"(^--- Stack Thread ([0-9]+) ---$)"};
    // Module, then a symbol with its displacement or an address; the offset into the module
    // follows where the name does not come from the debug information.
    static const std::regex frame{
        R"(^    (\S+) +(?:(0x[0-9a-f]+)|(.+) \+0x[0-9a-f]+)(?: \(offset (0x[0-9a-f]+)\))?$)"};
    std::set<unsigned long> dumped;
    std::map<unsigned long, std::vector<std::string>> frames;
    // Stays zero until the first section heading, which is how a frame ahead of any heading is
    // caught.
    unsigned long current = 0;
    for (auto line = std::next(report); line != done; ++line)
    {
        std::smatch match;
        if (std::regex_match(*line, match, section))
        {
            current = std::stoul(match[1].str());
            EXPECT_TRUE(dumped.insert(current).second) << "thread dumped twice: " << current;
            continue;
        }
        if (line->rfind("Minidump: ", 0) == 0)
            continue;
        ASSERT_TRUE(std::regex_match(*line, match, frame)) << *line;
        ASSERT_NE(current, 0u) << "frame outside a stack section: " << *line;
        frames[current].push_back(*line);

        // The address less the offset is where the module was loaded.
        if (match[2].matched && match[4].matched)
        {
            // For example, 0x7ff612345678 with offset 0x5678 gives 0x7ff612340000, the value a
            // module handle has on Windows. Frames that print a symbol instead of an address are
            // not checked this way.
            const auto address = std::stoull(match[2].str(), nullptr, 16);
            const auto offset = std::stoull(match[4].str(), nullptr, 16);
            const auto base = reinterpret_cast<std::uintptr_t>(GetModuleHandleA(match[1].str().c_str()));
            EXPECT_EQ(address - offset, base) << *line;
        }
    }

    // The test's own thread and both parked ones, each with its frames; never the watchdog.
    const auto self = qo::core::diagplatform::currentThreadId();
    for (const auto id : {self, parkedIds[0].load(), parkedIds[1].load()})
    {
        EXPECT_EQ(dumped.count(id), 1u) << "no stack for thread " << id;
        EXPECT_FALSE(frames[id].empty()) << "no frames for thread " << id;
    }
    // The report's lines carry the watchdog thread's id.
    std::smatch writer;
    // The watchdog writes the report itself, so its id can be read from the prefix, which texts()
    // strips; hence the raw file.
    const auto raw = expectedLogFile().loadFileAsString().toStdString();
    ASSERT_TRUE(std::regex_search(raw, writer, std::regex{R"(\[t *([0-9]+)\] !!! FREEZE DETECTED)"}));
    EXPECT_EQ(dumped.count(std::stoul(writer[1].str())), 0u) << "the watchdog dumped itself";

    // Wine's debug help reads the build's DWARF 4 information (function names without their
    // classes) and names our frames.
    if (GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr)
    {
        const auto& own = frames[self];
        EXPECT_TRUE(std::any_of(own.begin(), own.end(),
                                [](const auto& f) { return f.find(" TestBody +0x") != f.npos; }))
            << "the test's own frame is not named";
    }

    ASSERT_TRUE(dump.existsAsFile());
    juce::MemoryBlock bytes;
    ASSERT_TRUE(dump.loadFileAsData(bytes));
    ASSERT_GT(bytes.getSize(), 4u);
    // The signature every minidump file begins with.
    EXPECT_EQ(std::string(static_cast<const char*>(bytes.getData()), 4), "MDMP");
    EXPECT_EQ(std::count(report, done, "Minidump: " + dump.getFullPathName().toStdString()), 1);
#else
    EXPECT_TRUE(std::next(report) == done) << "the report has more than its two lines";
    EXPECT_FALSE(dump.exists());
#endif
}

TEST_F(DiagLogTest, NoFreezeReportWithoutEditorOrBeat)
{
    // Each case sets up a state in which silence is not a freeze, though the clock alone might
    // suggest one.
    struct Case
    {
        const char* what;
        std::function<void(DiagLog&)> setUp;
    };
    const std::vector<Case> cases = {
        {"no editor open", [](DiagLog& d) { d.noteUiBeat(); }},
        {"editor opened and closed",
         [](DiagLog& d)
         {
             d.editorOpened();
             d.editorClosed();
         }},
        {"beat never stamped",
         [](DiagLog& d)
         {
             // Opening the editor at time 0 stamps a beat of 0, which has to read as no beat at
             // all and not as one 1'000'000 ms old.
             fakeNow = 0;
             d.editorOpened();
             fakeNow = 1'000'000;
         }},
        {"beat later than the watchdog's clock",
         [](DiagLog& d)
         {
             d.editorOpened();
             fakeNow = 9'000'000;
             d.noteUiBeat();
             // The beat lies ahead even after all 120 steps, when the clock is at 1'120'000.
             // Subtracting it as unsigned numbers would wrap round to an enormous age.
             fakeNow = 1'000'000;
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The cases run in one process and so share a log file name; lines of an earlier case
        // would otherwise be counted again.
        folder.deleteRecursively();
        fakeNow = 1'000'000;
        auto diag = makeLog();
        diag->registerProcessor("QoLimiter", "Qo Test");
        stepper.awaitWaiting();
        c.setUp(*diag);
        // Two minutes on the fake clock, far past both the five and the thirty second limits.
        for (int step = 0; step < 120; ++step)
            stepper.step();
        EXPECT_EQ(countLines("!!! FREEZE DETECTED"), 0);
        diag->unregisterProcessor();
    }
}

TEST_F(DiagLogTest, FileIsEmptiedAfterTheLineThatPassesEightMegabytes)
{
    auto diag = makeLog();
    diag->registerProcessor("QoLimiter", "Qo Test");
    stepper.awaitWaiting();
    const auto path = std::filesystem::path(expectedLogFile().getFullPathName().toStdString());
    const std::string filler(480, '#');

    std::uintmax_t size = std::filesystem::file_size(path);
    int line = 0;
    // Only a bound against running for ever: 20000 such lines come to over 9.8 million bytes, more
    // than the limit.
    for (; line < 20000; ++line)
    {
        diag->log("line %05d %s", line, filler.c_str());
        // Measured after every line, because a drop in size is the only sign that the file was
        // emptied.
        const auto now = std::filesystem::file_size(path);
        if (now < size)
            break;
        size = now;
    }
    ASSERT_LT(line, 20000);
    // The largest size seen was still within the limit, so the file was emptied by the first line
    // to pass it.
    EXPECT_LE(size, static_cast<std::uintmax_t>(DiagLog::truncateAboveBytes));
    // The line that passed the limit goes too, and no new opening line takes its place.
    EXPECT_EQ(std::filesystem::file_size(path), 0u);

    diag->log("after");
    EXPECT_EQ(texts(), std::vector<std::string>{"after"});
}

TEST_F(DiagLogTest, LogStaysOffWhenItsFolderCannotBeMade)
{
    // A plain file in the folder's place makes creating the directories below it fail on any
    // platform.
    ASSERT_TRUE(folder.replaceWithText("a file where the folder would go"));
    auto diag = makeLog();
    diag->registerProcessor("QoLimiter", "Qo Test");
    stepper.awaitWaiting();
    diag->log("dropped");
    EXPECT_EQ(diag->getLogFile(), juce::File{});
    // The watchdog does not depend on the file, so it runs even when nothing can be written.
    EXPECT_TRUE(diag->isWatchdogRunning());
    diag->unregisterProcessor();
    EXPECT_EQ(folder.loadFileAsString(), "a file where the folder would go");
}

// Every process leaves a log, every freeze a dump: a new log keeps the newest 20 files (50 MB in
// all) and removes older ones, never one whose process still runs, nor files of other kinds.
TEST_F(DiagLogTest, ANewLogKeepsTheNewestFilesAndThoseOfRunningProcesses)
{
    using Cleanup = qo::core::DiagFolderCleanup;
    const auto diag = folder.getChildFile("Qo Test/diag");
    ASSERT_TRUE(diag.createDirectory().wasOk());
    const auto now = juce::Time::getCurrentTime();
    // An ASSERT here leaves only the lambda, so a file that cannot be planted marks the test
    // failed but lets it go on.
    const auto plant = [&](const juce::String& name, int hoursAgo, std::int64_t bytes = 100)
    {
        const auto file = diag.getChildFile(name);
        ASSERT_TRUE(file.replaceWithText("old"));
        std::filesystem::resize_file(file.getFullPathName().toStdString(),
                                     static_cast<std::uintmax_t>(bytes));
        // Set last, since writing and resizing both renew the modification time.
        ASSERT_TRUE(file.setLastModificationTime(now - juce::RelativeTime::hours(hoursAgo)));
    };
    // Ids no process can have: beyond Linux's largest, and odd, which Windows never gives.
    const auto deadId = [](int i) { return juce::String(4000000001LL + 4LL * i); };
    // Log i is i + 1 hours old, so the lowest numbers are the newest.
    for (int i = 0; i < 30; ++i)
        plant("QoLimiter-" + deadId(i) + ".log", 1 + i);
    // Older than all thirty logs, so it is expected to go: dumps and logs share one limit.
    plant("freeze-QoLimiter-" + deadId(40) + "-123456.dmp", 100);
    const auto ownId = juce::String(static_cast<juce::uint64>(qo::core::diagplatform::currentProcessId()));
    // By age this would be the first log to go; only its running process keeps it.
    plant("OtherPlugin-" + ownId + ".log", 1000); // another plug-in of this very process
    plant("notes.txt", 2000);

    auto log = makeLog();
    log->registerProcessor("QoLimiter", "Qo Test");
    stepper.awaitWaiting();

    juce::StringArray left;
    for (const auto& entry : juce::RangedDirectoryIterator(diag, false))
        left.add(entry.getFile().getFileName());
    left.sort(false);
    juce::StringArray expected{"notes.txt", "OtherPlugin-" + ownId + ".log", "QoLimiter-" + ownId + ".log"};
    // The two files with this process's id count towards the 20, which leaves room for the 18
    // newest others, 0 to 17. The text file is neither counted nor removed.
    for (int i = 0; i < 18; ++i) // 20 with this process's two
        expected.add("QoLimiter-" + deadId(i) + ".log");
    // Directory order is unspecified, so both lists are sorted before they are compared.
    expected.sort(false);
    EXPECT_EQ(left.joinIntoString("\n"), expected.joinIntoString("\n"));

    // Past 50 MB, a file and all older ones go however few they are.
    plant("QoLimiter-" + deadId(50) + ".log", 0, 60 * 1024 * 1024);
    const auto running = [&](unsigned long id)
    { return juce::String(static_cast<juce::uint64>(id)) == ownId; };
    // The new 60 MB file passes the limit by itself, so it goes along with the 18 logs left from
    // before. The two files of the running process stay.
    EXPECT_EQ(Cleanup::prune(diag, running), 19);
    EXPECT_FALSE(diag.getChildFile("QoLimiter-" + deadId(0) + ".log").exists());
    EXPECT_TRUE(diag.getChildFile("QoLimiter-" + ownId + ".log").exists());
}

TEST(DiagFolderCleanup, TakesTheProcessIdFromLogAndDumpNamesOnly)
{
    using Cleanup = qo::core::DiagFolderCleanup;
    // Zero means no id, which leaves a file out of the pruning. The id follows the last hyphen of
    // a log's name, so names with hyphens work. A dump needs both an id and a time: with one
    // number, as in freeze-QoLimiter-123456.dmp, there is no id to take. 99999999999 does not fit
    // in 32 bits and is refused, not cut down to some other process's id.
    const std::pair<const char*, unsigned long> cases[]{
        {"QoLimiter-1234.log", 1234},
        {"freeze-QoLimiter-77-123456.dmp", 77},
        {"My-Plug-In-9.log", 9},
        {"QoLimiter-.log", 0},
        {"QoLimiter-12a.log", 0},
        {"QoLimiter-99999999999.log", 0},
        {"QoLimiter-1234.log.tmp", 0},
        {"freeze-QoLimiter-123456.dmp", 0},
        {"notes.txt", 0},
        {"1234.log", 0},
    };
    for (const auto& [name, id] : cases)
        EXPECT_EQ(Cleanup::processIdOf(name), id) << name;
}
