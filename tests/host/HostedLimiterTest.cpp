#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qo::tests::host;

namespace
{

// The limiter's sound as a host hears it, the same through every format: the look-ahead delay
// reported as latency, the ceiling held, silence kept silent, and the host's bypass giving the
// input back with the same delay.
class HostedLimiter : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        ASSERT_NE(plugin.getDescription(), nullptr);
        juce::String error;
        instance = plugin.createInstance(error);
        ASSERT_NE(instance, nullptr) << error;
    }

    // A switch by its normalised value: an LV2 host knows "True Peak" as a toggled port, whose
    // texts are numbers, a VST3 host by its own texts.
    void setSwitch(const juce::String& name, bool on)
    {
        auto* parameter = findParameter(*instance, name);
        ASSERT_NE(parameter, nullptr) << name;
        parameter->setValueNotifyingHost(on ? 1.0f : 0.0f);
    }

    void setHostBypass(bool on)
    {
        ASSERT_NE(instance->getBypassParameter(), nullptr);
        instance->getBypassParameter()->setValueNotifyingHost(on ? 1.0f : 0.0f);
    }

    HostedPlugin plugin{GetParam()};
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

constexpr float ceilingGain = 0.891251f; // -1 dB, the default ceiling

TEST_P(HostedLimiter, LatencyIsTheLookAheadBypassedOrNot)
{
    const struct
    {
        double sampleRate;
        int latency;
    } rates[]{{44100.0, 66}, {48000.0, 72}, {44100.0, 66}};
    bool bypassed = false;
    for (const auto& rate : rates)
    {
        SCOPED_TRACE(rate.sampleRate);
        instance->prepareToPlay(rate.sampleRate, 512);
        processSilence(*instance, 2, 512);
        EXPECT_EQ(reportedLatency(*instance, rate.latency), rate.latency);

        // Past the bypass fade, the delay stays what was reported.
        bypassed = !bypassed;
        setHostBypass(bypassed);
        for (int block = 0; block < 8; ++block)
            processSilence(*instance, 2, 512);
        // A change would come through the message loop; give it the chance to arrive.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
        EXPECT_EQ(instance->getLatencySamples(), rate.latency) << "bypassed " << bypassed;
        instance->releaseResources();
    }
}

TEST_P(HostedLimiter, FullScaleInputSettlesUnderTheCeiling)
{
    instance->prepareToPlay(48000.0, 512);
    setSwitch("True Peak", false);
    juce::AudioBuffer<float> input{2, 48000};
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill(input.getWritePointer(ch), 1.0f, input.getNumSamples());
    const auto output = processInBlocks(*instance, input, 512);

    // The ceiling's gain, bent once more by the soft clipper at its knee: 0.8913 x 0.8808.
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto range = output.findMinMax(ch, 0, output.getNumSamples());
        EXPECT_LE(range.getEnd(), ceilingGain + 1.0e-5f) << "channel " << ch;
        EXPECT_GE(range.getStart(), 0.0f) << "channel " << ch;
        const auto settled = output.findMinMax(ch, output.getNumSamples() - 512, 512);
        EXPECT_NEAR(settled.getStart(), 0.785f, 0.002f) << "channel " << ch;
        EXPECT_NEAR(settled.getEnd(), 0.785f, 0.002f) << "channel " << ch;
    }
}

// A loud tone at a quarter of the sample rate, sampled at 45 degrees, peaks 3 dB above its samples.
// The output keeps the period of four samples (b, b, -b, -b), whose band-limited wave peaks at
// sqrt(2) b: "True Peak" must hold that at the ceiling, and without it the peak passes it.
TEST_P(HostedLimiter, TruePeakHoldsThePeaksBetweenTheSamples)
{
    for (const bool truePeak : {true, false})
    {
        // After preparing: JUCE's LV2 host puts its own copy of the values back when it prepares.
        instance->prepareToPlay(48000.0, 512);
        setSwitch("True Peak", truePeak);
        juce::AudioBuffer<float> input{2, 48000};
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample(ch, i,
                                2.0f * (float)std::sin(juce::MathConstants<double>::halfPi * i + 0.785398));
        const auto output = processInBlocks(*instance, input, 512);
        const float truePeakDb =
            juce::Decibels::gainToDecibels(std::sqrt(2.0f) * output.getMagnitude(0, 24000, 24000));
        if (truePeak)
        {
            EXPECT_LE(truePeakDb, -1.0f + 0.1f);
            EXPECT_GT(truePeakDb, -1.0f - 4.0f);
        }
        else
            EXPECT_GT(truePeakDb, -1.0f + 1.0f);
        instance->releaseResources();
    }
}

