// The audio thread's promise: after prepareToPlay, processBlock allocates nothing, takes no
// lock and makes no system call. The processing runs in a forked child whose only permitted
// system call is exit_group (anything else kills it), with allocator and lock calls counted.
#include "RealtimeCounters.h"
#include "plugins/qolimiter/Processor.h"
#include "plugins/qolimiter/lv2/Lv2Plugin.h"

#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <vector>

namespace
{
constexpr int maxBlock = 8192;

[[noreturn]] void exitNow(int code)
{
    syscall(SYS_exit_group, code);
    __builtin_unreachable();
}

bool forbidSystemCalls()
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_exit_group, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

struct Scenario
{
    int channels;
    unsigned seed;
};

struct Armed
{
    Armed() { realtime::armed = true; }
    ~Armed() { realtime::armed = false; }
};

// Runs 400 blocks in a forked child that may make no system call; each block arms the counters
// around its audio-thread call only. Everything the child needs is made before the fork.
template <typename Block> void expectRealtimeSafe(const char* what, Block block)
{
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        if (!forbidSystemCalls())
            _exit(90);
        realtime::allocations = 0; // what earlier tests counted is not this child's
        realtime::locks = 0;
        for (int blockIndex = 0; blockIndex < 400; ++blockIndex)
            block(blockIndex);
        exitNow(realtime::allocations.load() > 0 ? 2 : (realtime::locks.load() > 0 ? 3 : 0));
    }

    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_FALSE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS) << what << " made a system call";
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
    EXPECT_NE(WEXITSTATUS(status), 90) << "could not install the system-call filter";
    EXPECT_NE(WEXITSTATUS(status), 2) << what << " allocated";
    EXPECT_NE(WEXITSTATUS(status), 3) << what << " took a lock";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Random lengths up to twice the longest block, the occasional NaN.
int fillBlock(float* const* channels, int numChannels, int blockIndex, juce::Random& rng)
{
    const int n = 1 + rng.nextInt(blockIndex % 10 == 0 ? maxBlock * 2 - 1 : 1024);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < n; ++i)
            channels[c][i] = (rng.nextFloat() * 2.0f - 1.0f) * 2.0f;
    if (blockIndex % 50 == 7)
        channels[0][0] = std::numeric_limits<float>::quiet_NaN();
    return n;
}

void runInChild(qo::plugins::qolimiter::Processor& processor, const Scenario& run)
{
    auto& apvts = processor.getStateManager().getApvts();
    std::atomic<float>* params[] = {
        apvts.getRawParameterValue("inGain"), apvts.getRawParameterValue("ceiling"),
        apvts.getRawParameterValue("release"), apvts.getRawParameterValue("truePeak"),
        apvts.getRawParameterValue("bypass")};
    juce::Random rng((juce::int64)run.seed);
    std::vector<float> storage((size_t)(run.channels * maxBlock * 2));
    float* channels[2] = {storage.data(), storage.data() + maxBlock * 2};
    juce::MidiBuffer midi;

    expectRealtimeSafe("processBlock",
                       [&](int blockIndex)
                       {
                           // The host moves parameters between blocks through their atomics.
                           params[0]->store(rng.nextFloat() * 24.0f);
                           params[1]->store(-24.0f + rng.nextFloat() * 23.9f);
                           params[2]->store(10.0f + rng.nextFloat() * 990.0f);
                           params[3]->store(rng.nextBool() ? 1.0f : 0.0f);
                           params[4]->store(rng.nextInt(8) == 0 ? 1.0f : 0.0f);
                           const int n = fillBlock(channels, run.channels, blockIndex, rng);
                           juce::AudioBuffer<float> buffer(channels, run.channels, n);
                           const Armed armed;
                           processor.processBlock(buffer, midi);
                       });
}
} // namespace

TEST(RealtimeSafety, ProcessBlockNeitherAllocatesNorLocksNorCallsTheSystem)
{
    for (const Scenario run : {Scenario{2, 1u}, Scenario{1, 2u}, Scenario{2, 3u}})
    {
        qo::plugins::qolimiter::Processor processor;
        const auto set = run.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(set);
        layout.outputBuses.add(set);
        ASSERT_TRUE(processor.setBusesLayout(layout));
        processor.prepareToPlay(run.seed == 3u ? 96000.0 : 48000.0, run.seed == 3u ? 64 : 512);
        runInChild(processor, run);
    }
}

// The hooks themselves must see what they are meant to see, or the test above proves nothing.
TEST(RealtimeSafety, TheCountersSeeAllocationsAndLocks)
{
    realtime::allocations = 0;
    realtime::locks = 0;
    realtime::armed = true;
    auto* p = new std::vector<int>(100);
    juce::CriticalSection lock;
    lock.enter();
    lock.exit();
    realtime::armed = false;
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
                               for (auto& value : controls)
                                   value = rng.nextInt(20) == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                                : rng.nextFloat() * 2000.0f - 1000.0f;
                               const bool inPlace = blockIndex % 3 == 0;
                               for (int ch = 0; ch < run.channels; ++ch)
                               {
                                   plugin.connectPort(lv2::audioInputPort(ch), in[ch]);
                                   plugin.connectPort(lv2::audioOutputPort(run.channels, ch),
                                                      inPlace ? in[ch] : out[ch]);
                               }
                               const int n = fillBlock(in, run.channels, blockIndex, rng);
                               const Armed armed;
                               plugin.run(static_cast<std::uint32_t>(n));
                           });
        plugin.deactivate();
    }
}
