#pragma once

#include "core/ParameterIds.h"

#include <array>

// The limiter's parameter IDs, the one place they are spelt. They are stored in hosts' projects
// and in preset files: never rename one.
namespace qo::plugins::qolimiter::ids
{
inline constexpr const char* inGain = "inGain";
inline constexpr const char* ceiling = "ceiling";
inline constexpr const char* release = "release";
inline constexpr const char* truePeak = "truePeak";
using qo::core::ids::bypass;

// Every parameter of the limiter.
inline constexpr std::array all{bypass, inGain, ceiling, release, truePeak};
} // namespace qo::plugins::qolimiter::ids
