/*
 * Builds noise from an integer hash with no stored random state, so a hashed value depends on
 * coordinates and seed alone. Smooth noise hashes the corners of a coarse grid and interpolates
 * between them, octave by octave; grain hashes each pixel directly, then blurs and rescales the
 * result.
 */
#include "tools/plategen/Noise.h"

#include <cmath>

namespace qo::tools::plate
{

float hashUnit(int x, int y, std::uint32_t seed)
{
    std::uint32_t h = seed * 0x9E3779B1u;
    h ^= static_cast<std::uint32_t>(x) * 0x85EBCA77u;
    h = (h << 13) | (h >> 19);
    h ^= static_cast<std::uint32_t>(y) * 0xC2B2AE3Du;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    // The low 24 bits fit a float exactly. Dividing by half their range and subtracting 1 centres
    // the result: 0 gives -1 and 0x7FFFFF gives 0.
    return static_cast<float>(h & 0xFFFFFFu) / static_cast<float>(0x7FFFFF) - 1.0f;
}

Field smoothNoise(int width, int height, float cell, int octaves, std::uint32_t seed)
{
    Field out(width, height);
    float amplitude = 1.0f, total = 0.0f;
    for (int o = 0; o < octaves; ++o, cell *= 0.5f, amplitude *= 0.5f)
    {
        const auto octaveSeed = seed + static_cast<std::uint32_t>(o) * 7919u;
        const float step = 1.0f / std::max(cell, 1.0f);
        for (int y = 0; y < height; ++y)
        {
            const float fy = static_cast<float>(y) * step;
            const int y0 = static_cast<int>(std::floor(fy));
            const float ty = fy - static_cast<float>(y0);
            // The fade has zero slope at 0 and 1, which avoids creases along the grid lines.
            const float sy = ty * ty * (3.0f - 2.0f * ty);
            for (int x = 0; x < width; ++x)
            {
                const float fx = static_cast<float>(x) * step;
                const int x0 = static_cast<int>(std::floor(fx));
                const float tx = fx - static_cast<float>(x0);
                const float sx = tx * tx * (3.0f - 2.0f * tx);
                const float top =
                    hashUnit(x0, y0, octaveSeed) * (1.0f - sx) + hashUnit(x0 + 1, y0, octaveSeed) * sx;
                const float bottom = hashUnit(x0, y0 + 1, octaveSeed) * (1.0f - sx) +
                                     hashUnit(x0 + 1, y0 + 1, octaveSeed) * sx;
                out.at(x, y) += amplitude * (top * (1.0f - sy) + bottom * sy);
            }
        }
        total += amplitude;
    }
    // Three octaves add up to 1 + 0.5 + 0.25 = 1.75. Dividing by the sum keeps the range the same
    // for any octave count from 1 up.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.at(x, y) /= total;
    return out;
}

Field grain(int width, int height, float softness, std::uint32_t seed)
{
    Field out(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.at(x, y) = hashUnit(x, y, seed);
    out.blur(softness);
    // Blurring narrows the spread; scale it back so most values lie in [-1, 1].
    double sumSquares = 0.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            sumSquares += static_cast<double>(out.at(x, y)) * out.at(x, y);
    const auto deviation = static_cast<float>(std::sqrt(sumSquares / std::max(1, width * height)));
    // A flat field has no deviation to divide by and stays as it is. Otherwise 2.5 deviations map
    // to 1 and rarer extremes are clamped.
    if (deviation > 0.0f)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                out.at(x, y) = std::clamp(out.at(x, y) / (2.5f * deviation), -1.0f, 1.0f);
    return out;
}

} // namespace qo::tools::plate
