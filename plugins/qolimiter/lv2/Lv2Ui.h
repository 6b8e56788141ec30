#pragma once

#include "plugins/qolimiter/lv2/Lv2Plugin.h"
#include "plugins/qolimiter/lv2/Lv2WindowHints.h"

#include <lv2/ui/ui.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace qo::plugins::qolimiter::lv2
{

// The processor's own editor inside the host's window. Parameter changes go both ways: the
// editor's through the host's write function to the ports, the host's port events back to the
// parameters. Message thread only (the host's UI thread drives it through idle calls).
class Lv2Ui : private juce::Component,
              private juce::ComponentListener,
              private juce::AudioProcessorListener,
              private juce::FocusChangeListener,
              private juce::Timer
{
public:
    // hostResize and touch are optional host features (null when the host has none).
    Lv2Ui(Lv2Plugin& plugin, LV2UI_Write_Function write, LV2UI_Controller controller, void* parentWindow,
          const LV2UI_Resize* hostResize, const LV2UI_Touch* touch);
    ~Lv2Ui() override;

    LV2UI_Widget getWidget() { return getWindowHandle(); }
    void portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer);
    int resizeFromHost(int width, int height);

private:
    static constexpr std::size_t numInputs = parameterPorts.size() + 1;

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float normalised) override;
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override;
    void componentMovedOrResized(juce::Component&, bool, bool wasResized) override;
    void resized() override;
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    void mouseDown(const juce::MouseEvent&) override;
    void globalFocusChanged(juce::Component* focused) override;
    void timerCallback() override;

    juce::Rectangle<int> editorArea() const;
    void requestHostSize();
    // The port of a parameter index, or numInputs for a parameter with no port.
    std::size_t portOf(int parameterIndex) const;
    float portValueOf(std::size_t port, float normalised) const;
    void setHeld(int parameterIndex, bool isHeld);

    Lv2Plugin& plugin;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Resize* hostResize;
    const LV2UI_Touch* touch; // tells the host when the user holds a control, for automation
    std::array<juce::RangedAudioParameter*, numInputs> parameters{};
    std::array<float, numInputs> lastPortValue{};
    std::array<bool, numInputs> held{};
    bool applyingHostValue = false;
    bool resizingFromHost = false;
    // The control a click has just focused, and when.
    juce::Component::SafePointer<juce::Component> clickFocused;
    juce::uint32 clickTime = 0;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    JUCE_DECLARE_NON_COPYABLE(Lv2Ui)
};

} // namespace qo::plugins::qolimiter::lv2
