#pragma once

#include "core/ProcessorBase.h"

namespace qo::plugins::qolimiter
{

class Processor : public qo::core::ProcessorBase
{
public:
    Processor();
    ~Processor() override;

    void prepare(double sampleRate, int maxChunkLength) override;
    void process(juce::AudioBuffer<float>& chunk) override;

    juce::AudioProcessorEditor* createEditor() override;

    static Info makeInfo();
    static juce::AudioProcessorValueTreeState::ParameterLayout makeParameterLayout();

private:
    std::atomic<float>* inGain = nullptr;
    std::atomic<float>* ceiling = nullptr;
    std::atomic<float>* release = nullptr;
    std::atomic<float>* truePeak = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Processor)
};

} // namespace qo::plugins::qolimiter
