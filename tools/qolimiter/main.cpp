#include "core/DiagLog.h"
#include "tools/render/CommandLine.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <iostream>

#include <unistd.h>

namespace
{
std::atomic<bool> interrupted{false};
volatile std::sig_atomic_t signalNumber = 0;

extern "C" void onSignal(int number)
{
    signalNumber = number;
    interrupted.store(true);
}
} // namespace

int main(int argc, char** argv)
{
    // An interrupted render stops between blocks and removes its temporary files.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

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
