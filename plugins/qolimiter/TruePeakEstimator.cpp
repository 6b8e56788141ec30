#include "plugins/qolimiter/TruePeakEstimator.h"

#include "plugins/qolimiter/DspKernels.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace qo::plugins::qolimiter
{

void TruePeakEstimator::prepare(double fs)
{
    sampleRate = fs;
    factorLength = -1;
    clear();
}

void TruePeakEstimator::clear()
{
    history[0] = history[1] = history[2] = 0.0f;
    marginDb = 0.0f;
}

// Audio thread: no allocation.
float TruePeakEstimator::estimate(const float* levels, int n, float peak, float releaseMs) noexcept
{
    if (n <= 0)
        return marginDb;

    // The first three windows still reach into the previous block.
    const int head = std::min(n, 3);
    float window[6] = {history[0], history[1], history[2], 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < head; ++i)
        window[3 + i] = levels[i];
    float best = dsp::catmullRomMaximum(window, head, peak);
    if (n > 3)
        best = dsp::catmullRomMaximum(levels, n - 3, best);

    for (int k = 0; k < 3; ++k)
        history[k] = window[head + k];
    if (n >= 3)
        for (int k = 0; k < 3; ++k)
            history[k] = levels[n - 3 + k];

    float target = 0.0f;
    if (peak > 1.0e-9f)
        target = std::clamp(20.0f * std::log10(best / peak), 0.0f, 3.0f);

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
