#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Deterministic test material for the limiter.
namespace testsignals
{

// Loud music-like stereo: decaying drum hits, a bass line, chords, quarter-rate tones that
// peak between samples, and occasional single-sample spikes. Peaks reach about `peak`.
juce::AudioBuffer<float> music(double sampleRate, int numSamples, int numChannels, float peak = 1.4f,
                               juce::int64 seed = 1);

juce::AudioBuffer<float> sine(double sampleRate, int numSamples, int numChannels, double frequency,
                              float amplitude);

float maxAbsDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

} // namespace testsignals
