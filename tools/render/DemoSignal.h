#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace qo::tools
{

// A 20 second stereo groove made in code, the same on every run: kick, snare and hi-hat,
// a bass line, a chord pad and, in bars 7 and 8, short tones at a quarter of the sample
// rate whose peaks fall between the samples (3 dB above the sample peak). Scaled so the
// loudest sample is at -0.1 dBFS, so the limiter has transients to catch.
struct DemoSignal
{
    static constexpr double defaultSampleRate = 48000.0;
    static constexpr double seconds = 20.0;
    static constexpr double tempoBpm = 120.0;
    static constexpr float peakLevel = 0.98855309f; // -0.1 dBFS

    static juce::AudioBuffer<float> make(double sampleRate = defaultSampleRate);
};

} // namespace qo::tools
