#pragma once

#include "plugins/qolimiter/Processor.h"
#include "plugins/qolimiter/lv2/Lv2Ports.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace qo::plugins::qolimiter::lv2
{

// One LV2 instance of the limiter: the processor as it is, fed from the host's port buffers.
// The control ports set the parameters' values directly, which the processor reads; their
// listeners (and so the editor) hear of the ports through the UI, which gets the host's port events.
class Lv2Plugin
{
public:
    Lv2Plugin(std::unique_ptr<Processor> processor, int numChannels, double sampleRate, int maxBlockLength);
    ~Lv2Plugin();

    void connectPort(std::uint32_t port, void* data) noexcept;
    void activate();
    void run(std::uint32_t numSamples) noexcept;
    void deactivate();

    // The host state block without the parameters the ports hold; host threads.
    juce::MemoryBlock saveState();
    void restoreState(const void* data, std::size_t size);
    // The current preset's name, and a restore that names one: it is loaded as the panel loads it
    // (the ports the host restores next win where they differ); unknown names change nothing.
    juce::String getPresetName() const;
    void restorePresetName(const juce::String& name);

    Processor& getProcessor() { return *processor; }
    int getNumChannels() const { return numChannels; }

private:
    // Where a control input lands: a parameter and the range the host must keep to.
    struct Target
    {
        juce::RangedAudioParameter* parameter = nullptr;
        float minimum = 0.0f;
        float maximum = 1.0f;
        bool inverted = false; // the "enabled" port against "bypass"
    };
    static constexpr std::size_t numInputs = parameterPorts.size() + 1;

    void readControlPorts() noexcept;
    void processInChunks(int numSamples) noexcept;
    void writeOutput(Port port, float value) noexcept;

    std::unique_ptr<Processor> processor;
    const int numChannels;
    const double sampleRate;
    const int maxBlockLength;

    std::array<Target, numInputs> targets;
    std::array<const float*, numInputs> controlInputs{};
    std::array<float*, numControlPorts> controlOutputs{};
    std::array<const float*, 2> audioInputs{};
    std::array<float*, 2> audioOutputs{};
    std::array<float, numInputs> lastPortValue{};
    std::atomic<bool> reapplyPorts{true};
    float chunkMinGainDb = 0.0f;
    juce::MidiBuffer noMidi;

    JUCE_DECLARE_NON_COPYABLE(Lv2Plugin)
};

// The limiter's processor, or its bench variant: each bundle's entry file defines it.
std::unique_ptr<Processor> createLv2Processor();

} // namespace qo::plugins::qolimiter::lv2
