#pragma once

#include "core/ProcessorBase.h"
#include "gui/RoundToggle.h"
#include "gui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace qo::gui
{

// The footer strip: owns the bypass switch. In skin mode it draws nothing and the switch sits,
// invisible, over the power button of the editor's face.
class BottomBar : public juce::Component
{
public:
    BottomBar(qo::core::ProcessorBase& processor, const Theme& theme);
    ~BottomBar() override;

    void useSkin(juce::Rectangle<int> bypassSwitchBounds);

    bool isSkinned() const { return skinned; }
    RoundToggle& getBypassToggle() { return *bypassToggle; }

    void resized() override;
    void paint(juce::Graphics&) override;

private:
    qo::core::ProcessorBase& processor;
    const Theme theme;
    std::unique_ptr<RoundToggle> bypassToggle;
    bool skinned = false;
    juce::Rectangle<int> bypassBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BottomBar)
};

} // namespace qo::gui
