/*
 * Writes a shared log and runs a thread that watches the heartbeats. The first registered
 * processor opens the file and starts the watchdog; the last one to leave stops it. Editors and
 * beats only touch atomics that the watchdog reads on its rounds, while logLock guards the stream,
 * names and folders, and watchdogLock guards starting and joining the thread. The watchdog takes
 * logLock but not watchdogLock, so it can be joined with watchdogLock held.
 */
#include "core/DiagLog.h"

#include "core/DiagFolderCleanup.h"
#include "core/DiagLogPlatform.h"

#include <cstdarg>

namespace qo::core
{

namespace
{

// A beat stored after the watchdog read its clock is later than "now"; that counts as no time.
std::uint64_t elapsed(std::uint64_t now, std::uint64_t stamp) noexcept
{
    return stamp > now ? 0 : now - stamp;
}

} // namespace

DiagLog& DiagLog::instance()
{
    // Never destroyed: processors of other plug-ins may still log while statics are torn down.
    static DiagLog* const diag = new DiagLog(Options{});
    return *diag;
}

DiagLog::DiagLog(Options options)
    : ticks(options.ticks != nullptr ? options.ticks : &diagplatform::tickCount),
      waitForStop(options.waitForStop ? std::move(options.waitForStop)
                                      : StopWait([](juce::WaitableEvent& stop, int timeoutMs)
                                                 { return stop.wait(timeoutMs); })),
      applicationData(options.applicationData)
{
}

DiagLog::~DiagLog()
{
    {
        const std::lock_guard lock(watchdogLock);
        if (watchdog.joinable())
        {
            stopEvent.signal();
            watchdog.join();
        }
    }
    const std::lock_guard lock(logLock);
    if (stream != nullptr)
        std::fclose(stream);
    stream = nullptr;
}

void DiagLog::log(const char* format, ...)
{
    // Longer messages are cut to 511 characters. Formatting happens before the lock is taken, so
    // other threads wait only for the writing.
    char text[maxLineChars + 1];
    text[0] = '\0';
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    text[maxLineChars] = '\0';

    const std::lock_guard lock(logLock);
    writeLine(text);
}

void DiagLog::registerProcessor(const juce::String& name, const juce::String& companyName)
{
    {
        const std::lock_guard lock(logLock);
        // An empty pluginName marks that no processor has claimed the log yet; later plug-ins in
        // the process write to the file named after the first.
        if (pluginName.isEmpty() && logFileEnabled)
        {
            company = companyName;
            pluginName = name;
            openLogFile();
        }
    }

    processorCount.fetch_add(1);

    const std::lock_guard lock(watchdogLock);
    if (!watchdog.joinable())
    {
        // The event is manual-reset and stays signalled after an earlier stop; without the reset a
        // new watchdog would leave at its first wait.
        stopEvent.reset();
        try
        {
            watchdog = std::thread([this] { runWatchdog(); });
        }
        catch (const std::system_error&)
        {
            // Without a thread there is no watchdog; the log goes on.
        }
    }
}

void DiagLog::unregisterProcessor()
{
    // fetch_sub returns the count before the subtraction, so only the step from 1 to 0 goes on to
    // stop the watchdog.
    if (processorCount.fetch_sub(1) - 1 != 0)
        return;

    // A processor created meanwhile keeps the watchdog alive.
    const std::lock_guard lock(watchdogLock);
    if (processorCount.load() == 0 && watchdog.joinable())
    {
        stopEvent.signal();
        watchdog.join();
    }
}

void DiagLog::editorOpened()
{
    const int count = editorCount.fetch_add(1) + 1;
    log("editor OPEN  (now %d)", count);
    // Opening counts as a sign of life, since a beat left from an earlier editor could be older
    // than the freeze limit.
    noteUiBeat();
}

void DiagLog::editorClosed()
{
    const int count = editorCount.fetch_sub(1) - 1;
    log("editor CLOSE (now %d)", count);
}

void DiagLog::setLogFileEnabled(bool enabled)
{
    const std::lock_guard lock(logLock);
    // Read only when a processor claims the log; a file already open stays open.
    logFileEnabled = enabled;
}

bool DiagLog::isWatchdogRunning()
{
    const std::lock_guard lock(watchdogLock);
    return watchdog.joinable();
}

juce::File DiagLog::getLogFile()
{
    const std::lock_guard lock(logLock);
    return stream != nullptr ? logFile : juce::File{};
}

// Log lock held.
void DiagLog::openLogFile()
{
    const auto base =
        applicationData != juce::File{} ? applicationData : diagplatform::applicationDataFolder();
    // With no folder the stream stays null and writeLine drops its lines.
    if (base == juce::File{})
        return;

    const auto companyFolder = base.getChildFile(company);
    (void)companyFolder.createDirectory();
    const auto folder = companyFolder.getChildFile("diag");
    (void)folder.createDirectory();

    diagFolder = folder;
    logFile = folder.getChildFile(pluginName + "-" +
                                  juce::String(static_cast<juce::uint64>(diagplatform::currentProcessId())) +
                                  ".log");
    stream = diagplatform::openStream(logFile, "a");
    writeLine("=== session start ===");
    // The current process counts as running, so the log just opened survives its own cleanup.
    DiagFolderCleanup::prune(folder, [](unsigned long id) { return diagplatform::isProcessRunning(id); });
}

// Log lock held.
void DiagLog::writeLine(const char* text)
{
    if (stream == nullptr)
        return;

    const auto time = juce::Time::getCurrentTime();
    std::fprintf(stream, "%02d:%02d:%02d.%03d [t%5lu] %s\n", time.getHours(), time.getMinutes(),
                 time.getSeconds(), time.getMilliseconds(), diagplatform::currentThreadId(), text);
    std::fflush(stream);

    // Past 8 MiB the file is emptied and logging goes on from its start. If reopening fails, the
    // stream is null and later lines are dropped.
    if (std::ftell(stream) > truncateAboveBytes)
    {
        std::fclose(stream);
        stream = diagplatform::openStream(logFile, "w");
    }
}

void DiagLog::runWatchdog()
{
    log("watchdog started");
    std::uint64_t lastReport = 0;

    // A timeout returns false and starts a round; the stop signal returns true and ends the loop
    // without waiting out the second.
    while (!waitForStop(stopEvent, watchdogIntervalMs))
    {
        const auto nowMs = now();
        const int editors = editorCount.load();
        const auto ui = lastUiBeat.load(std::memory_order_relaxed);
        const auto sinceUi = elapsed(nowMs, ui);

        // With a last beat at 100000 and rounds each 1000 ms, 105000 is not yet over the limit,
        // 106000 reports, and a lasting freeze is reported again at 137000.
        if (editors >= 1 && ui != 0 && sinceUi > freezeAfterMs &&
            elapsed(nowMs, lastReport) > reportIntervalMs)
        {
            reportFreeze(sinceUi, elapsed(nowMs, lastAudioBeat.load(std::memory_order_relaxed)), editors);
            lastReport = nowMs;
        }
    }

    log("watchdog stopped");
}

void DiagLog::reportFreeze(std::uint64_t sinceUi, std::uint64_t sinceAudio, int editors)
{
    log("!!! FREEZE DETECTED: UI-Thread seit %llu ms ohne Herzschlag (Audio vor %llu ms, Editoren %d)",
        static_cast<unsigned long long>(sinceUi), static_cast<unsigned long long>(sinceAudio), editors);

    // The lines go through writeLine because the dump already holds logLock; log would lock the
    // same non-recursive mutex again.
    diagplatform::dumpThreadStacks(logLock, [this](const char* text) { writeLine(text); });

    juce::File folder;
    juce::String name;
    {
        // Copied under the lock and released before the dump is written, so other threads can log
        // meanwhile and the log calls below can take the lock.
        const std::lock_guard lock(logLock);
        folder = diagFolder;
        name = pluginName;
    }
    // Without a known folder the dump would land in the host's working folder; it is left out.
    if (folder != juce::File{})
    {
        const auto dump = diagplatform::writeMinidump(folder, name, now());
        if (dump != juce::File{})
            log("Minidump: %s", dump.getFullPathName().toRawUTF8());
    }

    log("!!! Freeze-Daten geschrieben");
}

} // namespace qo::core
