#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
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
    // Keeps the highest momentary (400 ms) and short-term (3 s) loudness, looked at every 100 ms as
    // EBU Tech 3341 asks; each from when its first window is full.
    void keepMaxima() { maxima = true; }
    void add(const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    // Decibels; minus infinity for silence (and, for loudness, for signals under the gate
    // or shorter than one 400 ms block).
    double samplePeakDb() const;
    double truePeakDb() const;
    double integratedLufs() const;
    // Minus infinity when never measured (a stream shorter than the window).
    double maxMomentaryLufs() const { return maxMomentary; }
    double maxShortTermLufs() const { return maxShortTerm; }
    // EBU Tech 3342 loudness range in LU; 0 when too short or too quiet to have one.
    double loudnessRangeLu() const;
    // The integrated loudness of several streams measured as one programme (an album's tracks).
    static double integratedLufs(const std::vector<const LoudnessMeter*>& meters);

private:
    struct State; // the library's measurement state
    std::unique_ptr<State> state;
    int channels;
    std::vector<float> interleaved;
    bool maxima = false;
    static constexpr int momentaryHops = 4, shortTermHops = 30; // 100 ms steps
    static constexpr double loudnessOffset = 0.691;             // BS.1770's, between energy and LUFS
    juce::int64 hopFrames = 0, fedFrames = 0;
    std::array<double, shortTermHops> hopEnergies{};
    double maxMomentary = -HUGE_VAL, maxShortTerm = -HUGE_VAL;

    void addFrames(const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);
};

double gainToDb(double gain);

} // namespace qo::tools
