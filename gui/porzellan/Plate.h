#pragma once

#include "gui/EditorShell.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

namespace qo::gui::porzellan
{

// The editor's background: a photograph of the panel, resampled once per physical size with high
// quality and cached, whose indicators light up with regions of a second photograph.
// A second, larger pair of photographs serves targets wider than the first pair (HiDPI screens
// at large scales); it is decoded only when such a target is first painted.
class Plate : public qo::gui::EditorShell::Face, public juce::Timer
{
public:
    struct Pictures
    {
        juce::Image unlit, lit;
    };
    using PictureSource = std::function<Pictures()>;

    struct StateBox
    {
        juce::String name;
        juce::Rectangle<float> designRect;
        juce::Rectangle<int> pixelRect;
        bool on = false;
        bool shown = false;
    };

    struct CacheEntry
    {
        int width = 0, height = 0;
        juce::Image scaled, native;
        int stamp = 0;
        int pair = 0; // the picture pair it was resampled from
    };

    Plate(const juce::Image& plate0, const juce::Image& plate1, juce::Point<float> designSize,
          PictureSource largePictures = {});
    ~Plate() override;

    void paint(juce::Graphics&, juce::Rectangle<int> area) override;
    void setStateBox(const juce::String& name, juce::Rectangle<float> designRect);
    StateBox* findStateBox(const juce::String& name);
    void timerCallback() override;

    std::function<void()> onRescaled;
    // The millisecond clock of the deferred rescale; replaceable so the timing rules can be tested.
    std::function<juce::uint32()> clock = [] { return juce::Time::getMillisecondCounter(); };

    // The active pair's picture in the lamps' shown state, composed on request (for tests).
    juce::Image getComposite() const;
    // 0 while the first pair serves, 1 while the larger one does.
    int getActivePair() const { return activePair; }
    const std::array<CacheEntry, 2>& getCache() const { return cache; }
    // How many cache entries have been resampled (for tests and benchmarks).
    int getBuildCount() const { return buildCount; }
    int getPaintCount() const { return paintCount; }

private:
    juce::Rectangle<int> pixelRectFor(juce::Rectangle<float> designRect) const;
    int pairFor(int targetWidth);
    void usePair(int pair);
    void updateStateBoxes();
    // Resamples the picture the lamps' shown state makes of the active pair, without composing it.
    void resampleState(juce::Image& destination, juce::Rectangle<int> block) const;
    CacheEntry& buildEntry(int width, int height);
    void drawEntry(juce::Graphics&, CacheEntry&, juce::Rectangle<int> area, float scale);

    juce::Point<float> designSize;
    std::array<Pictures, 2> pairs;
    PictureSource largeSource;
    bool largeLoaded = false;
    int activePair = 0;
    juce::Image plate0, plate1; // the active pair
    std::vector<StateBox> stateBoxes;
    std::array<CacheEntry, 2> cache;
    int stampCounter = 0;
    int lastAreaWidth = 0, lastAreaHeight = 0;
    juce::uint32 lastAreaChangeMs = 0;
    int pendingWidth = 0, pendingHeight = 0;
    int buildCount = 0;
    int paintCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Plate)
};

} // namespace qo::gui::porzellan
