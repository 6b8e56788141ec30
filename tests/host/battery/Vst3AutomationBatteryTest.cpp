/*
 * Drives a hosted VST3 instance block by block through its own process call, with parameter points
 * at rising offsets inside each block, and checks every output sample. One Changes object per
 * block owns a PointQueue for each parameter that moves, and both go when the loop turn ends.
 * Beside them the test keeps a small model: the ceilings in play, the bypass switch and the
 * samples since bypass was last on, which together decide the peak it allows. After the last block
 * the saved state must hold the final gain, ceiling and bypass points, where these were moved.
 */
#include "Battery.h"

// The SDK's interface identifiers are defined once, in the host's JUCE library.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <map>
#include <vector>

using namespace qo::tests;
using namespace qo::tests::battery;
using namespace Steinberg;

namespace
{

// A VST3 host hands parameter changes to the process call as queues of points at sample offsets
// inside the block. JUCE's own host sends one point per change at offset 0, so this one is made
// by hand, to send what sample-accurate hosts send.
class PointQueue : public Vst::IParamValueQueue
{
public:
    // The ID is fixed for the queue's life; the points are filled in afterwards and must be
    // complete before the process call.
    explicit PointQueue(Vst::ParamID parameterId) : id(parameterId) {}

    std::vector<std::pair<int32, Vst::ParamValue>> points;

    // Hands out this object for its own interface and the base one, without counting a reference.
    tresult PLUGIN_API queryInterface(const TUID queried, void** object) override
    {
        if (FUnknownPrivate::iidEqual(queried, Vst::IParamValueQueue::iid) ||
            FUnknownPrivate::iidEqual(queried, FUnknown::iid))
        {
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    // Reference counts are constant because the unique_ptr in Changes owns the queue; a release
    // from the plug-in must not delete it.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return static_cast<int32>(points.size()); }
    // An index outside the points returns kResultFalse and leaves both outputs untouched.
    tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= getPointCount())
            return kResultFalse;
        sampleOffset = points[(size_t)index].first;
        value = points[(size_t)index].second;
        return kResultTrue;
    }
    // The queue is input only, so a point the plug-in tries to add is refused.
    tresult PLUGIN_API addPoint(int32, Vst::ParamValue, int32&) override { return kResultFalse; }

private:
    const Vst::ParamID id;
};

// The set of queues for one block. The plug-in gets raw pointers into it, so it has to outlive the
// process call it is passed to.
class Changes : public Vst::IParameterChanges
{
public:
    std::vector<std::unique_ptr<PointQueue>> queues;

    tresult PLUGIN_API queryInterface(const TUID queried, void** object) override
    {
        if (FUnknownPrivate::iidEqual(queried, Vst::IParameterChanges::iid) ||
            FUnknownPrivate::iidEqual(queried, FUnknown::iid))
        {
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    int32 PLUGIN_API getParameterCount() override { return static_cast<int32>(queues.size()); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? queues[(size_t)index].get() : nullptr;
    }
    // The plug-in's own output changes are not collected.
    Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID&, int32& index) override
    {
        index = 0;
        return nullptr;
    }
};

// The plug-in's own block inside the host's VST3 state, read back as its parameter tree.
juce::ValueTree pluginState(juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation(state);
    const auto host =
        juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
    if (host == nullptr || host->getChildByName("IComponent") == nullptr)
        return {};
    juce::MemoryBlock component;
    // This is JUCE's own base64 form with the byte count in front, not the standard one, so only
    // MemoryBlock can read it back.
    if (!component.fromBase64Encoding(host->getChildByName("IComponent")->getAllSubText()))
        return {};
    return juce::ValueTree::readFromData(component.getData(), component.getSize());
}

using Vst3AutomationBattery = BatteryTest;

TEST_P(Vst3AutomationBattery, ChangesInsideABlockAtSampleOffsets)
{
    auto instance = create();
    ASSERT_NE(instance, nullptr);
    constexpr double rate = 48000.0;
    constexpr int maxBlock = 1024;
    instance->prepareToPlay(rate, maxBlock);

    // JUCE calls the visitor back with the VST3 client; for another kind of plug-in the pointer
    // stays null and the assertion below stops the test.
    struct ComponentOf : juce::ExtensionsVisitor
    {
        void visitVST3Client(const VST3Client& client) override { component = client.getIComponentPtr(); }
        Vst::IComponent* component = nullptr;
    } visitor;
    instance->getExtensions(visitor);
    ASSERT_NE(visitor.component, nullptr);
    // Queries the component for its processor interface and holds a reference. Declared after the
    // instance, it lets go before the instance is destroyed.
    FUnknownPtr<Vst::IAudioProcessor> processor{visitor.component};
    ASSERT_TRUE(processor);

    // Parameter IDs as the plug-in publishes them, and the ranges of the two that bound the output.
    std::map<juce::String, Vst::ParamID> ids;
    // The hosted parameter's ID is the ParamID as decimal text. It is unsigned 32-bit, so it is
    // read as a 64-bit integer and then narrowed.
    for (auto* parameter : instance->getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter))
            ids[parameter->getName(64)] =
                static_cast<Vst::ParamID>(hosted->getParameterID().getLargeIntValue());
    for (const auto* name : {"Gain", "Ceiling", "Release", "True Peak", "Bypass"})
        ASSERT_EQ(ids.count(name), 1u) << name;

