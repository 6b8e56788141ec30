/*
 * Draws a knob's value arc and pointer as vector shapes over blurred masks that are kept between
 * paints. Each paint turns the value into an angle and compares it and the pixel scale with the
 * previous paint to decide whether the masks must be rendered again. Layers go from back to front:
 * glow, arc, shadow, outline, pointer. Lengths from the spec are multiplied by the layout scale,
 * while masks are stored in physical pixels and scaled back when drawn.
 */
#include "gui/porzellan/KnobPainter.h"

#include "gui/porzellan/ImageOps.h"

#include <cmath>

namespace qo::gui::porzellan
{

namespace
{
juce::uint8 alphaByte(float alpha)
{
    // Rounds to the nearest step, so 0.5 becomes 128.
    return (juce::uint8)std::lround(juce::jlimit(0.0f, 1.0f, alpha) * 255.0f);
}
} // namespace

void KnobPainter::MaskCache::render(const juce::Path& path, float p, float blurRadius)
{
    const float c = juce::jlimit(0.25f, 8.0f, p);
    pixelScale = c;
    // Leaves room for the blur, which reaches three radii, plus two pixels. At scale 2 with a
    // radius of 4 the margin is 13 units.
    const float margin = 2.0f / c + 3.0f * blurRadius;
    const auto bounds = path.getBounds();
    x = bounds.getX() - margin;
    y = bounds.getY() - margin;
    width = std::max(0.0f, bounds.getWidth() + 2.0f * margin);
    height = std::max(0.0f, bounds.getHeight() + 2.0f * margin);
    // Cleared to zero coverage and at least one pixel in size, so an empty path still yields a
    // valid, blank mask.
    image = juce::Image(juce::Image::SingleChannel, std::max(1, (int)std::ceil(c * width)),
                        std::max(1, (int)std::ceil(c * height)), true, juce::SoftwareImageType());
    if (!path.isEmpty())
    {
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(c).translated(-x * c, -y * c));
        g.setColour(juce::Colours::white);
        g.fillPath(path);
    }
    // The blur works in mask pixels, hence the radius times the scale.
    ImageOps::gaussianBlur(image, blurRadius * c);
}

void KnobPainter::MaskCache::draw(juce::Graphics& g, juce::Colour colour, juce::Point<float> offset) const
{
    if (!image.isValid() || g.getClipBounds().isEmpty())
        return;
    g.setColour(colour);
    // The final `true` fills the mask's coverage with the current colour, so the mask itself holds
    // no colour.
    g.drawImageTransformed(
        image, juce::AffineTransform::scale(1.0f / pixelScale).translated(offset.x + x, offset.y + y), true);
}

KnobPainter::KnobPainter(const Layout& layout, Layout::KnobSpec s, juce::Point<float> o)
    : spec(std::move(s)), origin(o), scale(layout.uniformScale()), arcColour(layout.colour("arc")),
      pointerColour(layout.colour("pointer"))
{
}

void KnobPainter::paint(juce::Graphics& g, float value)
{
    const float p = juce::jlimit(0.25f, 8.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    // Degrees clockwise from the top: a range of -135 to 135 with a value of 0.75 gives 67.5.
    const float angle = spec.startAngle + (spec.endAngle - spec.startAngle) * juce::jlimit(0.0f, 1.0f, value);
    // A bipolar arc grows from the top to either side, others from the start angle.
    const float arcOrigin = spec.bipolar ? 0.0f : spec.startAngle;
    const bool changed = std::abs(angle - lastAngle) > 0.001f || std::abs(p - lastPixelScale) > 0.001f;
    lastAngle = angle;
    lastPixelScale = p;
    g.setOpacity(1.0f);

    // Below one degree the arc is left out, since its round caps would still show as a dot.
    if (std::abs(angle - arcOrigin) >= 1.0f)
    {
        juce::Path arc;
        const float radius = spec.arcR * scale;
        arc.addCentredArc(origin.x, origin.y, radius, radius, 0.0f,
                          juce::degreesToRadians(std::min(angle, arcOrigin)),
                          juce::degreesToRadians(std::max(angle, arcOrigin)), true);
        // The stroke is turned into a filled shape so that the glow mask and the arc share the
        // same outline.
        juce::Path stroked;
        juce::PathStrokeType(spec.arcW * scale, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath(stroked, arc);
        if (changed || !haloCache.image.isValid())
        {
            haloCache.render(stroked, p, spec.haloBlur * scale);
            ++renderCount;
        }
        haloCache.draw(g, juce::Colours::white.withAlpha(alphaByte(spec.haloAlpha)), {});
        if (!stroked.isEmpty())
        {
            g.setColour(arcColour);
            g.fillPath(stroked);
        }
    }

    const float a = juce::degreesToRadians(angle);
    // y grows downwards, so the cosine is negated: 0 degrees points up and 90 points right.
    const juce::Point<float> direction(std::sin(a), -std::cos(a));
    juce::Path line;
    line.startNewSubPath(origin + direction * (spec.pointerR0 * scale));
    line.lineTo(origin + direction * (spec.pointerR1 * scale));
    juce::Path outline, core;
    juce::PathStrokeType(spec.outlineW * scale, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath(outline, line);
    juce::PathStrokeType(spec.pointerW * scale, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath(core, line);

    if (changed || !shadowCache.image.isValid())
    {
        shadowCache.render(outline, p, spec.shadowBlur * scale);
        ++renderCount;
    }
    // The offset is applied when drawing, so the cached mask lies exactly under the outline's own
    // position.
    shadowCache.draw(g, juce::Colours::black.withAlpha(alphaByte(spec.shadowAlpha)),
                     {spec.shadowOffset.x * scale, spec.shadowOffset.y * scale});
    g.setColour(juce::Colours::black.withAlpha(alphaByte(spec.outlineAlpha)));
    g.fillPath(outline);
    g.setColour(pointerColour);
    g.fillPath(core);
}

} // namespace qo::gui::porzellan
