#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace qo::tools
{

// Parameter values asked for on the command line; a preset is applied first, explicit
// values then override it, and whatever is left stays at the plug-in's defaults.
struct ParameterSettings
{
    std::optional<juce::String> preset;
    std::optional<float> gainDb;
    std::optional<float> ceilingDb;
    std::optional<float> releaseMs;
    std::optional<bool> truePeak;
};

struct Options
{
    enum class Command
    {
        help,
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
    std::optional<int> bitsPerSample;
};

struct ParsedOptions
{
    std::optional<Options> options;
    juce::String error; // set when options is empty
};

// Relative paths are taken from workingDirectory. Syntax only: value ranges and preset
// names are checked against the processor itself (see ProcessorSetup).
ParsedOptions parseOptions(const juce::StringArray& arguments, const juce::File& workingDirectory);

juce::String usageText();

} // namespace qo::tools
