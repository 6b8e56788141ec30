#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace qo::tools
{

// Each channel's DC offset: the mean of its samples, summed in double so that long files stay exact.
struct DcMeter
{
    explicit DcMeter(int numChannels) : sums(static_cast<size_t>(numChannels), 0.0) {}

    void add(const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);
    // dBFS of each channel's mean, minus infinity where it is exactly 0.
    std::vector<double> offsetsDb() const;

    std::vector<double> sums;
    juce::int64 frames = 0;
};

// Removes DC before the limiter, so that an offset does not use up the headroom under the ceiling:
// a 2nd-order Butterworth high-pass at 5 Hz (RBJ biquad, transposed direct form II in double, as its
// corner lies so far below the sample rate).
struct DcFilter
{
    static constexpr double cornerHz = 5.0;
    static constexpr const char* description = "2nd-order Butterworth high-pass at 5 Hz";

    DcFilter(int numChannels, double sampleRate);
    void process(juce::AudioBuffer<float>& buffer, int numSamples);

    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    std::vector<double> s1, s2;
};

} // namespace qo::tools
