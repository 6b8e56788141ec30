/*
 * Loads the built VST3 bundle through JUCE's hosting classes and checks what a host sees of it:
 * description, parameters, bus layouts, audio, program and saved state. The fixture makes one
 * instance before each test; tests that restore a state make further ones, so the values they read
 * cannot come from the instance that saved it. Where a test moves a parameter and then saves, it
 * runs a block of silence in between. The parameter order Gain, Ceiling, Release, True Peak,
 * Bypass fixes the indices used throughout.
 */
#include "HostedPlugin.h"

// The SDK's interface identifiers are defined once, in the host's JUCE library.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace qo::tests::host;

namespace
{

class HostedVst3 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so the tests may dereference
        // the description and the instance without checking them again.
        ASSERT_NE(plugin.getDescription(), nullptr) << "no VST3 plug-in in " << vst3Bundle();
        instance = create();
        ASSERT_NE(instance, nullptr);
    }

    // An ASSERT cannot be used in a function that returns a value, so a failed creation is
    // recorded with the host's error text and null is returned; the caller has to check the
    // pointer before using it.
    std::unique_ptr<juce::AudioPluginInstance> create() const
    {
        juce::String error;
        auto created = plugin.createInstance(error);
        EXPECT_NE(created, nullptr) << error;
        return created;
    }

    // Declared before the instance, so the instance is destroyed first.
    HostedPlugin plugin{Format::vst3};
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

juce::AudioProcessor::BusesLayout layoutOf(const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(in);
    layout.outputBuses.add(out);
    return layout;
}

TEST_F(HostedVst3, DescribesItselfAsTheLimiter)
{
    const auto& description = *plugin.getDescription();
    EXPECT_EQ(description.pluginFormatName, "VST3");
    EXPECT_EQ(description.name, "QoLimiter");
    EXPECT_EQ(description.manufacturerName, "qosound");
    EXPECT_EQ(description.version, QO_VERSION);
    const auto categories = juce::StringArray::fromTokens(description.category, "|", "");
    EXPECT_TRUE(categories.contains("Fx")) << description.category;
    EXPECT_TRUE(categories.contains("Dynamics")) << description.category;
    EXPECT_FALSE(description.isInstrument);
    EXPECT_EQ(description.numInputChannels, 2);
    EXPECT_EQ(description.numOutputChannels, 2);

    EXPECT_EQ(instance->getName(), "QoLimiter");
    EXPECT_FALSE(instance->acceptsMidi());
    EXPECT_FALSE(instance->producesMidi());
}

TEST_F(HostedVst3, FiveParametersInOrderWithDefaultsAndTexts)
{
    struct Probe
    {
        float normalised;
        const char* text;
    };
    struct Row
    {
        const char* name;
        float defaultValue;
        const char* defaultText;
        std::vector<Probe> probes;
    };
    // The release range puts 120 ms at the middle; its default of 100 ms sits where that skew puts it.
    const auto releaseSkew = std::log(0.5) / std::log(110.0 / 990.0);
    // The range runs from 10 to 1000 ms, 990 wide. The skew maps 120 ms, a proportion of 110 / 990
    // = 0.111, to 0.5, which gives about 0.315; 100 ms is then 0.0909 to that power, about 0.469.
    const auto releaseDefault = static_cast<float>(std::pow(90.0 / 990.0, releaseSkew));
    // Gain and Ceiling are linear: -1 dB lies 23 dB above the bottom of a 23.9 dB range, so its
    // normalised value is about 0.962. Probes at 0 and 1 pin the ends of a range, those at 0.5 its
    // shape.
    const std::vector<Row> rows{
        {"Gain", 0.0f, "0.0 dB", {{0.5f, "12.0 dB"}, {1.0f, "24.0 dB"}}},
        {"Ceiling", 23.0f / 23.9f, "-1.0 dB", {{0.0f, "-24.0 dB"}, {1.0f, "-0.1 dB"}}},
        {"Release", releaseDefault, "100 ms", {{0.0f, "10 ms"}, {0.5f, "120 ms"}, {1.0f, "1000 ms"}}},
        {"True Peak", 1.0f, "On", {{0.0f, "Off"}}},
        {"Bypass", 0.0f, "Off", {{1.0f, "On"}}},
    };

    const auto& parameters = instance->getParameters();
    // Fatal, because the loop below indexes the parameters by row.
    ASSERT_EQ(parameters.size(), static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        auto& parameter = *parameters[static_cast<int>(i)];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(parameter.getName(64), row.name);
        EXPECT_NEAR(parameter.getDefaultValue(), row.defaultValue, 1.0e-4f);
        EXPECT_NEAR(parameter.getValue(), row.defaultValue, 1.0e-4f);
        EXPECT_EQ(parameter.getCurrentValueAsText(), row.defaultText);
        for (const auto& probe : row.probes)
            EXPECT_EQ(parameter.getText(probe.normalised, 64), probe.text) << "at " << probe.normalised;
    }
}

