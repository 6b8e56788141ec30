#include "Battery.h"

using namespace qo::tests;
using namespace qo::tests::battery;

namespace
{

using ParameterBattery = BatteryTest;

TEST_P(ParameterBattery, EveryParameterSweptThenRandomisedWhileProcessing)
{
    auto instance = create();
    ASSERT_NE(instance, nullptr);
    constexpr double rate = 48000.0;
    instance->prepareToPlay(rate, 256);
    StreamCheck check(*instance, rate);
    Programme programme(random());
    juce::AudioBuffer<float> block;
    const auto next = [&]
    {
        block.setSize(2, std::uniform_int_distribution<int>(1, 256)(random), false, false, true);
        programme.fill(block);
        return check.process(block);
    };

    // Each parameter from one end of its range to the other and back, a step per block, with the
    // host's gestures around the moves.
    const auto parameters = settings(*instance);
    ASSERT_EQ(parameters.size(), 5u);
    for (auto* parameter : parameters)
    {
        SCOPED_TRACE(parameter->getName(64));
        const float start = parameter->getValue();
        parameter->beginChangeGesture();
        for (int step = 0; step <= 80; ++step)
        {
            const float v = step <= 40 ? step / 40.0f : (80 - step) / 40.0f;
            parameter->setValueNotifyingHost(v);
            ASSERT_TRUE(next()) << check.failure();
        }
        parameter->setValueNotifyingHost(start);
        parameter->endChangeGesture();
    }

    // Then all of them at random, several changes between two blocks, now and then a little
    // outside 0 to 1 as sloppy hosts send them.
    std::uniform_real_distribution<float> anywhere(-0.05f, 1.05f);
    for (int b = 0; b < 600; ++b)
    {
        for (int changes = std::uniform_int_distribution<int>(0, 3)(random); changes > 0; --changes)
        {
            parameters[random() % parameters.size()]->setValueNotifyingHost(anywhere(random));
        }
        ASSERT_TRUE(next()) << check.failure() << " at block " << b;
    }
}

TEST_P(ParameterBattery, BypassToggledMidStreamKeepsTheLatency)
{
    for (const double rate : {44100.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        auto instance = create();
        ASSERT_NE(instance, nullptr);
        instance->prepareToPlay(rate, 512);
        const int latency = lookAheadSamples(rate);
        host::processSilence(*instance, 2, 512);
        ASSERT_EQ(host::reportedLatency(*instance, latency), latency);

        auto* bypass = instance->getBypassParameter();
        ASSERT_NE(bypass, nullptr);
        StreamCheck check(*instance, rate);
        Programme programme(random());
        juce::AudioBuffer<float> block;
        for (int toggle = 0; toggle < 16; ++toggle)
        {
            // Toggled after any number of blocks, often before the last fade has ended.
            bypass->setValueNotifyingHost(toggle % 2 == 0 ? 1.0f : 0.0f);
            for (int b = std::uniform_int_distribution<int>(1, 12)(random); b > 0; --b)
            {
                block.setSize(2, std::uniform_int_distribution<int>(16, 512)(random), false, false, true);
                programme.fill(block);
                ASSERT_TRUE(check.process(block)) << check.failure();
            }
            // A change of latency would reach the host through its message loop.
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
            ASSERT_EQ(instance->getLatencySamples(), latency) << "after toggle " << toggle;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ParameterBattery, ::testing::Values(Format::vst3, Format::lv2),
                         [](const auto& test) { return host::formatName(test.param).toStdString(); });

} // namespace
