#pragma once

#include <juce_core/juce_core.h>

namespace qo::tools
{

// Walks the chunks of a WAV (RIFF, RF64) or AIFF (FORM) file before a reader trusts them: a chunk
// that announces more bytes than the file holds, or a metadata chunk larger than any real one
// (the readers allocate what a header announces), is refused with its name. The audio data chunk
// may run past the end (a cut-off file, which the caller refuses with its own message). Files of
// other kinds pass.
juce::Result scanChunks(const juce::File& file);

} // namespace qo::tools
