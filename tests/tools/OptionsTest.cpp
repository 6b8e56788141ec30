/*
 * Checks how command lines become Options, and how the help text is built, without running the
 * tool. Each parsing test splits a line into arguments, hands them to parseOptions with a fixed
 * working folder, and looks at either the options or the error text. The help test feeds usageText
 * made-up parameter facts, so that a number in the text can be traced to its source.
 */
#include "tools/render/Options.h"

#include <gtest/gtest.h>

using qo::tools::Options;
using qo::tools::parseOptions;

namespace
{

// Relative file names are expected to resolve against this folder, so the results do not depend on
// where the tests run.
const juce::File cwd("/work/folder");

// An empty line gives no arguments at all. Quoted text stays in one token but keeps its quote
// marks, unlike in a shell.
juce::StringArray split(const char* line)
{
    return juce::StringArray::fromTokens(line, " ", "\"");
}

} // namespace

// Mixes the spellings that must be accepted: a value after a space or after "=", a negative value,
// an upper-case OFF, and relative beside absolute paths.
TEST(Options, RenderTakesFilesAndParameters)
{
    const auto parsed =
        parseOptions(split("render in.wav /abs/out.flac --gain 3.5 --ceiling=-0.3 --release 250 "
                           "--true-peak OFF --block 64 --keep-latency --bits 16 --plot p.png"),
                     cwd);
    ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
    const auto& o = *parsed.options;
    EXPECT_EQ(o.command, Options::Command::render);
    EXPECT_EQ(o.input, cwd.getChildFile("in.wav"));
    EXPECT_EQ(o.output, juce::File("/abs/out.flac"));
    EXPECT_EQ(o.plot, cwd.getChildFile("p.png"));
    EXPECT_EQ(o.report, juce::File());
    EXPECT_FLOAT_EQ(*o.parameters.gainDb, 3.5f);
    EXPECT_FLOAT_EQ(*o.parameters.ceilingDb, -0.3f);
    EXPECT_FLOAT_EQ(*o.parameters.releaseMs, 250.0f);
    // The field is an optional, and an empty one does not equal false, so this also proves that
    // the option was seen.
    EXPECT_EQ(o.parameters.truePeak, false);
    EXPECT_FALSE(o.parameters.preset.has_value());
    EXPECT_EQ(o.blockSize, 64);
    EXPECT_TRUE(o.keepLatency);
    EXPECT_EQ(o.bitsPerSample, 16);
}

TEST(Options, DefaultsAndPresetNamesWithSpaces)
{
    auto args = split("render a.wav b.wav --preset");
    args.add("Master - Streaming -1 dBTP"); // one argument, as a shell passes a quoted name
    const auto parsed = parseOptions(args, cwd);
    ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
    const auto& o = *parsed.options;
    EXPECT_EQ(o.parameters.preset, juce::String("Master - Streaming -1 dBTP"));
    // Tests whether each optional is set, not its value: an explicit gain of 0 would count as
    // given.
    EXPECT_FALSE(o.parameters.gainDb || o.parameters.ceilingDb || o.parameters.releaseMs ||
                 o.parameters.truePeak);
    EXPECT_EQ(o.blockSize, Options::defaultBlockSize);
    EXPECT_FALSE(o.keepLatency);
    EXPECT_FALSE(o.bitsPerSample.has_value());
}

TEST(Options, DemoPutsItsFilesBesideTheOutput)
{
    auto parsed = parseOptions(split("demo"), cwd);
    ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
    EXPECT_EQ(parsed.options->output, cwd.getChildFile("qolimiter-demo.wav"));
    EXPECT_EQ(parsed.options->input, cwd.getChildFile("qolimiter-demo-input.wav"));
    EXPECT_EQ(parsed.options->plot, cwd.getChildFile("qolimiter-demo-plot.png"));
    EXPECT_EQ(parsed.options->report, cwd.getChildFile("qolimiter-demo-report.txt"));

    // The companion files take the output's folder and its name without the extension: out/x.flac
    // leads to out/x-input.wav and out/x-report.txt. An explicit --plot replaces only the plot's
    // name and resolves against the working folder, not the output's.
    parsed = parseOptions(split("demo out/x.flac --plot elsewhere.png"), cwd);
    ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
    EXPECT_EQ(parsed.options->input, cwd.getChildFile("out/x-input.wav"));
    EXPECT_EQ(parsed.options->plot, cwd.getChildFile("elsewhere.png"));
    EXPECT_EQ(parsed.options->report, cwd.getChildFile("out/x-report.txt"));
}

