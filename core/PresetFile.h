#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace qo::core
{

// User files larger than this are refused unread.
inline constexpr juce::int64 maxPresetFileBytes = 1 << 20;

// The root element's attribute that keeps a preset's own name when its file name cannot hold
// it (characters a file name drops, a name shortened to fit); older files have none.
inline constexpr const char* presetNameAttribute = "presetName";

// A user preset file read and checked: its root element, or why it is not a preset file.
struct PresetFileContent
{
    std::unique_ptr<juce::XmlElement> xml;
    juce::String problem; // "not XML", "empty", ...; empty exactly when xml is set
};

// Opens only a regular file (a FIFO or device would block or never end) of at most
// maxPresetFileBytes, and hands JUCE's parser only plain XML with `rootTag` as its root.
PresetFileContent readPresetFile(const juce::File& file, const juce::String& rootTag);

} // namespace qo::core
