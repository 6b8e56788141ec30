// The audio thread's promise: after prepareToPlay, processBlock allocates nothing, takes no
// lock and makes no system call. The processing runs in a forked child whose only permitted
// system call is exit_group (anything else kills it), with allocator and lock calls counted.
#include "RealtimeCounters.h"
#include "plugins/qolimiter/Processor.h"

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

// Everything the child needs is made before the fork, so the child itself only processes.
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

    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        if (!forbidSystemCalls())
            _exit(90);
        for (int blockIndex = 0; blockIndex < 400; ++blockIndex)
        {
            // The host moves parameters between blocks through their atomics.
            params[0]->store(rng.nextFloat() * 24.0f);
            params[1]->store(-24.0f + rng.nextFloat() * 23.9f);
            params[2]->store(10.0f + rng.nextFloat() * 990.0f);
            params[3]->store(rng.nextBool() ? 1.0f : 0.0f);
            params[4]->store(rng.nextInt(8) == 0 ? 1.0f : 0.0f);
            const int n = 1 + rng.nextInt(blockIndex % 10 == 0 ? maxBlock * 2 - 1 : 1024);
            for (int c = 0; c < run.channels; ++c)
                for (int i = 0; i < n; ++i)
                    channels[c][i] = (rng.nextFloat() * 2.0f - 1.0f) * 2.0f;
            if (blockIndex % 50 == 7)
                channels[0][0] = std::numeric_limits<float>::quiet_NaN();
            juce::AudioBuffer<float> buffer(channels, run.channels, n);

            realtime::armed = true;
            processor.processBlock(buffer, midi);
            realtime::armed = false;
        }
        exitNow(realtime::allocations.load() > 0 ? 2 : (realtime::locks.load() > 0 ? 3 : 0));
    }

    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_FALSE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS) << "processBlock made a system call";
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
    EXPECT_NE(WEXITSTATUS(status), 90) << "could not install the system-call filter";
    EXPECT_NE(WEXITSTATUS(status), 2) << "processBlock allocated";
    EXPECT_NE(WEXITSTATUS(status), 3) << "processBlock took a lock";
    EXPECT_EQ(WEXITSTATUS(status), 0);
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
