#pragma once

#include "../HostedPlugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

// The strict host's battery: what the most demanding hosts and validators do to a plug-in, through
// the built bundles. Every random choice comes from one seed, printed with any failure;
// QO_BATTERY_SEED=<n> runs the battery with another.
namespace qo::tests::battery
{

using host::Format;

std::uint32_t seed();

// The latency the limiter reports at a sample rate: its 1.5 ms look-ahead.
int lookAheadSamples(double sampleRate);

// Values of the plug-in's own parameters in their units, from a host's normalised value.
float ceilingDb(float normalised);

// The settings a host moves: the plug-in's own parameters and the host's bypass switch (in LV2
// the "enabled" port, which drives the plug-in's "bypass").
std::vector<juce::AudioProcessorParameter*> settings(juce::AudioPluginInstance& instance);

// The parameters' texts as the host shows them once the prepared plug-in has run a block: an LV2
// host's control ports reach the plug-in with a block. (JUCE 7's LV2 host also
// carries its own copy of the values across a new prepareToPlay, so a host must run a block after
// a restore before it prepares again, or the restore is undone.)
juce::StringArray settledTexts(juce::AudioPluginInstance& instance);

// A test in the battery: one format, a seeded random source, an instance made the host's way.
class BatteryTest : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<juce::AudioPluginInstance> create() const;

    host::HostedPlugin plugin{GetParam()};
    std::mt19937 random{seed()};
};

// Loud, changing programme material with the occasional full-scale burst, non-finite sample and
// run of denormals or digital silence: whatever a session may feed the plug-in.
class Programme
{
public:
    explicit Programme(std::uint32_t seed) : random(seed) {}

    static constexpr float peak = 4.0f; // +12 dBFS, the loudest the programme gets

    void fill(juce::AudioBuffer<float>& block);

private:
    std::mt19937 random;
    double phase = 0.0;
    int section = 0;
    int sectionLeft = 0;
};

// Runs host blocks through an instance and checks every output sample: always finite; at most the
// soft-clip bound of the ceiling in force (the delayed input's peak while bypass is on or fading);
// exactly zero once the input has been digitally silent for longer than the latency.
class StreamCheck
{
public:
    // Where another thread may move the ceiling while a block is processed, the bound is the
    // highest ceiling there is.
    enum class Ceiling
    {
        followed,
        movedAnyTime
    };

    StreamCheck(juce::AudioPluginInstance& instance, double sampleRate, Ceiling ceiling = Ceiling::followed);

    // Processes the block in place as the host's next block; false after the first wrong sample.
    bool process(juce::AudioBuffer<float>& block);

    const juce::String& failure() const { return firstFailure; }
    std::int64_t samplesChecked() const { return position; }

private:
    juce::AudioPluginInstance& instance;
    juce::AudioProcessorParameter* ceiling;
    juce::AudioProcessorParameter* bypass;
    const bool ceilingMovedAnyTime;
    const int latency;
    const int fadeLength;
    std::int64_t position = 0;
    std::int64_t silentRun = 0;
    std::int64_t sinceBypass = 1 << 30;
    float previousBound;
    juce::String firstFailure;
    juce::AudioBuffer<float> input;
};

// An audio thread playing programme material through the instance in blocks of 256 and checking
// every block (the ceiling may move at any time), while the test works on other threads.
class CheckedAudioThread
{
public:
    CheckedAudioThread(juce::AudioPluginInstance& instance, double sampleRate, std::uint32_t seed);
    ~CheckedAudioThread() { finish(); }

    // Stops the thread; the first wrong sample's description, empty when every block passed.
    juce::String finish();

private:
    std::atomic<bool> stop{false};
    juce::String failure;
    std::thread thread;
};

} // namespace qo::tests::battery
