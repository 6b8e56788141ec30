#pragma once

#include "RealtimeCounters.h"

#include <juce_core/juce_core.h>

#include <functional>

// Runs an audio thread's work where it cannot cheat: in a forked child whose only permitted
// system call is exit_group (anything else kills it), with allocator and lock calls counted.
namespace realtime
{
constexpr int maxBlock = 8192;

// Counts what the current thread does while in scope.
struct Armed
{
    Armed() { armed = true; }
    ~Armed() { armed = false; }
};

bool forbidSystemCalls();
[[noreturn]] void exitNow(int code);

// Runs `block` for block indices 0..399 in the child; each call arms the counters around its
// audio-thread call only. Everything the child needs is made before the fork. Reports through
// GoogleTest what the child did wrong.
void expectRealtimeSafe(const char* what, const std::function<void(int blockIndex)>& block);

// Random samples in [-2, 2] on every channel, the occasional NaN; returns the length, random up
// to 1024 and every tenth block up to twice `maxBlock`.
int fillBlock(float* const* channels, int numChannels, int blockIndex, juce::Random& rng);
} // namespace realtime
