/*
 * Puts counting versions of the allocation and lock functions in front of the real ones for the
 * whole test binary. Each entry point first notes the call, which adds to a counter only if the
 * calling thread has a probe running, and then forwards to glibc. Allocations forward to glibc
 * directly, while locks look up the real function on first use. The flag and the counters are per
 * thread, so work on other threads does not disturb a measurement.
 */
#include "Realtime.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <new>

// glibc's own names for its allocator. Calling plain malloc from the operators below would reach
// the counting version and count one allocation twice.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);

namespace
{
thread_local bool probing = false;
thread_local vorn::test::RealtimeCounts counted;

void noteAllocation() noexcept
{
    if (probing)
        ++counted.allocations;
}

void noteLock() noexcept
{
    if (probing)
        ++counted.locks;
}

// operator new must return a valid pointer even for zero bytes, where malloc may return null, so
// zero is raised to one.
void* allocate (std::size_t size)
{
    noteAllocation();
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    const auto a = static_cast<std::size_t> (alignment);
    // aligned_alloc expects a size that is a multiple of the alignment, so 40 bytes aligned to 32
    // become 64.
    if (void* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}

// Finds the real function behind an interposed one; no static locals, whose guards could lock.
template <typename Fn>
Fn next (std::atomic<Fn>& cache, const char* name)
{
    // Two threads may both find the cache empty, but they look up the same function and store the
    // same pointer.
    auto fn = cache.load();
    if (fn == nullptr)
    {
        // RTLD_NEXT skips the definition in this binary; finding that one would make the lock
        // function call itself forever.
        fn = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
        cache.store (fn);
    }
    return fn;
}

using MutexFn = int (*) (pthread_mutex_t*);
using RwLockFn = int (*) (pthread_rwlock_t*);
// Static storage starts these as null, so locks taken before main also find a valid cache state.
std::atomic<MutexFn> realMutexLock, realMutexTryLock;
std::atomic<RwLockFn> realReadLock, realWriteLock;
} // namespace

namespace vorn::test
{
// Clears the counters before switching counting on. Probes on one thread must not overlap: a
// second would reset the first one's counts and, on ending, stop its counting.
RealtimeProbe::RealtimeProbe()
{
    counted = {};
    probing = true;
}

RealtimeProbe::~RealtimeProbe()
{
    probing = false;
}

RealtimeCounts RealtimeProbe::counts() const
{
    return counted;
}
} // namespace vorn::test

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
// Like the other forms this counts the call, but it reports failure by returning null instead of
// throwing.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
// The memory comes from glibc's heap in each form of new, aligned ones included, so free suits
// every delete. Releasing memory is not counted.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

// malloc-family calls made directly (JUCE's HeapBlock uses them) are counted too.
extern "C"
{

void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t n, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (n, size);
}

// Counts as one allocation per call, even if the block could be resized in place.
void* realloc (void* p, std::size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

int pthread_mutex_lock (pthread_mutex_t* m)
{
    noteLock();
    return next (realMutexLock, "pthread_mutex_lock") (m);
}

// Counts the attempt, whether or not the lock is obtained.
int pthread_mutex_trylock (pthread_mutex_t* m)
{
    noteLock();
    return next (realMutexTryLock, "pthread_mutex_trylock") (m);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* l)
{
    noteLock();
    return next (realReadLock, "pthread_rwlock_rdlock") (l);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* l)
{
    noteLock();
    return next (realWriteLock, "pthread_rwlock_wrlock") (l);
}
}
