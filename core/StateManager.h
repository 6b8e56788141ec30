#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

namespace qo::core
{

// The one owner of the parameter state: the value tree state "PARAMS", its undo history,
// the A/B slots and the editor scale. Message thread unless noted.
class StateManager
{
public:
    StateManager(juce::AudioProcessor& processor, int stateVersion,
                 juce::AudioProcessorValueTreeState::ParameterLayout layout);
    virtual ~StateManager() = default;

    // Hook for blocks stored by an older version; the tree may be changed in place.
    virtual void migrateState(juce::ValueTree& tree, int storedVersion);

    juce::AudioProcessorValueTreeState& getApvts() { return apvts; }
    juce::UndoManager& getUndoManager() { return undoManager; }

    // Never fails: an unknown ID yields a placeholder that the host never sees.
    juce::RangedAudioParameter& getParameter(const juce::String& id);

    void beginNewTransaction();

    int getCurrentSlot() const { return currentSlot; }
    int toggleSlot();

    // Any thread.
    float getEditorScale() const { return editorScale.load(); }
    void setEditorScale(float scale) { editorScale.store(scale); }

    // Host state; host threads.
    void getState(juce::MemoryBlock& destination);
    // Returns the name of the preset the block says it holds (a preset file's block does; a
    // project's never), or nothing. The name is not kept in the tree, so no later block carries it.
    juce::String setState(const void* data, int sizeInBytes);

    // The root property of a block written into a preset file, naming its preset.
    static constexpr const char* presetNameProperty = "presetName";

    int getStateVersion() const { return stateVersion; }

private:
    bool hasUsableValues(const juce::ValueTree& tree) const;
    void valuesAsNumbers(juce::ValueTree& tree);
    void keepMissingParameters(juce::ValueTree& tree);
    void snapDiscreteParameters();

    const int stateVersion;
    juce::UndoManager undoManager{30720, 30};
    juce::AudioProcessorValueTreeState apvts;
    std::atomic<float> editorScale{1.0f};
    std::unique_ptr<juce::AudioParameterFloat> placeholder;
    std::array<juce::ValueTree, 2> slots;
    int currentSlot = 0;

    JUCE_DECLARE_NON_COPYABLE(StateManager)
};

} // namespace qo::core
