#pragma once

#include "plugins/qolimiter/DspKernels.h"

#include <cmath>
#include <vector>

namespace qo::plugins::qolimiter
{

// Linear gain of a level in dB, in single precision; 0 at or below -100 dB.
inline float decibelsToGain(float db)
{
    return db > -100.0f ? std::pow(10.0f, db * 0.05f) : 0.0f;
}

// The limiter's threshold for each sample of a block: a floor, the lowest the threshold can be,
// which overshoots are measured against, and, where the threshold moves, how far above the floor it
// stands at each sample.
class ThresholdTrack
{
public:
    // Allocates: room for one block of `maxBlockSize` samples.
    void prepare(int maxBlockSize);

    // The threshold `db` for the whole block.
    void setConstant(float db) noexcept;
    // A threshold that moves over the floor `db`; then `set` for every sample of the block.
    void setFloor(float db) noexcept;
    // Samples [from, to) of the block get the threshold `db`, at or above the floor.
    void set(int from, int to, float db) noexcept
    {
        const float above = db - floorDb;
        for (int i = from; i < to; ++i)
            lift[(size_t)i] = above;
    }

    // The same for a whole grid step from `from`: a fixed count, which the compiler unrolls.
    void setStep(int from, float db) noexcept
    {
        const float above = db - floorDb;
        float* const step = lift.data() + from;
        for (int i = 0; i < dsp::gridStep; ++i)
            step[i] = above;
    }

    float getFloorDb() const { return floorDb; }
    float thresholdDbAt(int i) const { return moving ? floorDb + lift[(size_t)i] : floorDb; }
    dsp::Thresholds view() const noexcept { return {floorDb, floorGain, moving ? lift.data() : nullptr}; }

private:
    void setFloorDb(float db) noexcept;

    float floorDb = 0.0f, floorGain = 1.0f;
    bool moving = false;
    std::vector<float> lift;
};

} // namespace qo::plugins::qolimiter
