#pragma once

#include "core/StateManager.h"
#include "helpers/BareProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace qo::test
{

// A bare processor whose state manager holds one dB parameter "level" (-24..0, default -6) that
// records the last text handed to its parser.
class ParserProbeProcessor : public BareProcessor
{
public:
    ParserProbeProcessor();

    qo::core::StateManager& getStateManager() { return *stateManager; }
    juce::String lastParsedText;

    const juce::String getName() const override { return "probe"; }

private:
    std::unique_ptr<qo::core::StateManager> stateManager;
};

// A mouse event for `component` at `position` (component coordinates), pressed at `downAt`.
juce::MouseEvent mouseAt(juce::Component& component, juce::Point<float> position, juce::Point<float> downAt,
                         juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1);

inline juce::MouseEvent mouseAt(juce::Component& component, juce::Point<float> position,
                                juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    return mouseAt(component, position, position, mods);
}

// A press and a release at the same point.
void click(juce::Component& component, juce::Point<float> position,
           juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);

// Puts a component on the (virtual) desktop and feeds mouse events through its window, so they
// take JUCE's real route: hit tests, the component under the mouse, drags and double-clicks.
class DesktopHost
{
public:
    explicit DesktopHost(juce::Component& content);
    ~DesktopHost();

    void move(juce::Point<float> p, juce::ModifierKeys mods = {});
    void press(juce::Point<float> p, juce::ModifierKeys mods = {});
    void drag(juce::Point<float> p, juce::ModifierKeys mods = {});
    void release(juce::Point<float> p, juce::ModifierKeys mods = {});
    void click(juce::Point<float> p, juce::ModifierKeys mods = {});
    // Moves the mouse away and waits past the double-click time, so the next press is a fresh click.
    void settle();

private:
    void send(juce::Point<float> p, juce::ModifierKeys mods);

    juce::Component& content;
    juce::ComponentPeer* peer = nullptr;
    juce::int64 time = 0;
};

// Lets timers and posted messages run for `milliseconds`.
void pumpMessages(int milliseconds);

// Renders a component (and its children) into a transparent ARGB image of its size.
juce::Image render(juce::Component& component, float scale = 1.0f);

// Number of pixels of the image that are not fully transparent.
int countVisiblePixels(const juce::Image& image);

// Saves an image as PNG (for looking at what a test drew).
bool savePng(const juce::Image& image, const juce::File& file);

} // namespace qo::test
