#pragma once

#include "gui/porzellan/Layout.h"

namespace qo::test
{

// The limiter's own panel layout, read from the repository.
inline qo::gui::porzellan::Layout productLayout()
{
    return qo::gui::porzellan::Layout::parse(
        juce::File(QO_SOURCE_DIR "/plugins/qolimiter/layout.json").loadFileAsString(), nullptr);
}

// A window of the product layout with some of its keys replaced (a JSON object text).
inline qo::gui::porzellan::Layout::Window windowWith(const qo::gui::porzellan::Layout& layout,
                                                     const juce::String& id, const juce::String& overrides)
{
    auto window = *layout.findWindow(id);
    auto json = juce::JSON::parse(juce::JSON::toString(window.json)); // a deep copy
    const auto replacements = juce::JSON::parse(overrides);
    if (auto* target = json.getDynamicObject())
        if (auto* source = replacements.getDynamicObject())
            for (const auto& entry : source->getProperties())
            {
                if (entry.value.isVoid())
                    target->removeProperty(entry.name);
                else
                    target->setProperty(entry.name, entry.value);
            }
    window.json = json;
    return window;
}

} // namespace qo::test
