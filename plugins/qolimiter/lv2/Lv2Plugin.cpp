#include "plugins/qolimiter/lv2/Lv2Plugin.h"

#include "core/LevelMeasure.h"
#include "core/TreeBlockCheck.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qo::plugins::qolimiter::lv2
{

namespace
{
constexpr float floorDb = -120.0f;

bool isPortParameter(const juce::String& id)
{
    return id == bypassParameterId ||
           std::any_of(parameterPorts.begin(), parameterPorts.end(),
                       [&id](const ParameterPort& port) { return id == port.parameterId; });
}

// The block's tree without the port parameters, or an empty block when the bytes are no whole
// tree (read as the state manager reads blocks).
juce::MemoryBlock withoutPortParameters(const void* data, std::size_t size)
{
    auto tree = qo::core::readTreeBlock(data, size);
    if (!tree.isValid())
        return {};

    for (int i = tree.getNumChildren(); --i >= 0;)
        if (isPortParameter(tree.getChild(i).getProperty("id").toString()))
            tree.removeChild(i, nullptr);
    juce::MemoryBlock stripped;
    juce::MemoryOutputStream out(stripped, false);
    tree.writeToStream(out);
    out.flush();
    return stripped;
}

float peakDb(const float* const* channels, int numChannels, int numSamples) noexcept
{
    float peak = 0.0f;
    for (int ch = 0; ch < numChannels; ++ch)
        peak = std::max(peak, qo::core::largestMagnitude(channels[ch], numSamples));
    return peak > 0.0f && std::isfinite(peak) ? 20.0f * std::log10(peak) : floorDb;
}
} // namespace

Lv2Plugin::Lv2Plugin(std::unique_ptr<Processor> processorToWrap, int channels, double rate, int maxBlock)
    : processor(std::move(processorToWrap)), numChannels(channels), sampleRate(rate), maxBlockLength(maxBlock)
{
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    processor->setBusesLayout(layout);
    processor->setRateAndBufferSizeDetails(sampleRate, maxBlockLength);

    auto& apvts = processor->getStateManager().getApvts();
    const auto targetOf = [&apvts](const char* id, bool inverted)
    {
        auto* parameter = apvts.getParameter(id);
        const auto& range = parameter->getNormalisableRange();
        return Target{parameter, range.start, range.end, inverted};
    };
    for (const auto& port : parameterPorts)
        targets[port.index] = targetOf(port.parameterId, false);
    targets[enabled] = targetOf(bypassParameterId, true);
}

Lv2Plugin::~Lv2Plugin() = default;

void Lv2Plugin::connectPort(std::uint32_t port, void* data) noexcept
{
    if (port < numInputs)
        controlInputs[port] = static_cast<const float*>(data);
    else if (port < numControlPorts)
        controlOutputs[port] = static_cast<float*>(data);
    else if (port < audioOutputPort(numChannels, 0))
        audioInputs[port - audioInputPort(0)] = static_cast<const float*>(data);
    else if (port < numPorts(numChannels))
        audioOutputs[port - audioOutputPort(numChannels, 0)] = static_cast<float*>(data);
}

void Lv2Plugin::activate()
{
    processor->prepareToPlay(sampleRate, maxBlockLength);
    reapplyPorts = true;
}

void Lv2Plugin::deactivate()
{
    processor->releaseResources();
}

// Audio thread: nothing here allocates, locks or calls the system. Each control port is read
// once per block and reaches the processor through its parameter's value.
void Lv2Plugin::run(std::uint32_t numSamples) noexcept
{
    readControlPorts();
    writeOutput(latency, static_cast<float>(processor->getLatencySamples()));

    const int n = static_cast<int>(numSamples);
    const bool connected = std::all_of(audioInputs.begin(), audioInputs.begin() + numChannels,
                                       [](auto* p) { return p != nullptr; }) &&
                           std::all_of(audioOutputs.begin(), audioOutputs.begin() + numChannels,
                                       [](auto* p) { return p != nullptr; });
    if (!connected || n <= 0)
        return;

    writeOutput(inputPeak, peakDb(audioInputs.data(), numChannels, n));
    for (int ch = 0; ch < numChannels; ++ch)
        if (audioInputs[(size_t)ch] != audioOutputs[(size_t)ch])
            std::copy_n(audioInputs[(size_t)ch], n, audioOutputs[(size_t)ch]);
    processInChunks(n);
    writeOutput(outputPeak, peakDb(audioOutputs.data(), numChannels, n));
    writeOutput(gainReduction, 0.0f - chunkMinGainDb); // never -0 at rest, which hosts print
}

void Lv2Plugin::readControlPorts() noexcept
{
    if (reapplyPorts.exchange(false))
        lastPortValue.fill(std::numeric_limits<float>::quiet_NaN());

    for (std::size_t i = 0; i < numInputs; ++i)
    {
        if (controlInputs[i] == nullptr)
            continue;
        // A NaN never equals the last value, so it is passed on at every block; the processor
        // replaces it by the parameter's default.
        const float portValue = *controlInputs[i];
        if (portValue == lastPortValue[i])
            continue;
        lastPortValue[i] = portValue;
        const auto& target = targets[i];
        const float value = target.inverted ? (portValue >= 0.5f || std::isnan(portValue) ? 0.0f : 1.0f)
                                            : std::clamp(portValue, target.minimum, target.maximum);
        // The value alone, without the listeners (which lock): the editor takes it from portEvent.
        target.parameter->setValue(target.parameter->convertTo0to1(value));
    }
}

// The processor chunks blocks itself, but its gain reduction is only known per chunk.
void Lv2Plugin::processInChunks(int numSamples) noexcept
{
    chunkMinGainDb = 0.0f;
    for (int start = 0; start < numSamples; start += maxBlockLength)
    {
        const int length = std::min(maxBlockLength, numSamples - start);
        float* chunk[2]{};
        for (int ch = 0; ch < numChannels; ++ch)
            chunk[ch] = audioOutputs[(size_t)ch] + start;
        juce::AudioBuffer<float> buffer(chunk, numChannels, length);
        processor->processBlock(buffer, noMidi);
        chunkMinGainDb = std::min(chunkMinGainDb, processor->getLimiter().getMinGainDb());
    }
}

void Lv2Plugin::writeOutput(Port port, float value) noexcept
{
    if (auto* out = controlOutputs[port])
    {
        const auto meter = std::find_if(meterPorts.begin(), meterPorts.end(),
                                        [port](const MeterPort& m) { return m.index == port; });
        *out = meter == meterPorts.end() ? value : std::clamp(value, meter->minimum, meter->maximum);
    }
}

juce::MemoryBlock Lv2Plugin::saveState()
{
    juce::MemoryBlock block;
    processor->getStateInformation(block);
    return withoutPortParameters(block.getData(), block.getSize());
}

void Lv2Plugin::restoreState(const void* data, std::size_t size)
{
    const auto block = withoutPortParameters(data, size);
    if (block.isEmpty())
        return;
    processor->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    // The restore set the parameters the block left out to the values their objects held, which
    // the ports may since have changed without the editor's knowledge.
    reapplyPorts = true;
}

juce::String Lv2Plugin::getPresetName() const
{
    return processor->getPresetManager().getCurrentPresetName();
}

void Lv2Plugin::restorePresetName(const juce::String& name)
{
    if (processor->getPresetManager().loadPreset(name))
        reapplyPorts = true;
}

} // namespace qo::plugins::qolimiter::lv2
