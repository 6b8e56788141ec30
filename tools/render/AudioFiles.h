#pragma once

#include "tools/render/PendingFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>
#include <optional>

namespace qo::tools
{

constexpr int maxChannels = 2;
constexpr double minSampleRate = 8000.0;
constexpr double maxSampleRate = 768000.0;

struct InputFile
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::String formatName; // "WAV", "AIFF", "FLAC", "MP3", "Ogg Vorbis"
    int bits = 0;            // the stored sample size; 0 for lossy formats, which have none
    juce::String error;      // set when reader is empty
    // FLAC, MP3 and Ogg Vorbis: the length the header announces and the one that decodes (which the
    // reader then has); -1 for formats whose length is their size. `damage` says where decoding
    // stopped early, and why.
    juce::int64 headerFrames = -1, decodedFrames = -1;
    juce::String damage;
};

// Opens an audio file by its content, whatever its extension: only a regular file, with chunk sizes
// that fit it and a sample size its format allows, read to where it really decodes. Refuses files
// with more than two channels, no samples or a sample rate the processor is not meant for.
// `cancel` stops a long first reading.
InputFile openInputFile(juce::AudioFormatManager& formats, const juce::File& file,
                        const std::atomic<bool>* cancel = nullptr);

// "WAV", "AIFF", "FLAC"
juce::String shortFormatName(const juce::AudioFormat& format);

// "WAV, 48000 Hz, stereo, 24 bit, 20.000 s"
juce::String describeAudio(const juce::String& formatName, double sampleRate, int channels, int bits,
                           juce::int64 frames);

// A text file written through a PendingFile.
juce::Result writeTextFile(const juce::File& destination, const juce::String& text, bool force = false);

// An audio writer into a PendingFile.
class AudioOutputFile
{
public:
    // `force` replaces a write-protected destination.
    AudioOutputFile(juce::AudioFormatManager& formats, const juce::File& destination, bool force = false);

    // The format comes from the destination's extension; bits from the request, else the
    // input's when the format holds them, else 24.
    juce::Result open(double sampleRate, int channels, std::optional<int> requestedBits, int inputBits);
    juce::Result write(const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);
    // Finishes the file, reads it back to check its length, then moves it into place.
    juce::Result commit(juce::int64 expectedFrames);

    juce::String getFormatName() const { return formatName; }
    int getBitsPerSample() const { return bits; }

private:
    juce::AudioFormatManager& formats;
    PendingFile pending;
    const bool force;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::String formatName;
    int bits = 0;
    int numChannels = 0;
};

} // namespace qo::tools
