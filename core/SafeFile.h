#pragma once

#include <juce_core/juce_core.h>

namespace qo::core
{

// What the temporary file adds to the target's name: "." + 16 hexadecimal digits + ".tmp". A
// target name is only writable when it still fits the file system's limit with this added.
inline constexpr int temporarySuffixBytes = 21;

// Replaces `target` with `bytes` through a temporary file beside it, moved over the target only
// once it is complete and reads back intact: a full disk or a failed write leaves the previous
// file exactly as it was, and no temporary file behind. The temporary name ends in ".tmp", so it
// never matches a listing by extension. The parent folder must exist.
bool replaceFileSafely(const juce::File& target, const juce::MemoryBlock& bytes);

bool replaceFileSafely(const juce::File& target, const juce::String& text);

} // namespace qo::core
