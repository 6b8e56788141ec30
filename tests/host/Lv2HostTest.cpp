/*
 * Checks what a host sees of the LV2 build: its descriptions, parameters, channel layouts, audio,
 * programs and saved state. The fixture gives each test a fresh stereo instance, and tests that
 * need the mono plug-in or a second instance make their own. Values set from the host side are
 * followed by a block of silence before they are read back, since the block carries the changes to
 * the plug-in's ports.
 */
#include "HostedPlugin.h"

#include <gtest/gtest.h>

using namespace qo::tests::host;

namespace
{

// The order matters: ownTexts lists its values in this order, and the tests below index and
// compare them by position.
constexpr const char* ownNames[]{"Gain", "Ceiling", "Release", "True Peak"};

// JUCE's LV2 host shows what an LV2 host can know from our wrapper's description: the control
// ports as parameters with plain values for texts (LV2 has no value-to-text call), the "enabled"
// port as the host's bypass, the mono and stereo plug-ins as two, the presets as programs.
class HostedLv2 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so the tests can use the instance
        // without checking it again.
        ASSERT_NE(plugin.getDescription(), nullptr) << "no LV2 plug-in " << QO_HOST_LV2_URI;
        instance = create(plugin);
        ASSERT_NE(instance, nullptr);
    }

    static std::unique_ptr<juce::AudioPluginInstance> create(const HostedPlugin& from)
    {
        juce::String error;
        auto created = from.createInstance(error);
        // ASSERT_NE would need a function returning void, so this records the failure and returns
        // null. Callers that go on to use the result assert on it themselves.
        EXPECT_NE(created, nullptr) << error;
        return created;
    }

    static juce::StringArray ownTexts(juce::AudioPluginInstance& hosted)
    {
        juce::StringArray texts;
        for (const auto* name : ownNames)
            if (auto* parameter = findParameter(hosted, name))
                texts.add(parameter->getCurrentValueAsText());
        // The host's bypass comes last, at index 4 after the four own parameters. It is
        // dereferenced unchecked, so the instance must have one.
        texts.add(hosted.getBypassParameter()->getCurrentValueAsText());
        return texts;
    }

    // Declared before the instance and therefore destroyed after it.
    HostedPlugin plugin{Format::lv2};
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

// JUCE 7.0.5's LV2 host leaves the version empty.
TEST_F(HostedLv2, DescribesItselfAsTheLimiterInStereoAndMono)
{
    const HostedPlugin mono{Format::lv2, QO_HOST_LV2_URI "#mono"};
    ASSERT_NE(mono.getDescription(), nullptr);
    // The rows refer to descriptions owned by the two HostedPlugin objects, which must outlive the
    // loop.
    const struct
    {
        const juce::PluginDescription& description;
        const char* uri;
        const char* name;
        int channels;
    } cases[]{{*plugin.getDescription(), QO_HOST_LV2_URI, "QoLimiter", 2},
              {*mono.getDescription(), QO_HOST_LV2_URI "#mono", "QoLimiter Mono", 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.description.pluginFormatName, "LV2");
        EXPECT_EQ(c.description.fileOrIdentifier, c.uri);
        EXPECT_EQ(c.description.name, c.name);
        EXPECT_EQ(c.description.manufacturerName, "qosound");
        EXPECT_EQ(c.description.category, "Limiter Plugin");
        EXPECT_FALSE(c.description.isInstrument);
        EXPECT_EQ(c.description.numInputChannels, c.channels);
        EXPECT_EQ(c.description.numOutputChannels, c.channels);
    }
    EXPECT_EQ(instance->getName(), "QoLimiter");
    EXPECT_FALSE(instance->acceptsMidi());
    EXPECT_FALSE(instance->producesMidi());
}

TEST_F(HostedLv2, FourParametersAndTheHostBypassWithRangesAndDefaults)
{
    const struct
    {
        const char* name;
        const char* defaultText;
        const char* minimumText;
        const char* maximumText;
    } rows[]{
        {"Gain", "0", "0", "24"},
        {"Ceiling", "-1", "-24", "-0.1"},
        {"Release", "100", "10", "1000"},
        {"True Peak", "On", "Off", "On"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto* parameter = findParameter(*instance, row.name);
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameter->getCurrentValueAsText(), row.defaultText);
        // Texts for the normalised ends 0 and 1 give the range without changing the current value:
        // for Gain "0" and "24".
        EXPECT_EQ(parameter->getText(0.0f, 64), row.minimumText);
        EXPECT_EQ(parameter->getText(1.0f, 64), row.maximumText);
    }
    ASSERT_NE(instance->getBypassParameter(), nullptr);
    // Zero is bypass off; the tests below set 1 and read "On".
    EXPECT_EQ(instance->getBypassParameter()->getValue(), 0.0f);
    // The four and the host's bypass, the "enabled" port: nothing else.
    EXPECT_EQ(instance->getParameters().size(), 5);
}

