#if !defined(_WIN32)

#include "core/DiagLogPlatform.h"

#include "core/ApplicationData.h"

#include <cerrno>
#include <chrono>
#include <limits>
#include <string>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace qo::core::diagplatform
{

std::uint64_t tickCount() noexcept
{
    // The monotonic clock counts from system start.
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

unsigned long currentThreadId() noexcept
{
#if defined(__linux__)
    return static_cast<unsigned long>(::gettid());
#elif defined(__APPLE__)
    std::uint64_t id = 0;
    pthread_threadid_np(nullptr, &id);
    return static_cast<unsigned long>(id);
#else
    return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(pthread_self()));
#endif
}

unsigned long currentProcessId() noexcept
{
    return static_cast<unsigned long>(::getpid());
}

bool isProcessRunning(unsigned long processId) noexcept
{
    if (processId == 0 || processId > static_cast<unsigned long>(std::numeric_limits<pid_t>::max()))
        return false;
    return ::kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM;
}

juce::File applicationDataFolder()
{
    return qo::core::applicationDataFolder();
}

std::FILE* openStream(const juce::File& file, const char* mode)
{
    std::string flags(mode);
#if defined(__linux__)
    flags += 'e'; // close-on-exec: programs the host starts must not inherit the log
#endif
    return std::fopen(file.getFullPathName().toRawUTF8(), flags.c_str());
}

// Stopping and reading other threads here would take signal handlers installed in the host's
// process, which is not ours to change; freezes are reported without stacks and dumps.
void dumpThreadStacks(std::mutex&, const LockedLineWriter&)
{
}

juce::File writeMinidump(const juce::File&, const juce::String&, std::uint64_t)
{
    return {};
}

} // namespace qo::core::diagplatform

#endif
