#pragma once

#include <atomic>

// Calls of the allocator and the lock functions made by the current thread while armed.
namespace realtime
{
extern thread_local bool armed;
extern std::atomic<int> allocations;
extern std::atomic<int> locks;
} // namespace realtime
