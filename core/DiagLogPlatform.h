#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>

// The operating-system side of the diagnostics, one implementation file per platform.
namespace qo::core::diagplatform
{

// Milliseconds since system start.
std::uint64_t tickCount() noexcept;
unsigned long currentThreadId() noexcept;
unsigned long currentProcessId() noexcept;
// Whether a process of that id runs (one this user may not look at counts as running).
bool isProcessRunning(unsigned long processId) noexcept;

// The folder under which the company's folder is created; an invalid File when unknown.
juce::File applicationDataFolder();

// A C stream in text mode on the file ("a" or "w"); null on failure.
std::FILE* openStream(const juce::File& file, const char* mode);

// Writes the stacks of every other thread of the process. writeLocked writes one log line and
// expects logLock to be held; each thread's dump holds it throughout.
using LockedLineWriter = std::function<void(const char* text)>;
void dumpThreadStacks(std::mutex& logLock, const LockedLineWriter& writeLocked);

// Writes a minidump of the process into folder; returns the file written, or an invalid File.
juce::File writeMinidump(const juce::File& folder, const juce::String& pluginName, std::uint64_t tick);

} // namespace qo::core::diagplatform
