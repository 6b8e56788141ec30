/*
 * Turns a surface's relief and materials into a lit picture in float colour, and finally into an
 * 8-bit image. Shadows come first, from the heights alone; shading then combines them with albedo,
 * gloss and emission. Bloom goes on top of the shaded picture and reads the emission again from
 * the surface. Values may exceed 1 until the conversion to bytes compresses them.
 */
#include "tools/plategen/Lighting.h"

#include <array>
#include <cmath>

namespace qo::tools::plate
{

namespace
{
// How much of the key light each pixel loses to higher relief between it and the light.
Field castShadow(const Surface& s, const Light& light)
{
    // Distances from the pixel towards the light, in design units, packed more closely near the
    // pixel. Relief further than 17 units away casts no shadow before the blur.
    static constexpr std::array<float, 10> steps{0.5f, 1.0f, 1.75f, 2.75f, 4.0f,
                                                 5.5f, 7.5f, 10.0f, 13.0f, 17.0f};
    Field shadow(s.pixelWidth, s.pixelHeight);
    for (int y = 0; y < s.pixelHeight; ++y)
        for (int x = 0; x < s.pixelWidth; ++x)
        {
            const float h = s.height.at(x, y);
            float blocked = 0.0f;
            for (float t : steps)
            {
                const int sx = x + static_cast<int>(std::lround(light.towardLight.x * t * s.ppu));
                const int sy = y + static_cast<int>(std::lround(light.towardLight.y * t * s.ppu));
                // The ray to the light climbs by `elevation` per unit. With 0.9, at t = 4 it is
                // 3.6 up, so relief 4 higher than the pixel rises 0.4 above it and blocks half the
                // light. Beyond the plate the edge height is repeated.
                const float rise = s.height.clamped(sx, sy) - h - t * light.elevation;
                // The strongest blocker counts, not the sum, so one ridge hit by several steps is
                // not counted again.
                blocked = std::max(blocked, std::clamp(rise / 0.8f, 0.0f, 1.0f));
            }
            shadow.at(x, y) = blocked;
        }
    // A soft box light: the penumbra is wide.
    shadow.blur(1.6f * s.ppu);
    return shadow;
}

// Cavities get less of the room's light: how far each pixel lies below its surroundings.
Field ambientOcclusion(const Surface& s, const Light& light)
{
    Field nearby = s.height, wide = s.height;
    nearby.blur(2.5f * s.ppu);
    wide.blur(9.0f * s.ppu);
    Field ao(s.pixelWidth, s.pixelHeight);
    for (int y = 0; y < s.pixelHeight; ++y)
        for (int x = 0; x < s.pixelWidth; ++x)
        {
            const float h = s.height.at(x, y);
            // Pixels above their surroundings clamp to 0 and are not brightened. One unit below
            // both averages gives depth 1, and with a strength of 0.16 an ambient factor of 0.84.
            const float depth = 0.6f * std::clamp(nearby.at(x, y) - h, 0.0f, 3.0f) +
                                0.4f * std::clamp(wide.at(x, y) - h, 0.0f, 4.0f);
            ao.at(x, y) = 1.0f - light.occlusionStrength * depth;
        }
    return ao;
}

// Leaves values up to the knee as they are, then bends towards 1 with the same slope at the join,
// so no edge shows. An input of 1 gives about 0.978, which becomes byte 249; negative values
// become 0.
float softClip(float v)
{
    constexpr float knee = 0.94f;
    if (v <= knee)
        return std::max(v, 0.0f);
    return knee + (1.0f - knee) * (1.0f - std::exp(-(v - knee) / (1.0f - knee)));
}
} // namespace

Shadows shadowsOf(const Surface& s, const Light& light)
{
    return {castShadow(s, light), ambientOcclusion(s, light)};
}

// `out` is indexed in plate coordinates and must have the plate's full size. Slopes and falloff
// also refer to the whole plate, so a partial area gets the same pixels as a full shade().
void shadeArea(ColourField& out, const Surface& s, const Shadows& shadows, juce::Rectangle<int> area,
               const Light& light)
{
    area = area.getIntersection({0, 0, s.pixelWidth, s.pixelHeight});
    const float lz = light.elevation;
    // Relies on towardLight having length 1 in the plane; only the elevation is added to it.
    const float lLength = std::sqrt(1.0f + lz * lz);
    const float lx = light.towardLight.x / lLength, ly = light.towardLight.y / lLength, lzn = lz / lLength;
    // Half vector between the light and a camera straight above.
    const float hx0 = lx, hy0 = ly, hz0 = lzn + 1.0f;
    const float hLength = std::sqrt(hx0 * hx0 + hy0 * hy0 + hz0 * hz0);
    const float hx = hx0 / hLength, hy = hy0 / hLength, hz = hz0 / hLength;
    const float pixel = 1.0f / s.ppu;
    const float w = static_cast<float>(s.pixelWidth), hgt = static_cast<float>(s.pixelHeight);
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            // Height difference across two pixels, divided by their distance in design units, so
            // the slope does not depend on the resolution.
            const float gx = (s.height.clamped(x + 1, y) - s.height.clamped(x - 1, y)) / (2.0f * pixel);
            const float gy = (s.height.clamped(x, y + 1) - s.height.clamped(x, y - 1)) / (2.0f * pixel);
            const float nLength = std::sqrt(gx * gx + gy * gy + 1.0f);
            const float nx = -gx / nLength, ny = -gy / nLength, nz = 1.0f / nLength;
            // Applies to both diffuse and specular light. At a strength of 0.55, full shadow still
            // leaves 0.45 of the key light.
            const float lit = 1.0f - light.shadowStrength * shadows.cast.at(x, y);
            // Dividing by lzn makes a level surface come out as exactly 1, and slopes facing the
            // light as more. The elevation must therefore be above 0.
            const float diffuse = std::max(0.0f, nx * lx + ny * ly + nz * lzn) / lzn;
            const float illumination =
                light.ambient * shadows.occlusion.at(x, y) + light.direct * diffuse * lit;
            const float nh = std::max(0.0f, nx * hx + ny * hy + nz * hz);
            const float specular = s.gloss.at(x, y) * std::pow(nh, s.sharpness.at(x, y)) * lit;
            // The key light is nearer the top left corner: a gentle falloff across the plate.
            const float u = static_cast<float>(x) / w, v = static_cast<float>(y) / hgt;
            // Runs from 1.035 at the top left to about 0.885 at the bottom right. Emission is
            // added after it, so lamps do not dim with their position.
            const float falloff = 1.035f - 0.05f * u - 0.07f * v - 0.03f * u * v;
            out.at(x, y) = (s.albedo.at(x, y) * illumination + light.specularColour * specular) * falloff +
                           s.emission.at(x, y);
        }
}

