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
    const int maxBlock = std::max(1, maxBlockSize);

    segment.assign((size_t)lookahead, 0.0f);
    suffix.assign((size_t)lookahead + 1, 0.0f);
    envelopes.assign((size_t)(averageLength + maxBlock), 0.0f);
    firstAverages.assign((size_t)(averageLength + maxBlock), 0.0f);
    for (auto& h : history)
        h.assign((size_t)(lookahead + maxBlock), 0.0f);
    thresholds.prepare(maxBlock);
    clipBlend = 0.5f;
    releaseCoeffMs = std::numeric_limits<float>::quiet_NaN();
    // The buffers keep their places from here on: the state points into them.
    state.window = {.segment = segment.data(),
                    .suffix = suffix.data(),
                    .window = lookahead,
                    .position = 0,
                    .prefix = 0.0f,
                    .envelope = 0.0f,
                    .coeff = state.window.coeff,
                    .quiet = false};
    state.averages = {.envelope = envelopes.data() + averageLength,
                      .firstAverage = firstAverages.data() + averageLength,
                      .length = averageLength,
                      .inverseLength = 1.0 / averageLength,
                      .sum1 = 0.0,
                      .sum2 = 0.0};
    reset();
}

void PeakLimiter::reset()
{
    std::fill(segment.begin(), segment.end(), 0.0f);
    std::fill(suffix.begin(), suffix.end(), 0.0f);
    state.window.position = 0;
    state.window.prefix = 0.0f;
    state.window.quiet = false;
    state.window.envelope = 0.0f;
    state.window.lane = 0;
    windowFloorDb = std::numeric_limits<float>::quiet_NaN();
    std::fill(envelopes.begin(), envelopes.end(), 0.0f);
    std::fill(firstAverages.begin(), firstAverages.end(), 0.0f);
    state.averages.sum1 = state.averages.sum2 = 0.0;
    for (auto& h : history)
        std::fill(h.begin(), h.end(), 0.0f);
    minGainDb = 0.0f;
}

// Called every block with a value that rarely changes: the maths only when it does.
void PeakLimiter::setReleaseMs(float releaseMs)
{
    if (releaseMs == releaseCoeffMs)
        return;
    releaseCoeffMs = releaseMs;
    state.window.coeff =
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

    // A new floor (the ceiling moved, or True Peak was switched) applies to what the window holds.
    const float floorDb = thresholds.getFloorDb();
    if (floorDb != windowFloorDb)
    {
        if (std::isfinite(windowFloorDb))
            state.window.rebase(floorDb - windowFloorDb);
        windowFloorDb = floorDb;
    }

    minGainDb = dsp::limitBlock(
        state, {.levels = levels,
                .delayed = {history[0].data(), history[1].data()},
                .out = {buffer.getWritePointer(0), stereo ? buffer.getWritePointer(1) : nullptr},
                .n = n,
                .threshold = thresholds.view(),
                .blend = clipBlend});

    // The last `m` envelope values and first averages, and the last `lookahead` inputs, are the
    // history of the next block.
    const int m = averageLength;
    std::copy(envelopes.data() + n, envelopes.data() + n + m, envelopes.data());
    std::copy(firstAverages.data() + n, firstAverages.data() + n + m, firstAverages.data());
    for (auto& line : history)
        std::copy(line.data() + n, line.data() + n + lookahead, line.data());
}

} // namespace qo::plugins::qolimiter
