/*
 * Samples a decaying gain reduction value into a ring buffer on a timer and draws that buffer as a
 * scrolling curve. The timer callback takes the newest peak from the source, advances the value
 * and pushes points at a fixed rate, and paint reads the same state without changing it. A null
 * source is allowed and counts as 0 dB throughout.
 */
#include "gui/porzellan/GainReductionView.h"

#include <cmath>

namespace qo::gui::porzellan
{

GainReductionView::GainReductionView(const Layout& l, Layout::Window w, std::atomic<float>* s)
    : WindowView(l, std::move(w)), source(s)
{
    // At least 8 points keep the n - 1 divisor in paint and the ring's modulo above zero. The
    // defaults, 200 points at 50 Hz, cover 4 seconds.
    const int n = juce::jlimit(8, 4096, (int)number("history.points", 200.0f));
    history.assign((size_t)n, 0.0f);
    period = 1.0f / std::max(number("history.rate_hz", 50.0f), 1.0f);
    releaseDbPerS = number("history.release_db_per_s", 40.0f);
    if (const auto range = key("y_range_db"); isNumberArray(range, 2))
    {
        topDb = (float)(double)range[0];
        bottomDb = (float)(double)range[1];
    }
    lastTickMs = clock();
    startTimer(33);
}

GainReductionView::~GainReductionView()
{
    stopTimer();
}

juce::String GainReductionView::readoutText(float deepestDb)
{
    // Values that would round to "-0.0" are shown as 0.
    return juce::String(deepestDb > -0.05f ? 0.0f : deepestDb, 1) + " dB";
}

float GainReductionView::fraction(float db) const
{
    // 0 at topDb and 1 at bottomDb: with 0 and -24, a value of -6 gives 0.25.
    const float range = bottomDb - topDb;
    return range == 0.0f ? 0.0f : juce::jlimit(0.0f, 1.0f, (db - topDb) / range);
}

void GainReductionView::timerCallback()
{
    const double now = clock();
    // After a stall the step counts as 100 ms at most, so the curve doesn't jump ahead.
    const float dt = (float)(juce::jlimit(1.0, 100.0, now - lastTickMs) * 0.001);
    lastTickMs = now;

    const float newest = source != nullptr ? source[0].exchange(0.0f) : 0.0f;
    accumulator += dt;
    // A deeper peak takes over at once, while recovery is linear: from -6 dB at 40 dB/s, a 33 ms
    // tick without new reduction gives -4.68 dB.
    value = std::min(value + releaseDbPerS * dt, newest);

    int pushed = 0;
    const int n = (int)history.size();
    // The remainder carries over, so the point rate holds on average: with a 20 ms period, 33 ms
    // ticks push 1 point, then 2.
    while (period <= accumulator)
    {
        accumulator -= period;
        history[(size_t)writeIndex] = value;
        writeIndex = (writeIndex + 1) % n;
        ++pushed;
    }

    // Counted in points, so the view goes quiet once the whole history has scrolled idle.
    if (value < -0.05f)
        idleCount = 0;
    else
        idleCount = std::min(idleCount + pushed, 1000000);

    const float deepest = source != nullptr ? source[1].load() : 0.0f;
    const bool quiet = std::abs(value - lastValue) <= 0.05f && std::abs(deepest - lastDeepest) <= 0.05f &&
                       (pushed == 0 || idleCount > n);
    if (!quiet)
    {
        lastDeepest = deepest;
        lastValue = value;
        ++repaintRequests;
        repaint();
    }
}

void GainReductionView::paint(juce::Graphics& g)
{
    const auto plot = mapped(window.plot);
    const int n = (int)history.size();

    juce::Path curve;
    for (int i = 0; i < n; ++i)
    {
        // writeIndex is the oldest point, so the curve runs from oldest at the left to newest at
        // the right.
        const float v = history[(size_t)((writeIndex + i) % n)];
        const juce::Point<float> p(plot.getX() + (float)i * plot.getWidth() / (float)(n - 1),
                                   plot.getY() + plot.getHeight() * fraction(v));
        if (i == 0)
            curve.startNewSubPath(p);
        else
            curve.lineTo(p);
    }

    juce::Path fill(curve);
    fill.lineTo(plot.getRight(), plot.getY());
    fill.lineTo(plot.getX(), plot.getY());
    fill.closeSubPath();
    drawFill(g, fill, 0.6f);

    g.setColour(styledColour("line.color", "curve", "line.alpha", 0.85f));
    g.strokePath(curve, juce::PathStrokeType(number("line.w", 1.3f) * layout.uniformScale(),
                                             juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const auto bar = readRect(key("bar"));
    if (bar.getWidth() > 0.0f && bar.getHeight() > 0.0f)
    {
        const auto b = mapped(bar);
        const float length = b.getHeight() * fraction(value);
        if (length > 0.25f)
        {
            const float radius = std::min(
                {b.getWidth() * 0.5f, length * 0.5f, number("bar_radius", 4.0f) * layout.uniformScale()});
            g.setColour(styledColour("bar_color", "gold", "bar_alpha", 0.9f));
            g.fillRoundedRectangle(b.getX(), b.getY(), b.getWidth(), std::max(length, 0.0f), radius);
        }
    }

    drawReadout(g, "max", readoutText(source != nullptr ? source[1].load() : 0.0f));
}

void GainReductionView::mouseDown(const juce::MouseEvent&)
{
    if (source != nullptr)
        source[1].store(0.0f);
    repaint();
}

} // namespace qo::gui::porzellan
