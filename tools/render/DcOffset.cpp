/*
 * Measures the DC offset of each channel from running sums, and filters DC out of a buffer in
 * place. Both types keep state per channel between calls, so each object serves one stream, and
 * the filter needs its blocks in order.
 */
#include "tools/render/DcOffset.h"

#include "tools/render/LoudnessMeter.h"

#include <cmath>

namespace qo::tools
{

void DcMeter::add(const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    for (size_t ch = 0; ch < sums.size(); ++ch)
    {
        const auto* data = buffer.getReadPointer(static_cast<int>(ch), startSample);
        double sum = 0.0;
        for (int i = 0; i < numSamples; ++i)
            sum += data[i];
        sums[ch] += sum;
    }
    frames += numSamples;
}

std::vector<double> DcMeter::offsetsDb() const
{
    std::vector<double> offsets;
    // A sum of -480 over 48000 frames gives a mean of magnitude 0.01, or -40 dBFS. With no frames
    // yet, 0.0 stands in for the division by zero.
    for (const auto sum : sums)
        offsets.push_back(gainToDb(frames > 0 ? std::abs(sum) / static_cast<double>(frames) : 0.0));
    return offsets;
}

DcFilter::DcFilter(int numChannels, double sampleRate)
    : s1(static_cast<size_t>(numChannels), 0.0), s2(static_cast<size_t>(numChannels), 0.0)
{
    const double w0 = 2.0 * juce::MathConstants<double>::pi * cornerHz / sampleRate;
    const double alpha = std::sin(w0) / juce::MathConstants<double>::sqrt2; // Q = 1/sqrt(2)
    const double cosW0 = std::cos(w0);
    const double a0 = 1.0 + alpha;
    // b0 + b1 + b2 comes to 0, so a constant input settles to silence.
    b0 = (1.0 + cosW0) / 2.0 / a0;
    b1 = -(1.0 + cosW0) / a0;
    b2 = b0;
    a1 = -2.0 * cosW0 / a0;
    a2 = (1.0 - alpha) / a0;
}

void DcFilter::process(juce::AudioBuffer<float>& buffer, int numSamples)
{
    for (size_t ch = 0; ch < s1.size(); ++ch)
    {
        auto* data = buffer.getWritePointer(static_cast<int>(ch));
        auto& z1 = s1[ch];
        auto& z2 = s2[ch];
        for (int i = 0; i < numSamples; ++i)
        {
            const double x = data[i];
            const double y = b0 * x + z1;
            // Uses z2 from the previous sample, so it must run before z2 is updated.
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            data[i] = static_cast<float>(y);
        }
    }
}

} // namespace qo::tools
