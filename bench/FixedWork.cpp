// Runs a fixed amount of limiter work, for instruction counts that do not depend on the
// machine's load: scripts/bench-instructions.sh runs it under callgrind. The optional fourth
// argument is the input gain in dB: the material stays under the default ceiling at 0 dB, so a
// raised gain measures the path that limits. An optional fifth argument names an audio file to
// use as the material instead (such as the peers' test signal). It also prints the wall time
// per frame spent in processBlock.
#include "plugins/qolimiter/Processor.h"
#include "plugins/qolimiter/ParameterIds.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
juce::AudioBuffer<float> makeMaterial(double fs)
{
    const int length = 96000;
    // Loud drums, bass and quarter-rate tones peaking at 0 dBFS.
    juce::AudioBuffer<float> source(2, length);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / fs;
        const double hit = std::exp(-std::fmod(t, 0.25) * 20.0);
        const double v = 0.55 * hit * std::sin(2 * M_PI * 60 * t) + 0.3 * std::sin(2 * M_PI * 110 * t) +
                         ((i / 24000) % 2 ? 0.15 * std::sin(M_PI * 0.5 * i + 0.78) : 0.0);
        source.setSample(0, i, (float)v);
        source.setSample(1, i, (float)(0.9 * v));
    }
    return source;
}

juce::AudioBuffer<float> readMaterial(const char* path)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(juce::File(path)));
    juce::AudioBuffer<float> source;
    if (reader == nullptr || reader->numChannels != 2 || reader->lengthInSamples > (1 << 28))
        return source;
    source.setSize(2, (int)reader->lengthInSamples);
    reader->read(&source, 0, source.getNumSamples(), 0, true, true);
    return source;
}
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int block = argc > 1 ? std::atoi(argv[1]) : 512;
    const int blocks = argc > 2 ? std::atoi(argv[2]) : 1000;
    const bool truePeak = argc > 3 ? std::atoi(argv[3]) != 0 : true;
    const float gainDb = argc > 4 ? (float)std::atof(argv[4]) : 0.0f;
    const double fs = 48000.0;

    qo::plugins::qolimiter::Processor processor;
    auto* tp = processor.getStateManager().getApvts().getParameter(qo::plugins::qolimiter::ids::truePeak);
    tp->setValueNotifyingHost(truePeak ? 1.0f : 0.0f);
    auto* gain = processor.getStateManager().getApvts().getParameter(qo::plugins::qolimiter::ids::inGain);
    gain->setValueNotifyingHost(gain->convertTo0to1(gainDb));
    processor.prepareToPlay(fs, block);

    juce::AudioBuffer<float> source = argc > 5 ? readMaterial(argv[5]) : makeMaterial(fs);
    const int length = source.getNumSamples();
    if (length <= block)
    {
        std::fprintf(stderr, "no usable stereo material longer than a block\n");
        return 1;
    }

    juce::AudioBuffer<float> work(2, block);
    juce::MidiBuffer midi;
    double checksum = 0.0;
    std::chrono::steady_clock::duration inside{};
    for (int b = 0; b < blocks; ++b)
    {
        const int pos = (int)(((long long)b * block) % (length - block));
        for (int c = 0; c < 2; ++c)
            work.copyFrom(c, 0, source, c, pos, block);
        const auto start = std::chrono::steady_clock::now();
        processor.processBlock(work, midi);
        inside += std::chrono::steady_clock::now() - start;
        checksum += work.getSample(0, block / 2);
    }
    const auto frames = (long long)block * blocks;
    // Wall time, for a quick look on an idle machine; the instruction counts are what compare.
    std::printf("frames %lld checksum %.6f, %.2f ns per frame in processBlock\n", frames, checksum,
                std::chrono::duration<double, std::nano>(inside).count() / double(frames));
    return 0;
}
