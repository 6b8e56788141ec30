#pragma once

#include "core/FactoryPreset.h"
#include "core/PresetFolder.h"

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

    // Why a preset cannot be saved under a name; checked before anything is written.
    enum class NameProblem
    {
        none,
        unusable,       // nothing left for a file name (blank, only dots, control characters)
        tooLong,        // its file name would pass the file system's limit
        factoryName,    // a factory preset's, in any case: the header shows names in lower case
        takenByAnother, // its file holds a user preset of another name (say "Mix #1" for "Mix 1")
    };

    PresetManager(juce::AudioProcessorValueTreeState& apvts, juce::String pluginName,
                  std::vector<FactoryPreset> factoryPresets, juce::String company);

    juce::StringArray getFactoryPresetNames() const;
    // Every listed user preset, those that do not load included (they can still be deleted).
    juce::StringArray getUserPresetNames() const;
    juce::StringArray getAllPresetNames() const;
    bool isFactoryPreset(const juce::String& name) const;

    // The user presets as listed, each with its file and why it does not load, if it does not.
    std::vector<UserPresetEntry> getUserPresets() const;
    // The same, with the files of the folder that are left out of the list.
    PresetFolderListing listUserPresets() const;

    NameProblem checkNewName(const juce::String& name) const;

    bool loadPreset(const juce::String& name);
    // False, with nothing written, when checkNewName finds a problem or the write fails.
    bool savePreset(const juce::String& name);
    // False when a user preset of that name stays (a factory name, a write-protected file).
    bool deletePreset(const juce::String& name);
    // Goes on past presets that do not load; when none does, nothing changes.
    void stepPreset(int delta);
    // The values now set are those of the named preset (a host loaded its file): it becomes the
    // current one, as if loaded here. False, and nothing changes, for a name no preset has.
    bool adoptPresetName(const juce::String& name);

    juce::String getCurrentPresetName() const { return currentName; }
    const Snapshot& getSnapshot() const { return snapshot; }
    juce::File getPresetFolder() const;

    // The file a preset of that name is saved in, named by its legal form (path separators and
    // other characters a file name cannot hold removed); an invalid File for names that cannot
    // become a file name (see presetFileBaseName).
    juce::File getUserPresetFile(const juce::String& name) const;

private:
    bool loadUserPreset(const UserPresetEntry& entry);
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
