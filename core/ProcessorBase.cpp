/*
 * Stands between the host's callbacks and a plugin's own processing hooks. Construction builds the
 * buses and parameter state, then hands that state to the preset manager. prepareToPlay fixes the
 * largest block the hooks will get, and processBlock cuts longer host blocks into pieces of at
 * most that size, passing on a piece's MIDI before its audio. Before prepareToPlay and after
 * releaseResources, processBlock leaves the buffer untouched.
 */
#include "core/ProcessorBase.h"

#include "core/DiagLog.h"
#include "core/ParameterIds.h"

namespace qo::core
{

ProcessorBase::BusesProperties ProcessorBase::makeBuses(const Info& info)
{
    auto buses = BusesProperties()
                     .withInput("Input", juce::AudioChannelSet::stereo(), true)
                     .withOutput("Output", juce::AudioChannelSet::stereo(), true);
    // The false leaves this bus off until the host enables it, so it can have no channels during
    // processing.
    if (info.sidechain)
        buses = buses.withInput("Sidechain", juce::AudioChannelSet::stereo(), false);
    return buses;
}

juce::AudioProcessorValueTreeState::ParameterLayout
ProcessorBase::completeLayout(juce::AudioProcessorValueTreeState::ParameterLayout layout,
                              ExtraParameters extra)
{
    // Bypass goes in after the plugin's own parameters and before the extra ones, so the
    // constructor's lookup by ID can find it.
    layout.add(
        std::make_unique<juce::AudioParameterBool>(juce::ParameterID{ids::bypass, 1}, "Bypass", false));
    for (auto& p : extra)
        layout.add(std::move(p));
    return layout;
}

// The base class is built before any member exists, so makeBuses reads the argument i, not the
// info member. The preset manager takes its parameters from the state manager, which must
// therefore be constructed first.
ProcessorBase::ProcessorBase(const Info& i, juce::AudioProcessorValueTreeState::ParameterLayout layout,
                             std::vector<FactoryPreset> factoryPresets, ExtraParameters extraParameters)
    : juce::AudioProcessor(makeBuses(i)), info(i),
      stateManager(*this, i.stateVersion, completeLayout(std::move(layout), std::move(extraParameters))),
      presetManager(stateManager.getApvts(), i.name, std::move(factoryPresets), i.company)
{
    bypassParameter =
        dynamic_cast<juce::AudioParameterBool*>(stateManager.getApvts().getParameter(ids::bypass));

    auto& diag = DiagLog::instance();
    diag.registerProcessor(info.name, info.company);
    diag.log("processor CTOR %s v%s", info.name.toRawUTF8(), info.version.toRawUTF8());
}

ProcessorBase::~ProcessorBase()
{
    auto& diag = DiagLog::instance();
    diag.log("processor DTOR %s", info.name.toRawUTF8());
    diag.unregisterProcessor();

    editorKeepAlive.reset();
}

void ProcessorBase::processWithSidechain(juce::AudioBuffer<float>& main, juce::AudioBuffer<float>&)
{
    process(main);
}

void ProcessorBase::processMidi(juce::MidiBuffer&, int, int)
{
}

void ProcessorBase::unprepare()
{
}

void ProcessorBase::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    DiagLog::instance().log("prepareToPlay sr=%.0f block=%d", sampleRate, samplesPerBlock);
    // If a host announces 0 samples, the chunk loops would step by 0 and never end.
    maxBlockSize = juce::jmax(1, samplesPerBlock);
    prepare(sampleRate, maxBlockSize);
    // Set last, so that processBlock skips the hooks until prepare has returned; releaseResources
    // clears it before unprepare.
    prepared = true;
}

void ProcessorBase::releaseResources()
{
    prepared = false;
    unprepare();
}

// Audio thread: no allocation, no locks, no system calls. Chunks are views on the host buffer.
// The heartbeat is one relaxed atomic store, stamped for every block the host delivers.
void ProcessorBase::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    DiagLog::instance().noteAudioBeat();

    if (!prepared || buffer.getNumChannels() == 0 || buffer.getNumSamples() == 0)
        return;

    if (info.sidechain)
        processSidechainChunks(buffer, midi);
    else
        processChunks(buffer, midi);
}

void ProcessorBase::processChunks(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int n = buffer.getNumSamples();
    if (n <= maxBlockSize)
    {
        if (info.midiInput)
            processMidi(midi, 0, n);
        process(buffer);
        return;
    }

    // With maxBlockSize 512 and 1200 samples, the chunks start at 0, 512 and 1024 and hold 512,
    // 512 and 176. processMidi gets the host's whole MIDI buffer each time; start and length tell
    // which events belong to the chunk.
    for (int start = 0; start < n; start += maxBlockSize)
    {
        const int length = juce::jmin(maxBlockSize, n - start);
        juce::AudioBuffer<float> chunk(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                       length);
        if (info.midiInput)
            processMidi(midi, start, length);
        process(chunk);
    }
}

void ProcessorBase::processSidechainChunks(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    auto main = getBusBuffer(buffer, true, 0);
    auto side = getBusBuffer(buffer, true, 1);
    const int n = main.getNumSamples();
    if (main.getNumChannels() == 0)
        return;

    for (int start = 0; start < n; start += maxBlockSize)
    {
        const int length = juce::jmin(maxBlockSize, n - start);
        juce::AudioBuffer<float> mainChunk(main.getArrayOfWritePointers(), main.getNumChannels(), start,
                                           length);
        juce::AudioBuffer<float> sideChunk;
        // With the sidechain off, sideChunk stays a buffer without channels or samples, so
        // processWithSidechain must check it before reading.
        if (side.getNumChannels() > 0)
            sideChunk.setDataToReferTo(side.getArrayOfWritePointers(), side.getNumChannels(), start, length);
        if (info.midiInput)
            processMidi(midi, start, length);
        processWithSidechain(mainChunk, sideChunk);
    }
}

void ProcessorBase::getStateInformation(juce::MemoryBlock& destination)
{
    stateManager.getState(destination);
}

void ProcessorBase::setStateInformation(const void* data, int sizeInBytes)
{
    // Hosts restore a preset file on the message thread (VST3 asks it of them), where the preset
    // manager lives.
    if (const auto presetName = stateManager.setState(data, sizeInBytes);
        presetName.isNotEmpty() && juce::MessageManager::existsAndIsCurrentThread())
        presetManager.adoptPresetName(presetName);
}

bool ProcessorBase::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    // Results are written over the input, so both layouts must match: mono in with stereo out is
    // refused, as is a disabled main bus.
    if (in != out || in.size() == 0)
        return false;

    // The sidechain may be off, mono or stereo, whatever the main layout is.
    if (info.sidechain && layouts.inputBuses.size() > 1)
    {
        const auto side = layouts.inputBuses[1];
        if (side.size() > 0 && side != juce::AudioChannelSet::mono() &&
            side != juce::AudioChannelSet::stereo())
            return false;
    }

    if (info.stereoOnly)
        return in == juce::AudioChannelSet::stereo();
    return in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo();
}

} // namespace qo::core