TEST_P(HostedLimiter, SilenceStaysSilent)
{
    instance->prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> input{2, 8 * 512};
    input.clear();
    const auto output = processInBlocks(*instance, input, 512);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ(output.getMagnitude(ch, 0, output.getNumSamples()), 0.0f) << "channel " << ch;
}

TEST_P(HostedLimiter, ImpulseArrivesExactlyAfterTheLatency)
{
    instance->prepareToPlay(48000.0, 512);
    constexpr int at = 100;
    juce::AudioBuffer<float> input{2, 1024};
    input.clear();
    input.setSample(0, at, 1.0f);
    input.setSample(1, at, 1.0f);
    const auto output = processInBlocks(*instance, input, 512);

    const int d = reportedLatency(*instance, 72);
    ASSERT_EQ(d, 72);
    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE(ch);
        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            if (i == at + d)
                continue;
            ASSERT_EQ(output.getSample(ch, i), 0.0f) << "sample " << i;
        }
        // Already reduced: the gain falls as soon as the impulse enters the look-ahead window.
        EXPECT_GT(output.getSample(ch, at + d), 0.0f);
        EXPECT_LE(output.getSample(ch, at + d), ceilingGain + 1.0e-5f);
    }
}

TEST_P(HostedLimiter, HostBypassGivesTheInputWithTheSameDelay)
{
    instance->prepareToPlay(48000.0, 512);
    setHostBypass(true);
    const auto input = sines(2, 16 * 512, 1.0f);
    const auto output = processInBlocks(*instance, input, 512);

    const int d = reportedLatency(*instance, 72);
    ASSERT_EQ(d, 72);
    // After the 30 ms fade (1440 samples) only the delayed input is heard, loud peaks included.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 2048; i < output.getNumSamples(); ++i)
            ASSERT_NEAR(output.getSample(ch, i), input.getSample(ch, i - d), 1.0e-6f)
                << "channel " << ch << " sample " << i;
}

// A mix played back at one buffer size and bounced at another must be the same master: with "True
// Peak" on, loud bright noise bursts and a tone peaking between its samples come out bit for bit
// alike at every block size the host prepares.
TEST_P(HostedLimiter, TheOutputDoesNotDependOnTheHostsBufferSize)
{
    juce::AudioBuffer<float> input{2, 48000};
    juce::Random random(5);
    for (int i = 0; i < input.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
        {
            const float burst = (i % 4801) < 900 ? 2.5f * (random.nextFloat() * 2.0f - 1.0f) : 0.0f;
            const float tone =
                1.5f * (float)std::sin(juce::MathConstants<double>::halfPi * i + 0.785398 + ch);
            input.setSample(ch, i, burst + tone);
        }
    juce::AudioBuffer<float> reference;
    for (const int block : {1024, 64, 256, 7})
    {
        instance->prepareToPlay(48000.0, block);
        setSwitch("True Peak", true);
        const auto output = processInBlocks(*instance, input, block);
        instance->releaseResources();
        if (reference.getNumSamples() == 0)
        {
            reference = output;
            continue;
        }
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_EQ(output.getSample(ch, i), reference.getSample(ch, i))
                    << "blocks of " << block << ", channel " << ch << ", sample " << i;
    }
}

// A host sets its values after prepare, with the first block (a VST3 host's changes at its start,
// an LV2 host's ports): a fresh instance plays at them from its first sample, as one that already
// had them when it was prepared does, instead of fading in from the defaults.
TEST_P(HostedLimiter, TheFirstBlockPlaysAtTheHostsSettings)
{
    const auto input = sines(2, 9600, 0.7f);
    const auto setGain = [](juce::AudioPluginInstance& hosted)
    {
        auto* gain = findParameter(hosted, "Gain");
        ASSERT_NE(gain, nullptr);
        gain->setValueNotifyingHost(gain->getValueForText("6"));
    };
    // Prepared with the gain already in place: it played a while at it before.
    instance->prepareToPlay(48000.0, 512);
    setGain(*instance);
    processInBlocks(*instance, input, 512);
    instance->releaseResources();
    instance->prepareToPlay(48000.0, 512);
    const auto expected = processInBlocks(*instance, input, 512);

    juce::String error;
    auto fresh = plugin.createInstance(error);
    ASSERT_NE(fresh, nullptr) << error;
    fresh->prepareToPlay(48000.0, 512);
    setGain(*fresh);
    const auto output = processInBlocks(*fresh, input, 512);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_EQ(output.getSample(ch, i), expected.getSample(ch, i))
                << "channel " << ch << ", sample " << i;
}

INSTANTIATE_TEST_SUITE_P(Formats, HostedLimiter, ::testing::ValuesIn(hostedFormats()),
                         [](const auto& test) { return formatName(test.param).toStdString(); });

} // namespace
