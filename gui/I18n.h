#pragma once

#include <juce_core/juce_core.h>

namespace qo::gui::i18n
{

enum class Lang : int
{
    english = 0,
    deutsch = 1,
    tuerkce = 2
};

// The text of `key` in `language`; unknown keys come back unchanged, unknown languages read English.
juce::String translate(Lang language, const juce::String& key);

// Whether the table has a row for `key`.
bool hasKey(const juce::String& key);

// Number of rows in the translation table.
int tableSize();

} // namespace qo::gui::i18n
