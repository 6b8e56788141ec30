#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace qo::tools
{

// How far a compressed file (FLAC, MP3, Ogg Vorbis) really decodes: its header's length is a
// claim, which a cut-off or damaged file does not keep. The decoder stops at the first damage it
// reports, so that nothing after it (resynchronised, shifted or silent) is taken for the music.
struct DecodedExtent
{
    juce::int64 frames = 0;
    juce::String damage; // empty when the stream decoded to its end without an error
    bool cancelled = false;
};

// formatName as the readers name it: "FLAC", "MP3" or "Ogg Vorbis"; others are not probed.
DecodedExtent probeDecodedExtent(const juce::File& file, const juce::String& formatName,
                                 const std::atomic<bool>* cancel);

bool isProbedFormat(const juce::String& formatName);

} // namespace qo::tools
