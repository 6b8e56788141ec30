/*
 * Holds the command line's options as one table and derives the help text from it. Each row points
 * at the settings member it fills, and the type of that pointer selects, through std::visit, which
 * placeholder, range and default the help shows. Ranges and defaults of the limiter's own
 * parameters come from the lookup the caller passes in, while other options carry theirs in the
 * row or in a default-made Options. optionFacts() is shared by the help and the range check, so
 * both use the same limits.
 */
#include "tools/render/Options.h"
#include "tools/render/Overloaded.h"
#include "plugins/qolimiter/ParameterIds.h"

namespace qo::tools
{

namespace
{

// Up to two decimals with no idle zeros: 0.5 gives "0.5" and -24 gives "-24".
juce::String plainNumber(float value)
{
    auto text = juce::String(value, 2);
    // Zeros and the point are trimmed in two steps because the point has to stop the first one:
    // "100.00" becomes "100." and then "100". Trimming both characters at once would leave "1".
    if (text.containsChar('.'))
        text = text.trimCharactersAtEnd("0").trimCharactersAtEnd(".");
    // A tiny negative value such as -0.001 is rounded to "-0.00" and trimmed to "-0", which would
    // look odd in a range.
    return text == "-0" ? juce::String("0") : text;
}

juce::String rangeText(float low, float high, const char* unit)
{
    return plainNumber(low) + " to " + plainNumber(high) + " " + unit;
}

// What stands after the option's name in the help. Numbers show their unit in capitals ("--gain
// DB") and fixed choices show the list itself ("--bits 16|24|32"). The generic lambda takes the
// pointer types not named before it, so --block, a plain int, shows its row's "N"; the lambdas
// with an exact type win over it.
juce::String placeholderOf(const OptionSpec& spec)
{
    return std::visit(
        Overloaded{[&](std::optional<float> ParameterSettings::*)
                   { return juce::String(spec.unit).toUpperCase(); },
                   [](std::optional<bool> ParameterSettings::*) { return juce::String("on|off"); },
                   [&](std::optional<int> Options::*) { return choiceList(spec.choices, "|", "|"); },
                   [&](juce::String Options::*) { return wordList(spec.words, "|", "|"); },
                   [&](std::optional<float> Options::*) { return juce::String(spec.unit).toUpperCase(); },
                   [&](auto) { return juce::String(spec.placeholder); }},
        spec.target);
}

// The description, then the range and the default where the option has them.
juce::String helpOf(const OptionSpec& spec, const ParameterLookup& parameterFacts)
{
    // Every lambda below must return juce::String, because std::visit needs one result type for
    // all the alternatives.
    const juce::String help(spec.help);
    return std::visit(Overloaded{[&](std::optional<float> ParameterSettings::*)
                                 {
                                     // Goes through optionFacts() so that a row's lowestValue
                                     // shows in the printed range: --gain is listed from -24 dB
                                     // even if the parameter itself starts higher.
                                     const auto facts = optionFacts(spec, parameterFacts(spec.parameterId));
                                     return help + ", " + rangeText(facts.low, facts.high, spec.unit) +
                                            " (default " + plainNumber(facts.defaultValue) + ")";
                                 },
                                 [&](std::optional<bool> ParameterSettings::*)
                                 {
                                     // Parameter facts are floats, so an on/off default is read as
                                     // on above 0.5.
                                     const bool on = parameterFacts(spec.parameterId).defaultValue > 0.5f;
                                     return help + " (default " + (on ? "on" : "off") + ")";
                                 },
                                 [&](juce::String Options::*target)
                                 {
                                     // The default is read from a fresh Options, so the help
                                     // follows that struct when its initial values change. An
                                     // empty default adds nothing, which leaves room for rows that
                                     // describe theirs in words, as --format does.
                                     const auto fallback = Options{}.*target;
                                     return fallback.isEmpty() ? help : help + " (default " + fallback + ")";
                                 },
                                 [&](std::optional<float> Options::*) {
                                     // No default is printed here, since an optional without a
                                     // value has none to show; --codec-target explains its
                                     // fallback in its own text.
                                     return help + ", " +
                                            rangeText(static_cast<float>(spec.low),
                                                      static_cast<float>(spec.high), spec.unit);
                                 },
                                 [&](int Options::*target)
                                 {
                                     // As with the words above, the default comes from Options
                                     // itself and not from a second copy in the table.
                                     const Options defaults;
                                     return help + ", " +
                                            rangeText(static_cast<float>(spec.low),
                                                      static_cast<float>(spec.high), spec.unit) +
                                            " (default " + juce::String(defaults.*target) + ")";
                                 },
                                 [&](auto) { return help; }},
                      spec.target);
}

} // namespace

// The table is built on the first call and shared from then on, so references to its rows stay
// valid for the rest of the run. The order of the rows is the order of the help.
const std::vector<OptionSpec>& optionSpecs()
{
    // Rows that fill a limiter parameter name its parameterId, and their limits are looked up;
    // numeric rows that fill Options give low and high, or a list of choices. A "\n" in a help
    // text marks a line break that usageText() indents, so rows carry no spaces of their own for
    // alignment. The initialisers must keep the order in which OptionSpec declares its members.
    static const std::vector<OptionSpec> specs{
        {.name = "--preset",
         .target = &ParameterSettings::preset,
         .help = "start from a preset; explicit values below override it",
         .placeholder = "NAME"},
        {.name = "--gain",
         .target = &ParameterSettings::gainDb,
         .help = "input gain (below 0 dB on the input, before the limiter)",
         .unit = "dB",
         .parameterId = qo::plugins::qolimiter::ids::inGain,
         .lowestValue = -24.0f},
        {.name = "--ceiling",
         .target = &ParameterSettings::ceilingDb,
         .help = "output ceiling",
         .unit = "dB",
         .parameterId = qo::plugins::qolimiter::ids::ceiling},
        {.name = "--release",
         .target = &ParameterSettings::releaseMs,
         .help = "release time",
         .unit = "ms",
         .parameterId = qo::plugins::qolimiter::ids::release},
        {.name = "--true-peak",
         .target = &ParameterSettings::truePeak,
         .help = "inter-sample peak margin",
         .parameterId = qo::plugins::qolimiter::ids::truePeak},
        {.name = "--target-lufs",
         .target = &Options::targetLufs,
         .help = "find the input gain (-24 to 24 dB) that brings the output's integrated\n"
                 "loudness to this, within 0.1 LU, instead of --gain",
         .unit = "LUFS",
         .low = -70,
         .high = -1},
        {.name = "--out-dir",
         .target = &Options::outDir,
         .help = "render every input file given into this folder, each under its own\nname: qolimiter render "
                 "A B C --out-dir DIR",
         .placeholder = "DIR"},
        {.name = "--format",
         .target = &Options::format,
         .help = "with --out-dir: the output files' format (default: each input's own)",
         .words = {"flac", "wav", "aiff"}},
        {.name = "--album",
         .target = &Options::album,
         .help = "with --out-dir: the files are one album; --target-lufs finds one gain\n"
                 "for all, from the album's loudness, so the tracks keep their levels"},
        {.name = "--block",
         .target = &Options::blockSize,
         .help = "processing block size",
         .placeholder = "N",
         .unit = "samples",
         .low = 1,
         .high = Options::maxBlockSize},
        {.name = "--keep-latency",
         .target = &Options::keepLatency,
         .help = "keep the look-ahead delay; the output is longer by it"},
        {.name = "--force",
         .target = &Options::force,
         .help = "replace outputs that are write-protected (a replaced file keeps\nits mode and owner)"},
        {.name = "--bits",
         .target = &Options::bitsPerSample,
         .help = "output sample format (default: the input's, else 24;\n32 is floating point, WAV only)",
         .choices = {16, 24, 32}},
        {.name = "--rate",
         .target = &Options::rate,
         .help = "deliver at this sample rate: converted (libsoxr, very high quality)\n"
                 "before the limiter, so the true-peak ceiling holds at it",
         .unit = "Hz",
         .choices = {44100, 48000, 88200, 96000, 176400, 192000}},
        {.name = "--dither",
         .target = &Options::dither,
         .help = "noise added before 16- and 24-bit samples are rounded, so quiet\n"
                 "passages keep no distortion: TPDF of +/-1 LSB, the same shaped to\n"
                 "lie mostly above 15 kHz, or off",
         .words = {"tpdf", "shaped", "off"}},
        {.name = "--dc-filter",
         .target = &Options::dcFilter,
         .help = "take DC off the input before the limiter: a 2nd-order Butterworth\n"
                 "high-pass at 5 Hz, at the processing rate"},
        {.name = "--codec-check",
         .target = &Options::codecCheck,
         .help = "encode the output as it will be delivered (MP3 320 kb/s, Opus 160 kb/s)\n"
                 "in memory, decode it and report its true peak and samples over 0 dBFS",
         .words = {"mp3", "opus"}},
        {.name = "--codec-target",
         .target = &Options::codecTargetDbtp,
         .help = "with --codec-check: the true peak the decoded stream must keep to (it\n"
                 "passes within 0.1 dB, with no sample over 0 dBFS; default: the ceiling)",
         .unit = "dBTP",
         .low = -24,
         .high = 0},
        {.name = "--codec-out",
         .target = &Options::codecOut,
         .help = "with --codec-check: also keep the encoded file (.mp3, or .opus)",
         .placeholder = "FILE"},
        {.name = "--plot",
         .target = &Options::plot,
         .help = "draw input and output envelopes and the gain reduction",
         .placeholder = "FILE.png"},
        {.name = "--report",
         .target = &Options::report,
         .help = "also write the report to a file: text, or JSON for scripts\nwhen FILE ends in .json",
         .placeholder = "FILE"},
    };
    return specs;
}

namespace
{
// Joins the items, with a different separator before the last one: 16, 24 and 32 with ", " and "
// or " give "16, 24 or 32". A single item gets no separator and an empty list gives an empty
// string. Passing the same separator twice, as placeholderOf() does with "|", makes a plain join.
template <typename Item>
juce::String listOf(const std::vector<Item>& items, const char* separator, const char* lastSeparator)
{
    juce::String text;
    for (size_t i = 0; i < items.size(); ++i)
        text << (i == 0 ? "" : i + 1 == items.size() ? lastSeparator : separator) << items[i];
    return text;
}
} // namespace

juce::String choiceList(const std::vector<int>& choices, const char* separator, const char* lastSeparator)
{
    return listOf(choices, separator, lastSeparator);
}

juce::String wordList(const std::vector<const char*>& words, const char* separator, const char* lastSeparator)
{
    return listOf(words, separator, lastSeparator);
}

// Works on its own copy of the facts, so the caller's stay as they were. lowestValue can only
// widen the range downwards: with a parameter from 0 to 24 and a lowestValue of -24 the result is
// -24 to 24, while a lowestValue above the parameter's low changes nothing.
ParameterFacts optionFacts(const OptionSpec& spec, ParameterFacts facts)
{
    if (spec.lowestValue)
        facts.low = std::min(facts.low, *spec.lowestValue);
    return facts;
}

// Nothing is returned for a value in range, and both ends count as in range. The limits come from
// `parameter`, widened by the row, and not from the row's low and high. With limits of -24 to 24,
// a gain of -30 gives "--gain -30 is out of range: -24 to 24 dB".
std::optional<juce::String> rangeError(const OptionSpec& spec, float value, const ParameterFacts& parameter)
{
    const auto facts = optionFacts(spec, parameter);
    // Written as a test for being inside, so that NaN, which fails both comparisons, is reported
    // as out of range.
    if (value >= facts.low && value <= facts.high)
        return std::nullopt;
    return juce::String(spec.name) + " " + plainNumber(value) +
           " is out of range: " + rangeText(facts.low, facts.high, spec.unit);
}

// The command summary and the closing notes are fixed text, to be edited by hand when a command or
// an exit status changes; the options between them come from the table.
juce::String usageText(const ParameterLookup& parameterFacts)
{
    constexpr int helpColumn = 23;
    // Two more than the column because each option line starts with two spaces; further help lines
    // then begin right under the first one.
    const auto continuation = "\n" + juce::String::repeatedString(" ", helpColumn + 2);
    juce::String options;
    for (const auto& spec : optionSpecs())
    {
        // The name and its placeholder must be shorter than 23 characters to keep at least one
        // space before the help. "--format flac|wav|aiff" has 22 and fits; "--dither
        // tpdf|shaped|off" has 24, so its help starts on the next line.
        auto invocation = juce::String(spec.name);
        if (const auto placeholder = placeholderOf(spec); placeholder.isNotEmpty())
            invocation << " " << placeholder;
        // An invocation too long for its column gets the help on the lines below it.
        options << "  "
                << (invocation.length() < helpColumn ? invocation.paddedRight(' ', helpColumn)
                                                     : invocation + continuation)
                << helpOf(spec, parameterFacts).replace("\n", continuation) << "\n";
    }
    return "Usage:\n"
           "  qolimiter render IN OUT [options]   limit an audio file (WAV, AIFF or FLAC; MP3\n"
           "                                      and Ogg Vorbis are read too)\n"
           "  qolimiter render IN... --out-dir DIR [options]\n"
           "                                      limit many files (an album with --album)\n"
           "  qolimiter demo [OUT] [options]      render the built-in demo signal\n"
           "                                      (default OUT: qolimiter-demo.wav)\n"
           "  qolimiter presets                   list the presets (factory, then user)\n"
           "  qolimiter help [render]             show this text (also: render --help)\n"
           "  qolimiter --version                 show the version\n"
           "\n"
           "Options:\n" +
           options +
           "\n"
           "The output is written to a temporary file beside OUT and moved into place\n"
           "only when complete. The demo also writes its input signal (OUT-input.wav),\n"
           "the report (OUT-report.txt) and the plot (OUT-plot.png) beside OUT.\n"
           "\n"
           "Exit status: 0 every file written; 1 an input could not be rendered as asked\n"
           "(unreadable, or a loudness target out of reach); 2 a usage error; 3 every file\n"
           "written, but a codec check found overshoot; 4 an output could not be written.\n"
           "With several kinds at once, the highest.\n";
}

} // namespace qo::tools
