#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace qo::tools
{

// Sample-rate conversion through libsoxr at its very high quality (SOXR_VHQ), streamed: input
// frames in, converted frames out as they become available, the rest when the input ends.
class RateConverter
{
public:
    // `veryHigh` is SOXR_VHQ (28 bits, for the delivered audio); otherwise SOXR_HQ (20 bits, for
    // feeding a lossy encoder, whose own noise lies far above either).
    RateConverter(double inputRate, double outputRate, int numChannels, bool veryHigh = true);
    ~RateConverter();

    bool isValid() const { return converter != nullptr; }
    // Converts `n` frames of `input` (all of them are taken) and appends what comes out to `output`,
    // which grows as needed; with n == 0, ends the input and appends the rest.
    void process(const juce::AudioBuffer<float>& input, int n, std::vector<std::vector<float>>& output);

private:
    struct Soxr;
    std::unique_ptr<Soxr> converter;
    int channels;
    double ratio;
    std::vector<std::vector<float>> scratch;
};

} // namespace qo::tools
