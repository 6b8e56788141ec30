#pragma once

#include <juce_core/juce_core.h>

#include <filesystem>
#include <optional>

namespace qo::core
{

// The file's path for std::filesystem, from UTF-8, so that no name is read in another code page
// on Windows.
std::filesystem::path pathOf(const juce::File& file);

// Write permission as the file's own flags give it too: the access check alone ignores them for
// privileged users, who would otherwise replace a file its owner protected.
bool isReadOnly(const juce::File& file);

// Whether the path names a regular file (after links); a FIFO or a device is none, so opening it
// can neither block nor read without end.
bool isRegularFile(const juce::File& file);

// The text of a small file the user's folders hold (a preset, a settings file): only a regular
// file of at most maxBytes, read whole; anything else (missing, a FIFO, a device, too long,
// unreadable) gives nothing, at once.
std::optional<juce::String> readSmallFile(const juce::File& file, juce::int64 maxBytes);

} // namespace qo::core
