#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace qo::tools
{

struct LevelMeasurement
{
    double samplePeakDb = 0.0;
    double truePeakDb = 0.0;
    double loudnessLufs = 0.0;
    double loudnessRangeLu = 0.0;
    std::vector<double> dcOffsetDb; // each channel's mean, in dBFS
    double maxMomentaryLufs = 0.0;  // the loudest 400 ms
    double maxShortTermLufs = 0.0;  // the loudest 3 s
};

// A render whose gain was searched for a loudness target.
struct LoudnessTargetReport
{
    double targetLufs = 0.0;
    float gainDb = 0.0f;
    int measuringRenders = 0;
    bool reached = false;
    // What kept a missed target out of reach: "dcOffset", "gainReduction" or "gainRange".
    juce::String limitedBy;
};

// The output encoded with a lossy codec and decoded again.
struct CodecCheckReport
{
    juce::String codec; // "MP3 320 kb/s"
    double truePeakDb = 0.0;
    juce::int64 samplesOverFullScale = 0;
    // Passed: the decoded true peak within 0.1 dB of its target (the ceiling unless another is
    // given), and no sample over 0 dBFS. A failed check names the ceiling that would pass: the
    // decoded overshoot over the target taken off the ceiling.
    double targetDbtp = 0.0;
    bool passed = true;
    double passingCeilingDb = 0.0;

    static CodecCheckReport judge(const juce::String& codec, double truePeakDb, juce::int64 overs,
                                  double ceilingDb, double targetDbtp);
};

// A figure for JSON, rounded to the precision it is measured with (3.53, not 3.529999971389771);
// null when it has no value.
juce::var jsonNumber(double value, int decimals = 2);

struct RenderReport
{
    juce::File input, output;
    juce::String inputFormat, outputFormat; // describeAudio texts
    juce::String settings;
    juce::String preset;             // empty when none was asked for
    bool presetChanged = false;      // explicit values overrode some of the preset
    juce::String presetText() const; // ' (preset "Default")' or empty
    float ceilingDb = 0.0f;
    float inputGainDb = 0.0f;
    float releaseMs = 0.0f;
    bool truePeak = true;
    int outputBits = 0;
    juce::String dither;           // "tpdf", "shaped" or "off" (none applied)
    juce::StringArray commandLine; // the arguments as given, when from the command line
    int blockSize = 0;
    int latencySamples = 0;
    bool latencyCompensated = true;
    double sampleRate = 0.0;      // the output's, at which the limiter ran
    double inputSampleRate = 0.0; // the input file's
    juce::int64 inputFrames = 0, outputFrames = 0;
    juce::int64 nonFiniteInputSamples = 0;
    // Compressed inputs: what the header announced and what decoded (-1 when not applicable),
    // and where decoding stopped early, if it did.
    juce::int64 headerFrames = -1, decodedFrames = -1;
    juce::String inputDamage;
    juce::String dcFilter; // the filter taking DC off the input, empty when none
    double dcFilterHz = 0.0;
    LevelMeasurement in, out;
    float maxGainReductionDb = 0.0f; // 0 or below
    bool gainReductionFromMetering = false;
    double processSeconds = 0.0; // inside processBlock only
    double totalSeconds = 0.0;   // reading, processing, measuring and writing
    std::optional<LoudnessTargetReport> loudnessTarget;
    juce::int64 outputSamplesOverFullScale = 0;
    std::optional<CodecCheckReport> codecCheck;

    // DC over this takes a share of the headroom that shows in the limiter's work.
    static constexpr double dcWarningDbfs = -40.0;
    // The warning about the input's DC, or empty when it is under the limit or filtered.
    juce::String dcWarning() const;

    double realTimeFactor() const;
    double overallRealTimeFactor() const;
    juce::String toText() const;
    // The same figures for scripts: stable keys, each with its unit in its name; a level that
    // has no value (the loudness of silence) is null.
    juce::String toJson() const;
    // Bumped when a key changes its meaning or goes; new keys leave it as it is.
    static constexpr int jsonSchemaVersion = 1;
    // The keys every JSON report starts with: schemaVersion, version and commandLine.
    static void addJsonHeader(juce::DynamicObject& root, const juce::StringArray& commandLine);
    juce::var toVar() const;
};

} // namespace qo::tools
