#pragma once

#include "plugins/qolimiter/Processor.h"
#include "tools/render/Options.h"

namespace qo::tools
{

// Applies the settings through the processor's own parameters, as a host would.
// Fails with a message naming the range when a value lies outside it, naming the file and why
// when the preset's file does not load, or with the list of presets when the preset is
// unknown; on failure the parameters may be partly set. `presetChanged`, when given, is told whether
// an explicit value moved a parameter away from the preset's.
juce::Result applySettings(qo::plugins::qolimiter::Processor& processor, const ParameterSettings& settings,
                           bool* presetChanged = nullptr);

// The presets that load, factory presets first, then the user's; and a line for each file of
// the user's folder that is no preset (damaged, unreadable, not a file), naming it and why.
struct PresetList
{
    juce::StringArray names;
    juce::StringArray problems;
};
PresetList listPresets();

// "gain 0.0 dB, ceiling -1.0 dB, release 100 ms, true peak on"
juce::String describeSettings(qo::plugins::qolimiter::Processor& processor);

ParameterFacts parameterFacts(qo::plugins::qolimiter::Processor& processor, const juce::String& id);

float parameterValue(qo::plugins::qolimiter::Processor& processor, const juce::String& id);

} // namespace qo::tools
