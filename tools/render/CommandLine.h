#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <ostream>

namespace qo::tools
{

enum ExitCode
{
    exitOk = 0,
    exitFailed = 1, // an input could not be rendered as asked
    exitUsage = 2,
    exitCheckFailed = 3, // every file written, but a codec check found overshoot
    exitOutputFailed = 4 // an output could not be written (a full disk, a protected file)
};

// The qolimiter program without its process: arguments after the program name, the
// folder relative paths start from, and the streams for the report and for errors. A progress
// line goes to `err` only when it is a terminal.
int runCommandLine(const juce::StringArray& arguments, const juce::File& workingDirectory, std::ostream& out,
                   std::ostream& err, const std::atomic<bool>* cancel = nullptr, bool errIsTerminal = false);

} // namespace qo::tools
