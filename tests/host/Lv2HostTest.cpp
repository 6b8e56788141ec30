#include "HostedPlugin.h"

#include <gtest/gtest.h>

using namespace qo::tests::host;

namespace
{

// JUCE's LV2 host shows what an LV2 host can know: parameters in the order of their URIs with
// plain values for texts (LV2 has no value-to-text call), the wrapper's "enabled" port as the
// host's bypass next to the plug-in's own "Bypass", and the fixed stereo ports of the bundle.
class HostedLv2 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(plugin.getDescription(), nullptr) << "no LV2 plug-in " << QO_HOST_LV2_URI;
        instance = create();
        ASSERT_NE(instance, nullptr);
    }

    std::unique_ptr<juce::AudioPluginInstance> create() const
    {
        juce::String error;
        auto created = plugin.createInstance(error);
        EXPECT_NE(created, nullptr) << error;
        return created;
    }

    static juce::StringArray ownTexts(juce::AudioPluginInstance& hosted)
    {
        juce::StringArray texts;
        for (const auto* name : {"Gain", "Ceiling", "Release", "True Peak", "Bypass"})
            if (auto* parameter = findParameter(hosted, name))
                texts.add(parameter->getCurrentValueAsText());
        return texts;
    }

    HostedPlugin plugin{Format::lv2};
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

// JUCE 7.0.5's LV2 host leaves the version empty, and its LV2 wrapper declares every effect a plain
// lv2:Plugin, so neither version nor category can be checked through it.
TEST_F(HostedLv2, DescribesItselfAsTheLimiter)
{
    const auto& description = *plugin.getDescription();
    EXPECT_EQ(description.pluginFormatName, "LV2");
    EXPECT_EQ(description.fileOrIdentifier, QO_HOST_LV2_URI);
    EXPECT_EQ(description.name, "QoLimiter");
    EXPECT_EQ(description.manufacturerName, "qosound");
    EXPECT_FALSE(description.isInstrument);
    EXPECT_EQ(description.numInputChannels, 2);
    EXPECT_EQ(description.numOutputChannels, 2);

    EXPECT_EQ(instance->getName(), "QoLimiter");
    EXPECT_FALSE(instance->acceptsMidi());
    EXPECT_FALSE(instance->producesMidi());
}

TEST_F(HostedLv2, FiveParametersWithRangesAndDefaults)
{
    const struct
    {
        const char* name;
        const char* defaultText;
        const char* minimumText;
        const char* maximumText;
    } rows[]{
        {"Gain", "0", "0", "24"},         {"Ceiling", "-1", "-24", "-0.1"}, {"Release", "100", "10", "1000"},
        {"True Peak", "On", "Off", "On"}, {"Bypass", "Off", "Off", "On"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto* parameter = findParameter(*instance, row.name);
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameter->getCurrentValueAsText(), row.defaultText);
        EXPECT_EQ(parameter->getText(0.0f, 64), row.minimumText);
        EXPECT_EQ(parameter->getText(1.0f, 64), row.maximumText);
    }
    // The five and the host's bypass port: nothing else.
    EXPECT_EQ(instance->getParameters().size(), 6);
}

TEST_F(HostedLv2, HostBypassSwitchesThePluginBypass)
{
    auto* hostBypass = instance->getBypassParameter();
    ASSERT_NE(hostBypass, nullptr);
    instance->prepareToPlay(48000.0, 512);
    hostBypass->setValueNotifyingHost(1.0f);
    processSilence(*instance, 2, 512);
    EXPECT_EQ(findParameter(*instance, "Bypass")->getCurrentValueAsText(), "On");

    juce::MemoryBlock state;
    instance->getStateInformation(state);
    auto restored = create();
    ASSERT_NE(restored, nullptr);
    restored->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_EQ(restored->getBypassParameter()->getValue(), 1.0f);
    restored->prepareToPlay(48000.0, 512);
    processSilence(*restored, 2, 512);
    EXPECT_EQ(findParameter(*restored, "Bypass")->getCurrentValueAsText(), "On");
}

TEST_F(HostedLv2, AcceptsItsStereoPortsOnly)
{
    using Set = juce::AudioChannelSet;
    const struct
    {
        const char* name;
        Set set;
        bool accepted;
    } cases[]{
        {"stereo", Set::stereo(), true}, {"mono", Set::mono(), false}, {"5.1", Set::create5point1(), false}};
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.set);
        layout.outputBuses.add(c.set);
        EXPECT_EQ(instance->checkBusesLayoutSupported(layout), c.accepted) << c.name;
    }
}

TEST_F(HostedLv2, StereoPassesThroughInPlace)
{
    instance->prepareToPlay(48000.0, 512);
    constexpr float amplitude = 0.0891f;
    const auto input = sines(2, 8 * 512, amplitude);
    const auto output = processInBlocks(*instance, input, 512);

    // The 1.5 ms look-ahead at 48 kHz.
    const int latency = reportedLatency(*instance, 72);
    ASSERT_EQ(latency, 72);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = latency; i < output.getNumSamples(); ++i)
            ASSERT_NEAR(output.getSample(ch, i), input.getSample(ch, i - latency), amplitude * 0.002f)
                << "channel " << ch << " sample " << i;
}

TEST_F(HostedLv2, OneProgramNamedDefault)
{
    EXPECT_EQ(instance->getNumPrograms(), 1);
    EXPECT_EQ(instance->getProgramName(0), "Default");
}

TEST_F(HostedLv2, StateRoundTripsThroughTheWrapper)
{
    instance->prepareToPlay(48000.0, 512);
    const struct
    {
        const char* name;
        const char* typed;
        const char* text;
    } edits[]{
        {"Gain", "6", "6"}, {"Ceiling", "-3", "-3"}, {"Release", "250", "250"}, {"True Peak", "Off", "Off"}};
    juce::StringArray expected;
    for (const auto& edit : edits)
    {
        auto* parameter = findParameter(*instance, edit.name);
        ASSERT_NE(parameter, nullptr) << edit.name;
        parameter->setValueNotifyingHost(parameter->getValueForText(edit.typed));
        expected.add(edit.text);
    }
    // The wrapper drives the plug-in's "Bypass" from the host's "enabled" port at every block, so
    // an LV2 host switches it there.
    instance->getBypassParameter()->setValueNotifyingHost(1.0f);
    expected.add("On");
    processSilence(*instance, 2, 512);
    EXPECT_EQ(ownTexts(*instance), expected);

    juce::MemoryBlock state;
    instance->getStateInformation(state);
    auto restored = create();
    ASSERT_NE(restored, nullptr);
    restored->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    restored->prepareToPlay(48000.0, 512);
    processSilence(*restored, 2, 512);
    EXPECT_EQ(ownTexts(*restored), expected);
}

} // namespace
