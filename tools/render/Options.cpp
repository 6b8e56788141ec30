#include "tools/render/Options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace qo::tools
{

namespace
{

std::optional<double> parseNumber(const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;
    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(utf8.c_str(), &end);
    if (end != utf8.c_str() + utf8.size() || errno == ERANGE || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<bool> parseSwitch(const juce::String& text)
{
    const auto t = text.trim().toLowerCase();
    if (t == "on")
        return true;
    if (t == "off")
        return false;
    return std::nullopt;
}

struct Parser
{
    const juce::StringArray& args;
    const juce::File& cwd;
    int index = 1;
    juce::String error;

    bool fail(const juce::String& message)
    {
        if (error.isEmpty())
            error = message;
        return false;
    }

    // The value of "--name value" or "--name=value".
    std::optional<juce::String> valueFor(const juce::String& name, const juce::String& inlineValue,
                                         bool hasInline)
    {
        if (hasInline)
            return inlineValue;
        if (index + 1 >= args.size())
        {
            fail(name + " needs a value");
            return std::nullopt;
        }
        return args[++index];
    }

    std::optional<float> numberFor(const juce::String& name, const juce::String& text, const char* unit)
    {
        if (auto v = parseNumber(text))
            return static_cast<float>(*v);
        fail(name + " expects a number in " + unit + ", not \"" + text + "\"");
        return std::nullopt;
    }
};

} // namespace

juce::String usageText()
{
    return "Usage:\n"
           "  qolimiter render IN OUT [options]   limit an audio file (WAV, AIFF or FLAC)\n"
           "  qolimiter demo [OUT] [options]      render the built-in demo signal\n"
           "                                      (default OUT: qolimiter-demo.wav)\n"
           "  qolimiter presets                   list the presets (factory, then user)\n"
           "  qolimiter help                      show this text\n"
           "\n"
           "Options:\n"
           "  --preset NAME        start from a preset; explicit values below override it\n"
           "  --gain DB            input gain, 0 to 24 dB (default 0)\n"
           "  --ceiling DB         output ceiling, -24 to -0.1 dB (default -1)\n"
           "  --release MS         release time, 10 to 1000 ms (default 100)\n"
           "  --true-peak on|off   inter-sample peak margin (default on)\n"
           "  --block N            processing block size, 1 to 65536 samples (default 512)\n"
           "  --keep-latency       keep the look-ahead delay; the output is longer by it\n"
           "  --bits 16|24|32      output sample format (default: the input's, else 24;\n"
           "                       32 is floating point, WAV only)\n"
           "  --plot FILE.png      draw input and output envelopes and the gain reduction\n"
           "  --report FILE.txt    also write the report to a file\n"
           "\n"
           "The output is written to a temporary file beside OUT and moved into place\n"
           "only when complete. The demo also writes its input signal (OUT-input.wav),\n"
           "the report (OUT-report.txt) and the plot (OUT-plot.png) beside OUT.\n";
}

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
    if (command == "render")
        options.command = Options::Command::render;
    else if (command == "demo")
        options.command = Options::Command::demo;
    else if (command == "presets")
        options.command = Options::Command::presets;
    else if (command == "help" || command == "--help" || command == "-h")
        options.command = Options::Command::help;
    else
    {
        result.error = "unknown command \"" + command + "\"";
        return result;
    }

    Parser p{args, cwd};
    juce::StringArray positional;
    bool anyOption = false;
    bool onlyFiles = false;

    for (; p.index < args.size() && p.error.isEmpty(); ++p.index)
    {
        const auto arg = args[p.index];
        if (onlyFiles || !arg.startsWith("--"))
        {
            positional.add(arg);
            continue;
        }
        if (arg == "--")
        {
            onlyFiles = true;
            continue;
        }
        anyOption = true;
        const bool hasInline = arg.containsChar('=');
        const auto name = hasInline ? arg.upToFirstOccurrenceOf("=", false, false) : arg;
        const auto inlineValue = arg.fromFirstOccurrenceOf("=", false, false);

        if (name == "--keep-latency")
        {
            if (hasInline)
                p.fail("--keep-latency takes no value");
            options.keepLatency = true;
            continue;
        }

        const auto value = [&]() -> std::optional<juce::String>
        {
            static const juce::StringArray known{"--preset",  "--gain",      "--ceiling",
                                                 "--release", "--true-peak", "--block",
                                                 "--bits",    "--plot",      "--report"};
            if (!known.contains(name))
            {
                p.fail("unknown option " + name);
                return std::nullopt;
            }
            return p.valueFor(name, inlineValue, hasInline);
        }();
        if (!value)
            break;

        auto& params = options.parameters;
        if (name == "--preset")
        {
            if (value->trim().isEmpty())
                p.fail("--preset needs a name");
            params.preset = value->trim();
        }
        else if (name == "--gain")
            params.gainDb = p.numberFor(name, *value, "dB");
        else if (name == "--ceiling")
            params.ceilingDb = p.numberFor(name, *value, "dB");
        else if (name == "--release")
            params.releaseMs = p.numberFor(name, *value, "ms");
        else if (name == "--true-peak")
        {
            params.truePeak = parseSwitch(*value);
            if (!params.truePeak)
                p.fail("--true-peak expects on or off, not \"" + *value + "\"");
        }
        else if (name == "--block")
        {
            const auto n = parseNumber(*value);
            if (!n || *n != std::floor(*n) || *n < 1 || *n > Options::maxBlockSize)
                p.fail("--block expects a whole number of samples from 1 to " +
                       juce::String(Options::maxBlockSize) + ", not \"" + *value + "\"");
            else
                options.blockSize = static_cast<int>(*n);
        }
        else if (name == "--bits")
        {
            const auto t = value->trim();
            if (t == "16" || t == "24" || t == "32")
                options.bitsPerSample = t.getIntValue();
            else
                p.fail("--bits expects 16, 24 or 32, not \"" + *value + "\"");
        }
        else if (name == "--plot" || name == "--report")
        {
            if (value->isEmpty())
                p.fail(name + " needs a file name");
            (name == "--plot" ? options.plot : options.report) = cwd.getChildFile(*value);
        }
    }

    if (p.error.isNotEmpty())
    {
        result.error = p.error;
        return result;
    }

    switch (options.command)
    {
    case Options::Command::help:
    case Options::Command::presets:
        if (anyOption || !positional.isEmpty())
        {
            result.error = "\"" + command + "\" takes no arguments";
            return result;
        }
        break;
    case Options::Command::render:
        if (positional.size() != 2)
        {
            result.error = positional.size() < 2 ? "render needs an input and an output file"
                                                 : "render takes one input and one output file, not " +
                                                       juce::String(positional.size()) + " files";
            return result;
        }
        options.input = cwd.getChildFile(positional[0]);
        options.output = cwd.getChildFile(positional[1]);
        break;
    case Options::Command::demo:
    {
        if (positional.size() > 1)
        {
            result.error = "demo takes at most one output file";
            return result;
        }
        options.output =
            cwd.getChildFile(positional.isEmpty() ? juce::String("qolimiter-demo.wav") : positional[0]);
        const auto stem = options.output.getFileNameWithoutExtension();
        options.input = options.output.getSiblingFile(stem + "-input.wav");
        if (options.plot == juce::File())
            options.plot = options.output.getSiblingFile(stem + "-plot.png");
        if (options.report == juce::File())
            options.report = options.output.getSiblingFile(stem + "-report.txt");
        break;
    }
    }

    result.options = options;
    return result;
}

} // namespace qo::tools
