/*
 * Turns parsed options into actions and their outcomes into messages and an exit code.
 * runCommandLine answers the informational commands itself; for render and demo it checks the
 * destinations, writes the demo input if needed, and sends the work through renderFile, either
 * once or from renderMany for an output folder. renderFile finds the gain for a loudness target
 * when it has not been given one, renders, and sorts what went wrong into problems, codec check
 * failures and warnings. Reports and results go to out, complaints and progress to err. A missed
 * target or failed check still leaves the rendered file and its report, and shows in the exit
 * code.
 */
#include "tools/render/CommandLine.h"

#include "tools/render/AudioFiles.h"
#include "tools/render/DemoSignal.h"
#include "tools/render/LoudnessMeter.h"
#include "tools/render/LoudnessSearch.h"
#include "tools/render/Plot.h"
#include "tools/render/ProcessorSetup.h"
#include "tools/render/Renderer.h"

#include <cmath>
#include <functional>
#include <optional>

namespace qo::tools
{

namespace
{

// An exit code with the text for it, so that checkDestinations can tell a usage error from a
// destination that cannot be written.
struct Failure
{
    int code;
    juce::String message;
};

// Runs before a demo signal or a render is made, so a long render does not end at a destination
// that could have been refused at the start. Returns the first problem found.
std::optional<Failure> checkDestinations(const Options& options)
{
    juce::Array<juce::File> written;
    if (options.outDir == juce::File()) // with --out-dir, each output is checked where it is made
        written.add(options.output);
    // The demo command creates its own input file, so that one is a destination as well.
    if (options.command == Options::Command::demo)
        written.add(options.input);
    for (const auto& extra : {options.report, options.plot, options.codecOut})
        if (extra != juce::File())
            written.add(extra);

    // Comparing each entry with those before it covers every pair once.
    for (int i = 0; i < written.size(); ++i)
    {
        if (auto check = PendingFile::checkDestination(written[i], options.force); check.failed())
            return Failure{exitOutputFailed, check.getErrorMessage()};
        for (int j = 0; j < i; ++j)
            if (written[i] == written[j])
                return Failure{exitUsage,
                               "\"" + written[i].getFullPathName() + "\" is given for two outputs"};
        // Guards the extra files, such as a report named like the input. The demo command is left
        // out because its input is in the list on purpose.
        if (options.command == Options::Command::render && written[i] != options.output &&
            written[i] == options.input)
            return Failure{exitUsage, "\"" + written[i].getFullPathName() + "\" would overwrite the input"};
    }
    return std::nullopt;
}

// Goes through AudioOutputFile like a real render, so the demo input is read back and checked for
// its full length before it appears.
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

// Signed text with two decimals: 1.5 gives "+1.50", -0.3 gives "-0.30" and 0 gives "0.00".
// Infinity is spelled out, as silence has a level of minus infinity.
juce::String dbText(double value)
{
    if (!std::isfinite(value))
        return value < 0.0 ? "-inf" : "+inf";
    return (value > 0.0 ? "+" : "") + juce::String(value, 2);
}

// The subtitle shows levels as input -> output, so both halves of the report must be filled in.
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

// Hands the code back so that callers can print and return in one statement. The hint about help
// follows usage errors only, where it can be of use.
int fail(std::ostream& err, int code, const juce::String& message)
{
    err << "qolimiter: " << message << "\n";
    if (code == exitUsage)
        err << "Run \"qolimiter help\" for the commands and options.\n";
    return code;
}

// Copies the options one file needs. The progress callback is left for renderFile to set, as its
// text changes between searching and rendering. The cancel flag is passed as a pointer and must
// outlive the request.
RenderRequest requestFor(const Options& options, const juce::File& input, const juce::File& output,
                         const std::atomic<bool>* cancel)
{
    RenderRequest request;
    request.input = input;
    request.output = output;
    request.parameters = options.parameters;
    request.blockSize = options.blockSize;
    request.keepLatency = options.keepLatency;
    request.bitsPerSample = options.bitsPerSample;
    request.rate = options.rate;
    request.codecCheck = options.codecCheck;
    request.codecOut = options.codecOut;
    request.codecTargetDbtp = options.codecTargetDbtp;
    request.force = options.force;
    request.dither = options.dither;
    request.dcFilter = options.dcFilter;
    request.cancel = cancel;
    return request;
}

// On a terminal: one line, rewritten in place, cleared when the work is done.
std::function<void(double)> progressLine(std::ostream& err, bool errIsTerminal, const juce::String& what)
{
    // An empty function when output goes to a file or pipe, where carriage returns and escape
    // codes would be clutter.
    if (!errIsTerminal)
        return nullptr;
    // The stream is captured by reference and must outlive the callback, while the text is copied.
    // Percentages are cut off, not rounded: 0.429 shows as 42 %. A value of 1 or more erases the
    // line, so later messages start on a clean one.
    return [&err, line = what.toStdString()](double done)
    {
        if (done < 1.0)
            err << "\r" << line << " " << static_cast<int>(done * 100.0) << " %" << std::flush;
        else
            err << "\r\033[K" << std::flush;
    };
}

// One file rendered: with the gain searched for its loudness target, or the album's.
struct FileRender
{
    // Separate from problem, because a file that missed its loudness target has both: it was
    // written, and there is something to report.
    bool rendered = false;
    RenderOutcome outcome;
    juce::String problem;      // why it failed, or why its target was missed; empty when all is well
    juce::String checkFailure; // written, but the codec check found overshoot
    juce::StringArray warnings;
};

// A target out of reach above: what held it back. DC that the limiter has to hold to the ceiling
// too, or the limiter already working hard, or else the gain's range alone.
juce::String limitOfLoudness(const RenderReport& report, juce::String& why)
{
    // Returns a short key for the report and puts the sentence for the user into why. The order is
    // the ranking: DC is named first even if the limiter is also working hard.
    if (report.dcWarning().isNotEmpty())
    {
        why = "the input's DC offset takes up the headroom under the ceiling; --dc-filter removes it";
        return "dcOffset";
    }
    // Gain reduction is negative in dB, so -6.2 passes the test and is shown as 6.2, while exactly
    // -1.0 falls through to the gain range.
    if (report.maxGainReductionDb < -1.0f)
    {
        why = "the limiter already takes up to " + juce::String(-report.maxGainReductionDb, 1) +
              " dB off the peaks, so more gain adds little loudness";
        return "gainReduction";
    }
    why = "the gain's range ends there";
    return "gainRange";
}

// The request is taken by value because its gain and progress text are changed here. A given
// search is the album's shared one and is not repeated for the file. An early return with rendered
// still false means that no result is there to report.
FileRender renderFile(RenderRequest request, const Options& options, std::optional<LoudnessSearch> search,
                      std::ostream& err, bool errIsTerminal)
{
    FileRender file;
    const auto name = request.input.getFileName();
    // Without a target, or with the album's gain in hand, the file goes straight to its one
    // render.
    if (options.targetLufs && !search)
    {
        request.progress =
            progressLine(err, errIsTerminal,
                         name + ": finding the gain for " + juce::String(*options.targetLufs, 1) + " LUFS,");
        search = searchGainForLoudness(request, *options.targetLufs);
        if (search->outcome == LoudnessSearch::Outcome::failed)
        {
            file.problem = search->error;
            return file;
        }
    }
    // The gain found replaces the one from the options, whether the search was for this file or
    // for the album.
    if (search)
        request.parameters.gainDb = search->gainDb;
    // Set after the search, which showed its progress under another text.
    request.progress = progressLine(err, errIsTerminal, name + ": rendering");
    file.outcome = render(request);
    if (file.outcome.result.failed())
    {
        file.problem = file.outcome.result.getErrorMessage();
        return file;
    }
    file.rendered = true;
    // Options that could not change this file say so, so that no one believes they did.
    const auto& rendered = file.outcome.report;
    if (options.ditherGiven && rendered.outputFormat.contains("32 bit"))
        file.warnings.add("--dither changes nothing in a 32-bit floating-point output");
    // Compares the rates the render reports and not the request alone, so the warning depends on
    // what the input turned out to be.
    if (request.rate && rendered.inputSampleRate == rendered.sampleRate)
        file.warnings.add("--rate " + juce::String(*request.rate) +
                          " changes nothing: the input is at that rate");
    if (const auto dc = file.outcome.report.dcWarning(); dc.isNotEmpty())
        file.warnings.add(dc);
    // Kept apart from problem: the output stays in place, and the callers print this as a warning
    // with an exit code of its own.
    if (const auto& check = file.outcome.report.codecCheck; check && !check->passed)
        file.checkFailure = "the codec check failed: " + check->codec + " decodes at " +
                            juce::String(check->truePeakDb, 2) + " dBTP with " +
                            juce::String(check->samplesOverFullScale) +
                            " samples over 0 dBFS, over its target of " + juce::String(check->targetDbtp, 1) +
                            " dBTP; a ceiling of " + juce::String(check->passingCeilingDb, 1) +
                            " dB would pass (with --codec-target " + juce::String(check->targetDbtp, 1) + ")";
    if (!search)
        return file;
    // Safe to dereference only because a search exists, and both the file's and the album's search
    // are made when a target was given.
    const auto target = *options.targetLufs;
    auto& report = file.outcome.report;
    report.loudnessTarget = LoudnessTargetReport{
        target, search->gainDb, search->renders, search->outcome == LoudnessSearch::Outcome::reached, {}};
    juce::String why = "the gain's range ends there";
    // When the result is too quiet there can be several causes, so the finished render is
    // examined. Too loud has one cause here, the lower end of the gain range, which the default
    // sentence already names.
    if (search->outcome == LoudnessSearch::Outcome::tooQuiet)
        report.loudnessTarget->limitedBy = limitOfLoudness(report, why);
    else if (search->outcome == LoudnessSearch::Outcome::tooLoud)
        report.loudnessTarget->limitedBy = "gainRange";
    // A single track of an album may well lie off the target while the album as a whole meets it,
    // so no problem is raised for the track.
    if (options.album)
        return file; // the album's target is the album's to report
    const auto reached = dbText(report.out.loudnessLufs);
    // The file is complete at the nearest gain the range allows; the problem makes the run end
    // with a failure code all the same.
    if (search->outcome == LoudnessSearch::Outcome::tooQuiet)
        file.problem = juce::String(target, 1) + " LUFS cannot be reached with up to " +
                       juce::String(LoudnessSearch::maxGainDb, 0) + " dB of gain: rendered at " +
                       juce::String(search->gainDb, 2) + " dB, " + reached + " LUFS; " + why;
    else if (search->outcome == LoudnessSearch::Outcome::tooLoud)
        file.problem = juce::String(target, 1) + " LUFS cannot be reached with down to " +
                       juce::String(LoudnessSearch::minGainDb, 0) + " dB of gain: rendered at " +
                       juce::String(search->gainDb, 2) + " dB, " + reached + " LUFS; " + why;
    return file;
}

// Names the output after the input's base name. Without --format, take.FLAC becomes take.flac,
// a.aif stays a.aif and song.mp3 becomes song.wav.
juce::File outputFor(const Options& options, const juce::File& input)
{
    // A lossy input becomes a WAV file unless --format says otherwise.
    const auto own = input.getFileExtension().substring(1).toLowerCase();
    const bool writable = juce::StringArray{"wav", "aif", "aiff", "flac"}.contains(own);
    const auto extension = options.format.isNotEmpty() ? options.format
                           : writable                  ? own
                                                       : juce::String("wav");
    return options.outDir.getChildFile(input.getFileNameWithoutExtension() + "." + extension);
}

// Every input into --out-dir. A file that fails is named with its reason and the others go on;
// an album shares one gain and is measured as one programme.
int renderMany(const Options& options, const juce::StringArray& arguments, const std::atomic<bool>* cancel,
               std::ostream& out, std::ostream& err, bool errIsTerminal)
{
    // Creates the folder when it is not there yet; a failure ends the run before a file is opened.
    if (!options.outDir.isDirectory() && !options.outDir.createDirectory().wasOk())
        return fail(err, exitOutputFailed,
                    "cannot make the folder \"" + options.outDir.getFullPathName() + "\"");
    std::vector<RenderRequest> requests;
    // The whole list is built and compared before the first render, so a clash is found while
    // nothing has been written. For example, a.wav and a.mp3 would both become a.wav.
    for (const auto& input : options.inputs)
    {
        const auto request = requestFor(options, input, outputFor(options, input), cancel);
        for (const auto& earlier : requests)
            if (earlier.output == request.output)
                return fail(err, exitUsage,
                            "\"" + input.getFileName() + "\" and \"" + earlier.input.getFileName() +
                                "\" would both be written to \"" + request.output.getFullPathName() + "\"");
        requests.push_back(request);
    }

    std::optional<LoudnessSearch> albumSearch;
    // An album without a target skips the search and is just measured as a whole at the end.
    if (options.album && options.targetLufs)
    {
        if (errIsTerminal)
            err << "album: finding one gain for " << juce::String(*options.targetLufs, 1) << " LUFS..."
                << std::flush;
        albumSearch = searchAlbumGainForLoudness(requests, *options.targetLufs);
        if (errIsTerminal)
            err << "\r\033[K" << std::flush;
        // A failed search leaves no gain to use, so the batch stops here, unlike a single failing
        // file in the loop below.
        if (albumSearch->outcome == LoudnessSearch::Outcome::failed)
            return fail(err, exitFailed, "no track of the album could be rendered: " + albumSearch->error);
    }

    // These flags collect over the loop and are turned into one exit code at the end, so a bad
    // file does not stop the ones after it.
    int failures = 0;
    bool albumMissed = false; // every file may be right and the album's loudness still not
    bool checkFailed = false;
    bool outputFailed = false;
    juce::String texts;
    juce::Array<juce::var> reports;
    std::vector<std::shared_ptr<const LoudnessMeter>> albumMeters;
    for (const auto& request : requests)
    {
        // With no album search this passes an empty value, and renderFile then searches a gain per
        // file if a target was given.
        auto file = renderFile(request, options, albumSearch, err, errIsTerminal);
        if (!file.problem.isEmpty())
        {
            err << "qolimiter: " << request.input.getFileName() << ": " << file.problem << "\n";
            ++failures;
            // Remembered apart from the count because a write failure has its own exit code.
            outputFailed = outputFailed || file.outcome.outputFailed;
        }
        for (const auto& warning : file.warnings)
            err << "qolimiter: warning: " << request.input.getFileName() << ": " << warning << "\n";
        if (!file.checkFailure.isEmpty())
        {
            err << "qolimiter: warning: " << request.input.getFileName() << ": " << file.checkFailure << "\n";
            checkFailed = true;
        }
        // Placed after the messages, so that a failed file is still named. A rendered file with a
        // problem goes on to the report.
        if (!file.rendered)
            continue;
        // Set before the report is turned into text or JSON, which are both made from this object.
        file.outcome.report.commandLine = arguments;
        const auto text = file.outcome.report.toText();
        out << text << "\nOutput:      " << request.output.getFullPathName() << "\n\n";
        texts << text << "\n";
        reports.add(file.outcome.report.toVar());
        // Shares ownership of the meter, which has to live beyond this pass for the album
        // measurement.
        albumMeters.push_back(file.outcome.outputMeter);
    }

    juce::var album;
    // Built from the tracks that were rendered, so failed files are missing from both the count
    // and the loudness.
    if (options.album && !albumMeters.empty())
    {
        // Plain pointers into albumMeters, valid while that vector is left alone.
        std::vector<const LoudnessMeter*> meters;
        for (const auto& meter : albumMeters)
            meters.push_back(meter.get());
        // Works on the meters together instead of averaging the tracks' LUFS figures, so a short
        // track does not weigh as much as a long one.
        const auto lufs = LoudnessMeter::integratedLufs(meters);
        auto* object = new juce::DynamicObject();
        object->setProperty("tracks", static_cast<int>(albumMeters.size()));
        object->setProperty("loudnessLufs", jsonNumber(lufs));
        juce::String line =
            "album: " + juce::String(albumMeters.size()) + " tracks, " + dbText(lufs) + " LUFS";
        if (albumSearch)
        {
            const bool reached = albumSearch->outcome == LoudnessSearch::Outcome::reached;
            // The target fields are present only if a search was made, so a reader of the JSON
            // must not expect them for an album that was just measured.
            object->setProperty("targetLufs", jsonNumber(*options.targetLufs));
            object->setProperty("gainDb", jsonNumber(albumSearch->gainDb));
            object->setProperty("reached", reached);
            object->setProperty("measuringRenders", albumSearch->renders);
            line << " (target " << juce::String(*options.targetLufs, 1) << " LUFS "
                 << (reached ? "reached" : "not reached") << " with one gain of "
                 << juce::String(albumSearch->gainDb, 2) << " dB)";
            if (!reached)
            {
                err << "qolimiter: the album \"" << options.outDir.getFileName()
                    << "\" missed its target: " << line << "\n";
                // Kept apart from the failure count, which would otherwise blame a file that is
                // fine.
                albumMissed = true;
            }
        }
        album = juce::var(object);
        out << line << "\n";
        texts << line << "\n";
    }

    // One report for the whole batch, written even if some files failed. The extension decides
    // between JSON and the texts gathered above.
    if (options.report != juce::File())
    {
        auto* root = new juce::DynamicObject();
        RenderReport::addJsonHeader(*root, arguments);
        root->setProperty("files", reports);
        // The key is absent, not null, when there was no album or none of its tracks could be
        // rendered.
        if (!album.isVoid())
            root->setProperty("album", album);
        const auto text =
            options.report.hasFileExtension("json") ? juce::JSON::toString(juce::var(root)) + "\n" : texts;
        if (auto r = writeTextFile(options.report, text, options.force); r.failed())
            return fail(err, exitOutputFailed, r.getErrorMessage());
        out << "Report:      " << options.report.getFullPathName() << "\n";
    }
    if (failures > 0)
        err << "qolimiter: " << failures << " of " << requests.size() << " files "
            << (failures == 1 ? "has" : "have") << " a problem (above)\n";
    // The gravest result wins: a failed write, then a failed file or a missed album target, then a
    // failed codec check. With one file missing its target and another failing its check, the run
    // returns exitFailed.
    if (outputFailed)
        return exitOutputFailed;
    return failures > 0 || albumMissed ? exitFailed : checkFailed ? exitCheckFailed : exitOk;
}

} // namespace

// Returns the exit code for the process. All output goes to the two streams passed in, and the
// cancel flag may be null or be set from elsewhere during a render.
int runCommandLine(const juce::StringArray& arguments, const juce::File& workingDirectory, std::ostream& out,
                   std::ostream& err, const std::atomic<bool>* cancel, bool errIsTerminal)
{
    const auto parsed = parseOptions(arguments, workingDirectory);
    if (!parsed.options)
        return fail(err, exitUsage, parsed.error);
    const auto& options = *parsed.options;

    // The first three commands answer and return without checking destinations; render and demo
    // leave the switch and share the code below.
    switch (options.command)
    {
    case Options::Command::help:
    {
        // An instance is needed because the help text takes the facts about the parameters from
        // the processor itself.
        qo::plugins::qolimiter::Processor processor;
        out << usageText([&processor](const juce::String& id) { return parameterFacts(processor, id); });
        return exitOk;
    }
    case Options::Command::version:
        out << "qolimiter " << QO_VERSION << "\n";
        return exitOk;
    case Options::Command::presets:
    {
        // The names alone on stdout, one a line, for scripts; what is no preset to stderr.
        const auto list = listPresets();
        for (const auto& name : list.names)
            out << name << "\n";
        for (const auto& problem : list.problems)
            err << "qolimiter: " << problem << "\n";
        return exitOk;
    }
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
        // Has to be finished before the render, which opens this file as its input like any other.
        if (auto r = writeDemoInput(options.input); r.failed())
            return fail(err, exitOutputFailed, r.getErrorMessage());
    }

    // An output folder selects the batch path, even for a single input.
    if (options.outDir != juce::File())
        return renderMany(options, arguments, cancel, out, err, errIsTerminal);

    // No album here, so the empty search lets renderFile look for the gain itself when a target is
    // set.
    auto file = renderFile(requestFor(options, options.input, options.output, cancel), options, std::nullopt,
                           err, errIsTerminal);
    // Leaves early when there is no output to report on. A file that was rendered but missed its
    // target passes, and its problem is returned at the very end.
    if (!file.rendered)
        return fail(err, file.outcome.outputFailed ? exitOutputFailed : exitFailed, file.problem);
    auto& outcome = file.outcome;
    outcome.report.commandLine = arguments;
    const auto reportText = outcome.report.toText();
    out << reportText << "\n";

    // Written before the target and codec check results are turned into an exit code, so that a
    // run that fails on those still leaves its report and plot.
    if (options.report != juce::File())
        if (auto r =
                writeTextFile(options.report,
                              options.report.hasFileExtension("json") ? outcome.report.toJson() : reportText,
                              options.force);
            r.failed())
            return fail(err, exitOutputFailed, r.getErrorMessage());
    if (options.plot != juce::File())
        if (auto r =
                writePng(drawPlot(*outcome.trace, plotLabels(outcome.report)), options.plot, options.force);
            r.failed())
            return fail(err, exitOutputFailed, r.getErrorMessage());

    if (options.command == Options::Command::demo)
        out << "Demo input:  " << options.input.getFullPathName() << "\n";
    out << "Output:      " << options.output.getFullPathName() << "\n";
    if (options.report != juce::File())
        out << "Report:      " << options.report.getFullPathName() << "\n";
    if (options.plot != juce::File())
        out << "Plot:        " << options.plot.getFullPathName() << "\n";
    for (const auto& warning : file.warnings)
        err << "qolimiter: warning: " << warning << "\n";
    // Comes before the codec check, so a missed target decides the exit code when both apply.
    if (!file.problem.isEmpty())
        return fail(err, exitFailed, file.problem);
    if (!file.checkFailure.isEmpty())
    {
        err << "qolimiter: warning: " << file.checkFailure << "\n";
        return exitCheckFailed;
    }
    return exitOk;
}

} // namespace qo::tools
