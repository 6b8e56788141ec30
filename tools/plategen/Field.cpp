/*
 * Blurs a grid in place by running three box averages, each along the rows and then the columns,
 * with radii picked to match the requested deviation. The cost per pixel hardly depends on the
 * radius, because each window is a running sum.
 */
#include "tools/plategen/Field.h"

#include <cmath>

namespace qo::tools::plate
{

namespace
{
// Box radii whose three passes approximate a Gaussian of the given deviation.
std::vector<int> boxRadii(float sigma)
{
    // For sigma 3 the ideal width is sqrt(37), about 6.1, so widths 5 and 7 are mixed: m rounds
    // from 1.5 to 2, giving 5, 5, 7 and radii 2, 2, 3.
    constexpr int passes = 3;
    const float ideal = std::sqrt(12.0f * sigma * sigma / passes + 1.0f);
    int lower = static_cast<int>(std::floor(ideal));
    // Widths must be odd so that each box has a centre pixel.
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const float m =
        std::round((12.0f * sigma * sigma - passes * lower * lower - 4.0f * passes * lower - 3.0f * passes) /
                   (-4.0f * lower - 4.0f));
    std::vector<int> radii;
    for (int i = 0; i < passes; ++i)
        radii.push_back(((static_cast<float>(i) < m ? lower : upper) - 1) / 2);
    return radii;
}
} // namespace

template <typename T> void Grid<T>::blur(float sigma)
{
    if (sigma < 0.2f || cells.empty())
        return;
    for (int radius : boxRadii(sigma))
    {
        if (radius < 1)
            continue;
        boxPass(radius, true);
        boxPass(radius, false);
    }
}

template <typename T> void Grid<T>::boxPass(int radius, bool horizontal)
{
    const int length = horizontal ? width : height;
    const int lines = horizontal ? height : width;
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    // Holds the unblurred line, since the cells are overwritten while later windows still need
    // their old values.
    std::vector<T> line(static_cast<size_t>(length));
    for (int l = 0; l < lines; ++l)
    {
        auto cell = [&](int i) -> T& { return horizontal ? at(i, l) : at(l, i); };
        auto edge = [&](int i) { return line[static_cast<size_t>(std::clamp(i, 0, length - 1))]; };
        for (int i = 0; i < length; ++i)
            line[static_cast<size_t>(i)] = cell(i);
        T sum{};
        for (int i = -radius; i <= radius; ++i)
            sum = sum + edge(i);
        for (int i = 0; i < length; ++i)
        {
            cell(i) = sum * scale;
            sum = sum + edge(i + radius + 1) - edge(i - radius);
        }
    }
}

// The template bodies live in this source file, so a further cell type needs its own line here.
template class Grid<float>;
template class Grid<Rgb>;

} // namespace qo::tools::plate
