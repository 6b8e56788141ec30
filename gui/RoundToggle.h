#pragma once

#include "core/StateManager.h"
#include "gui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace qo::gui
{

// A round on/off control for a boolean parameter, flipped on release inside. In invisible mode it
// paints nothing and answers clicks only inside its circle, over a photographed switch.
class RoundToggle : public juce::Component
{
public:
    enum class Icon
    {
        bypass = 0,
        delta = 1
    };

    RoundToggle(qo::core::StateManager& stateManager, const juce::String& paramId, Icon icon,
                const Theme& theme, const juce::String& tooltipKey);
    ~RoundToggle() override;

    void setInvisible(bool shouldBeInvisible);
    bool isOn() const { return on; }

    bool hitTest(int x, int y) override;
    void mouseUp(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;

private:
    qo::core::StateManager& stateManager;
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    Icon icon;
    bool on = false;
    bool invisible = false;
    const Theme theme;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RoundToggle)
};

} // namespace qo::gui
