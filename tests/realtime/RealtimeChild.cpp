/*
 * Forks a child that gives up system calls, runs the block callback 400 times and reports through
 * its exit status. The parent waits for it and turns a signal or status into test failures. The
 * counters are reset in the child's own copy of memory, so the parent's values stay as they were.
 */
#include "RealtimeChild.h"

#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <iterator>
#include <limits>

namespace realtime
{

void exitNow(int code)
{
    // The raw call skips exit handlers and stream flushing, which could make system calls the
    // filter kills.
    syscall(SYS_exit_group, code);
    __builtin_unreachable();
}

bool forbidSystemCalls()
{
    // Loads the call number; a match falls through to ALLOW, anything else skips one instruction
    // to KILL_PROCESS.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_exit_group, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    // Without no_new_privs the kernel refuses a filter from an unprivileged process.
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

void expectRealtimeSafe(const char* what, const std::function<void(int blockIndex)>& block)
{
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        if (!forbidSystemCalls())
            _exit(90);
        allocations = 0; // what earlier tests counted is not this child's
        locks = 0;
        for (int blockIndex = 0; blockIndex < 400; ++blockIndex)
            block(blockIndex);
        // Allocations take precedence: a child that did both reports 2, not 3.
        exitNow(allocations.load() > 0 ? 2 : (locks.load() > 0 ? 3 : 0));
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

int fillBlock(float* const* channels, int numChannels, int blockIndex, juce::Random& rng)
{
    // nextInt(k) gives 0 to k - 1, so lengths are 1 to 16383 on every tenth block and 1 to 1024
    // otherwise.
    const int n = 1 + rng.nextInt(blockIndex % 10 == 0 ? maxBlock * 2 - 1 : 1024);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < n; ++i)
            channels[c][i] = (rng.nextFloat() * 2.0f - 1.0f) * 2.0f;
    if (blockIndex % 50 == 7)
        channels[0][0] = std::numeric_limits<float>::quiet_NaN();
    return n;
}

} // namespace realtime
