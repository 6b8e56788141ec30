/*
 * Hands ProcessorBase its info, a four-parameter layout and two presets, each built anew for every
 * processor. Preset entries use the same ids as the layout, so a renamed parameter has to change
 * in both places.
 */
#include "helpers/FamilyProcessor.h"

#include "core/ParameterFactory.h"

namespace qo::test
{

using qo::core::ParameterFactory;

namespace
{
qo::core::ProcessorBase::Info familyInfo()
{
    return {"QoLimiter", QO_VERSION, 2, false, false, false, "Qo Audio"};
}

std::vector<qo::core::FactoryPreset> presets()
{
    // Values are in the parameters' plain units, not normalised to 0..1: the loud preset's release
    // of 60 lies inside the 10 to 1000 given below.
    return {
        {"Default", {{"inGain", 0.0f}, {"ceiling", -1.0f}, {"release", 100.0f}, {"truePeak", 1.0f}}},
        {"Master - Loud", {{"inGain", 8.0f}, {"ceiling", -0.3f}, {"release", 60.0f}, {"truePeak", 1.0f}}}};
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout FamilyProcessor::makeParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add(ParameterFactory::makeDb("inGain", 1, "Gain", 0.0f, 24.0f, 0.0f));
    layout.add(ParameterFactory::makeDb("ceiling", 1, "Ceiling", -24.0f, -0.1f, -1.0f));
    layout.add(ParameterFactory::makeMs("release", 1, "Release", 10.0f, 1000.0f, 100.0f, 120.0f));
    layout.add(
        std::make_unique<juce::AudioParameterBool>(juce::ParameterID{"truePeak", 1}, "True Peak", true));
    return layout;
}

FamilyProcessor::FamilyProcessor() : ProcessorBase(familyInfo(), makeParameterLayout(), presets())
{
}

} // namespace qo::test
