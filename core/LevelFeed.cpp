/*
 * Meters audio blocks: push measures up to two channels in one pass and raises the matching peak
 * and rms cells. A cell keeps its largest value until something resets it, so a reader slower than
 * the block rate misses no peak.
 */
#include "core/LevelFeed.h"

#include "core/LevelMeasure.h"
#include "core/simd/Simd.h"

#include <algorithm>
#include <cmath>

namespace qo::core
{

void LevelFeed::raise(std::atomic<float>& cell, float value) noexcept
{
    float stored = cell.load(std::memory_order_relaxed);
    // A failed exchange reloads stored, so the loop ends once another thread has put in a value as
    // large; a NaN compares false and is not stored.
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

float largestMagnitude(const float* x, int n) noexcept
{
    return qo::simd::dispatch(largestMagnitudeAvx2, largestMagnitudeOf<qo::simd::Sse2>, x, n);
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
        // A cleared or empty block counts as zero, which also avoids dividing by n = 0.
        if (!cleared && n > 0)
        {
            const auto levels = qo::simd::dispatch(measureLevelsAvx2, measureLevels<qo::simd::Sse2>,
                                                   buffer.getReadPointer(ch), n);
            magnitude = levels.magnitude;
            rmsValue = static_cast<float>(std::sqrt(levels.sumOfSquares / n));
        }
        raise(peak[(size_t)ch], magnitude);
        raise(rms[(size_t)ch], rmsValue);
        if (magnitude > 1.0f)
            clip.store(true, std::memory_order_relaxed);
    }
}

} // namespace qo::core
