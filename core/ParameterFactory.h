#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace qo::core
{

// Float parameters of the plug-in family, with their exact value texts.
struct ParameterFactory
{
    static std::unique_ptr<juce::AudioParameterFloat> makeDb(const juce::String& id, int version,
                                                             const juce::String& name, float minimum,
                                                             float maximum, float defaultValue);

    // The skew puts `centre` at the middle of the normalised range.
    static std::unique_ptr<juce::AudioParameterFloat> makeMs(const juce::String& id, int version,
                                                             const juce::String& name, float minimum,
                                                             float maximum, float defaultValue, float centre);

    static juce::String dbText(float value);
    static juce::String msText(float value);
    // Text typed by a user or a host: its leading number.
    static float valueOfText(const juce::String& text);
};

} // namespace qo::core
