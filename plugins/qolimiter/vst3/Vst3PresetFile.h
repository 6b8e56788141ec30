#pragma once

#include "plugins/qolimiter/Processor.h"

#include <juce_core/juce_core.h>

namespace qo::plugins::qolimiter::vst3
{

// The 32 characters a .vstpreset names its plug-in's component by: JUCE's VST3 component class ID,
// made from the manufacturer and plug-in codes (four characters each), in the text form of the
// SDK's FUID::toString, which is the same on every platform.
juce::String componentClassId(const juce::String& manufacturerCode, const juce::String& pluginCode);

// The component state JUCE's VST3 wrapper writes for the processor's own block: the block, then
// its private section, empty for a processor with a bypass parameter of its own.
juce::MemoryBlock wrapperComponentState(const juce::MemoryBlock& processorState);

// A .vstpreset: the header, the component state as its one chunk, and the chunk list.
juce::MemoryBlock presetFile(const juce::String& classId, const juce::MemoryBlock& componentState);

// One "<preset name>.vstpreset" per factory preset into the folder, whose state names its preset
// and leaves out the bypass; files of presets no longer in the table go. False when a file cannot be written.
bool writeFactoryPresets(Processor& processor, const juce::String& classId, const juce::File& folder);

} // namespace qo::plugins::qolimiter::vst3
