#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace qo::core
{

// A preset compiled into the plug-in: parameter values in their own units (dB, ms, 0/1).
struct FactoryPreset
{
    juce::String name;
    std::vector<std::pair<juce::String, float>> values;
};

} // namespace qo::core