TEST_F(HostedLv2, AcceptsItsOwnPortsOnly)
{
    const HostedPlugin mono{Format::lv2, QO_HOST_LV2_URI "#mono"};
    auto monoInstance = create(mono);
    ASSERT_NE(monoInstance, nullptr);
    using Set = juce::AudioChannelSet;
    // Layouts with the wrong channel count must be refused in both directions, so a mono plug-in
    // may not take stereo any more than the stereo one takes mono.
    const struct
    {
        const char* name;
        juce::AudioPluginInstance& hosted;
        Set set;
        bool accepted;
    } cases[]{{"stereo on stereo", *instance, Set::stereo(), true},
              {"mono on stereo", *instance, Set::mono(), false},
              {"mono on mono", *monoInstance, Set::mono(), true},
              {"stereo on mono", *monoInstance, Set::stereo(), false},
              {"5.1 on stereo", *instance, Set::create5point1(), false}};
    for (const auto& c : cases)
    {
        // The same channel set goes on input and output. The call is a query and leaves the
        // instance's layout as it is.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.set);
        layout.outputBuses.add(c.set);
        EXPECT_EQ(c.hosted.checkBusesLayoutSupported(layout), c.accepted) << c.name;
    }
}

TEST_F(HostedLv2, StereoPassesThroughInPlace)
{
    instance->prepareToPlay(48000.0, 512);
    // About -21 dBFS, far below the default ceiling of -1 with the default gain of 0, so the
    // limiter has nothing to reduce and the output should be the delayed input.
    constexpr float amplitude = 0.0891f;
    const auto input = sines(2, 8 * 512, amplitude);
    const auto output = processInBlocks(*instance, input, 512);

    // The 1.5 ms look-ahead at 48 kHz.
    const int latency = reportedLatency(*instance, 72);
    // Fatal, because the loop below uses the latency as its sample offset.
    ASSERT_EQ(latency, 72);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = latency; i < output.getNumSamples(); ++i)
            ASSERT_NEAR(output.getSample(ch, i), input.getSample(ch, i - latency), amplitude * 0.002f)
                << "channel " << ch << " sample " << i;
}

TEST_F(HostedLv2, FactoryPresetsAreTheHostsPrograms)
{
    ASSERT_EQ(instance->getNumPrograms(), 17);
    juce::StringArray names;
    for (int i = 0; i < instance->getNumPrograms(); ++i)
        names.add(instance->getProgramName(i));
    // Checked before the lookup below, as indexOf gives -1 for a missing name.
    ASSERT_TRUE(names.contains("Default"));
    ASSERT_TRUE(names.contains("Master - CD Sample Peak"));

    instance->prepareToPlay(48000.0, 512);
    // Bypass is switched on and sent with a block before the preset loads, so that a preset
    // resetting it would show in the last check.
    instance->getBypassParameter()->setValueNotifyingHost(1.0f);
    processSilence(*instance, 2, 512);
    instance->setCurrentProgram(names.indexOf("Master - CD Sample Peak"));
    processSilence(*instance, 2, 512);
    const auto texts = ownTexts(*instance);
    // These four values all differ from the defaults (0, -1, 100, On), so a program change without
    // effect cannot pass.
    EXPECT_EQ(texts[0], "3");
    EXPECT_NEAR(texts[1].getFloatValue(), -0.2f, 1.0e-5f);
    EXPECT_EQ(texts[2], "80");
    EXPECT_EQ(texts[3], "Off");
    EXPECT_EQ(texts[4], "On") << "a preset leaves the host's bypass as it was";
}

TEST_F(HostedLv2, StateRoundTripsThroughTheWrapper)
{
    instance->prepareToPlay(48000.0, 512);
    // The rows follow the order of ownNames, because the expected texts are compared by position
    // with what ownTexts returns.
    const struct
    {
        const char* name;
        float plain;
        const char* text;
    } edits[]{{"Gain", 6.0f, "6"},
              {"Ceiling", -3.0f, "-3"},
              {"Release", 250.0f, "250"},
              {"True Peak", 0.0f, "Off"}};
    juce::StringArray expected;
    for (const auto& edit : edits)
    {
        auto* parameter = findParameter(*instance, edit.name);
        ASSERT_NE(parameter, nullptr) << edit.name;
        // The plain number is turned into the normalised value the host sets: 6 in Gain's range of
        // 0 to 24 becomes 0.25.
        parameter->setValueNotifyingHost(parameter->getValueForText(juce::String(edit.plain)));
        expected.add(edit.text);
    }
    instance->getBypassParameter()->setValueNotifyingHost(1.0f);
    expected.add("On");
    processSilence(*instance, 2, 512);
    // Checked before saving, so a mismatch after the restore points to the state and not to the
    // edits.
    EXPECT_EQ(ownTexts(*instance), expected);

    juce::MemoryBlock state;
    instance->getStateInformation(state);
    auto restored = create(plugin);
    ASSERT_NE(restored, nullptr);
    // The state goes into a new instance before prepareToPlay, and one block runs before the
    // values are read.
    restored->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    restored->prepareToPlay(48000.0, 512);
    processSilence(*restored, 2, 512);
    EXPECT_EQ(ownTexts(*restored), expected);
}

} // namespace