TEST(Options, FilesAfterDoubleDashMayStartWithDashes)
{
    // Without the bare "--", the two names would look like options; --gain stands before it and is
    // still read as one.
    const auto parsed = parseOptions(split("render --gain 1 -- --in.wav --out.wav"), cwd);
    ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
    EXPECT_EQ(parsed.options->input, cwd.getChildFile("--in.wav"));
    EXPECT_EQ(parsed.options->output, cwd.getChildFile("--out.wav"));
}

TEST(Options, MistakesAreNamed)
{
    // Each message is a fragment that the error must contain, so the wording around it may change
    // freely.
    const struct
    {
        const char* line;
        const char* message;
    } cases[] = {
        {"", "no command"},
        {"mix a.wav b.wav", "unknown command \"mix\""},
        {"render a.wav", "needs an input and an output"},
        {"render a.wav b.wav c.wav", "not 3 files"},
        {"demo a.wav b.wav", "at most one output"},
        {"presets --gain 1", "takes no arguments"},
        {"render a.wav b.wav --loud", "unknown option --loud"},
        {"render a.wav b.wav --gain", "--gain needs a value"},
        {"render a.wav b.wav --gain loud", "--gain expects a number in dB, not \"loud\""},
        {"render a.wav b.wav --gain 3dB", "--gain expects a number"},
        {"render a.wav b.wav --release nan", "--release expects a number in ms"},
        {"render a.wav b.wav --ceiling 1e999", "--ceiling expects a number"},
        {"render a.wav b.wav --true-peak yes", "--true-peak expects on or off"},
        {"render a.wav b.wav --block 0", "from 1 to 65536"},
        {"render a.wav b.wav --block 65537", "from 1 to 65536"},
        {"render a.wav b.wav --block 12.5", "whole number"},
        {"render a.wav b.wav --bits 20", "16, 24 or 32"},
        {"render a.wav b.wav --keep-latency=yes", "takes no value"},
        {"render a.wav b.wav --preset=", "--preset needs a name"},
    };
    // Among the rows are numbers that a lenient parser would let through: "3dB" starts with a
    // valid number, "nan" is not finite, and 1e999 overflows a double. Block sizes 0 and 65537 lie
    // just outside the range at either end.
    for (const auto& c : cases)
    {
        const auto parsed = parseOptions(split(c.line), cwd);
        EXPECT_FALSE(parsed.options.has_value()) << c.line;
        EXPECT_TRUE(parsed.error.contains(c.message)) << c.line << " -> " << parsed.error;
    }
}

// The help is written from the option table: each option once, parameter ranges and defaults as the
// plug-in reports them, the block's from its own limits.
TEST(Options, HelpListsEveryOptionWithTheRangesItIsGiven)
{
    // The facts are minimum, maximum and default. Their odd values show what is taken from the
    // plug-in: the gain line ends at 7 and defaults to 1.25, yet starts at -24, so its lower end
    // has another source. A true-peak default of 0 has to read as "off".
    const auto help = qo::tools::usageText(
        [](const juce::String& id)
        {
            return id == "truePeak" ? qo::tools::ParameterFacts{0.0f, 1.0f, 0.0f}
                                    : qo::tools::ParameterFacts{-2.5f, 7.0f, 1.25f};
        });
    for (const auto& spec : qo::tools::optionSpecs())
    {
        // The line break, indent and trailing space match an option's own entry, not a mention of
        // it in another's description or a longer name with the same beginning.
        const auto start = juce::String("\n  ") + spec.name + " ";
        EXPECT_GE(help.indexOf(start), 0) << spec.name;
        // First and last position agree only if there is a single entry. Two misses would agree as
        // well, at -1, hence the check before.
        EXPECT_EQ(help.indexOf(start), help.lastIndexOf(start)) << spec.name;
    }
    // Most fragments end in a line break, which fixes where the text wraps as well as what it
    // says.
    for (const char* line :
         {"  --gain DB              input gain (below 0 dB on the input, before the limiter), -24 to 7 dB "
          "(default 1.25)\n",
          "  --release MS           release time, -2.5 to 7 ms (default 1.25)\n",
          "  --true-peak on|off     inter-sample peak margin (default off)\n",
          "  --block N              processing block size, 1 to 65536 samples (default 512)\n",
          "  --bits 16|24|32        output sample format (default: the input's, else 24;\n"
          "                         32 is floating point, WAV only)\n",
          "  --dither tpdf|shaped|off\n",
          "  --target-lufs LUFS     find the input gain (-24 to 24 dB) that brings the output's "
          "integrated\n"})
        EXPECT_TRUE(help.contains(line)) << line << "\nin\n" << help;
}
