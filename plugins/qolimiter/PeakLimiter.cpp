#include "plugins/qolimiter/PeakLimiter.h"

#include "plugins/qolimiter/DspKernels.h"

#include <algorithm>
#include <cmath>

namespace qo::plugins::qolimiter
{

// Audio thread code below prepare(): no allocation, no locks, no system calls.

void PeakLimiter::prepare(double fs, double lookaheadMs, int maxBlockSize)
{
    sampleRate = fs;
    lookahead = std::max(1, static_cast<int>(std::round(lookaheadMs * fs * 0.001)));
    averageLength = std::max(1, lookahead / 2);
    inverseLength = 1.0 / averageLength;
    const int maxBlock = std::max(1, maxBlockSize);

    segment.assign((size_t)lookahead, 0.0f);
    suffix.assign((size_t)lookahead + 1, 0.0f);
    envelopes.assign((size_t)(averageLength + maxBlock), 0.0f);
    firstAverages.assign((size_t)(averageLength + maxBlock), 0.0f);
    for (auto& h : history)
        h.assign((size_t)(lookahead + maxBlock), 0.0f);
    clipBlend = 0.5f;
    releaseCoeffMs = std::numeric_limits<float>::quiet_NaN();
    reset();
}

void PeakLimiter::reset()
{
    std::fill(segment.begin(), segment.end(), 0.0f);
    std::fill(suffix.begin(), suffix.end(), 0.0f);
    position = 0;
    prefix = 0.0f;
    quiet = false;
    std::fill(envelopes.begin(), envelopes.end(), 0.0f);
    std::fill(firstAverages.begin(), firstAverages.end(), 0.0f);
    sum1 = sum2 = 0.0;
    for (auto& h : history)
        std::fill(h.begin(), h.end(), 0.0f);
    envelopeDb = 0.0f;
    minGainDb = 0.0f;
}

// Both are called every block with values that rarely change: the maths only when they do.
void PeakLimiter::setThresholdDb(float db)
{
    if (db == thresholdDb)
        return;
    thresholdDb = db;
    clipCeiling = decibelsToGain(db);
}

void PeakLimiter::setReleaseMs(float releaseMs)
{
    if (releaseMs == releaseCoeffMs)
        return;
    releaseCoeffMs = releaseMs;
    releaseCoeff =
        static_cast<float>(std::exp(-1.0 / (std::max(double(releaseMs), 1.0) * 0.001 * sampleRate)));
}

void PeakLimiter::process(juce::AudioBuffer<float>& buffer, const float* levels) noexcept
{
    const int n = buffer.getNumSamples();
    if (buffer.getNumChannels() == 0 || n == 0)
        return;

    // A mono buffer feeds both delay lines from channel 0 and writes channel 0 only.
    const bool stereo = buffer.getNumChannels() > 1;
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* x = buffer.getReadPointer(stereo ? ch : 0);
        std::copy(x, x + n, history[ch].data() + lookahead);
    }

    const int m = averageLength;
    dsp::WindowEnvelope window{.segment = segment.data(),
                               .suffix = suffix.data(),
                               .window = lookahead,
                               .position = position,
                               .prefix = prefix,
                               .envelope = envelopeDb,
                               .coeff = releaseCoeff,
                               .quiet = quiet};
    dsp::LimiterBlock block{levels,
                            envelopes.data() + m,
                            firstAverages.data() + m,
                            {history[0].data(), history[1].data()},
                            {buffer.getWritePointer(0), stereo ? buffer.getWritePointer(1) : nullptr},
                            n,
                            m,
                            inverseLength,
                            sum1,
                            sum2,
                            thresholdDb,
                            clipCeiling,
                            clipBlend,
                            0.0f};
    dsp::limitBlock(window, block);

    position = window.position;
    prefix = window.prefix;
    envelopeDb = window.envelope;
    quiet = window.quiet;
    sum1 = block.sum1;
    sum2 = block.sum2;
    minGainDb = block.lowest;

    // The last `m` envelope values and first averages, and the last `lookahead` inputs, are the
    // history of the next block.
    std::copy(envelopes.data() + n, envelopes.data() + n + m, envelopes.data());
    std::copy(firstAverages.data() + n, firstAverages.data() + n + m, firstAverages.data());
    for (auto& line : history)
        std::copy(line.data() + n, line.data() + n + lookahead, line.data());
}

} // namespace qo::plugins::qolimiter
