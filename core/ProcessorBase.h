/*
 * Answers the host's fixed questions inline (no tail, no MIDI output, one program) and leaves the
 * audio work to a subclass through prepare and process, the two methods it must supply. One Info,
 * copied in at construction, supplies the name and the MIDI input answer. The state and preset
 * managers are plain members, so the references the getters hand out last no longer than the
 * processor.
 */
#pragma once

#include "core/FactoryPreset.h"
#include "core/PresetManager.h"
#include "core/StateManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace qo::core
{

// Base of the plug-in family: fixed bus layouts, the parameter tree with "bypass",
// the state and preset managers, and host blocks cut into chunks of at most the prepared size.
class ProcessorBase : public juce::AudioProcessor
{
public:
    struct Info
    {
        juce::String name;
        juce::String version;
        int stateVersion = 1;
        bool stereoOnly = false;
        bool sidechain = false;
        bool midiInput = false;
        juce::String company;
    };

    using ExtraParameters = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

    // The layout and the extra parameters own what they hold and can only be moved, so a caller
    // passes temporaries or uses std::move.
    ProcessorBase(const Info& info, juce::AudioProcessorValueTreeState::ParameterLayout layout,
                  std::vector<FactoryPreset> factoryPresets, ExtraParameters extraParameters = {});
    ~ProcessorBase() override;

    // Subclass contract.
    virtual void prepare(double sampleRate, int maxChunkLength) = 0;
    // Not pure, unlike process, so a subclass without a sidechain need not mention it.
    virtual void processWithSidechain(juce::AudioBuffer<float>& main, juce::AudioBuffer<float>& sidechain);
    virtual void process(juce::AudioBuffer<float>& chunk) = 0;
    virtual void processMidi(juce::MidiBuffer& midi, int startSample, int numSamples);
    virtual void unprepare();

    const juce::String getName() const override { return info.name; }
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    using juce::AudioProcessor::processBlock;
    // Overriding the float version alone would hide the base's double version; the using line
    // above keeps it visible.
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    // A subclass whose sound outlasts its input must override this, or a host may stop calling it
    // while the tail still rings.
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return info.midiInput; }
    bool producesMidi() const override { return false; }
    bool supportsMPE() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypassParameter; }
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    // A nameless program is rejected by VST3 validators, so program 0 is named "Default".
    const juce::String getProgramName(int) override { return "Default"; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& destination) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    StateManager& getStateManager() { return stateManager; }
    PresetManager& getPresetManager() { return presetManager; }
    const Info& getInfo() const { return info; }
    bool isPrepared() const { return prepared; }
    int getMaxBlockSize() const { return maxBlockSize; }

    // An editor's parsed typefaces, kept for the next editor: only the processor outlives each editor.
    std::shared_ptr<void> editorKeepAlive;

private:
    // Static and given its Info as an argument, so it does not depend on the member info, which
    // does not exist yet while the AudioProcessor base is being built.
    static BusesProperties makeBuses(const Info& info);
    static juce::AudioProcessorValueTreeState::ParameterLayout
    completeLayout(juce::AudioProcessorValueTreeState::ParameterLayout layout, ExtraParameters extra);

    void processChunks(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void processSidechainChunks(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

    // Members are built in this order and destroyed in reverse, so info is ready before
    // stateManager, and presetManager is gone before stateManager is.
    const Info info;
    StateManager stateManager;
    PresetManager presetManager;
    // Not owned: JUCE's processor owns its parameters once they are added to it.
    juce::AudioParameterBool* bypassParameter = nullptr;
    bool prepared = false;
    int maxBlockSize = 512;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ProcessorBase)
};

} // namespace qo::core
