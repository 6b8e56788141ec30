#include "tools/render/CommandLine.h"

#include "tools/render/AudioFiles.h"
#include "tools/render/DemoSignal.h"
#include "tools/render/LoudnessSearch.h"
#include "tools/render/Plot.h"
#include "tools/render/ProcessorSetup.h"
#include "tools/render/Renderer.h"

#include <cmath>
#include <optional>

namespace qo::tools
{

namespace
{

struct Failure
{
    int code;
    juce::String message;
};

std::optional<Failure> checkDestinations(const Options& options)
{
    juce::Array<juce::File> written{options.output};
    if (options.command == Options::Command::demo)
        written.add(options.input);
    for (const auto& extra : {options.report, options.plot})
        if (extra != juce::File())
            written.add(extra);

    for (int i = 0; i < written.size(); ++i)
    {
        if (auto check = PendingFile::checkDestination(written[i]); check.failed())
            return Failure{exitFailed, check.getErrorMessage()};
        for (int j = 0; j < i; ++j)
            if (written[i] == written[j])
                return Failure{exitUsage,
                               "\"" + written[i].getFullPathName() + "\" is given for two outputs"};
        if (options.command == Options::Command::render && written[i] != options.output &&
            written[i] == options.input)
            return Failure{exitUsage, "\"" + written[i].getFullPathName() + "\" would overwrite the input"};
    }
    return std::nullopt;
}

juce::Result writeDemoInput(const juce::File& destination)
{
    const auto signal = DemoSignal::make();
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    AudioOutputFile file(formats, destination);
    if (auto r = file.open(DemoSignal::defaultSampleRate, signal.getNumChannels(), 24, 24); r.failed())
        return r;
    if (auto r = file.write(signal, 0, signal.getNumSamples()); r.failed())
        return r;
    return file.commit(signal.getNumSamples());
}

juce::String dbText(double value)
{
    if (!std::isfinite(value))
        return value < 0.0 ? "-inf" : "+inf";
    return (value > 0.0 ? "+" : "") + juce::String(value, 2);
}

PlotLabels plotLabels(const RenderReport& report)
{
    PlotLabels labels;
    labels.title = "QoLimiter   " + report.input.getFileName() + "  ->  " + report.output.getFileName();
    labels.subtitle = report.settings + report.presetText() + "   |   true peak " +
                      dbText(report.in.truePeakDb) + " -> " + dbText(report.out.truePeakDb) +
                      " dBTP   |   loudness " + dbText(report.in.loudnessLufs) + " -> " +
                      dbText(report.out.loudnessLufs) + " LUFS";
    labels.ceilingDb = report.ceilingDb;
    labels.inputGainDb = report.inputGainDb;
    return labels;
}

int fail(std::ostream& err, int code, const juce::String& message)
{
    err << "qolimiter: " << message << "\n";
    if (code == exitUsage)
        err << "Run \"qolimiter help\" for the commands and options.\n";
    return code;
}

} // namespace

int runCommandLine(const juce::StringArray& arguments, const juce::File& workingDirectory, std::ostream& out,
                   std::ostream& err, const std::atomic<bool>* cancel, bool errIsTerminal)
{
    const auto parsed = parseOptions(arguments, workingDirectory);
    if (!parsed.options)
        return fail(err, exitUsage, parsed.error);
    const auto& options = *parsed.options;

    switch (options.command)
    {
    case Options::Command::help:
    {
        qo::plugins::qolimiter::Processor processor;
        out << usageText([&processor](const juce::String& id) { return parameterFacts(processor, id); });
        return exitOk;
    }
    case Options::Command::presets:
        for (const auto& name : presetNames())
            out << name << "\n";
        return exitOk;
    case Options::Command::render:
    case Options::Command::demo:
        break;
    }

    if (auto problem = checkDestinations(options))
        return fail(err, problem->code, problem->message);

    if (options.command == Options::Command::demo)
    {
        out << "Making the demo signal (" << DemoSignal::seconds << " s, "
            << juce::roundToInt(DemoSignal::defaultSampleRate) << " Hz, stereo)...\n";
        if (auto r = writeDemoInput(options.input); r.failed())
            return fail(err, exitFailed, r.getErrorMessage());
    }

    RenderRequest request;
    request.input = options.input;
    request.output = options.output;
    request.parameters = options.parameters;
    request.blockSize = options.blockSize;
    request.keepLatency = options.keepLatency;
    request.bitsPerSample = options.bitsPerSample;
    request.dither = options.dither != "off";
    request.cancel = cancel;
    const auto showProgress = [&](const juce::String& pass)
    {
        if (errIsTerminal)
            request.progress =
                [&err, line = (options.input.getFileName() + ": " + pass).toStdString()](double done)
            {
                // One line, rewritten in place; cleared when the work is done.
                if (done < 1.0)
                    err << "\r" << line << " " << static_cast<int>(done * 100.0) << " %" << std::flush;
                else
                    err << "\r\033[K" << std::flush;
            };
    };

    std::optional<LoudnessSearch> search;
    if (options.targetLufs)
    {
        showProgress("finding the gain for " + juce::String(*options.targetLufs, 1) + " LUFS,");
        search = searchGainForLoudness(request, *options.targetLufs);
        if (search->outcome == LoudnessSearch::Outcome::failed)
            return fail(err, exitFailed, search->error);
        request.parameters.gainDb = search->gainDb;
    }
    showProgress("rendering");
    auto outcome = render(request);
    if (outcome.result.failed())
        return fail(err, exitFailed, outcome.result.getErrorMessage());
    if (search)
        outcome.report.loudnessTarget =
            LoudnessTargetReport{*options.targetLufs, search->gainDb, search->renders,
                                 search->outcome == LoudnessSearch::Outcome::reached};

    const auto reportText = outcome.report.toText();
    out << reportText << "\n";

    if (options.report != juce::File())
        if (auto r =
                writeTextFile(options.report,
                              options.report.hasFileExtension("json") ? outcome.report.toJson() : reportText);
            r.failed())
            return fail(err, exitFailed, r.getErrorMessage());
    if (options.plot != juce::File())
        if (auto r = writePng(drawPlot(*outcome.trace, plotLabels(outcome.report)), options.plot); r.failed())
            return fail(err, exitFailed, r.getErrorMessage());

    if (options.command == Options::Command::demo)
        out << "Demo input:  " << options.input.getFullPathName() << "\n";
    out << "Output:      " << options.output.getFullPathName() << "\n";
    if (options.report != juce::File())
        out << "Report:      " << options.report.getFullPathName() << "\n";
    if (options.plot != juce::File())
        out << "Plot:        " << options.plot.getFullPathName() << "\n";
    if (search && search->outcome == LoudnessSearch::Outcome::tooQuiet)
        return fail(err, exitFailed,
                    juce::String(*options.targetLufs, 1) + " LUFS cannot be reached with up to " +
                        juce::String(LoudnessSearch::maxGainDb, 0) + " dB of gain: rendered at " +
                        juce::String(search->gainDb, 2) + " dB, " + dbText(outcome.report.out.loudnessLufs) +
                        " LUFS");
    if (search && search->outcome == LoudnessSearch::Outcome::tooLoud)
        return fail(err, exitFailed,
                    "the input is already louder than " + juce::String(*options.targetLufs, 1) + " LUFS (" +
                        dbText(outcome.report.out.loudnessLufs) +
                        " LUFS without gain), and the limiter cannot lower loudness: rendered without gain");
    return exitOk;
}

} // namespace qo::tools
