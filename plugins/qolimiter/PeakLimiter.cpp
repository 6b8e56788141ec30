#include "plugins/qolimiter/PeakLimiter.h"

#include "plugins/qolimiter/DspKernels.h"

#include <algorithm>
#include <cmath>

#include <emmintrin.h>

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

    queueValues.assign((size_t)lookahead + 1, 0.0f);
    queueStamps.assign((size_t)lookahead + 1, 0);
    envelopes.assign((size_t)(averageLength + maxBlock), 0.0f);
    firstAverages.assign((size_t)(averageLength + maxBlock), 0.0f);
    for (auto& h : history)
        h.assign((size_t)(lookahead + maxBlock), 0.0f);
    overshoot.assign((size_t)maxBlock, 0.0f);
    gainDb.assign((size_t)maxBlock, 0.0f);
    gain.assign((size_t)maxBlock, 0.0f);
    clipBlend = 0.5f;
    reset();
}

void PeakLimiter::reset()
{
    std::fill(queueValues.begin(), queueValues.end(), 0.0f);
    std::fill(queueStamps.begin(), queueStamps.end(), 0);
    queueFront = queueSize = 0;
    counter = 0;
    std::fill(envelopes.begin(), envelopes.end(), 0.0f);
    std::fill(firstAverages.begin(), firstAverages.end(), 0.0f);
    sum1 = sum2 = 0.0;
    for (auto& h : history)
        std::fill(h.begin(), h.end(), 0.0f);
    envelopeDb = 0.0f;
    minGainDb = 0.0f;
}

void PeakLimiter::setThresholdDb(float db)
{
    thresholdDb = db;
    clipCeiling = decibelsToGain(db);
}

void PeakLimiter::setReleaseMs(float releaseMs)
{
    releaseCoeff =
        static_cast<float>(std::exp(-1.0 / (std::max(double(releaseMs), 1.0) * 0.001 * sampleRate)));
}

void PeakLimiter::linkedLevels(const juce::AudioBuffer<float>& buffer, float* levels) noexcept
{
    const int n = buffer.getNumSamples();
    const float* l = buffer.getReadPointer(0);
    const float* r = buffer.getNumChannels() > 1 ? buffer.getReadPointer(1) : l;
    for (int i = 0; i < n; ++i)
    {
        const float a = std::abs(l[i]), b = std::abs(r[i]);
        levels[i] = a < b ? b : a;
    }
}

void PeakLimiter::process(juce::AudioBuffer<float>& buffer, const float* levels) noexcept
{
    const int n = buffer.getNumSamples();
    if (buffer.getNumChannels() == 0 || n == 0)
        return;

    // Overshoot in dB; only levels above the threshold need a logarithm. It is the library's
    // own log10: the envelope works in dB, where approximation errors would be amplified.
    const float thr = thresholdDb;
    const float thrGain = clipCeiling; // the threshold as a linear level
    float* over = overshoot.data();
    const auto overshootOf = [thr, thrGain](float e)
    {
        if (!(e > thrGain))
            return 0.0f;
        const float o = 20.0f * std::log10(e) - thr;
        return o > 0.0f ? o : 0.0f;
    };
    // Four levels at a time are tested against the threshold; most groups need no logarithm.
    const __m128 limit = _mm_set1_ps(thrGain);
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        if (_mm_movemask_ps(_mm_cmpgt_ps(_mm_loadu_ps(levels + i), limit)) == 0)
            _mm_storeu_ps(over + i, _mm_setzero_ps());
        else
            for (int k = i; k < i + 4; ++k)
                over[k] = overshootOf(levels[k]);
    }
    for (; i < n; ++i)
        over[i] = overshootOf(levels[i]);

    minGainDb = computeGains(n);
    delayAndClip(buffer);
}

float PeakLimiter::computeGains(int n) noexcept
{
    const int cap = lookahead + 1;
    const std::int64_t window = lookahead;
    const float coeff = releaseCoeff;
    const int m = averageLength;
    float env = envelopeDb;
    // Locals, so the compiler keeps them in registers rather than reloading them after stores.
    int front = queueFront, size = queueSize;
    std::int64_t count = counter;
    float* values = queueValues.data();
    std::int64_t* stamps = queueStamps.data();
    const float* over = overshoot.data();
    float* envOut = envelopes.data() + m;

    // Only the window and the envelope run sample by sample; the envelope's release is the one
    // chain that cannot be split without changing its rounding.
    for (int i = 0; i < n; ++i)
    {
        const float o = over[i];

        if (o == 0.0f && values[front] == 0.0f)
        {
            // Nothing in the window exceeds the threshold: the queue collapses to this sample.
            front = 0;
            size = 1;
            values[0] = 0.0f;
            stamps[0] = count;
            ++count;
            // The release towards 0: 0 + (env - 0) x coeff is exactly env x coeff, one
            // multiplication on the chain instead of three operations.
            env *= coeff;
            envOut[i] = env;
            continue;
        }
        else
        {
            int back = front + size;
            if (back >= cap)
                back -= cap;
            while (size > 0)
            {
                const int last = back == 0 ? cap - 1 : back - 1;
                if (values[last] > o)
                    break;
                back = last;
                --size;
            }
            values[back] = o;
            stamps[back] = count;
            ++size;
            while (stamps[front] <= count - window)
            {
                if (++front == cap)
                    front = 0;
                --size;
            }
        }
        ++count;
        const float w = values[front];

        // Attack, or a hold at the window maximum (w + 0 x coeff is w): no arithmetic on the chain.
        env = w >= env ? w : w + (env - w) * coeff;
        envOut[i] = env;
    }

    queueFront = front;
    queueSize = size;
    counter = count;
    envelopeDb = env;

    float lowest = 0.0f;
    float* a1 = firstAverages.data() + m;
    float* g = gainDb.data();
    if (!dsp::movingAveragesToDb(envOut, a1, g, n, m, inverseLength, sum1, sum2, lowest))
    {
        double s1 = sum1, s2 = sum2;
        for (int i = 0; i < n; ++i)
        {
            s1 += double(envOut[i] - envOut[i - m]);
            a1[i] = static_cast<float>(s1 * inverseLength);
            s2 += double(a1[i] - a1[i - m]);
            g[i] = static_cast<float>(s2 * -inverseLength);
            lowest = std::min(lowest, g[i]);
        }
        sum1 = s1;
        sum2 = s2;
    }
    // The last `m` values of both become the history of the next block.
    std::copy(envOut + n - m, envOut + n, envelopes.data());
    std::copy(a1 + n - m, a1 + n, firstAverages.data());

    dsp::dbToGainBlock(g, gain.data(), n);
    return lowest;
}

void PeakLimiter::delayAndClip(juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    const bool stereo = buffer.getNumChannels() > 1;
    const float ceiling = clipCeiling;
    const float blend = clipBlend;
    const float* lin = gain.data();

    // A mono buffer feeds both delay lines from channel 0 and writes channel 0 only.
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* x = buffer.getReadPointer(stereo ? ch : 0);
        std::copy(x, x + n, history[ch].data() + lookahead);
    }

    for (int ch = 0; ch < (stereo ? 2 : 1); ++ch)
    {
        dsp::softClipBlock(lin, history[ch].data(), buffer.getWritePointer(ch), n, ceiling, blend);
    }

    for (auto& line : history)
        std::copy(line.data() + n, line.data() + n + lookahead, line.data());
}

} // namespace qo::plugins::qolimiter
