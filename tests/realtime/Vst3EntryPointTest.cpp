// The built VST3 module through the entry point hosts call, IAudioProcessor::process: no
// allocation, no lock and no system call, with the host's automation, transport and silence
// flags in every call.
#include "RealtimeChild.h"
#include "Vst3Module.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using namespace realtime;

namespace
{
constexpr double sampleRate = 48000.0;
// The largest block the instances are set up for; the tests below send at most this many samples.
constexpr int preparedBlock = 1024;

// Loads the module afresh for each test and unloads it afterwards. Instances are locals of the
// test body, so they are gone before TearDown drops the module whose code they run.
struct Vst3EntryPoint : ::testing::Test
{
    void SetUp() override
    {
        module = std::make_unique<vst3::Module>(QO_VST3_MODULE);
        ASSERT_NE(module->factory(), nullptr) << module->whatFailed();
    }
    void TearDown() override { module.reset(); }

    std::unique_ptr<vst3::Instance> makeInstance(int channels)
    {
        auto instance =
            std::make_unique<vst3::Instance>(*module->factory(), channels, sampleRate, preparedBlock);
        // EXPECT does not stop the caller, which is why the tests assert ok() again before they
        // use the instance.
        EXPECT_TRUE(instance->ok()) << instance->whatFailed();
        return instance;
    }

    std::unique_ptr<vst3::Module> module;
};

// What a host's engine hands to process(), made before the fork.
struct HostBlock
{
    // Wires the process data to this object's own members: bus structs, change lists, context and
    // channel pointers. A copied HostBlock would still point into the original, so use it where it
    // was built.
    explicit HostBlock(int numChannels) : channels(numChannels)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            // Channels lie 16384 floats apart, room for fillBlock's longest block of 16383.
            in[ch] = inputs.data() + ch * maxBlock * 2;
            out[ch] = outputs.data() + ch * maxBlock * 2;
        }
        inBus.numChannels = outBus.numChannels = channels;
        inBus.channelBuffers32 = in;
        outBus.channelBuffers32 = out;
        data.processMode = Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = &changes;
        data.outputParameterChanges = &outputChanges;
        data.processContext = &context;
        context.state = Steinberg::Vst::ProcessContext::kPlaying |
                        Steinberg::Vst::ProcessContext::kTempoValid |
                        Steinberg::Vst::ProcessContext::kTimeSigValid;
        context.sampleRate = sampleRate;
        context.tempo = 120.0;
        context.timeSigNumerator = context.timeSigDenominator = 4;
    }

    // Call before each process(). It drops the output changes of the previous block and moves the
    // transport on, so consecutive blocks look like running playback. Input changes are left to
    // the caller, who fills them first.
    void prepare(int numSamples)
    {
        data.numSamples = numSamples;
        outputChanges.clear();
        context.projectTimeSamples += numSamples;
    }

    int channels;
    // Sized for two channels even in mono, so the pointer set-up never depends on the vector's
    // length.
    std::vector<float> inputs = std::vector<float>((size_t)(2 * maxBlock * 2));
    std::vector<float> outputs = std::vector<float>(inputs.size());
    float* in[2]{};
    float* out[2]{};
    Steinberg::Vst::AudioBusBuffers inBus{}, outBus{};
    vst3::ParamChanges changes, outputChanges;
    Steinberg::Vst::ProcessContext context{};
    Steinberg::Vst::ProcessData data{};
};

// A host's component handler that notes the latency changes it is told of, and any call that came
// on a thread other than the one that made it (the host's UI thread).
struct ThreadNotingHandler final : vst3::Unmanaged<Steinberg::Vst::IComponentHandler>
{
    using tresult = Steinberg::tresult;
    tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID) override { return noted(); }
    tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override
    {
        return noted();
    }
    tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID) override { return noted(); }
    tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override
    {
        if ((flags & Steinberg::Vst::kLatencyChanged) != 0)
            ++latencyChanges;
        return noted();
    }

    tresult noted()
    {
        if (std::this_thread::get_id() != uiThread)
            ++callsFromElsewhere;
        return Steinberg::kResultOk;
    }

    const std::thread::id uiThread = std::this_thread::get_id();
    std::atomic<int> latencyChanges{0};
    std::atomic<int> callsFromElsewhere{0};
};

// Takes the length from the process data, so call it after process() and before the next
// prepare().
float peakOf(const HostBlock& block)
{
    float peak = 0.0f;
    for (int ch = 0; ch < block.channels; ++ch)
        for (int i = 0; i < block.data.numSamples; ++i)
            peak = std::max(peak, std::abs(block.out[ch][i]));
    return peak;
}
} // namespace

