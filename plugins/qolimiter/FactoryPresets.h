#pragma once

#include "core/FactoryPreset.h"

namespace qo::plugins::qolimiter
{

// The limiter's factory presets in list order; "Default" first.
std::vector<qo::core::FactoryPreset> makeFactoryPresets();

} // namespace qo::plugins::qolimiter