TEST_F(HostedVst3, BypassParameterIsTheHostBypass)
{
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE(bypass, nullptr);
    EXPECT_EQ(bypass, instance->getParameters()[4]);
    EXPECT_EQ(bypass->getName(64), "Bypass");

    // The host's switch reaches the plug-in's own parameter: its saved state carries it, and a
    // restored state shows on the host's switch of another instance.
    instance->prepareToPlay(48000.0, 512);
    bypass->setValueNotifyingHost(1.0f);
    // VST3 parameter changes reach the processor with a process call, so a block has to run
    // between the change and the save.
    processSilence(*instance, 2, 512);
    juce::MemoryBlock state;
    instance->getStateInformation(state);

    auto restored = create();
    ASSERT_NE(restored, nullptr);
    ASSERT_NE(restored->getBypassParameter(), nullptr);
    // A new instance must start with bypass off, or the check after the restore would pass without
    // the state having done anything.
    EXPECT_EQ(restored->getBypassParameter()->getValue(), 0.0f);
    restored->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_EQ(restored->getBypassParameter()->getValue(), 1.0f);
    EXPECT_EQ(restored->getBypassParameter()->getCurrentValueAsText(), "On");
}

TEST_F(HostedVst3, AcceptsMonoAndStereoOnly)
{
    using Set = juce::AudioChannelSet;
    const struct
    {
        const char* name;
        Set in, out;
        bool accepted;
    } cases[]{
        {"mono", Set::mono(), Set::mono(), true},
        {"stereo", Set::stereo(), Set::stereo(), true},
        {"mono to stereo", Set::mono(), Set::stereo(), false},
        {"stereo to mono", Set::stereo(), Set::mono(), false},
        {"5.1", Set::create5point1(), Set::create5point1(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(instance->checkBusesLayoutSupported(layoutOf(c.in, c.out)), c.accepted) << c.name;
}

TEST_F(HostedVst3, MonoAndStereoPassThroughInPlace)
{
    for (const int channels : {1, 2})
    {
        SCOPED_TRACE(channels);
        auto hosted = create();
        ASSERT_NE(hosted, nullptr);
        const auto set = juce::AudioChannelSet::canonicalChannelSet(channels);
        ASSERT_TRUE(hosted->setBusesLayout(layoutOf(set, set)));
        hosted->prepareToPlay(48000.0, 512);
        ASSERT_EQ(hosted->getTotalNumInputChannels(), channels);

        // 20 dB under the default ceiling: no limiting, only the reported delay.
        constexpr float amplitude = 0.0891f;
        const auto input = sines(channels, 8 * 512, amplitude);
        const auto output = processInBlocks(*hosted, input, 512);

        // The 1.5 ms look-ahead at 48 kHz.
        const int latency = reportedLatency(*hosted, 72);
        ASSERT_EQ(latency, 72);
        // Output sample i is compared with input sample i - 72; the first 72 outputs have no input
        // to match and are left out. The tolerance is 0.2 % of the amplitude, about 0.00018.
        for (int ch = 0; ch < channels; ++ch)
            for (int i = latency; i < output.getNumSamples(); ++i)
                ASSERT_NEAR(output.getSample(ch, i), input.getSample(ch, i - latency), amplitude * 0.002f)
                    << "channel " << ch << " sample " << i;
    }
}

TEST_F(HostedVst3, OneProgramNamedDefault)
{
    // JUCE's host lists programs only behind a program-change parameter, which the wrapper adds for
    // several programs; a VST3 host reads the single program from the component's unit information.
    struct ComponentOf : juce::ExtensionsVisitor
    {
        void visitVST3Client(const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    // The visitor overrides only the VST3 callback, so a component that is still null afterwards
    // means no VST3 client was offered.
    instance->getExtensions(visitor);
    ASSERT_NE(visitor.component, nullptr);

    Steinberg::FUnknownPtr<Steinberg::Vst::IUnitInfo> units{visitor.component};
    ASSERT_TRUE(units);
    ASSERT_EQ(units->getProgramListCount(), 1);
    Steinberg::Vst::ProgramListInfo list{};
    ASSERT_EQ(units->getProgramListInfo(0, list), Steinberg::kResultOk);
    EXPECT_EQ(list.programCount, 1);
    Steinberg::Vst::String128 name{};
    ASSERT_EQ(units->getProgramName(list.id, 0, name), Steinberg::kResultOk);
    // VST3 strings are UTF-16 in the SDK's own character type, which has to be reinterpreted as
    // JUCE's before a String can be built from it.
    EXPECT_EQ(juce::String(
                  juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(name))),
              "Default");
}

TEST_F(HostedVst3, StateRoundTripsThroughTheWrapper)
{
    instance->prepareToPlay(48000.0, 512);
    const auto& parameters = instance->getParameters();
    ASSERT_EQ(parameters.size(), 5);
    // Values typed in as a user would into the host's parameter fields.
    const char* typed[]{"6", "-3", "250", "Off", "On"};
    // Each typed text differs from its parameter's default (6 against 0 dB, Off against On for
    // True Peak), so a value lost on the way shows in the comparisons below.
    for (int i = 0; i < 5; ++i)
        parameters[i]->setValueNotifyingHost(parameters[i]->getValueForText(typed[i]));
    processSilence(*instance, 2, 512);

    const juce::StringArray expected{"6.0 dB", "-3.0 dB", "250 ms", "Off", "On"};
    EXPECT_EQ(parameterTexts(*instance), expected);

    juce::MemoryBlock state;
    instance->getStateInformation(state);
    auto restored = create();
    ASSERT_NE(restored, nullptr);
    restored->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_EQ(parameterTexts(*restored), expected);

    // The restored instance saves the same values again.
    juce::MemoryBlock again;
    restored->getStateInformation(again);
    // A third instance, because the second would show the right values even if its own save were
    // broken. Texts are compared, not bytes, so the two blocks need not be identical.
    auto third = create();
    ASSERT_NE(third, nullptr);
    third->setStateInformation(again.getData(), static_cast<int>(again.getSize()));
    EXPECT_EQ(parameterTexts(*third), expected);
}

TEST_F(HostedVst3, DamagedComponentStateChangesNothing)
{
    // The ceiling is moved off its default so that the saved block differs from a new instance: a
    // ceiling taken from a damaged block could then show as -3.0 dB instead of -1.0 dB.
    instance->getParameters()[1]->setValueNotifyingHost(instance->getParameters()[1]->getValueForText("-3"));
    instance->prepareToPlay(48000.0, 512);
    processSilence(*instance, 2, 512);
    juce::MemoryBlock state;
    instance->getStateInformation(state);
    const auto host =
        juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
    ASSERT_NE(host, nullptr);
    auto* component = host->getChildByName("IComponent");
    ASSERT_NE(component, nullptr);
    juce::MemoryBlock valid;
    // JUCE's base64 form carries the size in front and is not the standard one, so decoding and
    // encoding have to use the matching MemoryBlock calls.
    ASSERT_TRUE(valid.fromBase64Encoding(component->getAllSubText()));

    // The project's copy of the plug-in's own block is damaged; the host wrapping stays intact.
    const juce::MemoryBlock truncated{valid.getData(), valid.getSize() / 2};
    const juce::MemoryBlock garbage{"not a state block at all", 24};
    const juce::MemoryBlock empty;
    const struct
    {
        const char* name;
        const juce::MemoryBlock& block;
    } cases[]{{"truncated", truncated}, {"garbage", garbage}, {"empty", empty}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Works on a copy, so every case starts from the intact document and only the component
        // text differs.
        auto damaged = std::make_unique<juce::XmlElement>(*host);
        damaged->getChildByName("IComponent")->deleteAllTextElements();
        damaged->getChildByName("IComponent")->addTextElement(c.block.toBase64Encoding());
        juce::MemoryBlock data;
        juce::AudioProcessor::copyXmlToBinary(*damaged, data);

        auto restored = create();
        ASSERT_NE(restored, nullptr);
        const auto before = parameterTexts(*restored);
        restored->setStateInformation(data.getData(), static_cast<int>(data.getSize()));
        EXPECT_EQ(parameterTexts(*restored), before);
        EXPECT_EQ(parameterTexts(*restored)[1], "-1.0 dB");
    }
}

} // namespace
