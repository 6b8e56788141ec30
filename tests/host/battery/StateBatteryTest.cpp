#include "Battery.h"

#include <atomic>
#include <thread>

using namespace qo::tests;
using namespace qo::tests::battery;

namespace
{

using StateBattery = BatteryTest;

void randomise(juce::AudioPluginInstance& instance, std::mt19937& random, bool bypassToo = true)
{
    for (auto* parameter : settings(instance))
        if (bypassToo || parameter != instance.getBypassParameter())
            parameter->setValueNotifyingHost(std::uniform_real_distribution<float>(0.0f, 1.0f)(random));
}

// Texts of the same settings. An LV2 host shows a value as it sent it until the plug-in reports
// its own back, so numbers may differ there by the parameters' 0.01 steps.
void expectSameSettings(const juce::StringArray& actual, const juce::StringArray& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (int i = 0; i < actual.size(); ++i)
    {
        if (actual[i].containsAnyOf("0123456789"))
            EXPECT_NEAR(actual[i].getDoubleValue(), expected[i].getDoubleValue(), 0.0051)
                << actual[i] << " vs " << expected[i];
        else
            EXPECT_EQ(actual[i], expected[i]);
    }
}

juce::MemoryBlock stateOf(juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation(state);
    return state;
}

void restore(juce::AudioPluginInstance& instance, const juce::MemoryBlock& state)
{
    instance.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
}

// The same programme through two freshly prepared instances must come out bit for bit the same.
void expectSameOutput(juce::AudioPluginInstance& a, juce::AudioPluginInstance& b, std::uint32_t programmeSeed)
{
    for (auto* instance : {&a, &b})
    {
        instance->releaseResources();
        instance->prepareToPlay(44100.0, 300);
    }
    Programme programmeA(programmeSeed), programmeB(programmeSeed);
    juce::AudioBuffer<float> blockA(2, 300), blockB(2, 300);
    for (int block = 0; block < 60; ++block)
    {
        programmeA.fill(blockA);
        programmeB.fill(blockB);
        host::processInPlace(a, blockA);
        host::processInPlace(b, blockB);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 300; ++i)
                ASSERT_EQ(blockA.getSample(ch, i), blockB.getSample(ch, i))
                    << "block " << block << " channel " << ch << " sample " << i;
    }
}

TEST_P(StateBattery, SavedAndRestoredWhileTheAudioRuns)
{
    auto instance = create();
    ASSERT_NE(instance, nullptr);
    instance->prepareToPlay(48000.0, 256);

    // The audio thread plays on while the host saves and restores the project on its own thread.
    CheckedAudioThread audio(*instance, 48000.0, random());

    std::vector<juce::MemoryBlock> states;
    for (int round = 0; round < 60; ++round)
    {
        // Bypass stays off here: the audio thread could not tell when a restore switched it.
        randomise(*instance, random, false);
        states.push_back(stateOf(*instance));
        restore(*instance, states[random() % states.size()]);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    }
    EXPECT_EQ(audio.finish(), juce::String());

    // Whatever happened on the way, the last state restored is the one saved again.
    restore(*instance, states.front());
    const auto texts = settledTexts(*instance);
    auto other = create();
    ASSERT_NE(other, nullptr);
    other->prepareToPlay(48000.0, 256);
    restore(*other, stateOf(*instance));
    expectSameSettings(settledTexts(*other), texts);
}

TEST_P(StateBattery, FreshStateIntoAUsedInstanceAndRestoredInstancesSoundTheSame)
{
    auto used = create();
    auto fresh = create();
    ASSERT_NE(used, nullptr);
    ASSERT_NE(fresh, nullptr);
    fresh->prepareToPlay(44100.0, 300);
    const auto freshTexts = settledTexts(*fresh);

    // A used instance: settings moved, audio run, editor scale and undo history about.
    used->prepareToPlay(96000.0, 512);
    randomise(*used, random);
    Programme programme(random());
    juce::AudioBuffer<float> block(2, 512);
    for (int b = 0; b < 40; ++b)
    {
        programme.fill(block);
        host::processInPlace(*used, block);
    }

    // The fresh instance's state puts every setting back to the defaults...
    restore(*used, stateOf(*fresh));
    expectSameSettings(settledTexts(*used), freshTexts);
    // ...and from the next preparation on it sounds exactly like the fresh one.
    expectSameOutput(*used, *fresh, random());

    // An instance restored from another's state sounds like it, for settings of every kind.
    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE(round);
        auto original = create();
        auto restored = create();
        ASSERT_NE(original, nullptr);
        ASSERT_NE(restored, nullptr);
        original->prepareToPlay(44100.0, 300);
        restored->prepareToPlay(44100.0, 300);
        randomise(*original, random);
        const auto texts = settledTexts(*original); // an LV2 plug-in takes changes in with a block
        restore(*restored, stateOf(*original));
        expectSameSettings(settledTexts(*restored), texts);
        expectSameOutput(*original, *restored, random());
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, StateBattery, ::testing::Values(Format::vst3, Format::lv2),
                         [](const auto& test) { return host::formatName(test.param).toStdString(); });

} // namespace
