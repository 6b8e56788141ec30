#include "tools/plategen/Preview.h"

#include "gui/qo_Typography.h"
#include "tools/plategen/Canvas.h"

#include <cmath>

namespace qo::tools::plate
{

namespace gp = gui::porzellan;

namespace
{
constexpr float degrees = 3.14159265f / 180.0f;

juce::Font layoutFont(const gp::Layout& layout, const juce::String& name)
{
    const auto spec = layout.font(name);
    return gui::fontForWeight(spec.weight, spec.px);
}

// Swaps every hyphen for the true minus sign U+2212, which suits numbers but would also change
// hyphenated words.
juce::String withMinus(juce::String text)
{
    return text.replace("-", juce::String(juce::CharPointer_UTF8("\xe2\x88\x92")));
}

void drawKnob(juce::Graphics& g, const gp::Layout& layout, const gp::Layout::KnobSpec& knob, float value,
              const juce::String& text)
{
    const auto c = knob.center;
    // `value` is the fraction of the knob's travel, from 0 to 1. With a range of -135 to 135
    // degrees, 0.35 gives -135 + 270 * 0.35 = -40.5.
    const float angle = knob.startAngle + (knob.endAngle - knob.startAngle) * value;
    juce::Path arc;
    arc.addCentredArc(c.x, c.y, knob.arcR, knob.arcR, 0.0f, knob.startAngle * degrees, angle * degrees, true);
    const juce::PathStrokeType arcStroke(knob.arcW, juce::PathStrokeType::curved,
                                         juce::PathStrokeType::rounded);
    // The halo is a wider translucent stroke that reaches 2 * haloBlur beyond each side of the
    // arc. It goes down first so the solid arc covers its middle.
    g.setColour(layout.colour("arc").withAlpha(knob.haloAlpha));
    g.strokePath(arc, juce::PathStrokeType(knob.arcW + 2.0f * knob.haloBlur * 2.0f,
                                           juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour(layout.colour("arc"));
    g.strokePath(arc, arcStroke);

    // Angles count clockwise from straight up, as in addCentredArc, and y grows downwards: 0
    // degrees gives (0, -1) and 90 degrees gives (1, 0).
    const auto direction = juce::Point<float>(std::sin(angle * degrees), -std::cos(angle * degrees));
    juce::Path pointer;
    pointer.startNewSubPath(c + direction * knob.pointerR0);
    pointer.lineTo(c + direction * knob.pointerR1);
    // Shadow, outline and pointer are stacked from back to front. The outline shows as a dark rim
    // only where outlineW exceeds pointerW.
    g.setColour(juce::Colours::black.withAlpha(knob.shadowAlpha));
    g.strokePath(
        pointer,
        juce::PathStrokeType(knob.outlineW, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
        juce::AffineTransform::translation(knob.shadowOffset));
    g.setColour(juce::Colours::black.withAlpha(knob.outlineAlpha));
    g.strokePath(pointer, juce::PathStrokeType(knob.outlineW, juce::PathStrokeType::curved,
                                               juce::PathStrokeType::rounded));
    g.setColour(layout.colour("pointer"));
    g.strokePath(pointer, juce::PathStrokeType(knob.pointerW, juce::PathStrokeType::curved,
                                               juce::PathStrokeType::rounded));

    g.setColour(layout.colour("ink"));
    g.fillPath(textPath(withMinus(text), layoutFont(layout, "value"), knob.valueCenter, Align::centre));
}

void drawGainReduction(juce::Graphics& g, const gp::Layout& layout, const gp::Layout::Window& window)
{
    const auto plot = window.plot;
    // 0 dB lies on the plot's top edge and -24 dB on its bottom edge, so -12 dB falls halfway
    // down.
    const auto toY = [&](float db) { return plot.getY() + (-db / 24.0f) * plot.getHeight(); };
    juce::Path curve;
    const int points = 200;
    for (int i = 0; i < points; ++i)
    {
        // Dividing by points - 1 makes the last point reach t = 1, the plot's right edge.
        const float t = static_cast<float>(i) / (points - 1);
        const float bursts = std::pow(std::abs(std::sin(t * 9.0f + 0.6f)), 6.0f) * 8.0f +
                             1.2f * std::sin(t * 31.0f) + 2.0f * std::pow(std::abs(std::sin(t * 2.2f)), 2.0f);
        // The small sine can pull the sum below zero. Clamping at 0 keeps the curve from rising
        // above the plot's top edge.
        const float db = -std::clamp(bursts, 0.0f, 22.0f);
        const auto p = juce::Point<float>(plot.getX() + t * plot.getWidth(), toY(db));
        if (i == 0)
            curve.startNewSubPath(p);
        else
            curve.lineTo(p);
    }
    // The filled area is closed along the 0 dB edge, so it hangs from the top down to the curve.
    // The open curve is kept for the stroke.
    auto fill = curve;
    fill.lineTo(plot.getRight(), plot.getY());
    fill.lineTo(plot.getX(), plot.getY());
    fill.closeSubPath();
    g.setColour(layout.colour("fill").withMultipliedAlpha(0.6f));
    g.fillPath(fill);
    g.setColour(layout.colour("curve").withMultipliedAlpha(0.85f));
    g.strokePath(curve,
                 juce::PathStrokeType(1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const auto bar = gp::readRect(gp::readPath(window.json, "bar"));
    g.setColour(layout.colour("gold").withMultipliedAlpha(0.9f));
    // The bar hangs from its top edge on the same 24 dB scale: 5.5 dB fills 5.5 / 24, about 23
    // percent of its height. The corner radius is limited to half the width.
    g.fillRoundedRectangle(bar.withHeight(bar.getHeight() * 5.5f / 24.0f),
                           std::min(4.0f, bar.getWidth() * 0.5f));

    // Takes the first readout entry only. Its text is fixed and not computed from the curve or the
    // bar.
    const auto readout = gp::readPath(window.json, "readouts")[0];
    const auto at = gp::readPoint(readout.getProperty("left_baseline", {}));
    g.setColour(layout.colour("ink"));
    g.fillPath(textPath(withMinus("-9.3 dB"), layoutFont(layout, "readout"), at, Align::left));
}

void drawMeters(juce::Graphics& g, const gp::Layout& layout, const gp::Layout::Window& window)
{
    for (const auto& [channel, db, hold] : {std::tuple{"in", -9.0f, -4.0f}, std::tuple{"out", -4.5f, -1.5f}})
    {
        const auto bar = gp::readRect(gp::readPath(window.json, juce::String(channel) + ".bar"));
        // Maps -60 dB to the bar's bottom and 0 dB to its top: -18 dB lies at 42 / 60, or 70
        // percent of the height, and -9 dB at 85 percent.
        const auto yOf = [&](float v) { return bar.getBottom() - (v + 60.0f) / 60.0f * bar.getHeight(); };
        juce::Path outline;
        outline.addRoundedRectangle(bar, std::min(bar.getWidth() * 0.5f, 5.0f));
        // The clip rounds the corners of the plain rectangles below. It is restored after each
        // channel, as it would otherwise shut out the next bar.
        g.saveState();
        g.reduceClipRegion(outline);
        const float y = yOf(db), y1 = yOf(-18.0f), y2 = yOf(-6.0f);
        g.setColour(layout.colour("meter"));
        // y grows downwards, so max() picks the quieter of the two levels. At -9 dB the lowest
        // band stops at -18 dB and the middle one runs from there to -9 dB; at -4.5 dB the middle
        // band stops at -6 dB and the hot band takes the rest.
        g.fillRect(bar.withTop(std::max(y, y1)));
        g.setColour(layout.colour("meter_mid"));
        g.fillRect(juce::Rectangle<float>(bar.getX(), std::max(y, y2), bar.getWidth(), y1 - std::max(y, y2)));
        if (y < y2)
        {
            g.setColour(layout.colour("meter_hot"));
            g.fillRect(juce::Rectangle<float>(bar.getX(), y, bar.getWidth(), y2 - y));
        }
        g.setColour(layout.colour("ink_light").withMultipliedAlpha(0.6f));
        g.fillRect(bar.getX(), yOf(hold) - 0.6f, bar.getWidth(), 1.2f);
        g.restoreState();
    }
}
} // namespace

juce::Image idlePanel(const Plates& plates, const gp::Layout& layout)
{
    // Assigning a juce::Image shares its pixels, so without createCopy the drawing would also
    // alter plates.unlit.
    auto picture = plates.unlit.createCopy();
    std::vector<std::pair<juce::String, const gp::Layout::Item*>> lamps{
        {"a", &layout.a},       {"b", &layout.b},       {"undo", &layout.undo},
        {"redo", &layout.redo}, {"help", &layout.help}, {"power", &layout.power}};
    for (const auto& item : layout.footerItems)
        lamps.emplace_back(item.id, &item);
    // Derived from the picture's real size, so the scale that made the plates need not be passed
    // along.
    const float sx = static_cast<float>(picture.getWidth()) / layout.design.x;
    const float sy = static_cast<float>(picture.getHeight()) / layout.design.y;
    juce::Graphics g(picture);
    for (const auto& [name, item] : lamps)
        if (item->hasStateBox && static_cast<bool>(gp::readPath(layout.json, "idle." + name)))
        {
            const auto r = item->stateBox;
            // Rounds the edges and subtracts, instead of rounding the width, so boxes that share
            // an edge still meet. From 10.4 to 15.6 gives 10 to 16, a width of 6, where the
            // rounded width alone would be 5.
            const juce::Rectangle<int> area(
                juce::roundToInt(r.getX() * sx), juce::roundToInt(r.getY() * sy),
                juce::roundToInt(r.getRight() * sx) - juce::roundToInt(r.getX() * sx),
                juce::roundToInt(r.getBottom() * sy) - juce::roundToInt(r.getY() * sy));
            // Source and target are the same rectangle and the context has no transform, so pixels
            // are copied without resampling. This relies on both plates having the same size.
            g.drawImage(plates.lit, area.getX(), area.getY(), area.getWidth(), area.getHeight(), area.getX(),
                        area.getY(), area.getWidth(), area.getHeight());
        }
    return picture;
}

juce::Image drawPreview(const juce::Image& plate, const gp::Layout& layout)
{
    auto picture = plate.createCopy();
    // Holds the shared typeface cache for the whole drawing, across the separate font requests
    // below.
    juce::SharedResourcePointer<gui::TypefaceCache> typefaces;
    juce::Graphics g(picture);
    // From here on, coordinates are design pixels. Text is filled as paths, so it scales with
    // everything else.
    g.addTransform(juce::AffineTransform::scale(static_cast<float>(picture.getWidth()) / layout.design.x,
                                                static_cast<float>(picture.getHeight()) / layout.design.y));

    g.setColour(layout.colour(layout.preset.color.isNotEmpty() ? layout.preset.color : "ink"));
    g.fillPath(
        textPath("mastering bus", layoutFont(layout, "preset"), layout.preset.textCenter, Align::centre));

    // Each fraction belongs to the text at the same index; neither is computed from the other. The
    // loop stops at three knobs, the length of these arrays, or sooner when the layout has fewer.
    const float values[] = {0.35f, 0.93f, 0.22f};
    const char* texts[] = {"8.4 dB", "-1.0 dB", "120 ms"};
    for (size_t i = 0; i < layout.knobs.size() && i < 3; ++i)
        drawKnob(g, layout, layout.knobs[i], values[i], texts[i]);
    if (const auto* gr = layout.findWindow("gr"))
        drawGainReduction(g, layout, *gr);
    if (const auto* meters = layout.findWindow("meters"))
        drawMeters(g, layout, *meters);
    return picture;
}

} // namespace qo::tools::plate
