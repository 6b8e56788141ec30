#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>

namespace qo::gui
{

// A click on one of the editor's buttons leaves the keyboard with the host: its shortcuts (the
// space bar's transport above all) keep working, and a key meant for the host never presses the
// button again. Text fields still take the keys while they are edited, and the tab key still
// reaches every button. An embedding host that hands the keyboard focus back to the control
// focused last would otherwise also take it from a text field clicked in between.
inline void leaveKeysWithHost(std::initializer_list<juce::Button*> buttons)
{
    for (auto* button : buttons)
        button->setMouseClickGrabsKeyboardFocus(false);
}

} // namespace qo::gui
