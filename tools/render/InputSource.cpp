/*
 * Hands the render its frames in order, straight from the reader or through a rate converter. File
 * frames come in through readFile() on both paths, so cleaning and metering happen there, before
 * any conversion. With a converter, finished frames wait in `converted`, where convertedStart
 * marks the first one not yet handed out. Reading only goes forward, and a failed file read
 * returns false without moving filePosition.
 */
#include "tools/render/InputSource.h"

#include <cmath>

namespace qo::tools
{

namespace
{
constexpr int fileBlockFrames = 8192;
}

InputSource::InputSource(juce::AudioFormatReader& r, std::optional<double> processingRate,
                         bool loudnessMaxima)
    : reader(r), channels(static_cast<int>(r.numChannels)), rate(processingRate.value_or(r.sampleRate)),
      length(r.lengthInSamples), inputMeter(channels, r.sampleRate), dcMeter(channels)
{
    if (loudnessMaxima)
        inputMeter.keepMaxima();
    if (rate != reader.sampleRate)
    {
        converter.emplace(reader.sampleRate, rate, channels);
        // Rounded to the nearest frame: 1000 frames taken from 44100 to 48000 Hz make 1088.4, so
        // the length is 1088.
        length = std::llround(static_cast<double>(reader.lengthInSamples) * rate / reader.sampleRate);
        fileBlock.setSize(channels, fileBlockFrames);
        converted.resize(static_cast<size_t>(channels));
    }
}

bool InputSource::readFile(juce::AudioBuffer<float>& buffer, int n)
{
    if (!reader.read(&buffer, 0, n, filePosition, true, true))
        return false;
    filePosition += n;
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* data = buffer.getWritePointer(ch);
        // This has to come before the meters: a single NaN would stay in the loudness filter's
        // feedback and spoil all that follows.
        for (int i = 0; i < n; ++i)
            if (!std::isfinite(data[i]))
            {
                data[i] = 0.0f;
                ++nonFinite;
            }
    }
    inputMeter.add(buffer, 0, n);
    dcMeter.add(buffer, 0, n);
    return true;
}

bool InputSource::read(juce::AudioBuffer<float>& buffer, int n)
{
    if (!converter)
        return readFile(buffer, n);

    // Convert file blocks until n frames wait, or the file has ended and the converter is drained.
    while (converted[0].size() - convertedStart < static_cast<size_t>(n) && !inputEnded)
    {
        const auto left = reader.lengthInSamples - filePosition;
        const int take = static_cast<int>(std::min<juce::int64>(fileBlockFrames, left));
        if (take > 0 && !readFile(fileBlock, take))
            return false;
        // A take of 0 is what drains the converter, so this call is still made once after the last
        // file frames, and only then is inputEnded set.
        converter->process(fileBlock, take, converted);
        inputEnded = take == 0;
    }
    // The converter's length may differ from the rounded one by a frame: silence makes it up.
    const auto available = static_cast<int>(std::min<size_t>(n, converted[0].size() - convertedStart));
    for (int ch = 0; ch < channels; ++ch)
    {
        std::copy_n(converted[(size_t)ch].data() + convertedStart, available, buffer.getWritePointer(ch));
        std::fill_n(buffer.getWritePointer(ch) + available, n - available, 0.0f);
    }
    convertedStart += static_cast<size_t>(available);
    // Drop what was handed out once it is most of the store.
    if (convertedStart > 65536)
    {
        // All channels lose the same number of frames, so one convertedStart still serves them
        // all.
        for (auto& channel : converted)
            channel.erase(channel.begin(), channel.begin() + static_cast<std::ptrdiff_t>(convertedStart));
        convertedStart = 0;
    }
    return true;
}

} // namespace qo::tools