    const int latency = lookAheadSamples(rate);
    const int fade = static_cast<int>(rate * 0.03);
    Programme programme(random());
    juce::AudioBuffer<float> input(2, maxBlock), output(2, maxBlock);
    // The default ceiling of -1 dB, normalised over -24 to -0.1 dB: (-1 + 24) / 23.9, about 0.962.
    float ceilingNow = 23.0f / 23.9f;
    bool bypassNow = false;
    // Starts far beyond any fade, so the limiter's bound applies from the first block until bypass
    // is used.
    std::int64_t sinceBypass = 1 << 30;
    std::map<juce::String, Vst::ParamValue> last;

    for (int b = 0; b < 300; ++b)
    {
        const int n = std::uniform_int_distribution<int>(1, maxBlock)(random);
        input.setSize(2, n, false, false, true);
        output.setSize(2, n, false, false, true);
        programme.fill(input);

        // A few parameters, each with one to four points at rising offsets inside the block.
        Changes changes;
        // The range begins with the value carried over from the last block, so the bound also
        // covers output that still follows the old ceiling.
        float ceilingLow = ceilingNow, ceilingHigh = ceilingNow;
        bool bypassInBlock = bypassNow;
        for (const auto& [name, id] : ids)
        {
            if (random() % 3 != 0)
                continue;
            auto queue = std::make_unique<PointQueue>(id);
            int32 offset = 0;
            // The first point is at offset 0, so a queue is never empty and back() below has an
            // element. Later offsets grow by at least 1: with n = 100 and steps of 30, 50 and 40,
            // points land at 0, 30 and 80, and the one at 120 is dropped.
            for (int p = std::uniform_int_distribution<int>(1, 4)(random); p > 0 && offset < n; --p)
            {
                const double value = std::uniform_real_distribution<double>(0.0, 1.0)(random);
                queue->points.emplace_back(offset, value);
                offset += std::uniform_int_distribution<int32>(1, n)(random);
                if (name == "Ceiling")
                {
                    ceilingLow = std::min(ceilingLow, static_cast<float>(value));
                    ceilingHigh = std::max(ceilingHigh, static_cast<float>(value));
                }
                // One point at or above 0.5 is enough, even if a later one in the block switches
                // bypass off again.
                if (name == "Bypass")
                    bypassInBlock = bypassInBlock || value >= 0.5;
            }
            last[name] = queue->points.back().second;
            if (name == "Ceiling")
                ceilingNow = static_cast<float>(queue->points.back().second);
            if (name == "Bypass")
                bypassNow = queue->points.back().second >= 0.5;
            changes.queues.push_back(std::move(queue));
        }

        Vst::AudioBusBuffers in{}, out{};
        float* inputs[]{input.getWritePointer(0), input.getWritePointer(1)};
        float* outputs[]{output.getWritePointer(0), output.getWritePointer(1)};
        in.numChannels = 2;
        in.channelBuffers32 = inputs;
        out.numChannels = 2;
        out.channelBuffers32 = outputs;
        Vst::ProcessContext context{};
        context.sampleRate = rate;
        Vst::ProcessData data{};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = n;
        data.numInputs = 1;
        data.inputs = &in;
        data.numOutputs = 1;
        data.outputs = &out;
        data.inputParameterChanges = &changes;
        data.processContext = &context;
        ASSERT_EQ(processor->process(data), kResultOk) << "block " << b;

        // Counts from the end of the last block in which bypass was on at some time.
        sinceBypass = bypassInBlock ? 0 : sinceBypass;
        // The highest ceiling of the block as a gain, with 0.01 dB of room for the parameter's
        // steps and a little for float rounding. At -1 dB that is 10^(-0.99 / 20), about 0.892.
        const float bound = std::pow(10.0f, (ceilingDb(ceilingHigh) + 0.01f) / 20.0f) * 1.00001f;
        // After bypass the dry signal may sound on for the fade (1440 samples), the latency and
        // one block. With a latency of 72 and blocks of 512 the limit is 2024: blocks starting 0
        // to 1536 samples after bypass get the looser bound, the one at 2048 does not.
        const bool dryHeard = sinceBypass <= fade + latency + n;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float y = output.getSample(ch, i);
                ASSERT_TRUE(std::isfinite(y)) << "block " << b << " sample " << i;
                ASSERT_LE(std::abs(y), dryHeard ? std::max(bound, Programme::peak) : bound)
                    << "block " << b << " sample " << i << " ceiling between " << ceilingDb(ceilingLow)
                    << " and " << ceilingDb(ceilingHigh) << " dB";
            }
        if (!bypassInBlock)
            sinceBypass += n;
    }

    // The last point of each parameter is where the plug-in ended up.
    const auto tree = pluginState(*instance);
    ASSERT_TRUE(tree.isValid());
    const auto valueOf = [&](const char* id)
    { return static_cast<double>(tree.getChildWithProperty("id", id).getProperty("value")); };
    // The count is asked first because operator[] would insert a 0 for a parameter that never
    // moved.
    if (last.count("Ceiling") != 0)
    {
        // The tolerance is just over half of the parameter's 0.01 step.
        EXPECT_NEAR(valueOf("ceiling"), ceilingDb(static_cast<float>(last["Ceiling"])), 0.006);
    }
    if (last.count("Gain") != 0)
    {
        EXPECT_NEAR(valueOf("inGain"), 24.0 * last["Gain"], 0.006);
    }
    if (last.count("Bypass") != 0)
    {
        EXPECT_EQ(valueOf("bypass"), last["Bypass"] >= 0.5 ? 1.0 : 0.0);
    }
}

// VST3 only, since the test needs an IComponent to call.
INSTANTIATE_TEST_SUITE_P(Formats, Vst3AutomationBattery, ::testing::Values(Format::vst3),
                         [](const auto& test) { return host::formatName(test.param).toStdString(); });

} // namespace