ColourField shade(const Surface& s, const Shadows& shadows, const Light& light)
{
    ColourField out(s.pixelWidth, s.pixelHeight);
    shadeArea(out, s, shadows, {0, 0, s.pixelWidth, s.pixelHeight}, light);
    return out;
}

float boxWindow(juce::Rectangle<int> box, int x, int y, float margin)
{
    // Measured from the pixel's centre to the nearer side: in a box 10 wide, the first and the
    // last column both get 0.5.
    const float dx =
        std::min(static_cast<float>(x - box.getX()) + 0.5f, static_cast<float>(box.getRight() - x) - 0.5f);
    const float dy =
        std::min(static_cast<float>(y - box.getY()) + 0.5f, static_cast<float>(box.getBottom() - y) - 0.5f);
    return smoothStep(0.0f, margin, dx) * smoothStep(0.0f, margin, dy);
}

// `picture` should already be shaded, and `lit` must cover the same pixels. Only emission inside
// the clipped box feeds the glow.
void addBloom(ColourField& picture, const Surface& lit, const Lamp& lamp, juce::Rectangle<int> box)
{
    const auto& emission = lit.emission;
    const float ppu = lit.ppu;
    box = box.getIntersection({0, 0, picture.getWidth(), picture.getHeight()});
    if (box.isEmpty())
        return;
    ColourField nearGlow(box.getWidth(), box.getHeight());
    for (int y = 0; y < box.getHeight(); ++y)
        for (int x = 0; x < box.getWidth(); ++x)
            nearGlow.at(x, y) = emission.at(box.getX() + x, box.getY() + y);
    // Copied before the first blur, so that all three layers start from the raw emission.
    ColourField farGlow = nearGlow, diffuse = nearGlow;
    nearGlow.blur(1.2f * ppu);
    farGlow.blur(3.2f * ppu);
    // Light carried through the translucent porcelain around the lamp.
    diffuse.blur(8.0f * ppu);
    const float margin = 2.5f * ppu;
    for (int y = 0; y < box.getHeight(); ++y)
        for (int x = 0; x < box.getWidth(); ++x)
        {
            // Two fades multiplied: one reaches zero at the box's edge, the other at the edge of
            // the lamp's glow area.
            const float weight = boxWindow(box, box.getX() + x, box.getY() + y, margin) *
                                 lamp.reach(lit.toDesign(box.getX() + x, box.getY() + y));
            // The wider the blur, the more it thins the light out, hence the larger factors for
            // the wider layers.
            const Rgb light =
                (nearGlow.at(x, y) * 2.4f + farGlow.at(x, y) * 3.2f + diffuse.at(x, y) * 6.0f) * weight;
            // Light adds to what is there without burning it out: a screen blend.
            auto& c = picture.at(box.getX() + x, box.getY() + y);
            // A picture value of 0.5 under light of 0.5 becomes 1 - 0.5 * 0.5 = 0.75. The light is
            // clamped first, as a value above 1 would turn its factor negative.
            c = Rgb{1.0f, 1.0f, 1.0f} -
                (Rgb{1.0f, 1.0f, 1.0f} - c) * (Rgb{1.0f, 1.0f, 1.0f} - light.clamped());
        }
}

juce::Image toImage(const ColourField& picture)
{
    // The image is not cleared, because the loop below writes every pixel.
    juce::Image image(juce::Image::RGB, picture.getWidth(), picture.getHeight(), false,
                      juce::SoftwareImageType());
    juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
    // softClip keeps the value between 0 and 1, so the rounded result fits a byte and cannot wrap
    // round.
    auto byte = [](float v) { return static_cast<juce::uint8>(std::lround(softClip(v) * 255.0f)); };
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            const auto c = picture.at(x, y);
            data.setPixelColour(x, y, juce::Colour(byte(c.r), byte(c.g), byte(c.b)));
        }
    return image;
}

} // namespace qo::tools::plate
