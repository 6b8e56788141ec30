#include "Battery.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace qo::tests;
using namespace qo::tests::battery;

namespace
{

using LifecycleBattery = BatteryTest;

void pump(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

// Runs a function on the message thread and waits for it; the message thread must be turning.
template <typename Function> void onMessageThread(Function function)
{
    juce::MessageManager::getInstance()->callFunctionOnMessageThread(
        [](void* f) -> void*
        {
            (*static_cast<Function*>(f))();
            return nullptr;
        },
        &function);
}

TEST_P(LifecycleBattery, InstancesComeAndGoManyTimesSeveralAtOnceOnDifferentThreads)
{
    // One after another on the message thread, each prepared and run a little.
    for (int round = 0; round < 12; ++round)
    {
        auto instance = create();
        ASSERT_NE(instance, nullptr);
        if (round % 3 == 0)
            continue; // destroyed without ever being prepared
        instance->prepareToPlay(round % 2 == 0 ? 44100.0 : 96000.0, 256);
        host::processSilence(*instance, 2, 256);
        instance->releaseResources();
    }

    // Several threads at once, each as a host's audio engine running its own instance. What a host
    // does to an instance besides processing (create, prepare, save and restore, release, destroy)
    // it does on its message thread: VST3 requires it, and JUCE's hosting of both formats relies on
    // it. Its VST3 host keeps the loaded modules in a list without a lock, and an instance destroyed
    // on another thread let go of its module there while the message thread looked the module up
    // for the next instance (a use after free, one run in some hundreds on two cores); its LV2 host
    // shares one lilv world between instances, which two threads at once break.
    constexpr int threads = 3;
    constexpr int rounds = 4;
    std::atomic<int> finished{0};
    std::vector<juce::String> failures(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back(
            [&, t, threadSeed = random()]
            {
                std::mt19937 local(threadSeed);
                for (int round = 0; round < rounds && failures[(size_t)t].isEmpty(); ++round)
                {
                    std::unique_ptr<juce::AudioPluginInstance> instance;
                    juce::String error;
                    onMessageThread([&] { instance = plugin.createInstance(error); });
                    if (instance == nullptr)
                    {
                        failures[(size_t)t] = "creation failed: " + error;
                        break;
                    }
                    const double rates[]{44100.0, 48000.0, 88200.0, 192000.0};
                    const double rate = rates[local() % 4];
                    const int blockSize = 1 << std::uniform_int_distribution<int>(5, 11)(local);
                    onMessageThread([&] { instance->prepareToPlay(rate, blockSize); });
                    StreamCheck check(*instance, rate);
                    Programme programme(local());
                    juce::AudioBuffer<float> block(2, blockSize);
                    for (int b = 0; b < 40 && failures[(size_t)t].isEmpty(); ++b)
                    {
                        programme.fill(block);
                        if (!check.process(block))
                            failures[(size_t)t] = check.failure();
                    }
                    onMessageThread(
                        [&instance]
                        {
                            juce::MemoryBlock state;
                            instance->getStateInformation(state);
                            instance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
                            instance->releaseResources();
                            instance.reset();
                        });
                }
                finished.fetch_add(1);
            });

    // The message thread keeps turning, as a host's does, so the creations and deletions get done.
    const auto deadline = juce::Time::getMillisecondCounter() + 120000;
    while (finished.load() < threads && juce::Time::getMillisecondCounter() < deadline)
        pump(5);
    for (auto& worker : workers)
        worker.join();
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(failures[(size_t)t], juce::String()) << "thread " << t;
}

TEST_P(LifecycleBattery, RatesAndBlockSizesChangeBetweenPreparesAndBlocksRunLongerThanAnnounced)
{
    auto instance = create();
    ASSERT_NE(instance, nullptr);
    std::vector<double> rates{22050.0,  44100.0,  48000.0,  88200.0, 96000.0,
                              176400.0, 192000.0, 352800.0, 384000.0};
    std::vector<int> blockSizes{1, 2, 3, 31, 64, 500, 512, 1024, 4096, 8192};
    std::shuffle(rates.begin(), rates.end(), random);

    juce::AudioBuffer<float> block;
    for (size_t r = 0; r < rates.size(); ++r)
    {
        const double rate = rates[r];
        const int announced = blockSizes[(size_t)random() % blockSizes.size()];
        SCOPED_TRACE(juce::String(rate) + " Hz, " + juce::String(announced) + " announced");
        // Hosts re-prepare without releasing as often as they release first.
        if (r % 2 == 0)
            instance->releaseResources();
        instance->prepareToPlay(rate, announced);
        host::processSilence(*instance, 2, announced);
        EXPECT_EQ(host::reportedLatency(*instance, lookAheadSamples(rate)), lookAheadSamples(rate));

        // About a fifth of a second of programme in blocks of any length: hosts send shorter blocks
        // all the time and, through LV2, now and then longer ones than they announced. A VST3 host
        // must not (JUCE 7's VST3 wrapper copies each block into a buffer of the announced size).
        const int longest = GetParam() == Format::lv2 ? 2 * announced : announced;
        StreamCheck check(*instance, rate);
        Programme programme(random());
        while (check.samplesChecked() < static_cast<std::int64_t>(rate / 5))
        {
            const int length = std::uniform_int_distribution<int>(1, longest)(random);
            block.setSize(2, length, false, false, true);
            programme.fill(block);
            ASSERT_TRUE(check.process(block)) << check.failure();
        }
    }
}

TEST_P(LifecycleBattery, SilenceGivesSilenceWhateverCameBefore)
{
    auto instance = create();
    ASSERT_NE(instance, nullptr);
    instance->prepareToPlay(48000.0, 512);
    StreamCheck check(*instance, 48000.0);
    juce::AudioBuffer<float> block(2, 512);

    // From a fresh start, and again after loud programme with garbage in it: once the input has
    // been silent for the latency, every output sample is exactly zero.
    for (int pass = 0; pass < 2; ++pass)
    {
        Programme programme(random());
        for (int b = 0; pass == 1 && b < 50; ++b)
        {
            programme.fill(block);
            ASSERT_TRUE(check.process(block)) << check.failure();
        }
        for (int b = 0; b < 20; ++b)
        {
            block.clear();
            ASSERT_TRUE(check.process(block)) << check.failure();
        }
        EXPECT_EQ(block.getMagnitude(0, 512), 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, LifecycleBattery, ::testing::Values(Format::vst3, Format::lv2),
                         [](const auto& test) { return host::formatName(test.param).toStdString(); });

} // namespace
