#pragma once

#include "plugins/qolimiter/DspKernels.h"
#include "plugins/qolimiter/ThresholdTrack.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>
#include <vector>

namespace qo::plugins::qolimiter
{

// Feed-forward look-ahead limiter on the linked stereo level in dB: window maximum of the
// overshoot, instant attack, exponential release, two moving averages, delayed signal,
// soft clipper at the threshold. The work is done block-wise so the per-sample maths can
// be vectorised; only the window and the envelope run sample by sample.
class PeakLimiter
{
public:
    PeakLimiter() = default;

    void prepare(double sampleRate, double lookaheadMs, int maxBlockSize);
    void reset();

    int getLookahead() const { return lookahead; }

    // The threshold of each sample of the next block, set before each call of `process`.
    ThresholdTrack& getThresholds() { return thresholds; }
    const ThresholdTrack& getThresholds() const { return thresholds; }
    void setReleaseMs(float releaseMs);

    // `levels` are the linked levels of this buffer; the buffer is limited in place.
    void process(juce::AudioBuffer<float>& buffer, const float* levels) noexcept;

    // Lowest gain in dB applied in the last call (at most 0).
    float getMinGainDb() const { return minGainDb; }

private:
    double sampleRate = 44100.0;
    int lookahead = 1;
    int averageLength = 1;

    // The maximum overshoot of the last `lookahead` samples in segments of `lookahead` samples (see
    // dsp::WindowEnvelope), and the two moving averages: the last `averageLength` envelope values
    // and first averages in time order, followed by this block's. The kernel's state points into them.
    std::vector<float> segment, suffix;
    std::vector<float> envelopes, firstAverages;
    dsp::LimiterState state{};

    // Per channel: the last `lookahead` inputs in time order followed by the current block.
    std::vector<float> history[2];

    ThresholdTrack thresholds;
    float windowFloorDb = 0.0f; // the floor the window's overshoots are measured against
    float releaseCoeffMs =
        std::numeric_limits<float>::quiet_NaN(); // what the release coefficient was made for
    float minGainDb = 0.0f;
    float clipBlend = 0.5f;

    JUCE_DECLARE_NON_COPYABLE(PeakLimiter) // the state points into this object's buffers
};

} // namespace qo::plugins::qolimiter
