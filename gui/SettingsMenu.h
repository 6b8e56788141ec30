#pragma once

#include "core/ProcessorBase.h"
#include "gui/I18n.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qo::gui
{

// The header's settings menu: the plug-in's identity, the languages, the window sizes, the
// latency and the maker's web and mail addresses.
struct SettingsMenu
{
    // The caller's reactions to a choice. The menu is shown asynchronously, so they must check that
    // what they act on still exists. Without chooseLanguage the languages are left out.
    std::function<void(i18n::Lang)> chooseLanguage;
    std::function<void(float)> chooseScale;

    juce::PopupMenu build(qo::core::ProcessorBase& processor, i18n::Lang language,
                          juce::Colour iconColour) const;
};

} // namespace qo::gui
