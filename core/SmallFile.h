#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace qo::core
{

// Whether the path names a regular file (after links); a FIFO or a device is none, so opening it
// can neither block nor read without end.
bool isRegularFile(const juce::File& file);

// The text of a small file the user's folders hold (a preset, a settings file): only a regular
// file of at most maxBytes, read whole; anything else (missing, a FIFO, a device, too long,
// unreadable) gives nothing, at once.
std::optional<juce::String> readSmallFile(const juce::File& file, juce::int64 maxBytes);

} // namespace qo::core
