#pragma once

#include "plugins/qolimiter/Processor.h"
#include "tools/render/Options.h"

namespace qo::tools
{

// Applies the settings through the processor's own parameters, as a host would.
// Fails with a message naming the range when a value lies outside it, or with the list
// of presets when the preset is unknown; on failure the parameters may be partly set.
juce::Result applySettings(qo::plugins::qolimiter::Processor& processor, const ParameterSettings& settings);

// Factory presets first, then the user presets of the plug-in.
juce::StringArray presetNames();

// "gain 0.0 dB, ceiling -1.0 dB, release 100 ms, true peak on"
juce::String describeSettings(qo::plugins::qolimiter::Processor& processor);

ParameterFacts parameterFacts(qo::plugins::qolimiter::Processor& processor, const juce::String& id);

float parameterValue(qo::plugins::qolimiter::Processor& processor, const juce::String& id);

} // namespace qo::tools
