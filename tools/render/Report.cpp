/*
 * Turns a filled RenderReport into a plain text report and a JSON one, and judges whether a codec
 * check passed. The writers measure nothing: they read the report's fields, so the render has to
 * fill these first, the sample rate above all, as it is a divisor. Small helpers at the top format
 * levels, table rows and channel names for the text, while the JSON path sends its levels through
 * jsonNumber, which rounds them and turns values that aren't finite into null. Both paths read the
 * same fields but differ in what they leave out when a value is missing.
 */
#include "tools/render/Report.h"

#include <cmath>

namespace qo::tools
{

namespace
{

// An MP3 frame: encoders' padding makes headers and decoders differ by less.
constexpr juce::int64 maxFrameMismatch = 1152;

// The plus sign is chosen from the unrounded value, so 0.001 gives "+0.00", while zero gets no
// sign and negative values bring their own.
juce::String db(double value, const char* unit)
{
    // Silence has a level of minus infinity, which is spelled out here rather than left to the
    // number formatting.
    if (std::isinf(value) && value < 0.0)
        return juce::String("-inf ") + unit;
    return (value > 0.0 ? "+" : "") + juce::String(value, 2) + " " + unit;
}

// Both value columns are right-aligned, so units line up below each other. Padding only adds
// spaces: a text longer than its column isn't cut but pushes the rest of the row to the right.
juce::String row(const juce::String& label, const juce::String& in, const juce::String& out)
{
    return "  " + label.paddedRight(' ', 22) + in.paddedLeft(' ', 12) + out.paddedLeft(' ', 14) + "\n";
}

// The channel count is tested first, so a lone channel 0 is "mono" and not "left". Indexes from 2
// on are shown counting from one: index 2 is "channel 3".
juce::String channelName(size_t channel, size_t channels)
{
    return channels == 1  ? juce::String("mono")
           : channel == 0 ? juce::String("left")
           : channel == 1 ? juce::String("right")
                          : "channel " + juce::String(channel + 1);
}

// One entry per channel, such as "-52.10 dBFS left, -inf dBFS right"; no channels give an empty
// text.
juce::String dcText(const std::vector<double>& offsetsDb)
{
    juce::StringArray parts;
    for (size_t ch = 0; ch < offsetsDb.size(); ++ch)
        parts.add(db(offsetsDb[ch], "dBFS") + " " + channelName(ch, offsetsDb.size()));
    return parts.joinIntoString(", ");
}

// Each phrase starts with its own semicolon because it is appended inside the target line's
// brackets. An empty or unknown identifier adds nothing, so a new one needs a phrase here to be
// seen in the text; the JSON writes the identifier as it is.
juce::String limitText(const juce::String& limitedBy)
{
    if (limitedBy == "dcOffset")
        return "; held back by the input's DC offset";
    if (limitedBy == "gainReduction")
        return "; held back by the limiter's gain reduction";
    if (limitedBy == "gainRange")
        return "; at the end of the gain's range";
    return {};
}

// One decimal below 10 and whole numbers from there: 3.27 gives "3.3x" and 12.4 gives "12x".
juce::String factorText(double factor)
{
    return (factor >= 10.0 ? juce::String(juce::roundToInt(factor)) : juce::String(factor, 1)) + "x";
}

} // namespace

// With a target of -1 dB, a decoded peak of -0.95 passes within the tolerance and -0.85 fails. A
// single sample over full scale fails the check whatever the peak.
CodecCheckReport CodecCheckReport::judge(const juce::String& codec, double truePeakDb, juce::int64 overs,
                                         double ceilingDb, double targetDbtp)
{
    // Fills the first three fields by position, so their order in the struct matters.
    CodecCheckReport report{codec, truePeakDb, overs};
    constexpr double toleranceDb = 0.1;
    report.targetDbtp = targetDbtp;
    report.passed = truePeakDb <= targetDbtp + toleranceDb && overs == 0;
    // The overshoot over the target (at least what takes a sample over 0 dBFS) off the ceiling,
    // rounded down to its steps so that the suggestion is on the safe side.
    const double overshoot = std::max({0.0, truePeakDb - targetDbtp, overs > 0 ? truePeakDb : 0.0});
    // With ceiling and target at -1 and a peak of -0.45, the overshoot is 0.55, and -1.55 is
    // floored to -1.6. The term for overs decides only when the target is above 0 dB, since
    // otherwise the distance to the target is at least as large. The result never goes below -24
    // dB. It is also worked out for a passed check, where both writers leave it out.
    report.passingCeilingDb = std::max(-24.0, std::floor((ceilingDb - overshoot) * 10.0) / 10.0);
    return report;
}

// Seconds of audio per second spent in the processor: 480000 frames at 48000 Hz are 10 s, so 0.5 s
// of work gives 20. Without a measured time the result is 0 instead of a division by zero.
double RenderReport::realTimeFactor() const
{
    const auto audioSeconds = static_cast<double>(inputFrames) / sampleRate;
    return processSeconds > 0.0 ? audioSeconds / processSeconds : 0.0;
}

// The same ratio over the whole run, file reading and writing included.
double RenderReport::overallRealTimeFactor() const
{
    const auto audioSeconds = static_cast<double>(inputFrames) / sampleRate;
    return totalSeconds > 0.0 ? audioSeconds / totalSeconds : 0.0;
}

juce::String RenderReport::dcWarning() const
{
    // A filter silences the warning whatever offsets were measured, because the limiter no longer
    // sees them.
    if (dcFilter.isNotEmpty())
        return {};
    juce::StringArray over;
    // Only channels strictly over the limit are listed; exactly -40 dBFS is not. The name is built
    // from the full channel count, so one offending side of a stereo file is still "left" or
    // "right", not "mono".
    for (size_t ch = 0; ch < in.dcOffsetDb.size(); ++ch)
        if (in.dcOffsetDb[ch] > dcWarningDbfs)
            over.add(channelName(ch, in.dcOffsetDb.size()) + " " + db(in.dcOffsetDb[ch], "dBFS"));
    if (over.isEmpty())
        return {};
    return "the input has a DC offset over " + juce::String(dcWarningDbfs, 0) + " dBFS (" +
           over.joinIntoString(", ") +
           "), which the limiter holds to the ceiling too; --dc-filter removes it";
}

// Starts with a space so that it can follow the settings directly; a preset with overridden values
// reads like (preset "Default", changed).
juce::String RenderReport::presetText() const
{
    if (preset.isEmpty())
        return {};
    return " (preset \"" + preset + "\"" + (presetChanged ? ", changed)" : ")");
}

juce::String RenderReport::toText() const
{
    juce::String text;
    // The latency in milliseconds comes from the processing rate: 240 samples at 48000 Hz are 5.00
    // ms.
    text << "QoLimiter render report\n"
         << "  input:    " << input.getFullPathName() << "\n"
         << "            " << inputFormat << "\n"
         << "  output:   " << output.getFullPathName() << "\n"
         << "            " << outputFormat << "\n"
         << "  settings: " << settings << presetText() << "\n"
         << "  latency:  " << latencySamples << " samples ("
         << juce::String(1000.0 * latencySamples / sampleRate, 2) << " ms), "
         << (latencyCompensated ? "compensated: the output is aligned with the input"
                                : "kept: the output is delayed by it and longer by it")
         << "\n"
         << "  block:    " << blockSize << " samples\n";
    if (inputSampleRate != sampleRate)
        text << "  rate:     " << juce::roundToInt(inputSampleRate) << " Hz converted to "
             << juce::roundToInt(sampleRate) << " Hz before the limiter (libsoxr, very high quality)\n";
    if (loudnessTarget)
        text << "  target:   " << juce::String(loudnessTarget->targetLufs, 1) << " LUFS, "
             << (loudnessTarget->reached ? "reached" : "not reached") << " with gain "
             << juce::String(loudnessTarget->gainDb, 2) << " dB (" << loudnessTarget->measuringRenders
             << " measuring renders" << limitText(loudnessTarget->limitedBy) << ")\n";
    if (dcFilter.isNotEmpty())
        text << "  dc filter: " << dcFilter << " on the input, before the limiter\n";
    // Damage takes precedence, so an input that stopped decoding early isn't also reported for its
    // frame count. A negative header count means there is nothing to compare, and a difference of
    // exactly 1152 frames is still accepted.
    if (inputDamage.isNotEmpty())
        text << "  warning:  the input is damaged: " << inputDamage << "; only what decoded was rendered\n";
    else if (headerFrames >= 0 && std::abs(headerFrames - decodedFrames) > maxFrameMismatch)
        text << "  warning:  the input's header announces " << headerFrames << " frames, but "
             << decodedFrames << " decode; those were rendered\n";
    if (const auto warning = dcWarning(); warning.isNotEmpty())
        text << "  warning:  " << warning << "\n";
    if (nonFiniteInputSamples > 0)
        text << "  warning:  the input held " << nonFiniteInputSamples
             << " non-finite samples (NaN or infinity); they were rendered as silence\n";
    text << "\n" << row("", "input", "output");
    text << row("sample peak", db(in.samplePeakDb, "dBFS"), db(out.samplePeakDb, "dBFS"));
    text << row("true peak (BS.1770)", db(in.truePeakDb, "dBTP"), db(out.truePeakDb, "dBTP"));
    text << row("integrated loudness", db(in.loudnessLufs, "LUFS"), db(out.loudnessLufs, "LUFS"));
    // These rows describe the output alone, so their input column stays empty. The output's count
    // of samples over full scale appears in the text only along with a codec check, but in the
    // JSON regardless.
    if (codecCheck)
    {
        text << row("samples over 0 dBFS", "", juce::String(outputSamplesOverFullScale));
        text << row("decoded " + codecCheck->codec, "", db(codecCheck->truePeakDb, "dBTP"));
        text << row("  samples over 0 dBFS", "", juce::String(codecCheck->samplesOverFullScale));
        text << row("  codec check", "",
                    codecCheck->passed
                        ? juce::String("passed")
                        : "failed: a ceiling of " + juce::String(codecCheck->passingCeilingDb, 1) +
                              " dB would pass");
    }
    // A range is a width and not a level, so it is printed without the sign that db() would add.
    text << row("loudness range", juce::String(in.loudnessRangeLu, 2) + " LU",
                juce::String(out.loudnessRangeLu, 2) + " LU");
    text << row("max momentary", db(in.maxMomentaryLufs, "LUFS"), db(out.maxMomentaryLufs, "LUFS"));
    text << row("max short-term", db(in.maxShortTermLufs, "LUFS"), db(out.maxShortTermLufs, "LUFS"));
    text << "\n"
         << "  input DC offset:      " << dcText(in.dcOffsetDb) << "\n"
         << "  output DC offset:     " << dcText(out.dcOffsetDb) << "\n"
         << "  max gain reduction:   " << juce::String(maxGainReductionDb, 2) << " dB"
         << (gainReductionFromMetering ? " (limiter metering)" : " (from input and output levels)") << "\n"
         << "  real-time factor:     " << factorText(realTimeFactor()) << " in the processor, "
         << factorText(overallRealTimeFactor()) << " with file input and output\n";
    return text;
}

// JSON can't hold infinity or NaN, so these become a void var, which is written as null. Otherwise
// the value is scaled, rounded and scaled back: -0.004 at two decimals rounds to -0.0, which the
// final addition turns into plain 0.
juce::var jsonNumber(double value, int decimals)
{
    if (!std::isfinite(value))
        return {};
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale + 0.0; // + 0.0: no "-0.0"
}

// Call this on an empty object before setting other keys, since properties keep the order in which
// they were added. The arguments stay separate array entries, so one containing spaces remains
// recognisable; no arguments give an empty array, not null.
void RenderReport::addJsonHeader(juce::DynamicObject& root, const juce::StringArray& arguments)
{
    root.setProperty("schemaVersion", jsonSchemaVersion);
    root.setProperty("version", QO_VERSION);
    juce::Array<juce::var> line;
    for (const auto& argument : arguments)
        line.add(argument);
    root.setProperty("commandLine", line);
}

namespace
{
juce::var number(double value)
{
    return jsonNumber(value);
}

// Input and output share this layout, so a script can read both the same way. The offsets form an
// array in channel order, where a channel with no offset at all (minus infinity) is null but keeps
// its place.
juce::var side(const juce::File& file, const juce::String& format, juce::int64 frames,
               const LevelMeasurement& levels)
{
    // The object is reference-counted: the var returned at the end takes hold of it, and it is
    // deleted along with the last var that refers to it.
    auto* object = new juce::DynamicObject();
    object->setProperty("file", file.getFullPathName());
    object->setProperty("format", format);
    object->setProperty("frames", frames);
    object->setProperty("samplePeakDbfs", number(levels.samplePeakDb));
    object->setProperty("truePeakDbtp", number(levels.truePeakDb));
    object->setProperty("loudnessLufs", number(levels.loudnessLufs));
    object->setProperty("loudnessRangeLu", number(levels.loudnessRangeLu));
    juce::Array<juce::var> dc;
    for (const auto offset : levels.dcOffsetDb)
        dc.add(number(offset));
    object->setProperty("dcOffsetDbfs", dc);
    object->setProperty("maxMomentaryLufs", number(levels.maxMomentaryLufs));
    object->setProperty("maxShortTermLufs", number(levels.maxShortTermLufs));
    return juce::var(object);
}
} // namespace

juce::String RenderReport::toJson() const
{
    return juce::JSON::toString(toVar()) + "\n";
}

// Single values that don't apply are written as null, so their keys are still there. The
// codecCheck and loudnessTarget objects are different: without a check or target, the whole key is
// left out, and a script has to test for it.
juce::var RenderReport::toVar() const
{
    auto* settingsObject = new juce::DynamicObject();
    settingsObject->setProperty("text", settings);
    settingsObject->setProperty("preset", preset.isEmpty() ? juce::var() : juce::var(preset));
    settingsObject->setProperty("presetChanged", presetChanged);
    settingsObject->setProperty("inputGainDb", number(inputGainDb));
    settingsObject->setProperty("ceilingDb", number(ceilingDb));
    settingsObject->setProperty("releaseMs", number(releaseMs));
    settingsObject->setProperty("truePeak", truePeak);
    settingsObject->setProperty("dcFilter", dcFilter.isEmpty() ? juce::var() : juce::var(dcFilter));
    settingsObject->setProperty("dcFilterHz", dcFilter.isEmpty() ? juce::var() : juce::var(dcFilterHz));

    auto* root = new juce::DynamicObject();
    addJsonHeader(*root, commandLine);
    root->setProperty("input", side(input, inputFormat, inputFrames, in));
    // The var refers to a shared object, so the two keys that only the output has can be added to
    // it after side() has built it.
    auto outputSide = side(output, outputFormat, outputFrames, out);
    outputSide.getDynamicObject()->setProperty("bits", outputBits);
    outputSide.getDynamicObject()->setProperty("dither", dither);
    root->setProperty("output", outputSide);
    root->setProperty("settings", juce::var(settingsObject));
    root->setProperty("sampleRateHz", sampleRate);
    root->setProperty("inputSampleRateHz", inputSampleRate);
    root->setProperty("blockSamples", blockSize);
    root->setProperty("latencySamples", latencySamples);
    root->setProperty("latencyCompensated", latencyCompensated);
    root->setProperty("nonFiniteInputSamples", nonFiniteInputSamples);
    // Only the negative marker becomes null; a count of 0 frames is a real figure and stays 0.
    root->setProperty("headerFrames", headerFrames >= 0 ? juce::var(headerFrames) : juce::var());
    root->setProperty("decodedFrames", decodedFrames >= 0 ? juce::var(decodedFrames) : juce::var());
    root->setProperty("inputDamage", inputDamage.isNotEmpty() ? juce::var(inputDamage) : juce::var());
    root->setProperty("maxGainReductionDb", number(maxGainReductionDb));
    root->setProperty("gainReductionFromMetering", gainReductionFromMetering);
    // Times get three decimals, as a short render would vanish at two: 0.004 s would become 0.
    root->setProperty("processSeconds", jsonNumber(processSeconds, 3));
    root->setProperty("totalSeconds", jsonNumber(totalSeconds, 3));
    root->setProperty("outputSamplesOverFullScale", outputSamplesOverFullScale);
    if (codecCheck)
    {
        auto* check = new juce::DynamicObject();
        check->setProperty("codec", codecCheck->codec);
        check->setProperty("truePeakDbtp", number(codecCheck->truePeakDb));
        check->setProperty("samplesOverFullScale", codecCheck->samplesOverFullScale);
        check->setProperty("targetDbtp", number(codecCheck->targetDbtp));
        check->setProperty("passed", codecCheck->passed);
        // A passed check has no ceiling to suggest, so the figure that judge() worked out is
        // replaced by null.
        check->setProperty("passingCeilingDb",
                           codecCheck->passed ? juce::var() : number(codecCheck->passingCeilingDb));
        root->setProperty("codecCheck", juce::var(check));
    }
    if (loudnessTarget)
    {
        auto* target = new juce::DynamicObject();
        target->setProperty("targetLufs", number(loudnessTarget->targetLufs));
        target->setProperty("gainDb", number(loudnessTarget->gainDb));
        target->setProperty("reached", loudnessTarget->reached);
        target->setProperty("measuringRenders", loudnessTarget->measuringRenders);
        target->setProperty("limitedBy", loudnessTarget->limitedBy.isEmpty()
                                             ? juce::var()
                                             : juce::var(loudnessTarget->limitedBy));
        root->setProperty("loudnessTarget", juce::var(target));
    }
    return juce::var(root);
}

} // namespace qo::tools
