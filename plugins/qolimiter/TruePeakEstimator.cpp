#include "plugins/qolimiter/TruePeakEstimator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qo::plugins::qolimiter
{

namespace
{
constexpr int historyLength = dsp::interpolatorTaps - 1;
constexpr int readingRoom = 8; // the widest vector reads up to seven samples past the block
// Gain and the soft clipper only lower peaks: one that stays under 0.8 of the ceiling cannot
// pass it. The excess counts in full from 0.9 of the ceiling on.
constexpr float gateStart = 0.8f, gateFull = 0.9f;
} // namespace

void TruePeakEstimator::prepare(double fs, int lookahead, int maxBlockSize)
{
    sampleRate = fs;
    capacity = std::max(1, maxBlockSize);
    const auto steps = (size_t)(capacity / dsp::gridStep + 2);
    for (auto& line : lines)
        line.assign((size_t)(historyLength + capacity + readingRoom), 0.0f);
    for (auto* perStep : {&peaks, &samples, &arounds, &floors})
        perStep->assign(steps, 0.0f);
    // Within a look-ahead the limiter's gain barely moves: it lowers the largest sample to the
    // threshold, and the peaks between its samples with it.
    recentSamples.assign((size_t)std::max(1, lookahead / dsp::gridStep), 0.0f);
    factorReleaseMs = -1.0f;
    clear();
}

void TruePeakEstimator::clear()
{
    for (auto& line : lines)
        std::fill_n(line.data(), std::min<size_t>(line.size(), historyLength), 0.0f);
    std::fill(recentSamples.begin(), recentSamples.end(), 0.0f);
    recentIndex = 0;
    phase = 0;
    stepPeak = stepSample = 0.0f;
    marginDb = 0.0f;
}

void TruePeakEstimator::setGate(float ceilingDb) noexcept
{
    gateCeilingDb = ceilingDb;
    const float ceilingGain = decibelsToGain(ceilingDb);
    gateFrom = gateStart * ceilingGain;
    gateInverseWidth = 1.0f / (gateFull * ceilingGain - gateFrom);
}

// The margin after a step whose largest interpolated peak is `peak`, against the largest sample
// `around` it, from the margin before it.
inline float TruePeakEstimator::nextMargin(float peak, float around, float margin) const noexcept
{
    float target = 0.0f;
    // Only peaks above the samples around them, and that could come near the ceiling, count; fully
    // once past the gate. Most steps hold none: no division, no logarithm.
    if (peak > gateFrom && peak > around)
    {
        const float ratio = peak / std::max(around, 1.0e-30f);
        const float share = std::min(1.0f, (peak - gateFrom) * gateInverseWidth);
        const float counted = 1.0f + (ratio - 1.0f) * share;
        if (counted > 1.0f)
            target = dsp::excessDecibels(counted);
    }
    if (target > margin)
        return target;
    return target + (margin - target) * releaseFactor; // in float: it chains step to step
}

// Audio thread: no allocation.
void TruePeakEstimator::track(const float* left, const float* right, int n, float ceilingDb, float releaseMs,
                              ThresholdTrack& thresholds) noexcept
{
    thresholds.setFloor(ceilingDb - maxMarginDb);
    if (n <= 0 || capacity == 0)
        return;
    n = std::min(n, capacity); // the processor's chunks never exceed the prepared length
    if (ceilingDb != gateCeilingDb)
        setGate(ceilingDb);
    if (releaseMs != factorReleaseMs)
    {
        factorReleaseMs = releaseMs;
        releaseFactor = static_cast<float>(
            std::exp(-dsp::gridStep / (std::max(double(releaseMs), 1.0) * 0.001 * sampleRate)));
    }

    const float* channels[2] = {left, right};
    float* blocks[2] = {nullptr, nullptr};
    for (size_t ch = 0; ch < 2 && channels[ch] != nullptr; ++ch)
    {
        blocks[ch] = lines[ch].data() + historyLength;
        std::memcpy(blocks[ch], channels[ch], sizeof(float) * (size_t)n);
    }
    dsp::gridSamples(blocks[0], blocks[1], n, phase, samples.data());

    // The state in locals: the stores below could otherwise alias it. First, each step's largest
    // sample of the look-ahead so far, which its peak must pass to count (the last step may be
    // incomplete: its own slot then holds what came so far, a lower bound).
    float* const recent = recentSamples.data();
    const size_t recentLength = recentSamples.size();
    size_t index = recentIndex;
    float sample = stepSample;
    dsp::forEachGridStep(n, phase,
                         [&](int s, int, int, bool closes)
                         {
                             sample = std::max(sample, samples[(size_t)s]);
                             recent[index] = sample;
                             arounds[(size_t)s] = *std::max_element(recent, recent + recentLength);
                             floors[(size_t)s] = std::max(gateFrom, arounds[(size_t)s]);
                             if (closes)
                             {
                                 if (++index == recentLength)
                                     index = 0;
                                 sample = 0.0f;
                             }
                         });
    recentIndex = index;
    stepSample = sample;

    dsp::gridPeaks(blocks[0], blocks[1], n, phase, samples.data(), floors.data(), peaks.data());
    for (size_t ch = 0; ch < 2 && channels[ch] != nullptr; ++ch)
        std::memmove(lines[ch].data(), lines[ch].data() + n, sizeof(float) * historyLength);

    // Then the margin, step by step.
    float peak = stepPeak, margin = marginDb;
    dsp::forEachGridStep(n, phase,
                         [&](int s, int start, int end, bool closes)
                         {
                             if (end - start == dsp::gridStep)
                                 thresholds.setStep(start, ceilingDb - margin);
                             else
                                 thresholds.set(start, end, ceilingDb - margin);
                             peak = std::max(peak, peaks[(size_t)s]);
                             if (closes)
                             {
                                 margin = nextMargin(peak, arounds[(size_t)s], margin);
                                 peak = 0.0f;
                             }
                         });
    phase = (phase + n) % dsp::gridStep;
    stepPeak = peak;
    marginDb = margin;
}

} // namespace qo::plugins::qolimiter
