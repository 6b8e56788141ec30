// The audio thread's promise: after prepareToPlay, processBlock and the LV2 wrapper's run()
// allocate nothing, take no lock and make no system call.
#include "RealtimeChild.h"
#include "plugins/qolimiter/Processor.h"
#include "plugins/qolimiter/lv2/Lv2Plugin.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

using namespace realtime;

namespace
{
// One run of the test: channel count, and the seed that makes its random parameters and audio
// repeatable.
struct Scenario
{
    int channels;
    unsigned seed;
};

// Looks up the parameters and allocates the audio storage before the fork; the lambda then works
// by reference on the child's copy of them. The processor must already be prepared.
void runInChild(qo::plugins::qolimiter::Processor& processor, const Scenario& run)
{
    auto& apvts = processor.getStateManager().getApvts();
    juce::RangedAudioParameter* params[] = {apvts.getParameter("inGain"), apvts.getParameter("ceiling"),
                                            apvts.getParameter("release"), apvts.getParameter("truePeak"),
                                            apvts.getParameter("bypass")};
    juce::Random rng((juce::int64)run.seed);
    // Each channel gets 16384 floats, enough for fillBlock's longest block of 16383. In mono the
    // second pointer is one past the end, but only run.channels pointers are used.
    std::vector<float> storage((size_t)(run.channels * maxBlock * 2));
    float* channels[2] = {storage.data(), storage.data() + maxBlock * 2};
    juce::MidiBuffer midi;

    expectRealtimeSafe("processBlock",
                       [&](int blockIndex)
                       {
                           // The wrappers move parameters between blocks by their values alone.
                           for (auto* param : {params[0], params[1], params[2]})
                               param->setValue(rng.nextFloat());
                           params[3]->setValue(rng.nextBool() ? 1.0f : 0.0f);
                           // Bypass is on in about one block of eight, so the run crosses between
                           // both states many times.
                           params[4]->setValue(rng.nextInt(8) == 0 ? 1.0f : 0.0f);
                           const int n = fillBlock(channels, run.channels, blockIndex, rng);
                           juce::AudioBuffer<float> buffer(channels, run.channels, n);
                           // Declared last, so the counters cover processBlock alone and not the
                           // parameter moves, the random fill or the buffer set-up. The
                           // system-call filter has no such window: it applies to the whole child.
                           const Armed armed;
                           processor.processBlock(buffer, midi);
                       });
}
} // namespace

TEST(RealtimeSafety, ProcessBlockNeitherAllocatesNorLocksNorCallsTheSystem)
{
    // Seed 3 also selects the 96 kHz run prepared for just 64 samples; the others use 48 kHz and
    // 512. fillBlock goes up to 16383, so every run also gets blocks far beyond what was
    // announced.
    for (const Scenario run : {Scenario{2, 1u}, Scenario{1, 2u}, Scenario{2, 3u}})
    {
        qo::plugins::qolimiter::Processor processor;
        const auto set = run.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(set);
        layout.outputBuses.add(set);
        // The layout has to be in place before prepareToPlay, which sets the processor up for the
        // channels it then has.
        ASSERT_TRUE(processor.setBusesLayout(layout));
        processor.prepareToPlay(run.seed == 3u ? 96000.0 : 48000.0, run.seed == 3u ? 64 : 512);
        runInChild(processor, run);
    }
}

// The hooks themselves must see what they are meant to see, or the test above proves nothing.
TEST(RealtimeSafety, TheCountersSeeAllocationsAndLocks)
{
    // The totals are shared by the process, so what earlier tests left must go first.
    realtime::allocations = 0;
    realtime::locks = 0;
    realtime::armed = true;
    auto* p = new std::vector<int>(100);
    juce::CriticalSection lock;
    lock.enter();
    lock.exit();
    realtime::armed = false;
    // Freed after disarming, so the allocation total comes from the construction and the lock
    // calls, not from this release.
    delete p;
    EXPECT_GT(realtime::allocations.load(), 0);
    EXPECT_GT(realtime::locks.load(), 0);
}

TEST(RealtimeSafety, TheFilterCatchesASystemCall)
{
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        if (!forbidSystemCalls())
            _exit(90);
        // A harmless call, but not exit_group, so the filter must kill the child here. If it did
        // not, exitNow(0) would end the child normally and the parent's SIGSYS check would fail.
        syscall(SYS_getpid);
        exitNow(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS);
}

// The LV2 wrapper's run(): ports moved by the host (out of range and NaN too), blocks longer than
// the announced maximum, in place and apart.
TEST(RealtimeSafety, Lv2RunNeitherAllocatesNorLocksNorCallsTheSystem)
{
    namespace lv2 = qo::plugins::qolimiter::lv2;
    for (const Scenario run : {Scenario{2, 4u}, Scenario{1, 5u}})
    {
        lv2::Lv2Plugin plugin(std::make_unique<qo::plugins::qolimiter::Processor>(), run.channels, 48000.0,
                              1024);
        std::vector<float> controls(lv2::numControlPorts, 0.0f);
        // Each control port is tied to its own float once; later blocks only rewrite the floats,
        // as a host does.
        for (std::uint32_t port = 0; port < lv2::numControlPorts; ++port)
            plugin.connectPort(port, &controls[port]);
        std::vector<float> inputs((size_t)(run.channels * maxBlock * 2)), outputs(inputs.size());
        float* in[2] = {inputs.data(), inputs.data() + maxBlock * 2};
        float* out[2] = {outputs.data(), outputs.data() + maxBlock * 2};
        plugin.activate();
        juce::Random rng((juce::int64)run.seed);

        expectRealtimeSafe("run",
                           [&](int blockIndex)
                           {
                               // About one value in twenty is NaN; the others are spread over
                               // -1000 to 1000 whatever range the port has.
                               for (auto& value : controls)
                                   value = rng.nextInt(20) == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                                : rng.nextFloat() * 2000.0f - 1000.0f;
                               // Blocks 0, 3, 6 and so on give the output port the input's memory,
                               // so run() overwrites what it reads.
                               const bool inPlace = blockIndex % 3 == 0;
                               for (int ch = 0; ch < run.channels; ++ch)
                               {
                                   // Reconnected for every block because the output target
                                   // changes; this happens before arming, so only run() is
                                   // counted.
                                   plugin.connectPort(lv2::audioInputPort(ch), in[ch]);
                                   plugin.connectPort(lv2::audioOutputPort(run.channels, ch),
                                                      inPlace ? in[ch] : out[ch]);
                               }
                               const int n = fillBlock(in, run.channels, blockIndex, rng);
                               const Armed armed;
                               plugin.run(static_cast<std::uint32_t>(n));
                           });
        // Ends the parent's plugin, which was activated but never ran a block: all 400 ran in the
        // child's copy.
        plugin.deactivate();
    }
}
