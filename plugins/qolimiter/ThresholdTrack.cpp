#include "plugins/qolimiter/ThresholdTrack.h"

#include <algorithm>

namespace qo::plugins::qolimiter
{

void ThresholdTrack::prepare(int maxBlockSize)
{
    lift.assign((size_t)std::max(1, maxBlockSize), 0.0f);
    floorDb = 0.0f;
    floorGain = 1.0f;
    moving = false;
}

// Audio thread: no allocation. The floor's linear level only when the floor moves, which hosts do
// rarely.
void ThresholdTrack::setFloorDb(float db) noexcept
{
    if (db == floorDb)
        return;
    floorDb = db;
    floorGain = decibelsToGain(db);
}

void ThresholdTrack::setConstant(float db) noexcept
{
    setFloorDb(db);
    moving = false;
}

void ThresholdTrack::setFloor(float db) noexcept
{
    setFloorDb(db);
    moving = true;
}

} // namespace qo::plugins::qolimiter
