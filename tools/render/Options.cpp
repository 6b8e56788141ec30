/*
 * Turns the command line into an Options value or one error message. parseOptions reads the
 * command from the first argument, lets a Parser walk the rest, and then has placeFiles give the
 * leftover arguments their meaning as files, which depends on the command and on --out-dir. The
 * table from optionSpecs() drives the parsing: an entry carries a pointer to the member it sets,
 * and the type of that pointer selects how the text is read. Mistakes travel as text rather than
 * exceptions: the first one found is kept, and the caller then gets no Options.
 */
#include "tools/render/Options.h"
#include "tools/render/Overloaded.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace qo::tools
{

namespace
{

// Reads the whole text as one finite number, or gives nothing. Outer spaces are cut first because
// the end test below would refuse trailing ones.
std::optional<double> parseNumber(const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;
    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an older ERANGE
    // would make a good number fail.
    errno = 0;
    const double value = std::strtod(utf8.c_str(), &end);
    // The end test refuses leftovers: for "12dB" strtod stops after 2 characters of 4. ERANGE
    // catches 1e999, and isfinite refuses "inf" and "nan", which strtod itself accepts.
    if (end != utf8.c_str() + utf8.size() || errno == ERANGE || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Case does not matter here, so "ON" is true; "yes" or "1" gives nothing, which take reports as an
// error.
std::optional<bool> parseSwitch(const juce::String& text)
{
    const auto t = text.trim().toLowerCase();
    if (t == "on")
        return true;
    if (t == "off")
        return false;
    return std::nullopt;
}

juce::String quoted(const juce::String& text)
{
    return "\"" + text + "\"";
}

// Needs the exact name with its dashes and without "=value"; an unknown one gives null. The
// pointer leads into the table itself, so the loop has to bind by reference: the address of a copy
// would dangle.
const OptionSpec* findSpec(const juce::String& name)
{
    for (const auto& spec : optionSpecs())
        if (name == spec.name)
            return &spec;
    return nullptr;
}

// Also used by placeFiles, to test the word after "help". Case matters, so "Render" is unknown.
std::optional<Options::Command> parseCommand(const juce::String& command)
{
    if (command == "render")
        return Options::Command::render;
    if (command == "demo")
        return Options::Command::demo;
    if (command == "presets")
        return Options::Command::presets;
    if (command == "help" || command == "--help" || command == "-h")
        return Options::Command::help;
    if (command == "version" || command == "--version")
        return Options::Command::version;
    return std::nullopt;
}

// Walks the arguments once, writes option values straight into the caller's Options and collects
// the rest in positional. It holds references, so the arguments, the folder and the Options must
// outlive it. After an error the Options may be half filled; parseOptions then drops them.
struct Parser
{
    const juce::StringArray& args;
    const juce::File& cwd;
    Options& options;
    // Starts at 1 because args[0] is the command. parseOption moves it on as well when a value
    // stands in an argument of its own.
    int index = 1;
    juce::String error{};
    juce::StringArray positional{};
    // Lets placeFiles refuse options for commands that take none. A bare "--" does not set it.
    bool anyOption = false;

    // Keeps the first message, so a later complaint cannot hide the cause. A set error also ends
    // the loop in parseArguments.
    void fail(const juce::String& message)
    {
        if (error.isEmpty())
            error = message;
    }

    // Everything after the command; stops at the first mistake.
    void parseArguments()
    {
        // Set by the first bare "--". From there on everything is a file, even "--take.wav" or a
        // second "--".
        bool onlyFiles = false;
        for (; index < args.size() && error.isEmpty(); ++index)
        {
            const auto arg = args[index];
            // One dash does not make an option: "-take.wav" counts as a file name.
            if (onlyFiles || !arg.startsWith("--"))
                positional.add(arg);
            else if (arg == "--")
                onlyFiles = true;
            else
                parseOption(arg);
        }
    }

    void parseOption(const juce::String& arg)
    {
        anyOption = true;
        const bool hasInline = arg.containsChar('=');
        // Cuts at the first "=", so "--plot=a=b.png" is the option --plot with the value
        // "a=b.png".
        const auto name = hasInline ? arg.upToFirstOccurrenceOf("=", false, false) : arg;
        const auto* spec = findSpec(name);
        if (spec == nullptr)
            return fail("unknown option " + name);
        // Switches are settled before a value is looked for, so the argument after one is left to
        // the loop. That is why the bool handler in take is empty: std::visit still needs one for
        // each type in the variant.
        if (const auto* flag = std::get_if<bool Options::*>(&spec->target))
        {
            if (hasInline)
                fail(name + " takes no value");
            options.*(*flag) = true;
            return;
        }
        // The value of "--name value" or "--name=value".
        if (hasInline)
            take(*spec, arg.fromFirstOccurrenceOf("=", false, false));
        else if (index + 1 < args.size())
            take(*spec, args[++index]);
        else
            fail(name + " needs a value");
    }

    // Stores one value through the spec's member pointer. The handlers name the exact pointer
    // types, so a new alternative in OptionSpec::Target does not compile until it gets a handler
    // here. When an option is repeated, the later value replaces the earlier one.
    void take(const OptionSpec& spec, const juce::String& value)
    {
        const juce::String name(spec.name);
        auto& params = options.parameters;
        std::visit(
            Overloaded{
                [](bool Options::*) {},
                [&](std::optional<juce::String> ParameterSettings::*target)
                {
                    if (value.trim().isEmpty())
                        fail(name + " needs a name");
                    params.*target = value.trim();
                },
                [&](juce::File Options::*target)
                {
                    // Nothing is trimmed, since spaces can belong to a file name. An absolute path
                    // is taken as it is; a relative one starts at cwd.
                    if (value.isEmpty())
                        fail(name + " needs a file name");
                    options.*target = cwd.getChildFile(value);
                },
                [&](std::optional<float> ParameterSettings::*target)
                {
                    // No range is checked here, as the limits belong to the plug-in's parameter: a
                    // gain of 99 passes this step.
                    if (const auto v = parseNumber(value))
                        params.*target = static_cast<float>(*v);
                    else
                        fail(name + " expects a number in " + spec.unit + ", not " + quoted(value));
                },
                [&](std::optional<bool> ParameterSettings::*target)
                {
                    params.*target = parseSwitch(value);
                    if (!(params.*target))
                        fail(name + " expects on or off, not " + quoted(value));
                },
                [&](int Options::*target) { takeWholeNumber(spec, value, options.*target); },
                [&](std::optional<int> Options::*target)
                {
                    // Compares text with text: for the choice 16, "16" matches but "16.0" and
                    // "+16" do not.
                    for (const int choice : spec.choices)
                        if (value.trim() == juce::String(choice))
                        {
                            options.*target = choice;
                            return;
                        }
                    fail(name + " expects " + choiceList(spec.choices, ", ", " or ") + ", not " +
                         quoted(value));
                },
                [&](std::optional<float> Options::*target)
                {
                    const auto v = parseNumber(value);
                    // Both limits count as inside. v is tested first because an empty optional
                    // must not be read.
                    if (v && *v >= spec.low && *v <= spec.high)
                        options.*target = static_cast<float>(*v);
                    else
                        fail(name + " expects a number of " + spec.unit + " from " + juce::String(spec.low) +
                             " to " + juce::String(spec.high) + ", not " + quoted(value));
                },
                [&](juce::String Options::*target)
                {
                    // Unlike on and off, these words must be given in their exact case.
                    for (const char* word : spec.words)
                        if (value.trim() == word)
                        {
                            options.*target = word;
                            return;
                        }
                    fail(name + " expects " + wordList(spec.words, ", ", " or ") + ", not " + quoted(value));
                }},
            spec.target);
    }

    void takeWholeNumber(const OptionSpec& spec, const juce::String& value, int& target)
    {
        const auto n = parseNumber(value);
        // "512", "512.0" and "5.12e2" all give 512, while 512.5 fails the floor test. The range
        // comes before the cast, because converting a double that does not fit an int is
        // undefined.
        if (n && *n == std::floor(*n) && *n >= spec.low && *n <= spec.high)
            target = static_cast<int>(*n);
        else
            fail(juce::String(spec.name) + " expects a whole number of " + spec.unit + " from " +
                 juce::String(spec.low) + " to " + juce::String(spec.high) + ", not " + quoted(value));
    }
};

// The files each command takes, and the demo's files beside its output.
juce::String placeFiles(Options& options, const juce::String& command, const juce::StringArray& positional,
                        bool anyOption, const juce::File& cwd)
{
    // Returning an empty string means success. The cases read outDir, plot and report, so the
    // options must be parsed before this runs.
    switch (options.command)
    {
    case Options::Command::help:
        // "help render" asks for the same text as "help".
        if (anyOption || positional.size() > 1 ||
            (positional.size() == 1 && parseCommand(positional[0]) == std::nullopt))
            return quoted(command) + " takes no arguments but a command's name";
        break;
    case Options::Command::version:
    case Options::Command::presets:
        if (anyOption || !positional.isEmpty())
            return quoted(command) + " takes no arguments";
        break;
    case Options::Command::render:
        // With --out-dir every positional argument is an input and output stays unset. The empty
        // list is refused before getFirst is asked for an entry.
        if (options.outDir != juce::File())
        {
            if (positional.isEmpty())
                return "render --out-dir needs at least one input file";
            for (const auto& name : positional)
                options.inputs.add(cwd.getChildFile(name));
            options.input = options.inputs.getFirst();
            break;
        }
        // Reached only without --out-dir. If both options are given, the message names --album.
        if (options.album || options.format.isNotEmpty())
            return juce::String(options.album ? "--album" : "--format") + " goes with --out-dir";
        if (positional.size() != 2)
            return positional.size() < 2 ? "render needs an input and an output file"
                                         : "render takes one input and one output file (or, with --out-dir, "
                                           "input files only), not " +
                                               juce::String(positional.size()) + " files";
        options.input = cwd.getChildFile(positional[0]);
        options.output = cwd.getChildFile(positional[1]);
        // The single file goes into the list too, so code that reads inputs works for both forms
        // of render.
        options.inputs.add(options.input);
        break;
    case Options::Command::demo:
    {
        if (positional.size() > 1)
            return "demo takes at most one output file";
        options.output =
            cwd.getChildFile(positional.isEmpty() ? juce::String("qolimiter-demo.wav") : positional[0]);
        // For "take.wav" the names become take-input.wav, take-plot.png and take-report.txt in the
        // same folder. A plot or report named on the command line is kept.
        const auto stem = options.output.getFileNameWithoutExtension();
        options.input = options.output.getSiblingFile(stem + "-input.wav");
        if (options.plot == juce::File())
            options.plot = options.output.getSiblingFile(stem + "-plot.png");
        if (options.report == juce::File())
            options.report = options.output.getSiblingFile(stem + "-report.txt");
        break;
    }
    }
    return {};
}

} // namespace

ParsedOptions parseOptions(const juce::StringArray& args, const juce::File& cwd)
{
    ParsedOptions result;
    if (args.isEmpty())
    {
        result.error = "no command given";
        return result;
    }

    Options options;
    const auto command = args[0];
    const auto parsedCommand = parseCommand(command);
    if (!parsedCommand)
    {
        result.error = "unknown command " + quoted(command);
        return result;
    }
    options.command = *parsedCommand;
    // "render --help", wherever it stands, asks for the help rather than a render.
    if (args.contains("--help") || args.contains("-h"))
    {
        // Settled before the other arguments are parsed, so "render --nonsense --help" gives the
        // help and not an error. An unknown command has already been refused by then.
        options.command = Options::Command::help;
        result.options = options;
        return result;
    }

    Parser parser{args, cwd, options};
    parser.parseArguments();
    options.ditherGiven = args.contains("--dither");
    result.error = parser.error;
    // A parser that stopped early leaves positional short, so counting files then would blame the
    // wrong thing. The checks below likewise run only while there is no error.
    if (result.error.isEmpty())
        result.error = placeFiles(options, command, parser.positional, parser.anyOption, cwd);
    // Conflicts between options are checked once the whole line is read, since the two may come in
    // either order.
    if (result.error.isEmpty() && options.targetLufs && options.parameters.gainDb)
        result.error = "--target-lufs finds the gain itself; leave out --gain";
    // plot and codecOut each name a single file, while --out-dir can bring many inputs. When both
    // are set, the message names --plot.
    if (result.error.isEmpty() && options.outDir != juce::File() &&
        (options.plot != juce::File() || options.codecOut != juce::File()))
        result.error = juce::String(options.plot != juce::File() ? "--plot draws" : "--codec-out keeps") +
                       " one file; leave it out with --out-dir";
    if (result.error.isEmpty() && options.codecOut != juce::File() && options.codecCheck.isEmpty())
        result.error = "--codec-out goes with --codec-check";
    if (result.error.isEmpty() && options.codecTargetDbtp && options.codecCheck.isEmpty())
        result.error = "--codec-target goes with --codec-check";
    // Options are handed over only when every check has passed, so the result holds either options
    // or an error.
    if (result.error.isEmpty())
        result.options = options;
    return result;
}

} // namespace qo::tools
