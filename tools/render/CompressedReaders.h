#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace qo::tools
{

// MP3 (through libmpg123) and Ogg Vorbis (through libvorbisfile) files as JUCE readers of float
// samples, so the renderer reads them as it reads any other input. Null when the file is neither.
std::unique_ptr<juce::AudioFormatReader> createCompressedReader(const juce::File& file);

} // namespace qo::tools
