#include "plugins/qolimiter/Processor.h"

#include "core/ParameterFactory.h"

namespace qo::plugins::qolimiter
{

using qo::core::ParameterFactory;

qo::core::ProcessorBase::Info Processor::makeInfo()
{
    return {"QoLimiter", "1.1.2", 2, false, false, false, "Qo Audio"};
}

juce::AudioProcessorValueTreeState::ParameterLayout Processor::makeParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add(ParameterFactory::makeDb("inGain", 1, "Gain", 0.0f, 24.0f, 0.0f));
    layout.add(ParameterFactory::makeDb("ceiling", 1, "Ceiling", -24.0f, -0.1f, -1.0f));
    layout.add(ParameterFactory::makeMs("release", 1, "Release", 10.0f, 1000.0f, 100.0f, 120.0f));
    layout.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID{"truePeak", 1}, "True Peak", true));
    return layout;
}

Processor::Processor() : ProcessorBase(makeInfo(), makeParameterLayout())
{
    auto& apvts = getStateManager().getApvts();
    inGain = apvts.getRawParameterValue("inGain");
    ceiling = apvts.getRawParameterValue("ceiling");
    release = apvts.getRawParameterValue("release");
    truePeak = apvts.getRawParameterValue("truePeak");
}

Processor::~Processor() = default;

void Processor::prepare(double, int) {}

void Processor::process(juce::AudioBuffer<float>&) {}

juce::AudioProcessorEditor* Processor::createEditor()
{
    return new juce::GenericAudioProcessorEditor(*this);
}

} // namespace qo::plugins::qolimiter
