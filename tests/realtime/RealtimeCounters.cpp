// Interposes the C allocator and the pthread lock functions for this test program, so that
// calls made by the audio code can be counted. Everything forwards to the real functions.
#include "RealtimeCounters.h"

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#include <cstddef>
#include <cstdlib>

namespace realtime
{
// Per thread, so calls from other threads are not counted while the audio call is measured; the
// two totals below are shared by the whole process.
thread_local bool armed = false;
std::atomic<int> allocations{0};
std::atomic<int> locks{0};
} // namespace realtime

extern "C"
{
    // glibc's own entry points. Looking the allocator up with dlsym would risk recursion, since
    // dlsym may itself allocate and land back in these hooks.
    void* __libc_malloc(size_t);
    void* __libc_calloc(size_t, size_t);
    void* __libc_realloc(void*, size_t);
    void* __libc_memalign(size_t, size_t);
    void __libc_free(void*);
}

namespace
{
inline void countAllocation()
{
    if (realtime::armed)
        realtime::allocations.fetch_add(1, std::memory_order_relaxed);
}
inline void countLock()
{
    if (realtime::armed)
        realtime::locks.fetch_add(1, std::memory_order_relaxed);
}
template <typename Fn> Fn real(const char* name)
{
    // RTLD_NEXT searches the objects after this one; a default lookup could find the hook itself
    // and recurse forever.
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}
} // namespace

extern "C"
{
    void* malloc(size_t n)
    {
        countAllocation();
        return __libc_malloc(n);
    }
    void* calloc(size_t a, size_t b)
    {
        countAllocation();
        return __libc_calloc(a, b);
    }
    void* realloc(void* p, size_t n)
    {
        countAllocation();
        return __libc_realloc(p, n);
    }
    void* memalign(size_t a, size_t n)
    {
        countAllocation();
        return __libc_memalign(a, n);
    }
    // Shares memalign's backend, so an aligned request counts once, like a plain malloc.
    void* aligned_alloc(size_t a, size_t n)
    {
        countAllocation();
        return __libc_memalign(a, n);
    }
    int posix_memalign(void** out, size_t a, size_t n)
    {
        countAllocation();
        *out = __libc_memalign(a, n);
        // posix_memalign reports failure through its return value, so a null result becomes a
        // nonzero code.
        return *out != nullptr ? 0 : 12;
    }
    // A release goes into the same total as an allocation, so freeing memory in the audio call
    // fails the test too.
    void free(void* p)
    {
        if (p != nullptr) // freeing nothing is not an allocator call worth the name
            countAllocation();
        __libc_free(p);
    }

    int pthread_mutex_lock(pthread_mutex_t* m)
    {
        countLock();
        // Resolved on the first call and kept, so later calls skip the lookup.
        static auto fn = real<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
        return fn(m);
    }
    int pthread_mutex_trylock(pthread_mutex_t* m)
    {
        // Counted before the attempt, so a trylock that fails to get the mutex still counts.
        countLock();
        static auto fn = real<int (*)(pthread_mutex_t*)>("pthread_mutex_trylock");
        return fn(m);
    }
    int pthread_rwlock_rdlock(pthread_rwlock_t* l)
    {
        countLock();
        static auto fn = real<int (*)(pthread_rwlock_t*)>("pthread_rwlock_rdlock");
        return fn(l);
    }
    int pthread_rwlock_wrlock(pthread_rwlock_t* l)
    {
        countLock();
        static auto fn = real<int (*)(pthread_rwlock_t*)>("pthread_rwlock_wrlock");
        return fn(l);
    }
    int sem_wait(sem_t* s)
    {
        // A semaphore wait can block just as a mutex can, so it adds to the lock total.
        countLock();
        static auto fn = real<int (*)(sem_t*)>("sem_wait");
        return fn(s);
    }
}
