#pragma once

#include "core/FactoryPreset.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <vector>

namespace qo::core
{

// Factory presets compiled in and user presets as ".qopreset" files in the per-user folder.
// "bypass" is never saved nor loaded. Message thread only; failures return false and change nothing.
class PresetManager : public juce::ChangeBroadcaster
{
public:
    // Parameter ID -> normalised value (0 to 1) at the last load or save; "bypass" is left out.
    using Snapshot = std::map<juce::String, float>;

    // User files larger than this are refused unread.
    static constexpr juce::int64 maxPresetFileBytes = 1 << 20;

    PresetManager(juce::AudioProcessorValueTreeState& apvts, juce::String pluginName,
                  std::vector<FactoryPreset> factoryPresets, juce::String company);

    juce::StringArray getFactoryPresetNames() const;
    juce::StringArray getUserPresetNames() const;
    juce::StringArray getAllPresetNames() const;
    bool isFactoryPreset(const juce::String& name) const;

    bool loadPreset(const juce::String& name);
    bool savePreset(const juce::String& name);
    // False when a user preset of that name stays (a factory name, a write-protected file).
    bool deletePreset(const juce::String& name);
    void stepPreset(int delta);
    // The values now set are those of the named preset (a host loaded its file): it becomes the
    // current one, as if loaded here. False, and nothing changes, for a name no preset has.
    bool adoptPresetName(const juce::String& name);

    juce::String getCurrentPresetName() const { return currentName; }
    const Snapshot& getSnapshot() const { return snapshot; }
    juce::File getPresetFolder() const;

    // The file a user preset of that name lives in, named by its legal form (path separators and
    // other characters a file name cannot hold removed); an invalid File for names whose legal
    // form is empty or only dots.
    juce::File getUserPresetFile(const juce::String& name) const;

private:
    void resetToDefaults();
    void applyValue(juce::RangedAudioParameter& parameter, float value);
    void makeCurrent(const juce::String& name);
    void takeSnapshot();

    juce::AudioProcessorValueTreeState& apvts;
    const juce::String pluginName;
    const juce::String company;
    const std::vector<FactoryPreset> factoryPresets;
    juce::String currentName;
    Snapshot snapshot;

    JUCE_DECLARE_NON_COPYABLE(PresetManager)
};

} // namespace qo::core
