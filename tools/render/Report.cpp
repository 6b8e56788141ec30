#include "tools/render/Report.h"

#include <cmath>

namespace qo::tools
{

namespace
{

juce::String db(double value, const char* unit)
{
    if (std::isinf(value) && value < 0.0)
        return juce::String("-inf ") + unit;
    return (value > 0.0 ? "+" : "") + juce::String(value, 2) + " " + unit;
}

juce::String row(const juce::String& label, const juce::String& in, const juce::String& out)
{
    return "  " + label.paddedRight(' ', 22) + in.paddedLeft(' ', 12) + out.paddedLeft(' ', 14) + "\n";
}

juce::String factorText(double factor)
{
    return (factor >= 10.0 ? juce::String(juce::roundToInt(factor)) : juce::String(factor, 1)) + "x";
}

} // namespace

double RenderReport::realTimeFactor() const
{
    const auto audioSeconds = static_cast<double>(inputFrames) / sampleRate;
    return processSeconds > 0.0 ? audioSeconds / processSeconds : 0.0;
}

double RenderReport::overallRealTimeFactor() const
{
    const auto audioSeconds = static_cast<double>(inputFrames) / sampleRate;
    return totalSeconds > 0.0 ? audioSeconds / totalSeconds : 0.0;
}

juce::String RenderReport::presetText() const
{
    if (preset.isEmpty())
        return {};
    return " (preset \"" + preset + "\"" + (presetChanged ? ", changed)" : ")");
}

juce::String RenderReport::toText() const
{
    juce::String text;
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
    if (nonFiniteInputSamples > 0)
        text << "  warning:  the input held " << nonFiniteInputSamples
             << " non-finite samples (NaN or infinity); they were rendered as silence\n";
    text << "\n" << row("", "input", "output");
    text << row("sample peak", db(in.samplePeakDb, "dBFS"), db(out.samplePeakDb, "dBFS"));
    text << row("true peak (BS.1770)", db(in.truePeakDb, "dBTP"), db(out.truePeakDb, "dBTP"));
    text << row("integrated loudness", db(in.loudnessLufs, "LUFS"), db(out.loudnessLufs, "LUFS"));
    text << "\n"
         << "  max gain reduction:   " << juce::String(maxGainReductionDb, 2) << " dB"
         << (gainReductionFromMetering ? " (limiter metering)" : " (from input and output levels)") << "\n"
         << "  real-time factor:     " << factorText(realTimeFactor()) << " in the processor, "
         << factorText(overallRealTimeFactor()) << " with file input and output\n";
    return text;
}

} // namespace qo::tools
