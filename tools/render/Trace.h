#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace qo::tools
{

// Input and output envelopes and the gain reduction of a render, folded into a fixed
// number of bins along the output's time line, for the plot and the report.
class Trace
{
public:
    Trace(juce::int64 totalFrames, double sampleRate, int numBins = 1200);

    // Positions are output frames; parts outside the time line are ignored.
    void addInput(const juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                  juce::int64 position);
    void addOutput(const juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                   juce::int64 position);
    void addGainReduction(juce::int64 position, juce::int64 numFrames, float gainDb);

    // Where no metering is available: output peak over input peak, less the input gain,
    // wherever the input is above -60 dBFS. Replaces the gain reduction of every bin.
    void deriveGainReductionFromLevels(float inputGainDb);

    int getNumBins() const { return static_cast<int>(inputPeak.size()); }
    juce::int64 getTotalFrames() const { return totalFrames; }
    double getSampleRate() const { return sampleRate; }
    const std::vector<float>& getInputPeaks() const { return inputPeak; }
    const std::vector<float>& getOutputPeaks() const { return outputPeak; }
    const std::vector<float>& getGainReductionDb() const { return gainReduction; } // 0 or below
    float getDeepestGainReductionDb() const;

private:
    template <typename Fn> void forEachBin(juce::int64 position, juce::int64 numFrames, Fn&& fn);
    void addPeaks(std::vector<float>& peaks, const juce::AudioBuffer<float>& buffer, int startSample,
                  int numSamples, juce::int64 position);

    juce::int64 totalFrames;
    double sampleRate;
    std::vector<float> inputPeak, outputPeak, gainReduction;
};

} // namespace qo::tools
