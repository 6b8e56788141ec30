/*
 * Binds a JUCE toggle button to a parameter through an attachment that also receives the state's
 * undo manager, and stores the tooltip key as a property for others to read.
 */
#include "gui/Toggle.h"

namespace qo::gui
{

Toggle::Toggle(qo::core::StateManager& sm, const juce::String& paramId, const juce::String& buttonText,
               const juce::String& tooltipKey)
    : juce::ToggleButton(buttonText), stateManager(sm)
{
    if (sm.getApvts().getParameter(paramId) != nullptr)
        attachment = std::make_unique<juce::ButtonParameterAttachment>(sm.getParameter(paramId), *this,
                                                                       &sm.getUndoManager());
    if (tooltipKey.isNotEmpty())
        getProperties().set("qoTooltip", tooltipKey);
}

Toggle::~Toggle()
{
    // The attachment listens to this button, so it goes while the button is still whole.
    attachment.reset();
}

} // namespace qo::gui
