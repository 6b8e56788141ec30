#pragma once

#include "tools/plategen/Field.h"

#include <cstdint>

namespace qo::tools::plate
{

// Repeatable pseudo-random numbers: the same seed gives the same picture on every run.
float hashUnit(int x, int y, std::uint32_t seed); // in [-1, 1]

// Smooth value noise in [-1, 1] summed over octaves; `cell` is the size of the coarsest
// feature in pixels, each further octave halves it at half the amplitude.
Field smoothNoise(int width, int height, float cell, int octaves, std::uint32_t seed);

// Per-pixel grain in [-1, 1], softened by a blur of the given deviation.
Field grain(int width, int height, float softness, std::uint32_t seed);

} // namespace qo::tools::plate
