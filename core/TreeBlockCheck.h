#pragma once

#include <cstddef>

namespace qo::core
{

// Whether `data` holds exactly one value tree in JUCE's binary format, walked without building
// anything. JUCE's reader trusts the counts and lengths it reads: a few damaged bytes make it
// reserve gigabytes, loop billions of times or recurse until the stack runs out. A block passes
// only when every count and length fits in the bytes that are left, nesting stays within
// `maxDepth` and nothing is left over, so reading it costs memory and time in proportion to it.
bool isWellFormedTreeBlock(const void* data, std::size_t size, int maxDepth = 8);

} // namespace qo::core
