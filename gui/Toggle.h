#pragma once

#include "core/StateManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace qo::gui
{

// A toggle button kept in step with a boolean parameter; with an unknown ID it only flips itself.
class Toggle : public juce::ToggleButton
{
public:
    Toggle(qo::core::StateManager& stateManager, const juce::String& paramId, const juce::String& buttonText,
           const juce::String& tooltipKey);
    ~Toggle() override;

    bool isBound() const { return attachment != nullptr; }

private:
    qo::core::StateManager& stateManager;
    std::unique_ptr<juce::ButtonParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Toggle)
};

} // namespace qo::gui
