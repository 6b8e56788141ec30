#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

namespace qo::core
{

// Keeps the diagnostics folder from growing for years: every process writes a log of its own
// ("{plug-in}-{process id}.log") and each freeze a minidump ("freeze-{plug-in}-{process id}-{tick}.dmp").
// The newest files stay, up to maxFiles and maxBytes in all; older ones go, except those of a
// process that still runs (its log is still being written). Other files are left alone.
struct DiagFolderCleanup
{
    static constexpr int maxFiles = 20;
    static constexpr std::int64_t maxBytes = 50 * 1024 * 1024;

    using IsRunning = std::function<bool(unsigned long processId)>;

    // The number of files removed.
    static int prune(const juce::File& folder, const IsRunning& isRunning);

    // The process id in a log's or a minidump's name; 0 when the name is neither.
    static unsigned long processIdOf(const juce::String& fileName);
};

} // namespace qo::core
