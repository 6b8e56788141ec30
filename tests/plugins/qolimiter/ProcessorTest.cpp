/*
 * Checks a processor object directly, without a plugin format around it. The first test compares
 * the parameter list with a table of expected names, defaults and texts, the second looks at
 * presets and the snapshot, and the third sends audio through a host helper and reads the meter
 * atomics afterwards. Each test builds its own processor or host, so no state passes from one to
 * the next.
 */
#include "core/ApplicationData.h"
#include "helpers/LimiterFixture.h"
#include "helpers/TestSignals.h"
#include "plugins/qolimiter/Processor.h"

#include <gtest/gtest.h>

#include <cmath>

using qo::plugins::qolimiter::Processor;

TEST(LimiterProcessor, IdentityParametersAndPrograms)
{
    Processor p;
    EXPECT_EQ(p.getName(), "QoLimiter");
    EXPECT_FALSE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
    EXPECT_EQ(p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ(p.getNumPrograms(), 1);
    EXPECT_EQ(p.getCurrentProgram(), 0);
    EXPECT_EQ(p.getProgramName(0), "Default");

    struct Row
    {
        // Row order is the parameter order: the loop below pairs row k with params[k], and the
        // bypass check relies on index 4.
        const char* id;
        const char* name;
        float defaultValue;
        float probe;
        const char* text;
    } rows[] = {
        {"inGain", "Gain", 0.0f, 0.0f, "0.0 dB"},         {"ceiling", "Ceiling", -1.0f, -0.1f, "-0.1 dB"},
        {"release", "Release", 100.0f, 120.0f, "120 ms"}, {"truePeak", "True Peak", 1.0f, 0.0f, "Off"},
        {"bypass", "Bypass", 0.0f, 1.0f, "On"},
    };
    const auto& params = p.getParameters();
    ASSERT_EQ(params.size(), 5);
    for (int k = 0; k < 5; ++k)
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*>(params[k]);
        ASSERT_NE(param, nullptr);
        EXPECT_EQ(param->getParameterID(), rows[k].id);
        EXPECT_EQ(param->getName(64), rows[k].name);
        // JUCE gives the default as a normalised 0 to 1 value, so it is converted back to real
        // units before it is compared with the table.
        EXPECT_FLOAT_EQ(param->convertFrom0to1(param->getDefaultValue()), rows[k].defaultValue);
        EXPECT_EQ(param->getText(param->convertTo0to1(rows[k].probe), 64), rows[k].text) << rows[k].id;
    }
    EXPECT_EQ(p.getBypassParameter(), params[4]);
    // Set through the host-facing parameter and read back from the state tree's raw value, so both
    // must be the same parameter.
    p.getBypassParameter()->setValueNotifyingHost(1.0f);
    EXPECT_EQ(p.getStateManager().getApvts().getRawParameterValue("bypass")->load(), 1.0f);
}

TEST(LimiterProcessor, OffersTheLimitersPresets)
{
    Processor processor;
    auto& presets = processor.getPresetManager();
    EXPECT_EQ(presets.getFactoryPresetNames().size(), 17);
    EXPECT_EQ(presets.getPresetFolder(),
              qo::core::applicationDataFolder().getChildFile("Qo Audio/QoLimiter/Presets"));
    // The snapshot of a fresh processor holds every parameter but bypass at its default.
    const auto& snapshot = presets.getSnapshot();
    ASSERT_EQ(snapshot.size(), 4u);
    EXPECT_EQ(snapshot.count("bypass"), 0u);
    EXPECT_EQ(snapshot.at("truePeak"), 1.0f);
}

TEST(LimiterProcessor, FillsTheMetersAndGainReductionCells)
{
    LimiterHost host;
    host.set("truePeak", 0.0f);
    host.prepare(48000, 512);
    auto quiet = testsignals::sine(48000, 512, 2, 440.0, 0.1f);
    host.run(quiet, 512);
    // A peak of 0.1 is -20 dB, far under the -1 dB default ceiling, so the reduction must be
    // exactly zero.
    EXPECT_EQ(host.processor->gainReduction[0].load(), 0.0f);
    EXPECT_EQ(host.processor->gainReduction[1].load(), 0.0f);

    // A block 3 dB over the ceiling, long enough for the gain to settle.
    juce::AudioBuffer<float> loud(2, 4800);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(loud.getWritePointer(c), std::pow(10.0f, 2.0f / 20.0f), 4800);
    host.set("bypass", 1.0f); // metering keeps running while bypassed
    host.run(loud, 4800);
    // exchange() reads the cell and resets it; channel 1's cell must keep its own value.
    EXPECT_LE(host.processor->gainReduction[0].exchange(0.0f), -2.99f);
    EXPECT_EQ(host.processor->gainReduction[0].load(), 0.0f);
    EXPECT_LE(host.processor->gainReduction[1].load(), -2.99f);
    EXPECT_GT(host.processor->inputLevels.peak[0].load(), 1.25f);
    EXPECT_TRUE(host.processor->inputLevels.clip.load());
    // The limit is about 0.891, although bypass is on and the input sits at about 1.259.
    EXPECT_LT(host.processor->outputLevels.peak[0].load(), std::pow(10.0f, -1.0f / 20.0f));
}
