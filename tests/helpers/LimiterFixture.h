/*
 * Sets parameters in plain units, prepares the processor and streams a buffer through it in place.
 * Call prepare() before run(), with a block size at least as large as the one run() uses.
 */
#pragma once

#include "plugins/qolimiter/Processor.h"

#include <memory>

// A limiter processor driven the way a host drives it.
struct LimiterHost
{
    std::unique_ptr<qo::plugins::qolimiter::Processor> processor =
        std::make_unique<qo::plugins::qolimiter::Processor>();

    void set(const juce::String& id, float value)
    {
        auto* p = processor->getStateManager().getApvts().getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(value));
    }

    void prepare(double sampleRate, int blockSize, int channels = 2)
    {
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(set);
        layout.outputBuses.add(set);
        // The channel layout is settled before prepareToPlay(), so the processor prepares for the
        // channels it will get.
        processor->setBusesLayout(layout);
        processor->setRateAndBufferSizeDetails(sampleRate, blockSize);
        processor->prepareToPlay(sampleRate, blockSize);
    }

    // Runs the whole buffer through processBlock in host blocks of `blockSize`.
    void run(juce::AudioBuffer<float>& buffer, int blockSize)
    {
        juce::MidiBuffer midi;
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            const int len = std::min(blockSize, buffer.getNumSamples() - start);
            // The view shares the buffer's memory, so output overwrites input. With 1000 samples
            // in blocks of 512 the last view holds 488; blockSize must be positive or the loop
            // never advances.
            juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                          len);
            processor->processBlock(view, midi);
        }
    }
};
