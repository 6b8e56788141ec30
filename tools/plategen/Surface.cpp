/*
 * Maps between image pixels and design units and supplies the distance and easing functions that
 * the painters shape their edges with.
 */
#include "tools/plategen/Surface.h"

#include <cmath>

namespace qo::tools::plate
{

Surface::Surface(int w, int h, float pixelsPerUnit)
    : pixelWidth(w), pixelHeight(h), ppu(pixelsPerUnit), height(w, h), albedo(w, h), gloss(w, h),
      sharpness(w, h, 30.0f), emission(w, h)
{
}

juce::Point<float> Surface::toDesign(int x, int y) const
{
    // Samples at the pixel's centre: at ppu 2, pixel 0 lies at 0.25.
    return {(static_cast<float>(x) + 0.5f) / ppu, (static_cast<float>(y) + 0.5f) / ppu};
}

juce::Rectangle<int> Surface::pixelsOf(juce::Rectangle<float> design) const
{
    const auto scaled = design * ppu;
    // One spare pixel on each side catches the soft edge that coverage spreads just outside a
    // shape.
    const auto x0 = std::max(0, static_cast<int>(std::floor(scaled.getX())) - 1);
    const auto y0 = std::max(0, static_cast<int>(std::floor(scaled.getY())) - 1);
    const auto x1 = std::min(pixelWidth, static_cast<int>(std::ceil(scaled.getRight())) + 1);
    const auto y1 = std::min(pixelHeight, static_cast<int>(std::ceil(scaled.getBottom())) + 1);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

float circleDistance(juce::Point<float> p, juce::Point<float> centre, float radius)
{
    return p.getDistanceFrom(centre) - radius;
}

float roundedBoxDistance(juce::Point<float> p, juce::Rectangle<float> box, float radius)
{
    // A radius above half the shorter side would turn the straight parts negative, so it is capped
    // there.
    radius = std::min({radius, box.getWidth() * 0.5f, box.getHeight() * 0.5f});
    const auto c = box.getCentre();
    const float qx = std::abs(p.x - c.x) - (box.getWidth() * 0.5f - radius);
    const float qy = std::abs(p.y - c.y) - (box.getHeight() * 0.5f - radius);
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    // Outside, the first term measures to the corner arc or side; inside it is zero and the nearer
    // side decides.
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

float smoothStep(float edge0, float edge1, float x)
{
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

} // namespace qo::tools::plate
