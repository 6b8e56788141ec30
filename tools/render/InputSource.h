#pragma once

#include "tools/render/DcOffset.h"
#include "tools/render/LoudnessMeter.h"
#include "tools/render/RateConverter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

namespace qo::tools
{

// The render's input at the processing rate: the file's frames in order, measured as they are
// read (at the file's own rate), with non-finite samples silenced and counted; converted to
// another rate first when one is asked for. `loudnessMaxima` has the meter keep the highest
// momentary and short-term loudness too.
class InputSource
{
public:
    InputSource(juce::AudioFormatReader& reader, std::optional<double> processingRate,
                bool loudnessMaxima = false);

    bool isValid() const { return inputMeter.isValid() && (!converter || converter->isValid()); }
    double getRate() const { return rate; }
    // Frames at the processing rate.
    juce::int64 getLength() const { return length; }
    // The next `n` frames into channels [0, n) of `buffer`; false when the file cannot be read.
    bool read(juce::AudioBuffer<float>& buffer, int n);

    const LoudnessMeter& getInputMeter() const { return inputMeter; }
    const DcMeter& getDcMeter() const { return dcMeter; }
    juce::int64 getNonFiniteSamples() const { return nonFinite; }

private:
    bool readFile(juce::AudioBuffer<float>& buffer, int n);

    juce::AudioFormatReader& reader;
    const int channels;
    double rate;
    juce::int64 length;
    LoudnessMeter inputMeter;
    DcMeter dcMeter;
    juce::int64 filePosition = 0, nonFinite = 0;
    std::optional<RateConverter> converter;
    juce::AudioBuffer<float> fileBlock;
    std::vector<std::vector<float>> converted; // made and not yet handed out
    size_t convertedStart = 0;
    bool inputEnded = false;
};

} // namespace qo::tools
