/*
 * Limits a buffer one sample at a time in scalar code, through the same stages as PeakLimiter:
 * window maximum, release, two moving averages, delay and soft clip. process() cleans the input,
 * stores a delayed dry copy, applies the input gain, calls limit() and crossfades to the dry copy
 * for bypass. Inside limit() the threshold follows the margin kept by trackTruePeak() and
 * closeStep(). The state carries over between blocks, and prepare() has to set it up first.
 */
#include "plugins/qolimiter/ReferenceLimiter.h"

#include "plugins/qolimiter/DspKernels.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qo::plugins::qolimiter
{

namespace
{
float toGain(float db)
{
    return db > -100.0f ? std::pow(10.0f, db * 0.05f) : 0.0f;
}
float sanitize(float x)
{
    return std::isfinite(x) ? x : 0.0f;
}
} // namespace

void ReferenceLimiter::prepare(double sampleRate, int maxBlockSize, const Params& prm)
{
    fs = sampleRate;
    // At 48 kHz d is 72 samples and m is 36. Two averages of m span 2m - 1 = 71 samples, which
    // fits in the look-ahead, so the smoothed gain has time to come down before the peak leaves
    // the delay.
    d = std::max(1, (int)std::round(1.5 * fs * 0.001));
    m = std::max(1, d / 2);
    r = (int)std::floor(fs * 0.03);
    inputGain.reset(r);
    inputGain.setCurrentAndTargetValue(toGain(prm.inGainDb));
    // One slot more than the window, because limit() adds the new entry before it drops the
    // expired one.
    qValues.assign((size_t)d + 1, 0.0f);
    qStamps.assign((size_t)d + 1, 0);
    qFront = qBack = qCount = 0;
    counter = 0;
    // NaN means no floor is known yet. It differs from every number, so the first block stores its
    // floor without shifting the window.
    windowFloorDb = std::numeric_limits<float>::quiet_NaN();
    ring1.assign((size_t)m, 0.0f);
    ring2.assign((size_t)m, 0.0f);
    sum1 = sum2 = 0;
    idx1 = idx2 = 0;
    delayL.assign((size_t)d, 0.0f);
    delayR.assign((size_t)d, 0.0f);
    delayIndex = 0;
    envelopeDb = 0;
    minGainDb = 0;
    thresholdGain = toGain(prm.ceilingDb);
    releaseCoeff = (float)std::exp(-1.0 / (std::max((double)prm.releaseMs, 1.0) * 0.001 * fs));
    std::fill(&history[0][0], &history[0][0] + 24, 0.0f);
    phase = 0;
    stepPeak = stepSample = 0;
    recentSamples.assign((size_t)std::max(1, d / dsp::gridStep), 0.0f);
    recentIndex = 0;
    truePeakMarginDb = 0;
    wet.reset(r);
    wet.setCurrentAndTargetValue(1.0f);
    dry.setSize(2, maxBlockSize);
    for (int c = 0; c < 2; ++c)
    {
        dryRing[c].assign((size_t)d + 1, 0.0f);
        dryPos[c] = 0;
    }
}

float ReferenceLimiter::softClip(float x) const
{
    // Half tanh, half hard clamp: both stay within 1, so the output never passes thresholdGain,
    // which must be above 0. An input right at the threshold comes out at 0.5 * 0.762 + 0.5 =
    // 0.881 of it.
    const float y = x / thresholdGain;
    const float k = std::clamp(y, -1.0f, 1.0f);
    return (0.5f * std::tanh(y) + 0.5f * k) * thresholdGain;
}

void ReferenceLimiter::trackTruePeak(float left, const float* right, float ceilingDb, float releaseMs)
{
    const float input[2] = {left, right != nullptr ? *right : 0.0f};
    for (int c = 0; c < (right != nullptr ? 2 : 1); ++c)
    {
        float* x = history[c]; // x[k] is the input k samples back
        std::copy_backward(x, x + 11, x + 12);
        x[0] = input[c];
        // The four phases interpolate between x[6] and x[5].
        // Phases 3 and 2 are phases 0 and 1 reversed: each pair's larger magnitude is half the
        // sum of the magnitudes of its taps' symmetric part, over the sums u, and their
        // antisymmetric part, over the differences v, of the samples k and 11 - k back. Summed as
        // the kernels sum, so that both round alike: the margin moves the threshold.
        float sums[4] = {};
        for (int k = 0; k < 6; ++k)
        {
            const float u = x[k] + x[11 - k], v = x[k] - x[11 - k];
            for (int p = 0; p < 4; ++p)
            {
                const float tap = dsp::interpolatorPairs[(size_t)p][(size_t)k];
                const float uv = p % 2 == 0 ? u : v;
                sums[p] = tap * uv + sums[p];
            }
        }
        // With sums of 1.2 and -0.4 the two phases are 0.4 and 0.8, and half of 1.2 + 0.4 gives
        // that 0.8.
        stepPeak = std::max(stepPeak, 0.5f * std::max(std::abs(sums[0]) + std::abs(sums[1]),
                                                      std::abs(sums[2]) + std::abs(sums[3])));
        stepSample = std::max(stepSample, std::abs(x[5]));
    }
    if (++phase == dsp::gridStep)
        closeStep(ceilingDb, releaseMs);
}

void ReferenceLimiter::closeStep(float ceilingDb, float releaseMs)
{
    recentSamples[recentIndex] = stepSample;
    recentIndex = (recentIndex + 1) % recentSamples.size();
    const float around = *std::max_element(recentSamples.begin(), recentSamples.end());
    // Peaks under 0.8 of the ceiling cannot pass it; from 0.9 on their excess counts in full.
    const float gateFrom = 0.8f * toGain(ceilingDb), gateTo = 0.9f * toGain(ceilingDb);
    float target = 0;
    if (stepPeak > gateFrom)
    {
        // With a ceiling gain of 1, a step peak of 0.85 over a largest sample of 0.8 has a share
        // of 0.5 and counts as 1 + 0.0625 * 0.5 = 1.031, a margin of 0.27 dB. The 1e-30 prevents a
        // division by zero.
        const float share = std::min(1.0f, (stepPeak - gateFrom) * (1.0f / (gateTo - gateFrom)));
        const float counted = 1.0f + (stepPeak / std::max(around, 1e-30f) - 1.0f) * share;
        if (counted > 1.0f)
            target = dsp::excessDecibels(counted); // 20 log10, at most 3 dB
    }
    // The margin rises at once and falls with the release time. The exponent holds gridStep
    // because this runs once per gridStep samples.
    if (target > truePeakMarginDb)
        truePeakMarginDb = target;
    else
        truePeakMarginDb = target + (truePeakMarginDb - target) *
                                        (float)std::exp(-double(dsp::gridStep) /
                                                        (std::max((double)releaseMs, 1.0) * 0.001 * fs));
    phase = 0;
    stepPeak = stepSample = 0;
}

void ReferenceLimiter::limit(juce::AudioBuffer<float>& b, const Params& prm)
{
    const int n = b.getNumSamples();
    float* L = b.getWritePointer(0);
    const bool stereo = b.getNumChannels() > 1;
    float* R = stereo ? b.getWritePointer(1) : L;
    // With True Peak on, the floor lies 3 dB under the ceiling, the most the margin can lower the
    // threshold. Overshoots are thus measured against a fixed level while the threshold moves.
    const float floorDb = prm.truePeak ? prm.ceilingDb - 3.0f : prm.ceilingDb;
    // A new floor applies to the overshoots the window holds.
    if (floorDb != windowFloorDb)
    {
        // When the floor goes from -1 to -4 dB, a held overshoot of 2 dB becomes 5 dB. Shifting
        // and clamping all slots alike keeps the queue in order.
        if (std::isfinite(windowFloorDb))
            for (auto& v : qValues)
                v = std::max(0.0f, v - (floorDb - windowFloorDb));
        windowFloorDb = floorDb;
    }
    float gmin = 0;
    for (int i = 0; i < n; ++i)
    {
        // The threshold in force: the margin after the steps closed before this sample.
        const float thresholdDb = prm.truePeak ? prm.ceilingDb - truePeakMarginDb : prm.ceilingDb;
        thresholdGain = toGain(thresholdDb);
        if (prm.truePeak)
            trackTruePeak(L[i], stereo ? &R[i] : nullptr, prm.ceilingDb, prm.releaseMs);

        const float e = std::max(std::abs(L[i]), std::abs(R[i]));
        // 20 log10(e) rounded once, from double precision.
        const float level = e > 0 ? std::max((float)(20.0 * std::log10((double)e)), -120.0f) : -120.0f;
        const float o = std::max(0.0f, level - floorDb);
        // The queue holds the candidates for the window maximum, largest in front. Older entries
        // no larger than o can never be the maximum again, so they go. Adding d modulo d + 1 steps
        // one slot back.
        while (qCount > 0 && qValues[(size_t)((qBack + d) % (d + 1))] <= o)
        {
            qBack = (qBack + d) % (d + 1);
            --qCount;
        }
        qValues[(size_t)qBack] = o;
        qStamps[(size_t)qBack] = counter;
        qBack = (qBack + 1) % (d + 1);
        ++qCount;
        // Entries d samples old have left the window. The one just added has not, so the queue is
        // never empty afterwards.
        while (qStamps[(size_t)qFront] <= counter - d)
        {
            qFront = (qFront + 1) % (d + 1);
            --qCount;
        }
        ++counter;
        // The threshold's height over the floor comes off the window's maximum, so that it
        // reaches every sample in the window.
        const float w = std::max(0.0f, qValues[(size_t)qFront] - (thresholdDb - floorDb));
        // An instant attack, else the release from the envelope towards w; in double precision,
        // so that a long release builds up no rounding.
        envelopeDb = std::max(double(w), releaseCoeff * envelopeDb + (1.0 - releaseCoeff) * w);
        const auto envelope = static_cast<float>(envelopeDb);
        sum1 += (double)(envelope - ring1[(size_t)idx1]);
        ring1[(size_t)idx1] = envelope;
        idx1 = (idx1 + 1) % m;
        const float a1 = (float)(sum1 / m);
        sum2 += (double)(a1 - ring2[(size_t)idx2]);
        ring2[(size_t)idx2] = a1;
        idx2 = (idx2 + 1) % m;
        const float a2 = (float)(sum2 / m);
        const float G = -a2;
        const float g = toGain(G);
        gmin = std::min(gmin, G);
        // Read before written, so a ring of d slots delays by exactly d samples. The inputs are
        // stored before L[i] is overwritten, because in mono R[i] is the same sample.
        const float dl = delayL[(size_t)delayIndex], dr = delayR[(size_t)delayIndex];
        delayL[(size_t)delayIndex] = L[i];
        delayR[(size_t)delayIndex] = R[i];
        delayIndex = (delayIndex + 1) % d;
        L[i] = softClip(g * dl);
        if (stereo)
            R[i] = softClip(g * dr);
    }
    minGainDb = gmin;
}

void ReferenceLimiter::process(juce::AudioBuffer<float>& b, const Params& prm)
{
    const int n = b.getNumSamples();
    const int chs = std::min(2, b.getNumChannels());
    for (int c = 0; c < chs; ++c)
        for (int i = 0; i < n; ++i)
            b.getWritePointer(c)[i] = sanitize(b.getSample(c, i));

    for (int c = 0; c < chs; ++c)
        for (int i = 0; i < std::min(n, dry.getNumSamples()); ++i)
        {
            // With d + 1 slots, reading one ahead of the write position also gives a delay of d,
            // which lines the dry copy up with the limited signal.
            auto& ring = dryRing[c];
            ring[(size_t)dryPos[c]] = b.getSample(c, i);
            dry.setSample(c, i, ring[(size_t)((dryPos[c] + 1) % (d + 1))]);
            dryPos[c] = (dryPos[c] + 1) % (d + 1);
        }

    inputGain.setTargetValue(toGain(prm.inGainDb));
    releaseCoeff = (float)std::exp(-1.0 / (std::max((double)prm.releaseMs, 1.0) * 0.001 * fs));
    if (inputGain.isSmoothing())
        for (int i = 0; i < n; ++i)
        {
            const float g = inputGain.getNextValue();
            for (int c = 0; c < chs; ++c)
                b.getWritePointer(c)[i] *= g;
        }
    else
        for (int c = 0; c < chs; ++c)
            for (int i = 0; i < n; ++i)
                b.getWritePointer(c)[i] *= inputGain.getTargetValue();

    if (!prm.truePeak)
    {
        // While True Peak is off the detector is kept empty, so that it starts from a zero margin
        // when switched on.
        truePeakMarginDb = 0;
        std::fill(&history[0][0], &history[0][0] + 24, 0.0f);
        std::fill(recentSamples.begin(), recentSamples.end(), 0.0f);
        recentIndex = 0;
        phase = 0;
        stepPeak = stepSample = 0;
    }
    limit(b, prm);

    wet.setTargetValue(prm.bypass ? 0.0f : 1.0f);
    // Fully wet and settled, the limited buffer stands as it is. The limiter runs during bypass
    // too, so its state is current when bypass ends.
    if (!wet.isSmoothing() && wet.getTargetValue() == 1.0f)
        return;
    for (int i = 0; i < std::min(n, dry.getNumSamples()); ++i)
    {
        const float x = wet.getNextValue();
        for (int c = 0; c < chs; ++c)
            b.getWritePointer(c)[i] = (1.0f - x) * dry.getSample(c, i) + x * b.getSample(c, i);
    }
}

} // namespace qo::plugins::qolimiter
