/*
 * Positions a transparent component over its box in the layout and draws text and fills into it
 * from the window's own keys. Placement records where the component's corner ended up in base
 * pixels, and drawing subtracts that position from layout coordinates, so place() has to run
 * before painting and again whenever the origin or clip changes. Missing style keys fall back to
 * defaults given here or by the caller.
 */
#include "gui/porzellan/WindowView.h"

#include "gui/BaselineText.h"
#include "gui/qo_Typography.h"

#include <cmath>

namespace qo::gui::porzellan
{

juce::Colour withAlphaFactor(juce::Colour colour, float factor)
{
    // Held to 0..255 before the narrowing cast, which would otherwise wrap: alpha 200 with factor
    // 1.5 gives 300 and is stored as 255.
    return colour.withAlpha(
        (juce::uint8)std::min(255L, std::max(0L, std::lround(colour.getAlpha() * factor))));
}

WindowView::WindowView(const Layout& l, Layout::Window w) : layout(l), window(std::move(w))
{
    setOpaque(false);
}

void WindowView::place(juce::Point<float> origin, juce::Rectangle<int> clip)
{
    const auto box = layout.toBase(window.box) - origin;
    // Rounding outwards keeps partly covered edge pixels: a box from 10.4 to 50.2 spans 10 to 51,
    // 41 pixels wide.
    const auto left = (int)std::floor(box.getX()), top = (int)std::floor(box.getY());
    const auto right = (int)std::ceil(box.getRight()), bottom = (int)std::ceil(box.getBottom());
    auto bounds = juce::Rectangle<int>(left, top, right - left, bottom - top).getIntersection(clip);
    if (bounds.isEmpty())
        bounds = {};
    setBounds(bounds);
    // Taken from the rounded, clipped corner rather than the box, so the fraction lost in rounding
    // (0.4 for a left edge at 10.4) comes back as an offset in what is drawn.
    position = bounds.getPosition().toFloat() + origin;
}

juce::Rectangle<float> WindowView::mapped(juce::Rectangle<float> designRect) const
{
    return layout.toBase(designRect) - position;
}

float WindowView::number(const juce::String& dottedPath, float fallback) const
{
    return readNumber(key(dottedPath), fallback);
}

juce::Colour WindowView::styledColour(const juce::String& colourKey, const juce::String& fallbackName,
                                      const juce::String& alphaKey, float defaultAlpha) const
{
    auto name = readString(key(colourKey));
    if (name.isEmpty())
        name = fallbackName;
    return withAlphaFactor(layout.colour(name), number(alphaKey, defaultAlpha));
}

bool WindowView::drawReadout(juce::Graphics& g, const juce::String& id, const juce::String& text) const
{
    const auto* readouts = key("readouts").getArray();
    if (readouts == nullptr)
        return false;
    for (const auto& readout : *readouts)
    {
        if (readString(readPath(readout, "id")) != id)
            continue;
        auto fontName = readString(readPath(readout, "font"));
        auto colourName = readString(readPath(readout, "color"));
        const float scale = layout.uniformScale();
        const float maxWidth = readNumber(readPath(readout, "max_w"), 0.0f) * scale;
        const auto spec = layout.font(fontName.isEmpty() ? "readout" : fontName);
        const auto colour = layout.colour(colourName.isEmpty() ? "ink" : colourName);

        const auto right = readPath(readout, "right_baseline");
        // A valid two-number right_baseline wins over left_baseline and also sets the alignment.
        const bool rightAligned = isNumberArray(right, 2);
        const auto anchor =
            layout.toBase(readPoint(rightAligned ? right : readPath(readout, "left_baseline"))) - position;
        BaselineText::draw(g, BaselineText::withMinusSign(text), fontForWeight(spec.weight, spec.px * scale),
                           colour, anchor,
                           rightAligned ? BaselineText::Align::right : BaselineText::Align::left, maxWidth);
        return true;
    }
    return false;
}

void WindowView::drawFill(juce::Graphics& g, const juce::Path& path, float defaultAlpha) const
{
    auto name = readString(key("fill.color"));
    const auto fillColour = layout.colour(name.isEmpty() ? "fill" : name);
    const auto plot = layout.toBase(window.plot);
    // The gradient spans the plot's height, not the path's, so a given level keeps its shade as
    // the path changes.
    const float top = plot.getY() - position.y;
    const float bottom = top + plot.getHeight();

    // Either key alone selects the gradient; the one left out takes defaultAlpha.
    if (!key("fill.alpha_top").isVoid() || !key("fill.alpha_bottom").isVoid())
    {
        const auto a = withAlphaFactor(fillColour, number("fill.alpha_top", defaultAlpha));
        const auto b = withAlphaFactor(fillColour, number("fill.alpha_bottom", defaultAlpha));
        g.setGradientFill(juce::ColourGradient(a, 0.0f, top, b, 0.0f, bottom, false));
    }
    else
    {
        g.setColour(withAlphaFactor(fillColour, number("fill.alpha", defaultAlpha)));
    }
    g.fillPath(path);
}

} // namespace qo::gui::porzellan