TEST_F(Vst3EntryPoint, ProcessNeitherAllocatesNorLocksNorCallsTheSystem)
{
    for (const int channels : {2, 1})
    {
        auto instance = makeInstance(channels);
        ASSERT_TRUE(instance->ok());
        // Guards the loop below, which moves whatever parameters the instance lists: an empty list
        // would leave automation untested.
        ASSERT_GE(instance->parameters.size(), 5u);
        HostBlock block(channels);
        juce::Random rng(channels);
        // Cycled by block index, from a single sample up to the full prepared size.
        constexpr int lengths[] = {1, 7, 64, 512, preparedBlock};
        bool bypassed = false;

        expectRealtimeSafe("IAudioProcessor::process",
                           [&](int blockIndex)
                           {
                               const int n = lengths[blockIndex % 5];
                               // The returned random length is ignored, as n sets the block size.
                               // When the fill is shorter than n, the rest still holds samples
                               // from earlier blocks.
                               fillBlock(block.in, channels, blockIndex, rng);
                               // Every fourth block is silence, flagged as the host flags it.
                               const bool silent = blockIndex % 4 == 3;
                               // Zeroed after the fill, so a NaN written by fillBlock is cleared
                               // as well: block 7 is silent, while block 57 keeps its NaN.
                               if (silent)
                                   for (int ch = 0; ch < channels; ++ch)
                                       std::fill_n(block.in[ch], n, 0.0f);
                               // One bit per channel: 3 for stereo, 1 for mono.
                               block.inBus.silenceFlags = silent ? (1u << channels) - 1u : 0u;

                               // Every parameter moves at several points of every block; the
                               // bypass flips in the middle of every tenth.
                               block.changes.clear();
                               for (const auto& parameter : instance->parameters)
                               {
                                   Steinberg::int32 queueIndex = 0, pointIndex = 0;
                                   auto* queue = block.changes.addParameterData(parameter.id, queueIndex);
                                   // Offsets rise, as VST3 expects within a queue; a block of 7
                                   // gets points at 0, 3 and 6.
                                   for (const int offset : {0, n / 2, n - 1})
                                   {
                                       if (parameter.isBypass && offset == n / 2 && blockIndex % 10 == 0)
                                           bypassed = !bypassed;
                                       const double value =
                                           parameter.isBypass ? (bypassed ? 1.0 : 0.0) : rng.nextDouble();
                                       queue->addPoint(offset, value, pointIndex);
                                   }
                               }
                               // Done before arming, so the host's own bookkeeping is not charged
                               // to process().
                               block.prepare(n);
                               const Armed armed;
                               instance->processor->process(block.data);
                           });
    }
}

// Host automation is stored on the audio thread and its listeners told later: the sound follows in
// the block that carries it, and a state saved at once holds it.
TEST_F(Vst3EntryPoint, HostAutomationReachesTheSoundAtOnceAndTheSavedStateRightAfter)
{
    auto instance = makeInstance(2);
    ASSERT_TRUE(instance->ok());
    // Zero stands for "not found", which the assertion after the search relies on.
    Steinberg::Vst::ParamID ceilingId = 0;
    for (const auto& parameter : instance->parameters)
    {
        Steinberg::Vst::ParameterInfo info{};
        // The instance's list supplies the ids, but the title has to come from the controller, so
        // the two are matched by id. The title is UTF-16 and is wrapped in a JUCE string for the
        // comparison.
        for (Steinberg::int32 i = 0; i < instance->controller->getParameterCount(); ++i)
            if (instance->controller->getParameterInfo(i, info) == Steinberg::kResultOk &&
                info.id == parameter.id &&
                juce::String(juce::CharPointer_UTF16(
                    reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(info.title))) == "Ceiling")
                ceilingId = parameter.id;
    }
    ASSERT_NE(ceilingId, 0u);
    // "Ceiling" runs linearly from -24 to -0.1 dB.
    const double ceilingValue = (-12.0 + 24.0) / 23.9;

    HostBlock block(2);
    float peakAfterLatency = 0.0f;
    for (int blockIndex = 0; blockIndex < 40; ++blockIndex)
    {
        // The sample index runs on across blocks, so the sine has no phase jump at a block edge
        // that could disturb the peak.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                block.in[ch][i] = 0.5f * (float)std::sin(2.0 * juce::MathConstants<double>::pi * 997.0 *
                                                         (blockIndex * 512 + i) / sampleRate);
        block.changes.clear();
        // The ceiling is sent just once, as normalised 12 / 23.9, about 0.502. The later blocks
        // carry no changes, so the value must persist by itself.
        if (blockIndex == 0)
        {
            Steinberg::int32 queueIndex = 0, pointIndex = 0;
            block.changes.addParameterData(ceilingId, queueIndex)->addPoint(0, ceilingValue, pointIndex);
        }
        block.prepare(512);
        ASSERT_EQ(instance->processor->process(block.data), Steinberg::kResultTrue);
        // The first block is left out of the peak, so the bounds below apply from sample 512 on.
        if (blockIndex > 0)
            peakAfterLatency = std::max(peakAfterLatency, peakOf(block));
    }
    // A -6 dBFS tone under a -12 dB ceiling from the first block on (the default ceiling, -1 dB,
    // would leave it at -6 dB).
    EXPECT_LE(juce::Decibels::gainToDecibels(peakAfterLatency), -12.0f + 0.01f);
    // Catches an output that is too quiet, which would pass the upper bound alone.
    EXPECT_GT(juce::Decibels::gainToDecibels(peakAfterLatency), -15.0f); // limited, not silenced

    // The state is taken straight after the last process() call, with no message loop run in
    // between, so a value still waiting for its listeners must be in it.
    vst3::MemoryStream stream;
    ASSERT_EQ(instance->component->getState(&stream), Steinberg::kResultOk);
    const auto state = juce::ValueTree::readFromData(stream.data.getData(), stream.data.getSize());
    const auto ceiling = state.getChildWithProperty("id", "ceiling");
    ASSERT_TRUE(ceiling.isValid()) << state.toXmlString();
    // The saved tree holds the value in decibels, not the normalised 0.502 that was sent.
    EXPECT_NEAR(static_cast<float>(ceiling.getProperty("value")), -12.0f, 0.01f);
}

