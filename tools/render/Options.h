#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace qo::tools
{

// Parameter values asked for on the command line; a preset is applied first, explicit
// values then override it, and whatever is left stays at the plug-in's defaults.
struct ParameterSettings
{
    std::optional<juce::String> preset;
    std::optional<float> gainDb; // -24 to 24 dB: the plug-in's Gain above 0 dB, the renderer's own below
    std::optional<float> ceilingDb;
    std::optional<float> releaseMs;
    std::optional<bool> truePeak;
};

struct Options
{
    enum class Command
    {
        help,
        version,
        presets,
        render,
        demo
    };

    static constexpr int defaultBlockSize = 512;
    static constexpr int maxBlockSize = 65536;

    Command command = Command::help;
    juce::File input;
    juce::File output;
    juce::File plot;
    juce::File report;
    ParameterSettings parameters;
    int blockSize = defaultBlockSize;
    bool keepLatency = false;
    bool force = false; // replace write-protected outputs
    std::optional<int> bitsPerSample;
    std::optional<int> rate;
    juce::String codecCheck; // "mp3", "opus" or none
    juce::File codecOut;
    std::optional<float> codecTargetDbtp; // what the codec check holds the decoded stream to
    juce::String dither = "tpdf";         // "tpdf", "shaped" or "off"; integer outputs only
    bool ditherGiven = false;             // on the command line, not left at its default
    bool dcFilter = false;
    std::optional<float> targetLufs;
    // Many files: every input goes to outDir under its own name; `format` ("flac", "wav" or "aiff")
    // overrides the input's extension. An album shares one gain.
    juce::File outDir;
    juce::String format;
    bool album = false;
    juce::Array<juce::File> inputs; // render: the input, or every input with --out-dir
};

struct ParsedOptions
{
    std::optional<Options> options;
    juce::String error; // set when options is empty
};

// One option of the command line: how it is written, what it takes and where its value goes. The
// parser, the help text and the check of a parameter's range all read this one description.
struct OptionSpec
{
    // The kind of value follows from where it goes.
    using Target = std::variant<bool Options::*,                                  // none: a switch
                                std::optional<juce::String> ParameterSettings::*, // a name
                                juce::File Options::*,                            // a file
                                std::optional<float> ParameterSettings::*,        // a number in unit
                                std::optional<bool> ParameterSettings::*,         // on or off
                                int Options::*,                   // a whole number from low to high
                                std::optional<int> Options::*,    // one of the choices
                                juce::String Options::*,          // one of the words
                                std::optional<float> Options::*>; // a number in unit, low to high

    const char* name;
    Target target;
    const char* help;
    // What the help text writes after the name; numbers, switches and choices derive their own.
    const char* placeholder = "";
    const char* unit = "";
    // The plug-in parameter it sets; the help shows that parameter's range and default.
    const char* parameterId = nullptr;
    // Where the renderer takes values below the parameter's range, down to this; it applies what
    // lies below to the input itself, before the processor.
    std::optional<float> lowestValue = std::nullopt;
    int low = 0;
    int high = 0;
    std::vector<int> choices = {};
    std::vector<const char*> words = {};
};

const std::vector<OptionSpec>& optionSpecs();

// "16, 24 or 32" with ", " and " or "; "16|24|32" with "|" twice.
juce::String choiceList(const std::vector<int>& choices, const char* separator, const char* lastSeparator);
juce::String wordList(const std::vector<const char*>& words, const char* separator,
                      const char* lastSeparator);

// A parameter's range and default, in its unit.
struct ParameterFacts
{
    float low = 0.0f;
    float high = 0.0f;
    float defaultValue = 0.0f;
};

using ParameterLookup = std::function<ParameterFacts(const juce::String& parameterId)>;

// "--gain 25 is out of range: 0 to 24 dB", or nothing when the value lies within the range.
// The range an option takes: its parameter's, reaching lower where the renderer takes more.
ParameterFacts optionFacts(const OptionSpec& spec, ParameterFacts facts);
std::optional<juce::String> rangeError(const OptionSpec& spec, float value, const ParameterFacts& facts);

// Relative paths are taken from workingDirectory. Syntax only: value ranges and preset
// names are checked against the processor itself (see ProcessorSetup).
ParsedOptions parseOptions(const juce::StringArray& arguments, const juce::File& workingDirectory);

// The ranges and defaults of the plug-in's parameters come from parameterFacts.
juce::String usageText(const ParameterLookup& parameterFacts);

} // namespace qo::tools
