/*
 * Draws the flat lettering and line work of the panel: knob tracks and names, the decibel grid and
 * meter scales, header symbols and footer text. Everything goes onto one separate ARGB canvas in
 * design coordinates, which is laid over the albedo in a single step at the end. Heights and gloss
 * are left alone, so the ink takes on the relief beneath it, and albedo painted later would cover
 * it. Positions come from the layout, with defaults where a window's scale range is not given as
 * two numbers.
 */
#include "plugins/qolimiter/ParameterIds.h"
#include "tools/plategen/Scene.h"

#include <cmath>

namespace qo::tools::plate
{

namespace gp = gui::porzellan;

namespace
{
constexpr float degrees = 3.14159265f / 180.0f;

juce::Colour colourOf(Rgb c, float alpha = 1.0f)
{
    return juce::Colour::fromFloatRGBA(c.r, c.g, c.b, alpha);
}

// Numbers print with a real minus sign.
juce::String dbText(double db)
{
    // The sign is added below -0.5 only, in step with the rounding: -0.4 prints as 0 rather than
    // minus 0, and -5.6 as minus 6. Positive values carry no plus sign.
    const auto magnitude = juce::String(juce::roundToInt(std::abs(db)));
    return db < -0.5 ? juce::String(juce::CharPointer_UTF8("\xe2\x88\x92")) + magnitude : magnitude;
}

// The names the editor gives its knobs.
juce::String knobLabel(const juce::String& id)
{
    // This one id is replaced for print; any other id is printed as it stands.
    if (id == qo::plugins::qolimiter::ids::inGain)
        return "gain";
    return id;
}

juce::Path gear(juce::Point<float> c)
{
    constexpr int teeth = 8;
    juce::Path path;
    for (int i = 0; i < teeth; ++i)
    {
        const float mid = static_cast<float>(i) * 360.0f / teeth;
        // Four corners per tooth, as angles from its middle: the root at radius 5.5, two tip
        // corners at 7.3, the root again. Teeth are 45 degrees apart, so tooth 0 ends at 15
        // degrees and tooth 1 starts at 30, and the line between them forms the gap.
        for (float a : {-15.0f, -8.5f, 8.5f, 15.0f})
        {
            const float r = std::abs(a) < 10.0f ? 7.3f : 5.5f;
            const auto p = c.getPointOnCircumference(r, (mid + a) * degrees);
            if (i == 0 && a < -14.0f)
                path.startNewSubPath(p);
            else
                path.lineTo(p);
        }
    }
    path.closeSubPath();
    path.addEllipse(juce::Rectangle<float>(5.0f, 5.0f).withCentre(c));
    // Even-odd filling turns the inner ellipse into a hole whichever way the two outlines run.
    path.setUsingNonZeroWinding(false);
    return path;
}

juce::Path chevron(juce::Point<float> c, bool pointsLeft)
{
    // Mirrors the shape: pointing left, the tip lies 2.4 left of the centre and both ends 2 right
    // of it.
    const float dx = pointsLeft ? 1.0f : -1.0f;
    juce::Path line;
    line.startNewSubPath(c.x + 2.0f * dx, c.y - 4.6f);
    line.lineTo(c.x - 2.4f * dx, c.y);
    line.lineTo(c.x + 2.0f * dx, c.y + 4.6f);
    juce::Path out;
    // The stroke is converted to an outline because the caller fills the returned path.
    juce::PathStrokeType(1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath(out, line);
    return out;
}
} // namespace

void PlateScene::printInk(Surface& s) const
{
    Canvas canvas(width, height, ppu, juce::Image::ARGB);
    auto& g = canvas.graphics();
    const auto ink = colourOf(palette.ink);
    const auto inkLight = colourOf(palette.inkLight);
    const auto axis = namedFont("axis");
    const auto axisCap = capHeight(axis);

    // Knobs: the track each value arc runs along, and the name above it.
    const auto labelFont = font(14.0f);
    for (const auto& knob : layout.knobs)
    {
        juce::Path track;
        // JUCE measures these angles clockwise from twelve o'clock, in radians, while the layout
        // gives degrees.
        track.addCentredArc(knob.center.x, knob.center.y, knob.arcR, knob.arcR, 0.0f,
                            knob.startAngle * degrees, knob.endAngle * degrees, true);
        g.setColour(colourOf(mix(palette.line, palette.ink, 0.22f)));
        g.strokePath(track, juce::PathStrokeType(knob.trackW, juce::PathStrokeType::curved,
                                                 juce::PathStrokeType::rounded));
        const auto label = knobLabel(knob.id);
        g.setColour(ink);
        // Text is placed by its baseline. Moving that down half an x-height centres the lower-case
        // letters on labelCenter: with an x-height of 7 the baseline lies 3.5 below it.
        g.fillPath(textPath(label, labelFont,
                            {knob.labelCenter.x, knob.labelCenter.y + xHeight(labelFont) * 0.5f},
                            Align::centre));
    }

    if (const auto* gr = layout.findWindow("gr"))
    {
        const auto plot = gr->plot;
        const auto range = gp::readPath(gr->json, "y_range_db");
        // The range lists the upper value first. Both ends come from the layout or both from the
        // defaults 0 and -24, never one of each.
        const float top = gp::isNumberArray(range, 2) ? static_cast<float>(range[0]) : 0.0f;
        const float bottom = gp::isNumberArray(range, 2) ? static_cast<float>(range[1]) : -24.0f;
        // With the defaults this gives five lines, 0 to -24 in steps of 6. The 0.01 margin keeps
        // the bottom line when repeated subtraction lands a hair below it.
        for (float db = top; db >= bottom - 0.01f; db -= 6.0f)
        {
            const float y = plot.getY() + (top - db) / (top - bottom) * plot.getHeight();
            // The two limits are drawn as solid lines and the steps between them as dashes, 2
            // units on and 2 off. A tolerance is used because db is a running float.
            const bool edge = std::abs(db - top) < 0.01f || std::abs(db - bottom) < 0.01f;
            g.setColour(colourOf(palette.line, edge ? 0.75f : 0.5f));
            if (edge)
                g.fillRect(plot.getX(), y - 0.35f, plot.getWidth(), 0.7f);
            else
                for (float x = plot.getX(); x < plot.getRight(); x += 4.0f)
                    g.fillRect(x, y - 0.3f, 2.0f, 0.6f);
            g.setColour(inkLight);
            g.fillPath(textPath(dbText(db), axis, {plot.getX() - 6.0f, y + axisCap * 0.5f}, Align::right));
        }
        if (auto readouts = gp::readPath(gr->json, "readouts"); readouts.isArray())
            for (const auto& readout : *readouts.getArray())
                if (readout.getProperty("id", {}).toString() == "max")
                {
                    // The layout gives the point where the readout's value starts on the left, so
                    // the word ends 6 units before it. The unit shares that baseline but lines up
                    // with the axis numbers.
                    const auto at = gp::readPoint(readout.getProperty("left_baseline", {}));
                    const auto readoutFont = namedFont(readout.getProperty("font", "readout").toString());
                    g.setColour(inkLight);
                    g.fillPath(textPath("max", readoutFont, {at.x - 6.0f, at.y}, Align::right));
                    g.fillPath(textPath("dB", axis, {plot.getX() - 6.0f, at.y}, Align::right));
                }
    }

    if (const auto* meters = layout.findWindow("meters"))
    {
        const auto in = gp::readRect(gp::readPath(meters->json, "in.bar"));
        const auto out = gp::readRect(gp::readPath(meters->json, "out.bar"));
        const auto range = gp::readPath(meters->json, "db_range");
        const float lo = gp::isNumberArray(range, 2) ? static_cast<float>(range[0]) : -60.0f;
        const float hi = gp::isNumberArray(range, 2) ? static_cast<float>(range[1]) : 0.0f;
        // Linear from lo at the bar's bottom to hi at its top, so lo and hi must differ. On a bar
        // 120 high with -60 to 0, a level of -6 lies 108 above the bottom. Levels outside the
        // range are not clamped and land beyond the bar.
        const auto yOf = [&](juce::Rectangle<float> bar, float db)
        { return bar.getBottom() - (db - lo) / (hi - lo) * bar.getHeight(); };
        if (!in.isEmpty() && !out.isEmpty())
        {
            const float mid = (in.getRight() + out.getX()) * 0.5f;
            if (auto marks = gp::readPath(meters->json, "scale_db"); marks.isArray())
                for (const auto& mark : *marks.getArray())
                {
                    const float db = gp::readNumber(mark, 0.0f);
                    // One height serves the number and both ticks. It is taken from the in bar, so
                    // the out bar needs the same top and height for its ticks to agree.
                    const float y = yOf(in, db);
                    g.setColour(inkLight);
                    g.fillPath(textPath(dbText(db), axis, {mid, y + axisCap * 0.5f}, Align::centre));
                    g.setColour(colourOf(palette.line, 0.9f));
                    g.fillRect(in.getRight() + 2.0f, y - 0.35f, 3.5f, 0.7f);
                    g.fillRect(out.getX() - 5.5f, y - 0.35f, 3.5f, 0.7f);
                }
            // The colour zones of the meter, printed beside each bar.
            const auto segments = gp::readPath(meters->json, "segments_db");
            // These split the bar into three zones, by default -60 to -18, -18 to -6 and -6 to 0.
            // They must rise from lo to hi, since each strip's height is the difference of two
            // neighbouring positions.
            const float first = gp::isNumberArray(segments, 2) ? static_cast<float>(segments[0]) : -18.0f;
            const float second = gp::isNumberArray(segments, 2) ? static_cast<float>(segments[1]) : -6.0f;
            // Strips stand on the outer sides, away from the numbers. At 1.4 wide, the offsets of
            // 3.4 and 2 leave the same gap of 2 units beside either bar.
            for (const auto& [bar, x] :
                 {std::pair{in, in.getX() - 3.4f}, std::pair{out, out.getRight() + 2.0f}})
            {
                const float yLo = yOf(bar, lo), yFirst = yOf(bar, first), ySecond = yOf(bar, second),
                            yHi = yOf(bar, hi);
                g.setColour(colourOf(palette.meter, 0.85f));
                g.fillRect(x, yFirst, 1.4f, yLo - yFirst);
                g.setColour(colourOf(palette.meterMid, 0.9f));
                g.fillRect(x, ySecond, 1.4f, yFirst - ySecond);
                g.setColour(colourOf(palette.meterHot, 0.9f));
                g.fillRect(x, yHi, 1.4f, ySecond - yHi);
            }
            const float baseline = meters->box.getBottom() - 14.0f;
            g.setColour(inkLight);
            g.fillPath(textPath("in", axis, {in.getCentreX(), baseline}, Align::centre));
            g.fillPath(textPath("out", axis, {out.getCentreX(), baseline}, Align::centre));
        }
    }

    // Header: arrows and the settings gear are printed; the lamps are glass (see paintLamps).
    g.setColour(ink);
    // An empty hit area means the layout has no such control, so its symbol is left out.
    if (!layout.prev.hit.isEmpty())
        g.fillPath(chevron(layout.prev.center, true));
    if (!layout.next.hit.isEmpty())
        g.fillPath(chevron(layout.next.center, false));
    if (!layout.settings.hit.isEmpty())
        g.fillPath(gear(layout.settings.center));

    // Footer: the switch's legend, the maker and the product.
    for (const auto& item : layout.footerItems)
        if (item.hasStateBox && item.text.isNotEmpty() && !item.box.isEmpty())
            g.fillPath(switchLegend(item));
    const float footerMid = (layout.seamY + layout.design.y) * 0.5f;
    // The product name ends flush with the right side of the last window in the list, so the order
    // of the windows matters here.
    const float right =
        layout.windows.empty() ? layout.design.x - 24.0f : layout.windows.back().box.getRight();
    const auto productFont = font(24.0f);
    const auto product = textPath(layout.plugin.isNotEmpty() ? layout.plugin : "QoLimiter", productFont,
                                  {right, footerMid + capHeight(productFont) * 0.5f}, Align::right);
    g.fillPath(product);
    // A thin stroke along the outline makes the letters slightly heavier than the font draws them.
    g.strokePath(product, juce::PathStrokeType(0.45f));
    const auto makerFont = font(14.0f);
    g.setColour(colourOf(mix(palette.gold, palette.ink, 0.3f)));
    // Set on the product's baseline and ending 14 units before it, so a longer product name pushes
    // it left. That is why the product path is built first.
    g.fillPath(textPath("qosound", makerFont,
                        {product.getBounds().getX() - 14.0f, footerMid + capHeight(productFont) * 0.5f},
                        Align::right));

    // Nothing drawn above reaches the surface before this call.
    canvas.paintOver(s.albedo);
}

} // namespace qo::tools::plate
