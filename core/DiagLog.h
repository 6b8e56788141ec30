#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

#if defined(__MINGW32__)
#define QO_PRINTF_FORMAT(formatIndex, firstArgument)                                                         \
    __attribute__((format(__MINGW_PRINTF_FORMAT, formatIndex, firstArgument)))
#elif defined(__GNUC__) || defined(__clang__)
#define QO_PRINTF_FORMAT(formatIndex, firstArgument)                                                         \
    __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define QO_PRINTF_FORMAT(formatIndex, firstArgument)
#endif

namespace qo::core
{

// Process-wide diagnostics: one log file per host process, the live processor and editor counts,
// the audio and UI heartbeats and a watchdog thread that reports a frozen message thread while
// an editor is open. Any thread may call it; it never reports errors and never throws.
class DiagLog
{
public:
    // Milliseconds since system start; 0 is reserved for "never".
    using TickSource = std::uint64_t (*)() noexcept;
    // Waits on the stop event for up to timeoutMs; true when the event was signalled.
    using StopWait = std::function<bool(juce::WaitableEvent& stop, int timeoutMs)>;

    struct Options
    {
        TickSource ticks = nullptr; // null: the system's tick count
        StopWait waitForStop;       // empty: a real timed wait
        juce::File applicationData; // default: the user's application-data folder
    };

    static constexpr int watchdogIntervalMs = 1000;
    static constexpr std::uint64_t freezeAfterMs = 5000;
    static constexpr std::uint64_t reportIntervalMs = 30000;
    static constexpr long truncateAboveBytes = 8 * 1024 * 1024;
    static constexpr int maxLineChars = 511;

    // The process's one instance, created on first use and never destroyed.
    static DiagLog& instance();

    // Separate instances serve tests with their own clock, wait and folder.
    explicit DiagLog(Options options);
    ~DiagLog();

    void log(const char* format, ...) QO_PRINTF_FORMAT(2, 3);

    void registerProcessor(const juce::String& pluginName, const juce::String& companyName);
    // Before the first processor: whether it opens a log file (a command-line tool reports on
    // stderr and leaves none unless asked).
    void setLogFileEnabled(bool enabled);
    void unregisterProcessor();

    // Audio thread: one relaxed 64-bit store.
    void noteAudioBeat() noexcept { lastAudioBeat.store(now(), std::memory_order_relaxed); }
    void noteUiBeat() noexcept { lastUiBeat.store(now(), std::memory_order_relaxed); }

    void editorOpened();
    void editorClosed();

    int getProcessorCount() const noexcept { return processorCount.load(); }
    int getEditorCount() const noexcept { return editorCount.load(); }
    std::uint64_t getLastAudioBeat() const noexcept { return lastAudioBeat.load(std::memory_order_relaxed); }
    std::uint64_t getLastUiBeat() const noexcept { return lastUiBeat.load(std::memory_order_relaxed); }
    bool isWatchdogRunning();
    // The open log file; an invalid File while no log is open.
    juce::File getLogFile();

private:
    std::uint64_t now() const noexcept { return ticks(); }
    void openLogFile();
    void writeLine(const char* text);
    void runWatchdog();
    void reportFreeze(std::uint64_t sinceUi, std::uint64_t sinceAudio, int editors);

    const TickSource ticks;
    const StopWait waitForStop;
    const juce::File applicationData;

    std::mutex logLock;
    std::FILE* stream = nullptr;
    juce::String pluginName;
    juce::File logFile;
    juce::File diagFolder;
    juce::String company{"Qo Audio"};
    bool logFileEnabled = true;

    std::atomic<std::uint64_t> lastUiBeat{0};
    std::atomic<std::uint64_t> lastAudioBeat{0};
    std::atomic<int> editorCount{0};
    std::atomic<int> processorCount{0};

    std::mutex watchdogLock;
    std::thread watchdog;
    juce::WaitableEvent stopEvent{true};

    JUCE_DECLARE_NON_COPYABLE(DiagLog)
};

} // namespace qo::core
