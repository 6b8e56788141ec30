#pragma once

#include <algorithm>
#include <vector>

namespace qo::tools::plate
{

// A colour with float channels, for light arithmetic before the picture is quantised.
struct Rgb
{
    float r = 0.0f, g = 0.0f, b = 0.0f;

    Rgb operator+(Rgb o) const { return {r + o.r, g + o.g, b + o.b}; }
    Rgb operator-(Rgb o) const { return {r - o.r, g - o.g, b - o.b}; }
    Rgb operator*(Rgb o) const { return {r * o.r, g * o.g, b * o.b}; }
    Rgb operator*(float k) const { return {r * k, g * k, b * k}; }
    Rgb& operator+=(Rgb o) { return *this = *this + o; }
    Rgb clamped() const
    {
        return {std::clamp(r, 0.0f, 1.0f), std::clamp(g, 0.0f, 1.0f), std::clamp(b, 0.0f, 1.0f)};
    }
    static Rgb hex(unsigned int rgb)
    {
        return {static_cast<float>((rgb >> 16) & 0xff) / 255.0f,
                static_cast<float>((rgb >> 8) & 0xff) / 255.0f, static_cast<float>(rgb & 0xff) / 255.0f};
    }
};

inline Rgb mix(Rgb a, Rgb b, float t)
{
    return a + (b - a) * t;
}

// A picture of one value type in row order: heights, masks, light amounts or colours.
template <typename T> class Grid
{
public:
    Grid() = default;
    Grid(int w, int h, T fill = T{}) : width(w), height(h), cells(static_cast<size_t>(w * h), fill) {}

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    T& at(int x, int y) { return cells[static_cast<size_t>(y * width + x)]; }
    const T& at(int x, int y) const { return cells[static_cast<size_t>(y * width + x)]; }
    // Outside pixels repeat the edge.
    const T& clamped(int x, int y) const
    {
        return at(std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1));
    }
    bool operator==(const Grid&) const = default;

    // Gaussian-like blur of standard deviation sigma (pixels): three box passes each way.
    void blur(float sigma);

private:
    void boxPass(int radius, bool horizontal);

    int width = 0, height = 0;
    std::vector<T> cells;
};

using Field = Grid<float>;
using ColourField = Grid<Rgb>;

extern template class Grid<float>;
extern template class Grid<Rgb>;

} // namespace qo::tools::plate
