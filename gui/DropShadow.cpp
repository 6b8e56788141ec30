/*
 * Draws a blurred, tinted copy of a path from a cached alpha mask. render() compares the path and
 * pixel scale with those of the last build and calls rebuild() when either differs; rebuild()
 * rasterises the path in physical pixels and blurs it. Colour and offset are not part of the mask
 * and are applied on drawing, while reachBeyond() tells a layout how much room the result needs.
 */
#include "gui/DropShadow.h"

#include <cmath>
#include <vector>

namespace qo::gui
{

DropShadow::DropShadow(juce::Colour c, int blurRadius, juce::Point<int> shadowOffset, int shadowSpread)
    : colour(c), radius(juce::jmax(0, blurRadius)), offset(shadowOffset), spread(juce::jmax(0, shadowSpread))
{
}

namespace
{

// Gaussian kernel with sigma = radius / 2 (as for CSS blur radii), reaching three sigmas out: cut
// at two, the blur would end in a visible step of a few per cent of the colour.
int reachOf(float radius)
{
    return static_cast<int>(std::ceil(1.5f * radius));
}

std::vector<float> makeKernel(float radius)
{
    const int reach = reachOf(radius);
    std::vector<float> kernel(static_cast<size_t>(2 * reach + 1));
    // Radius 8 gives sigma 4, a reach of 12 and 25 weights. The floor keeps the division below
    // from blowing up when a scaled radius gets close to zero.
    const float sigma = juce::jmax(0.5f, radius * 0.5f);
    float sum = 0.0f;
    for (int i = -reach; i <= reach; ++i)
    {
        const float w = std::exp(-static_cast<float>(i * i) / (2.0f * sigma * sigma));
        kernel[static_cast<size_t>(i + reach)] = w;
        sum += w;
    }
    // With the weights summing to 1, the inside of a large shape keeps its full value of 255.
    for (auto& w : kernel)
        w /= sum;
    return kernel;
}

// Separable blur of a single-channel image in place; pixels outside count as empty.
void blurMask(juce::Image& image, float radius)
{
    const int reach = reachOf(radius);
    if (reach <= 0)
        return;
    const auto kernel = makeKernel(radius);
    const int w = image.getWidth();
    const int h = image.getHeight();
    // The blur works on float copies, so rounding to bytes happens once, after both passes.
    std::vector<float> src(static_cast<size_t>(w * h));
    std::vector<float> tmp(src.size());

    {
        juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                src[static_cast<size_t>(y * w + x)] = *data.getPixelPointer(x, y);
    }

    auto pass = [&](const std::vector<float>& in, std::vector<float>& out, bool horizontal)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                float acc = 0.0f;
                for (int k = -reach; k <= reach; ++k)
                {
                    const int sx = horizontal ? x + k : x;
                    const int sy = horizontal ? y : y + k;
                    if (sx < 0 || sy < 0 || sx >= w || sy >= h)
                        continue;
                    acc += in[static_cast<size_t>(sy * w + sx)] * kernel[static_cast<size_t>(k + reach)];
                }
                out[static_cast<size_t>(y * w + x)] = acc;
            }
    };
    // Rows go from src to tmp, then columns from tmp back to src, which holds the result. At a
    // reach of 12 this takes 50 products per pixel instead of 625.
    pass(src, tmp, true);
    pass(tmp, src, false);

    juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *data.getPixelPointer(x, y) = static_cast<juce::uint8>(
                juce::jlimit(0, 255, juce::roundToInt(src[static_cast<size_t>(y * w + x)])));
}

} // namespace

// The sides are in BorderSize order: top, left, bottom, right. Radius 8, offset (0, 4), no spread
// and inset 6 give a blur of 13, hence 3, 7, 11 and 7. A side that stays within the inset gives 0.
juce::BorderSize<int> DropShadow::reachBeyond(int inset) const
{
    const int blur = reachOf(static_cast<float>(radius)) + 1 + spread;
    const auto side = [blur, inset](int shift) { return juce::jmax(0, blur + shift - inset); };
    return {side(-offset.y), side(-offset.x), side(offset.y), side(offset.x)};
}

void DropShadow::rebuild(const juce::Path& path, float scale)
{
    cachedPath = path;
    cachedScale = scale;
    // Cleared first, so that an empty path leaves an invalid mask and render() draws nothing.
    mask = {};

    auto shape = path;
    if (spread > 0)
    {
        juce::Path outline;
        // The stroke straddles the outline, so twice the spread in width grows the shape by one
        // spread outwards. Non-zero winding keeps the overlapping inner half filled; even-odd
        // filling could cut it out.
        juce::PathStrokeType(2.0f * static_cast<float>(spread), juce::PathStrokeType::curved)
            .createStrokedPath(outline, path);
        shape.addPath(outline);
        shape.setUsingNonZeroWinding(true);
    }

    const auto bounds = shape.getBounds();
    if (bounds.isEmpty())
        return;

    // One spare pixel all round keeps the rasteriser's edge handling away from the shape's border.
    maskArea = bounds.expanded(static_cast<float>(reachOf(static_cast<float>(radius))) + 1.0f)
                   .getSmallestIntegerContainer()
                   .toFloat();
    const int w = juce::jmax(1, static_cast<int>(std::ceil(maskArea.getWidth() * scale)));
    const int h = juce::jmax(1, static_cast<int>(std::ceil(maskArea.getHeight() * scale)));

    // Cleared to zero and held in memory as a software image, since blurMask() reads and writes
    // its bytes directly.
    mask = juce::Image(juce::Image::SingleChannel, w, h, true, juce::SoftwareImageType());
    {
        juce::Graphics mg(mask);
        mg.setColour(juce::Colours::white);
        mg.fillPath(shape,
                    juce::AffineTransform::translation(-maskArea.getX(), -maskArea.getY()).scaled(scale));
    }
    // The mask is in physical pixels, so the radius is scaled as well: radius 8 at scale 2 blurs
    // by 16.
    blurMask(mask, static_cast<float>(radius) * scale);
}

void DropShadow::render(juce::Graphics& g, const juce::Path& path)
{
    // The floor keeps 1 / scale finite when the mask is mapped back to logical units.
    const float scale = juce::jmax(0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());
    if (!mask.isValid() || scale != cachedScale || path != cachedPath)
        rebuild(path, scale);
    if (!mask.isValid() || colour.isTransparent())
        return;

    g.setColour(colour);
    // The final true uses the mask as alpha for the current colour. Scaling comes before the
    // translation because maskArea and offset are in logical units.
    g.drawImageTransformed(mask,
                           juce::AffineTransform::scale(1.0f / scale)
                               .translated(maskArea.getX() + static_cast<float>(offset.x),
                                           maskArea.getY() + static_cast<float>(offset.y)),
                           true);
}

} // namespace qo::gui
