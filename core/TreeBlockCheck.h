#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

namespace qo::core
{

// Whether `data` holds exactly one value tree in JUCE's binary format, walked without building
// anything. JUCE's reader trusts the counts and lengths it reads: a few damaged bytes make it
// reserve gigabytes, loop billions of times or recurse until the stack runs out. A block passes
// only when every count and length fits in the bytes that are left, nesting stays within
// `maxDepth` and nothing is left over, so reading it costs memory and time in proportion to it.
bool isWellFormedTreeBlock(const void* data, std::size_t size, int maxDepth = 8);

// The value tree in `data`, or an invalid tree when the bytes are not exactly one well-formed tree
// that writes back to the same bytes (a truncated or damaged block can still parse into a tree).
// Children whose "id" is the number NaN are left out: they name no parameter, and JUCE's text of
// a NaN, which the value tree state reads every id as, is undefined behaviour.
juce::ValueTree readTreeBlock(const void* data, std::size_t size);

} // namespace qo::core
