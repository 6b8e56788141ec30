#pragma once

#include "core/StateManager.h"
#include "gui/Theme.h"
#include "gui/ValueChip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qo::gui
{

// Rotary control for one float parameter: an invisible slider takes the mouse, a value chip shows
// the value, and a paint callback (the plate's knob painter) draws the knob.
class Knob : public juce::Component
{
public:
    enum class Size
    {
        large = 0,
        medium = 1,
        small = 2
    };

    // A slider that draws nothing and, with a hit radius, answers only inside a circle.
    struct SilentSlider : juce::Slider
    {
        SilentSlider();
        void paint(juce::Graphics&) override {}
        bool hitTest(int x, int y) override;

        float hitRadius = 0.0f;
        juce::Point<float> hitCentre;
    };

    Knob(qo::core::StateManager& stateManager, const juce::String& paramId, const juce::String& label,
         const Theme& theme, bool bipolar, const juce::String& tooltipKey, Size size);
    ~Knob() override;

    void setPaintOverride(std::function<void(juce::Graphics&, float normalisedValue)> callback);
    void setSkinGeometry(juce::Rectangle<int> sliderBounds, juce::Rectangle<int> chipBounds,
                         juce::Point<float> hitCentre, float hitRadius);

    ValueChip* getValueChip() const { return chip.get(); }
    SilentSlider& getSlider() { return slider; }

    void mouseEnter(const juce::MouseEvent&) override { repaint(); }
    void mouseExit(const juce::MouseEvent&) override { repaint(); }
    void resized() override;
    void paint(juce::Graphics&) override;

private:
    void paintPlain(juce::Graphics&);

    qo::core::StateManager& stateManager;
    juce::RangedAudioParameter* parameter = nullptr;
    SilentSlider slider;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
    std::unique_ptr<ValueChip> chip;
    const Theme theme;
    juce::String label;
    bool bipolar = false;
    Size size = Size::medium;
    std::function<void(juce::Graphics&, float)> paintOverride;
    bool plateMode = false;
    juce::Rectangle<int> sliderBounds;
    juce::Rectangle<int> chipBounds;
    juce::Point<float> hitCentre;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Knob)
};

} // namespace qo::gui
