#pragma once

#include "tools/render/LoudnessMeter.h"
#include "tools/render/RateConverter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <opus/opus_types.h>

#include <memory>
#include <optional>

namespace qo::tools
{

// The rendered output as a listener gets it from a lossy delivery: encoded in memory (MP3 at
// 320 kb/s through LAME, or Opus at 160 kb/s), decoded again and measured. Lossy codecs add
// overshoot the limiter never saw; an engineer lowers the ceiling until this is clean. Fed block by
// block beside the file writer; MP3 takes the output at up to 48 kHz and Opus at 48 kHz, converted
// when it is not. The encoded stream is kept in a file only when one is named.
class CodecCheck
{
public:
    enum class Codec
    {
        mp3,
        opus
    };

    CodecCheck(Codec codec, double sampleRate, int numChannels, const juce::File& encodedFile);
    ~CodecCheck();

    // Empty when all is well, else why the check cannot run.
    const juce::String& getError() const { return error; }
    void add(const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);
    // Ends the stream: the encoder's tail is decoded and measured, and the file written if named.
    juce::Result finish();

    juce::String describe() const; // "MP3 320 kb/s"
    double truePeakDb() const { return meter ? meter->truePeakDb() : 0.0; }
    juce::int64 samplesOverFullScale() const { return overs; }

private:
    struct Encoder;
    // n frames; for MP3, n == 0 flushes the encoder at the end.
    void encode(const float* const* channels, int n);
    void decodeOpusPacket(const unsigned char* packet, int length);
    void measure(const float* interleaved, int frames);

    Codec codec;
    int channels;
    double codecRate;
    juce::String error;
    std::optional<RateConverter> converter;
    std::vector<std::vector<float>> convertedScratch;
    std::unique_ptr<Encoder> encoder;
    std::unique_ptr<LoudnessMeter> meter;
    juce::int64 overs = 0;
    juce::AudioBuffer<float> decoded;
    std::vector<float> opusPcm;
    opus_int32 opusSkip = 0;                         // decoded frames still to drop at the start
    juce::int64 opusFramesIn = 0, opusFramesOut = 0; // given to the encoder, measured
};

} // namespace qo::tools
