#include "plugins/qolimiter/TruePeakEstimator.h"

#include "plugins/qolimiter/DspKernels.h"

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
constexpr float gateFrom = 0.8f, gateTo = 0.9f;
} // namespace

void TruePeakEstimator::prepare(double fs, int lookahead, int maxBlockSize)
{
    sampleRate = fs;
    // Within a stretch no longer than the look-ahead the limiter's gain barely moves: it lowers
    // the stretch's largest sample to the threshold, and the peaks between its samples with it.
    stretchLength = std::max(8, lookahead / 8 * 8);
    capacity = std::max(1, maxBlockSize);
    for (auto& line : lines)
        line.assign((size_t)(historyLength + capacity + readingRoom), 0.0f);
    factorLength = -1;
    clear();
}

void TruePeakEstimator::clear()
{
    for (auto& line : lines)
        std::fill_n(line.data(), std::min<size_t>(line.size(), historyLength), 0.0f);
    marginDb = 0.0f;
}

// Audio thread: no allocation.
float TruePeakEstimator::estimate(const float* left, const float* right, int n, float ceilingDb,
                                  float releaseMs) noexcept
{
    if (n <= 0 || capacity == 0)
        return marginDb;

    if (ceilingDb != gateCeilingDb)
    {
        gateCeilingDb = ceilingDb;
        const float ceilingGain = std::pow(10.0f, ceilingDb * 0.05f);
        gate = {gateFrom * ceilingGain, 1.0f / (gateTo * ceilingGain - gateFrom * ceilingGain)};
    }
    float samplePeak = 0.0f, excess = 0.0f;
    const float* channels[2] = {left, right};
    // Chunks never exceed the prepared length; should one do, it is measured in pieces.
    for (int start = 0; start < n; start += capacity)
    {
        const int length = std::min(capacity, n - start);
        for (int ch = 0; ch < 2 && channels[ch] != nullptr; ++ch)
        {
            float* line = lines[(size_t)ch].data();
            std::memcpy(line + historyLength, channels[ch] + start, sizeof(float) * (size_t)length);
            const auto peaks = dsp::interSamplePeaks(line + historyLength, length, gate, stretchLength);
            samplePeak = std::max(samplePeak, peaks.samplePeak);
            excess = std::max(excess, peaks.excess);
            std::memmove(line, line + length, sizeof(float) * historyLength);
        }
    }

    float target = 0.0f;
    if (samplePeak > 1.0e-9f)
        target = std::clamp(20.0f * std::log10(std::max(excess, 1.0f)), 0.0f, 3.0f);

    if (target > marginDb)
    {
        marginDb = target;
        return marginDb;
    }
    // Hosts keep the block length and the release mostly unchanged: the power only when they move.
    if (n != factorLength || releaseMs != factorReleaseMs)
    {
        factorLength = n;
        factorReleaseMs = releaseMs;
        releaseFactor = std::exp(-n / (std::max(double(releaseMs), 1.0) * 0.001 * sampleRate));
    }
    marginDb = static_cast<float>(double(target) + (double(marginDb) - double(target)) * releaseFactor);
    return marginDb;
}

} // namespace qo::plugins::qolimiter
