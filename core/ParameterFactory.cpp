#include "core/ParameterFactory.h"

#include "core/NumberText.h"

#include <cmath>

namespace qo::core
{

juce::String ParameterFactory::dbText(float value)
{
    return juce::String(value, 1) + " dB";
}

juce::String ParameterFactory::msText(float value)
{
    if (value < 1.0f)
        return juce::String(value, 2) + " ms";
    if (value < 10.0f)
        return juce::String(value, 1) + " ms";
    return juce::String(static_cast<long long>(std::round(value))) + " ms";
}

float ParameterFactory::valueOfText(const juce::String& text)
{
    // The leading number of the text, as the framework reads it. "nan" reads as a number that is
    // none and would pass through every range clamp into the parameter; it counts as no number,
    // like any other text the parser cannot read. Infinities clamp to the range's ends.
    const auto value = static_cast<float>(numberFromText(text));
    return std::isnan(value) ? 0.0f : value;
}

std::unique_ptr<juce::AudioParameterFloat> ParameterFactory::makeDb(const juce::String& id, int version,
                                                                    const juce::String& name, float minimum,
                                                                    float maximum, float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID{id, version}, name, juce::NormalisableRange<float>(minimum, maximum, 0.01f, 1.0f),
        defaultValue,
        juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction([](float v, int) { return dbText(v); })
            .withValueFromStringFunction(valueOfText));
}

std::unique_ptr<juce::AudioParameterFloat> ParameterFactory::makeMs(const juce::String& id, int version,
                                                                    const juce::String& name, float minimum,
                                                                    float maximum, float defaultValue,
                                                                    float centre)
{
    const auto skew = static_cast<float>(std::log(0.5) /
                                         std::log((double(centre) - minimum) / (double(maximum) - minimum)));
    return std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID{id, version}, name, juce::NormalisableRange<float>(minimum, maximum, 0.01f, skew),
        defaultValue,
        juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction([](float v, int) { return msText(v); })
            .withValueFromStringFunction(valueOfText));
}

} // namespace qo::core
