/*
 * Meters two level feeds and draws them as bars in decibels. A timer takes the latest peak and RMS
 * values out of each feed, applies the fall rates and the peak hold, and asks for a repaint only
 * when something visible has moved. Painting then turns the stored decibels into heights through
 * fraction() and looks up positions and colours in the layout. A click on the view or on one of
 * its zones clears the clip flags and the held peaks.
 */
#include "gui/porzellan/LevelMetersView.h"

#include <cmath>

namespace qo::gui::porzellan
{

LevelMetersView::LevelMetersView(const Layout& l, Layout::Window w, qo::core::LevelFeed* input,
                                 qo::core::LevelFeed* output)
    : WindowView(l, std::move(w))
{
    channels[0].source = input;
    channels[0].name = "in";
    channels[1].source = output;
    channels[1].name = "out";
    if (const auto range = key("db_range"); isNumberArray(range, 2))
    {
        lo = (float)(double)range[0];
        hi = (float)(double)range[1];
    }
    // One decibel below the lower end of the range, so silence rests just outside the scale. With
    // the default range of -60 to 0 this is -61.
    floorDb = std::min(lo, hi) - 1.0f;
    // Set before the timer starts, so the first tick measures its time from here.
    lastTickMs = clock();
    startTimer(33);
}

LevelMetersView::~LevelMetersView()
{
    // No tick may run once the members it uses are being destroyed.
    stopTimer();
}

// Position of a level along the bar, from 0 at lo to 1 at hi: on a range of -60 to 0, -18 dB gives
// 42 / 60 = 0.7. A range of zero length gives 0 instead of a division by zero.
float LevelMetersView::fraction(float db) const
{
    const float span = hi - lo;
    return span == 0.0f ? 0.0f : juce::jlimit(0.0f, 1.0f, (db - lo) / span);
}

// An empty result means that the layout has no usable bar for the channel; painting skips it and
// the zones split at half the width.
juce::Rectangle<float> LevelMetersView::barOf(const Channel& channel) const
{
    const auto bar = readRect(key(channel.name + ".bar"));
    return bar.isEmpty() ? juce::Rectangle<float>() : mapped(bar);
}

// Zones are placed from the view's size at the time of the call and nothing in this class moves
// them later, so the view needs its size first.
void LevelMetersView::setZoneTooltips(const juce::String& inputKey, const juce::String& outputKey)
{
    // Destroying a juce::Component also takes it out of its parent, so this removes the old zones
    // from the view.
    zones.clear();
    if (inputKey.isEmpty() && outputKey.isEmpty())
        return;

    const auto in = barOf(channels[0]), out = barOf(channels[1]);
    // The border lies midway between the bars: an input bar ending at 40 and an output bar
    // starting at 60 split at 50.
    const int split = in.isEmpty() || out.isEmpty() ? juce::roundToInt((float)getWidth() * 0.5f)
                                                    : juce::roundToInt((in.getRight() + out.getX()) * 0.5f);
    const std::array<std::pair<const char*, juce::Rectangle<int>>, 2> layoutOfZones{
        {{"meters-in", {std::min(split, 0), 0, split >= 1 ? split : 0, getHeight()}},
         {"meters-out", {split, 0, std::max(getWidth() - split, 0), getHeight()}}}};
    const std::array<juce::String, 2> keys{inputKey, outputKey};
    for (size_t i = 0; i < 2; ++i)
    {
        auto zone = std::make_unique<Zone>(this);
        zone->setName(layoutOfZones[i].first);
        zone->setBounds(layoutOfZones[i].second);
        // A zone without a key gets no tooltip but still exists, so its half reacts to clicks as
        // well.
        if (keys[i].isNotEmpty())
            zone->getProperties().set("qoTooltip", keys[i]);
        addAndMakeVisible(*zone);
        zones.push_back(std::move(zone));
    }
}

void LevelMetersView::resetClip()
{
    for (auto& channel : channels)
    {
        // The timer only reads the clip flag, so within this view it stays lit until this call
        // clears it.
        if (channel.source != nullptr)
            channel.source->clip.store(false);
        channel.holdDb = floorDb;
    }
    repaint();
}

void LevelMetersView::timerCallback()
{
    const double now = clock();
    // The limits keep a stalled timer from dropping the bars at once: a gap of two seconds counts
    // as 100 ms, a peak fall of 3 dB. A regular 33 ms tick lowers the peak by 0.99 dB.
    const float dt = (float)(juce::jlimit(1.0, 100.0, now - lastTickMs) * 0.001);
    lastTickMs = now;
    const float peakFall = 30.0f * dt, rmsFall = 24.0f * dt;
    // Full level 1.0 is 0 dB and 0.5 is about -6 dB. Zero has no logarithm and goes straight to
    // the floor.
    const auto toDb = [this](float level)
    { return level > 0.0f ? std::max(floorDb, 20.0f * std::log10(level)) : floorDb; };

    bool changed = false;
    for (auto& c : channels)
    {
        float peak = 0.0f, rms = 0.0f;
        bool clip = false;
        if (c.source != nullptr)
        {
            for (int i = 0; i < sourceChannels; ++i)
            {
                // The exchange takes the value and leaves zero, so each value is used in one tick
                // only. A second reader of the same feed would take values away from this one.
                peak = std::max(peak, c.source->peak[(size_t)i].exchange(0.0f));
                rms = std::max(rms, c.source->rms[(size_t)i].exchange(0.0f));
            }
            clip = c.source->clip.load();
        }

        // A rise shows at once and a fall is limited: from -10 dB with a new peak of -40 dB, a 33
        // ms tick gives -10.99.
        const float peakDb = std::max({floorDb, toDb(peak), c.peakDb - peakFall});
        const float rmsDb = std::max({floorDb, toDb(rms), c.rmsDb - rmsFall});

        if (peakDb > c.holdDb)
        {
            c.holdDb = peakDb;
            c.holdSinceMs = now;
        }
        else if (now - c.holdSinceMs > 1500.0)
        {
            // After 1.5 seconds without a higher peak the line sinks on every tick, because
            // holdSinceMs changes only when a new peak exceeds it.
            const float held = std::max(c.holdDb - peakFall, floorDb);
            changed |= std::abs(held - c.holdDb) > 0.05f;
            c.holdDb = held;
        }

        // At rest on the floor nothing differs, so an idle meter causes no repaints.
        changed |=
            std::abs(peakDb - c.peakDb) > 0.05f || std::abs(rmsDb - c.rmsDb) > 0.05f || clip != c.clipShown;
        c.peakDb = peakDb;
        c.rmsDb = rmsDb;
        c.clipShown = clip;
    }

    if (changed)
    {
        ++repaintRequests;
        repaint();
    }
}

void LevelMetersView::paint(juce::Graphics& g)
{
    const float scale = layout.uniformScale();
    const auto segments = key("segments_db");
    const bool customSegments = isNumberArray(segments, 2);
    const float first = customSegments ? (float)(double)segments[0] : -18.0f;
    const float second = customSegments ? (float)(double)segments[1] : -6.0f;

    for (const auto& c : channels)
    {
        const auto bar = barOf(c);
        if (bar.isEmpty())
            continue;
        const float x = bar.getX(), y = bar.getY(), w = bar.getWidth(), h = bar.getHeight();
        const float bottom = y + h;
        const float r = std::min(w * 0.5f, number(c.name + ".radius", 5.0f) * scale);
        juce::Path outline;
        outline.addRoundedRectangle(bar, r);

        // y grows downwards, so a louder level has a smaller top.
        const float top = bottom - fraction(c.rmsDb) * h;
        const float litHeight = bottom - top;
        if (litHeight > 0.25f)
        {
            juce::Graphics::ScopedSaveState state(g);
            g.reduceClipRegion(outline);
            juce::Path lit;
            lit.addRoundedRectangle(x, top, w, litHeight, std::min(litHeight * 0.5f, r));
            // Both clips apply together: the bar's outline rounds its ends and the lit shape
            // rounds the moving top edge.
            g.reduceClipRegion(lit);
            const float y1 = bottom - fraction(first) * h;
            const float y2 = bottom - fraction(second) * h;
            g.setColour(layout.colour("meter"));
            g.fillRect(x, std::max(y1, top), w, std::max(bottom - std::max(y1, top), 0.0f));
            // Each colour is added only when the level passes its threshold. For a bar 100 high on
            // a range of -60 to 0, -12 dB puts top at 20, y1 at 30 and y2 at 10: "meter" fills 30
            // to 100, "meter_mid" 20 to 30, and "meter_hot" is skipped.
            if (y1 > top)
            {
                g.setColour(layout.colour("meter_mid"));
                g.fillRect(x, std::max(y2, top), w, y1 - std::max(y2, top));
            }
            if (y2 > top)
            {
                g.setColour(layout.colour("meter_hot"));
                g.fillRect(x, top, w, y2 - top);
            }
        }

        // A line within 1 dB of the lower end is hidden, as is any line when the layout has no
        // "hold" entry.
        if (c.holdDb > std::min(lo, hi) + 1.0f && !key("hold").isVoid())
        {
            const float t = number("hold.w", 1.2f) * scale;
            juce::Graphics::ScopedSaveState state(g);
            g.reduceClipRegion(outline);
            g.setColour(styledColour("hold.color", "ink_light", "hold.alpha", 0.6f));
            g.fillRect(x, bottom - fraction(c.holdDb) * h - t * 0.5f, w, t);
        }

        if (c.source != nullptr && c.source->clip.load())
        {
            auto box = readRect(key(c.name + ".clip_box"));
            // Without a usable clip box, a strip across the top of the bar serves as the
            // indicator.
            box = box.getWidth() > 0.0f && box.getHeight() > 0.0f
                      ? mapped(box)
                      : juce::Rectangle<float>(x, y, w, std::max(0.0f, 4.0f * scale));
            auto clipName = readString(key("clip_color"));
            juce::Graphics::ScopedSaveState state(g);
            g.reduceClipRegion(outline);
            g.setColour(layout.colour(clipName.isEmpty() ? "clip" : clipName));
            g.fillRect(box);
        }
    }
}

} // namespace qo::gui::porzellan
