/*
 * Declares a meter view that polls two level feeds it does not own, so each non-null feed must
 * outlive the view. The timer callback updates the channels, painting reads them, and both work on
 * the same plain members without a lock, so they belong on the message thread.
 */
#pragma once

#include "core/LevelFeed.h"
#include "gui/porzellan/WindowView.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace qo::gui::porzellan
{

// Input and output level bars (RMS of the louder channel) with peak-hold lines and latched clip
// indicators; two invisible halves carry their own tooltips and reset the clip on a click.
class LevelMetersView : public WindowView, public juce::Timer
{
public:
    // The decibel values start below the default floor; the first tick lifts them to it and so
    // causes the first timed repaint.
    struct Channel
    {
        qo::core::LevelFeed* source = nullptr;
        juce::String name;
        float rmsDb = -100.0f, peakDb = -100.0f, holdDb = -100.0f;
        double holdSinceMs = 0.0;
        bool clipShown = false;
    };

    class Zone : public juce::Component
    {
    public:
        // The view owns its zones, so the plain pointer stays valid for as long as a zone exists.
        explicit Zone(LevelMetersView* view) : meters(view) {}
        void mouseDown(const juce::MouseEvent&) override { meters->resetClip(); }

    private:
        LevelMetersView* meters;
    };

    LevelMetersView(const Layout& layout, Layout::Window window, qo::core::LevelFeed* input,
                    qo::core::LevelFeed* output);
    ~LevelMetersView() override;

    void setZoneTooltips(const juce::String& inputKey, const juce::String& outputKey);
    void resetClip();

    void timerCallback() override;
    void paint(juce::Graphics&) override;
    void mouseDown(const juce::MouseEvent&) override { resetClip(); }

    // Must return milliseconds. It can be replaced, and a value that runs backwards counts as a 1
    // ms step.
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

    const std::array<Channel, 2>& getChannels() const { return channels; }
    const std::vector<std::unique_ptr<Zone>>& getZones() const { return zones; }
    float getFloor() const { return floorDb; }
    // Counts the repaints asked for by the timer, not those from resetClip().
    int getRepaintRequests() const { return repaintRequests; }

private:
    float fraction(float db) const;
    juce::Rectangle<float> barOf(const Channel&) const;

    std::array<Channel, 2> channels;
    std::vector<std::unique_ptr<Zone>> zones;
    int sourceChannels = 2;
    double lastTickMs = 0.0;
    float lo = -60.0f, hi = 0.0f, floorDb = -61.0f;
    int repaintRequests = 0;
};

} // namespace qo::gui::porzellan
