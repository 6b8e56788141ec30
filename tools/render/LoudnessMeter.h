#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace qo::tools
{

// ITU-R BS.1770 measurement through libebur128: sample peak, true peak, integrated loudness and
// loudness range of a stream fed block by block.
class LoudnessMeter
{
public:
    // `peaksOnly` measures the sample and true peaks alone, at a fraction of the cost.
    LoudnessMeter(int numChannels, double sampleRate, bool peaksOnly = false);
    ~LoudnessMeter();

    bool isValid() const { return state != nullptr; }
    void add(const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    // Decibels; minus infinity for silence (and, for loudness, for signals under the gate
    // or shorter than one 400 ms block).
    double samplePeakDb() const;
    double truePeakDb() const;
    double integratedLufs() const;
    // EBU Tech 3342 loudness range in LU; 0 when too short or too quiet to have one.
    double loudnessRangeLu() const;
    // The integrated loudness of several streams measured as one programme (an album's tracks).
    static double integratedLufs(const std::vector<const LoudnessMeter*>& meters);

private:
    struct State; // the library's measurement state
    std::unique_ptr<State> state;
    int channels;
    std::vector<float> interleaved;
};

double gainToDb(double gain);

} // namespace qo::tools
