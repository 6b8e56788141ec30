#include "plugins/qolimiter/TruePeakEstimator.h"

#include <algorithm>
#include <cmath>

namespace qo::plugins::qolimiter
{

void TruePeakEstimator::prepare(double fs)
{
    sampleRate = fs;
    clear();
}

void TruePeakEstimator::clear()
{
    history[0] = history[1] = history[2] = 0.0f;
    marginDb = 0.0f;
}

namespace
{
inline float catmullRom(float p0, float p1, float p2, float p3, float t) noexcept
{
    return 0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t * t
                   + (3.0f * p1 - p0 - 3.0f * p2 + p3) * t * t * t);
}

inline float bestBetween(float p0, float p1, float p2, float p3) noexcept
{
    const float a = catmullRom(p0, p1, p2, p3, 0.25f);
    const float b = catmullRom(p0, p1, p2, p3, 0.5f);
    const float c = catmullRom(p0, p1, p2, p3, 0.75f);
    const float ab = a < b ? b : a;
    return ab < c ? c : ab;
}
} // namespace

// Audio thread: no allocation.
float TruePeakEstimator::estimate(const float* levels, int n, float releaseMs) noexcept
{
    if (n <= 0)
        return marginDb;

    float peak = 0.0f, best = 0.0f;
    // The first three samples still reach into the previous block.
    const int head = std::min(n, 3);
    float window[6] = {history[0], history[1], history[2], 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < head; ++i)
        window[3 + i] = levels[i];
    for (int i = 0; i < head; ++i)
    {
        best = std::max(best, bestBetween(window[i], window[i + 1], window[i + 2], window[i + 3]));
        peak = std::max(peak, levels[i]);
    }
    for (int i = 3; i < n; ++i)
    {
        const float v = bestBetween(levels[i - 3], levels[i - 2], levels[i - 1], levels[i]);
        best = best < v ? v : best;
        peak = peak < levels[i] ? levels[i] : peak;
    }
    for (int k = 0; k < 3; ++k)
        history[k] = window[head + k];
    if (n >= 3)
        for (int k = 0; k < 3; ++k)
            history[k] = levels[n - 3 + k];

    float target = 0.0f;
    if (peak > 1.0e-9f)
        target = std::clamp(20.0f * std::log10(std::max(peak, best) / peak), 0.0f, 3.0f);

    if (target > marginDb)
        marginDb = target;
    else
        marginDb = static_cast<float>(
            double(target) + (double(marginDb) - double(target)) * std::exp(-n / (std::max(double(releaseMs), 1.0) * 0.001 * sampleRate)));
    return marginDb;
}

} // namespace qo::plugins::qolimiter
