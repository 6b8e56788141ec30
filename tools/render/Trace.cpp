/*
 * Folds the levels of a render of any length into a fixed number of bins, so memory does not grow
 * with the file. Each block arrives with its position on the output's time line and is split at
 * the bin borders. Peaks keep the largest value and gain reduction the smallest, so blocks may
 * come in any order. Deriving the reduction from levels reads both peak envelopes and has to wait
 * until they are complete.
 */
#include "tools/render/Trace.h"

#include <algorithm>
#include <cmath>

namespace qo::tools
{

// At least one frame and one bin are kept, since forEachBin divides by both and the deepest
// reduction needs a non-empty vector. The other two vectors take their size from inputPeak, which
// works because it is declared before them.
Trace::Trace(juce::int64 frames, double rate, int numBins)
    : totalFrames(std::max<juce::int64>(frames, 1)), sampleRate(rate),
      inputPeak(static_cast<size_t>(std::max(numBins, 1)), 0.0f), outputPeak(inputPeak.size(), 0.0f),
      gainReduction(inputPeak.size(), 0.0f)
{
}

// Calls fn(bin, offset, count) for each piece of [position, position + numFrames) that
// falls into one bin; offset counts from position.
template <typename Fn> void Trace::forEachBin(juce::int64 position, juce::int64 numFrames, Fn&& fn)
{
    const auto bins = static_cast<juce::int64>(inputPeak.size());
    auto begin = std::max<juce::int64>(position, 0);
    const auto end = std::min(position + numFrames, totalFrames);
    while (begin < end)
    {
        // With 10 frames in 4 bins, the bins start at frames 0, 3, 5 and 8. When there are more
        // bins than frames, some bins are never visited and keep their initial 0.
        const auto bin = begin * bins / totalFrames;
        // First frame of the next bin: the smallest f with f * bins / total > bin.
        const auto binEnd = std::min(end, ((bin + 1) * totalFrames + bins - 1) / bins);
        fn(static_cast<size_t>(bin), begin - position, binEnd - begin);
        begin = binEnd;
    }
}

void Trace::addPeaks(std::vector<float>& peaks, const juce::AudioBuffer<float>& buffer, int startSample,
                     int numSamples, juce::int64 position)
{
    forEachBin(position, numSamples,
               [&](size_t bin, juce::int64 offset, juce::int64 count)
               {
                   for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                   {
                       const auto* data = buffer.getReadPointer(ch, startSample + static_cast<int>(offset));
                       // Infinity does pass the comparison, and the finite check then keeps the
                       // old peak.
                       for (juce::int64 i = 0; i < count; ++i)
                           if (const auto m = std::abs(data[i]); m > peaks[bin]) // NaN never wins
                               peaks[bin] = std::isfinite(m) ? m : peaks[bin];
                   }
               });
}

void Trace::addInput(const juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                     juce::int64 position)
{
    addPeaks(inputPeak, buffer, startSample, numSamples, position);
}

void Trace::addOutput(const juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                      juce::int64 position)
{
    addPeaks(outputPeak, buffer, startSample, numSamples, position);
}

void Trace::addGainReduction(juce::int64 position, juce::int64 numFrames, float gainDb)
{
    forEachBin(position, numFrames,
               [&](size_t bin, juce::int64, juce::int64)
               { gainReduction[bin] = std::min(gainReduction[bin], gainDb); });
}

void Trace::deriveGainReductionFromLevels(float inputGainDb)
{
    constexpr float floor = 0.001f; // -60 dBFS
    for (size_t i = 0; i < inputPeak.size(); ++i)
    {
        gainReduction[i] = 0.0f;
        if (inputPeak[i] > floor)
        {
            // With both peaks at 0.5 and 6 dB of input gain, the ratio is 0 dB and the reduction
            // -6 dB. The lower limit on the output peak keeps the logarithm finite when the output
            // is silent.
            const auto ratioDb =
                20.0f * std::log10(std::max(outputPeak[i], 1.0e-9f) / inputPeak[i]) - inputGainDb;
            gainReduction[i] = std::min(0.0f, ratioDb);
        }
    }
}

float Trace::getDeepestGainReductionDb() const
{
    return *std::min_element(gainReduction.begin(), gainReduction.end());
}

} // namespace qo::tools