// Ardour 7.3 holds a lock while it loads a preset file into the controller, which its
// restartComponent takes again: there the controller tells it of the new values only after
// setComponentState has returned, from its message thread. Other hosts hear of them within the call,
// as JUCE's wrapper has always told them.
TEST_F(Vst3EntryPoint, ArdourHearsOfNewValuesOnlyAfterSetComponentStateReturns)
{
    struct Handler final : vst3::Unmanaged<Steinberg::Vst::IComponentHandler>
    {
        Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID) override
        {
            return Steinberg::kResultOk;
        }
        Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID,
                                                  Steinberg::Vst::ParamValue) override
        {
            return Steinberg::kResultOk;
        }
        Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID) override
        {
            return Steinberg::kResultOk;
        }
        Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override
        {
            if (loading)
                duringTheCall.fetch_or(flags);
            else
                afterwards.fetch_or(flags);
            return Steinberg::kResultOk;
        }
        std::atomic<bool> loading{false};
        std::atomic<Steinberg::int32> duringTheCall{0}, afterwards{0};
    };

    vst3::HostApplication ardour{"Ardour"}, other{"Some Host"};
    const struct
    {
        const char* host;
        vst3::HostApplication* application;
        bool deferred;
    } cases[]{{"Ardour", &ardour, true},
              {"another host", &other, false},
              {"a host without a name", nullptr, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.host);
        Handler handler;
        vst3::Instance instance(*module->factory(), 2, sampleRate, preparedBlock, c.application);
        ASSERT_TRUE(instance.ok()) << instance.whatFailed();
        ASSERT_EQ(instance.controller->setComponentHandler(&handler), Steinberg::kResultOk);
        vst3::MemoryStream stream;
        ASSERT_EQ(instance.component->getState(&stream), Steinberg::kResultOk);
        handler.duringTheCall = handler.afterwards = 0;

        stream.position = 0;
        handler.loading = true;
        // JUCE's controller answers as the SDK's base class does.
        EXPECT_EQ(instance.controller->setComponentState(&stream), Steinberg::kNotImplemented);
        handler.loading = false;
        for (int waited = 0;
             c.deferred && (handler.afterwards & Steinberg::Vst::kParamValuesChanged) == 0 && waited < 2000;
             waited += 10)
            juce::Thread::sleep(10);
        EXPECT_EQ((handler.duringTheCall & Steinberg::Vst::kParamValuesChanged) != 0, !c.deferred);
        EXPECT_EQ((handler.afterwards & Steinberg::Vst::kParamValuesChanged) != 0, c.deferred);
        instance.controller->setComponentHandler(nullptr);
    }
}

// The component handler is the host's UI thread's. A prepare (setActive) that changes the latency
// tells the host there and then, not later from the wrapper's message thread, which on Linux is a
// thread of the plug-in's own until the host lends it a run loop.
TEST_F(Vst3EntryPoint, TheHostIsToldOfANewLatencyOnItsOwnThreadWithinThePrepare)
{
    ThreadNotingHandler handler;
    vst3::Instance instance(*module->factory(), 2, sampleRate, preparedBlock, nullptr, &handler);
    ASSERT_TRUE(instance.ok()) << instance.whatFailed();
    EXPECT_EQ(handler.latencyChanges.load(), 1);

    // A new rate, a new look-ahead in samples.
    instance.processor->setProcessing(false);
    instance.component->setActive(false);
    Steinberg::Vst::ProcessSetup setup{Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, preparedBlock,
                                       2 * sampleRate};
    ASSERT_EQ(instance.processor->setupProcessing(setup), Steinberg::kResultOk);
    ASSERT_EQ(instance.component->setActive(true), Steinberg::kResultOk);
    EXPECT_EQ(handler.latencyChanges.load(), 2);

    // Whatever the plug-in sent from another thread would have arrived by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(handler.callsFromElsewhere.load(), 0);
    EXPECT_EQ(handler.latencyChanges.load(), 2);
}
