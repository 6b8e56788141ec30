#include "core/DiagLog.h"
#include "tools/render/CommandLine.h"
#include "tools/render/PendingFile.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <iostream>

#include <unistd.h>

namespace
{
std::atomic<bool> interrupted{false};
volatile std::sig_atomic_t signalNumber = 0;

// The first signal stops the render between blocks; the temporaries go at once, so that nothing
// is left even when the process does not get that far. A second signal ends it there and then.
extern "C" void onSignal(int number)
{
    qo::tools::PendingFile::removeAllNow();
    if (interrupted.exchange(true))
        ::_exit(128 + number);
    signalNumber = number;
}
} // namespace

int main(int argc, char** argv)
{
    // An interrupted render stops between blocks and removes its temporary files; a closed pipe
    // or terminal counts as an interruption too.
    for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        std::signal(number, onSignal);
    // Past a file size limit a write fails, and is reported, instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);

    juce::ScopedJuceInitialiser_GUI juce; // the processor's parameters and the plot's fonts need it
    // A command-line tool reports on stderr; a batch over a library would leave a log per track.
    qo::core::DiagLog::instance().setLogFileEnabled(
        juce::SystemStats::getEnvironmentVariable("QOLIMITER_DIAG_LOG", {}) == "1");
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add(juce::String::fromUTF8(argv[i]));
    const int code = qo::tools::runCommandLine(arguments, juce::File::getCurrentWorkingDirectory(), std::cout,
                                               std::cerr, &interrupted, ::isatty(STDERR_FILENO) == 1);
    return interrupted.load() ? 128 + static_cast<int>(signalNumber) : code;
}
