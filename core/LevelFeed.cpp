#include "core/LevelFeed.h"

#include <cmath>

namespace qo::core
{

namespace
{
// Independent partial sums keep the double additions from forming one long dependency chain.
double sumOfSquares(const float* x, int n) noexcept
{
    double acc[4] = {0.0, 0.0, 0.0, 0.0};
    int i = 0;
    for (; i + 4 <= n; i += 4)
        for (int k = 0; k < 4; ++k)
            acc[k] += double(x[i + k]) * double(x[i + k]);
    for (; i < n; ++i)
        acc[0] += double(x[i]) * double(x[i]);
    return (acc[0] + acc[1]) + (acc[2] + acc[3]);
}
} // namespace

void LevelFeed::raise(std::atomic<float>& cell, float value) noexcept
{
    float stored = cell.load(std::memory_order_relaxed);
    while (stored < value && !cell.compare_exchange_weak(stored, value, std::memory_order_relaxed))
    {
    }
}

void LevelFeed::lower(std::atomic<float>& cell, float value) noexcept
{
    float stored = cell.load(std::memory_order_relaxed);
    while (stored > value && !cell.compare_exchange_weak(stored, value, std::memory_order_relaxed))
    {
    }
}

// Audio thread: no allocation, no locks.
void LevelFeed::push(const juce::AudioBuffer<float>& buffer) noexcept
{
    const int channels = juce::jmin(2, buffer.getNumChannels());
    const int n = buffer.getNumSamples();
    const bool cleared = buffer.hasBeenCleared();

    for (int ch = 0; ch < channels; ++ch)
    {
        float magnitude = 0.0f;
        float rmsValue = 0.0f;
        if (!cleared && n > 0)
        {
            const float* x = buffer.getReadPointer(ch);
            const auto range = juce::FloatVectorOperations::findMinAndMax(x, n);
            magnitude = std::max(std::abs(range.getStart()), std::abs(range.getEnd()));
            rmsValue = static_cast<float>(std::sqrt(sumOfSquares(x, n) / n));
        }
        raise(peak[(size_t)ch], magnitude);
        raise(rms[(size_t)ch], rmsValue);
        if (magnitude > 1.0f)
            clip.store(true, std::memory_order_relaxed);
    }
}

} // namespace qo::core
