/*
 * Replaces the allocation operators, malloc, calloc, realloc and pthread's lock calls, and counts
 * those a thread makes while its probe is alive. Each allocating or locking replacement first
 * notes its direct caller's address, then has the real function do the work. A call counts when
 * its thread is probing and not printing a trace, and its caller lies in the chosen scope and
 * outside the ignored ranges. Probe state and counts belong to a thread, but the ranges are shared
 * by all, so they are set up before probing.
 */
#include "Realtime.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>
#include <link.h>
#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <cstdlib>
#include <new>

// glibc's own entry points: the replacements forward to these, since calling malloc from malloc
// would recurse without end.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);

namespace
{
thread_local bool probing = false;
thread_local vorn::test::RealtimeCounts counted;

// The address ranges calls must come from to count, when there are any.
struct Range
{
    std::uintptr_t from, to;
};
// Fixed arrays, because they are searched inside malloc and must not allocate.
std::array<Range, 32> scope;
std::atomic<int> scopeSize { -1 }; // -1: every call counts
std::array<Range, 4096> ignored;
std::atomic<int> ignoredSize { 0 };

// Ignored ranges are checked first and win over the scope. At size -1 they are not consulted at
// all; at size 0, when no loaded object matched, nothing counts.
bool inScope (const void* caller) noexcept
{
    const int size = scopeSize.load();
    if (size < 0)
        return true;
    const auto address = reinterpret_cast<std::uintptr_t> (caller);
    for (int i = 0, n = ignoredSize.load(); i < n; ++i)
        if (address >= ignored[(size_t) i].from && address < ignored[(size_t) i].to)
            return false;
    for (int i = 0; i < size; ++i)
        if (address >= scope[(size_t) i].from && address < scope[(size_t) i].to)
            return true;
    return false;
}

// A macro, because the return address must be taken in the replacement itself; inside a helper it
// could point back into this file.
#define VORN_CALLER __builtin_extract_return_addr (__builtin_return_address (0))

// With VORN_REALTIME_TRACE set, the first calls counted print where they come from.
thread_local bool tracing = false;
std::atomic<int> traced { 0 };

void trace() noexcept
{
    static const bool wanted = std::getenv ("VORN_REALTIME_TRACE") != nullptr;
    // traced is shared between threads, so six traces are printed in all, not six per thread.
    if (! wanted || tracing || traced.fetch_add (1) >= 6)
        return;
    // backtrace may allocate or lock, which would lead back here; while this is set, nothing on
    // this thread counts.
    tracing = true;
    void* frames[24];
    const int n = backtrace (frames, 24);
    // Writes straight to standard error, where backtrace_symbols would allocate its result.
    backtrace_symbols_fd (frames, n, 2);
    write (2, "----\n", 5);
    tracing = false;
}

void noteAllocation (const void* caller) noexcept
{
    if (probing && ! tracing && inScope (caller))
    {
        ++counted.allocations;
        trace();
    }
}

void noteLock (const void* caller) noexcept
{
    if (probing && ! tracing && inScope (caller))
    {
        ++counted.locks;
        trace();
    }
}

void* allocate (std::size_t size, const void* caller)
{
    noteAllocation (caller);
    // malloc may return null for size 0, but operator new may not, so one byte is requested.
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment, const void* caller)
{
    noteAllocation (caller);
    const auto a = static_cast<std::size_t> (alignment);
    // The size is rounded up to a multiple of the alignment: 100 bytes at 64 become (100 + 63) /
    // 64 * 64 = 128.
    if (void* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}

// Finds the real function behind an interposed one; no static locals, whose guards could lock.
template <typename Fn>
Fn next (std::atomic<Fn>& cache, const char* name)
{
    auto fn = cache.load();
    // Two threads may both look the name up at first, but they store the same address. RTLD_NEXT
    // skips the definition in this object, which would otherwise call itself.
    if (fn == nullptr)
    {
        fn = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
        cache.store (fn);
    }
    return fn;
}

using MutexFn = int (*) (pthread_mutex_t*);
using RwLockFn = int (*) (pthread_rwlock_t*);
std::atomic<MutexFn> realMutexLock, realMutexTryLock;
std::atomic<RwLockFn> realReadLock, realWriteLock;
} // namespace

namespace vorn::test
{
void countOnlyCallsFrom (const char* name)
{
    // Both lists are emptied, so functions to ignore have to be named after this call.
    scopeSize.store (-1);
    ignoredSize.store (0);
    void* frames[4];
    backtrace (frames, 4); // loads what backtrace needs now, not inside a probe
    if (name != nullptr)
        alsoCountCallsFrom (name);
}

void alsoCountCallsFrom (const char* name)
{
    struct Search
    {
        const char* name;
        // New ranges go behind those already held, or start at 0 when every call counted until
        // now.
        int found = 0;
    } search { name, std::max (0, scopeSize.load()) };
    // A plain C callback cannot capture, so search travels through data. Returning 0 moves on to
    // the next object, so each one whose path matches adds its segments while there is room.
    dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* data)
                     {
                         auto& s = *static_cast<Search*> (data);
                         if (info->dlpi_name == nullptr || std::strstr (info->dlpi_name, s.name) == nullptr)
                             return 0;
                         for (int i = 0; i < info->dlpi_phnum && s.found < (int) scope.size(); ++i)
                             if (info->dlpi_phdr[i].p_type == PT_LOAD)
                             {
                                 // Segment addresses are relative to the load address: base
                                 // 0x7000, p_vaddr 0x1000 and size 0x200 cover 0x8000 up to, but
                                 // not including, 0x8200.
                                 const auto from = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr;
                                 scope[(size_t) s.found++] = { from, from + info->dlpi_phdr[i].p_memsz };
                             }
                         return 0;
                     },
                     &search);
    // Stored last, so a thread that sees the new size also finds the ranges filled in.
    scopeSize.store (search.found);
}

// Reads the object's symbols from nm and appends the matching functions' ranges to those already
// ignored. Returns 0 when the object is not loaded or the command cannot be started.
int ignoreCallsFromFunctions (const char* name, const char* const* prefixes, int numPrefixes)
{
    struct Search
    {
        const char* name;
        std::string path;
        std::uintptr_t base = 0;
    } search { name, {} };
    dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* data)
                     {
                         auto& s = *static_cast<Search*> (data);
                         if (info->dlpi_name != nullptr && std::strstr (info->dlpi_name, s.name) != nullptr)
                         {
                             // A later match replaces an earlier one, so name should fit a single
                             // object.
                             s.path = info->dlpi_name;
                             s.base = info->dlpi_addr;
                         }
                         return 0;
                     },
                     &search);
    if (search.path.empty())
        return 0;
    const std::string command = "nm -C -S --defined-only '" + search.path + "'";
    FILE* pipe = popen (command.c_str(), "r");
    if (pipe == nullptr)
        return 0;
    int found = ignoredSize.load();
    char line[4096];
    while (std::fgets (line, sizeof line, pipe) != nullptr && found < (int) ignored.size())
    {
        unsigned long long address = 0, size = 0;
        char type = 0;
        int consumed = 0;
        // %n does not add to the result, so 3 means address, size and type were read; consumed is
        // then where the name starts, which may hold spaces. Types t and T are code.
        if (std::sscanf (line, "%llx %llx %c %n", &address, &size, &type, &consumed) < 3 || (type != 't' && type != 'T'))
            continue;
        const char* function = line + consumed;
        for (int i = 0; i < numPrefixes; ++i)
            if (std::strncmp (function, prefixes[i], std::strlen (prefixes[i])) == 0)
            {
                ignored[(size_t) found++] = { search.base + address, search.base + address + size };
                // One range per symbol, even if several prefixes fit.
                break;
            }
    }
    pclose (pipe);
    const int added = found - ignoredSize.load();
    ignoredSize.store (found);
    return added;
}

RealtimeProbe::RealtimeProbe()
{
    // The counters belong to the thread, not the probe: a second probe on it would clear the first
    // one's counts and stop its counting on leaving, so keep one alive at a time.
    counted = {};
    probing = true;
}

RealtimeProbe::~RealtimeProbe()
{
    probing = false;
}

RealtimeCounts RealtimeProbe::counts() const
{
    // These are the calling thread's counters, so ask on the thread that made the probe.
    return counted;
}
} // namespace vorn::test

void* operator new (std::size_t size) { return allocate (size, VORN_CALLER); }
void* operator new[] (std::size_t size) { return allocate (size, VORN_CALLER); }
// Failure is a null pointer here, so this cannot go through allocate, which throws.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation (VORN_CALLER);
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation (VORN_CALLER);
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a, VORN_CALLER); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a, VORN_CALLER); }
// Freeing is not counted. free accepts memory from both __libc_malloc and aligned_alloc, so all
// forms share it.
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
    noteAllocation (VORN_CALLER);
    return __libc_malloc (size);
}

void* calloc (std::size_t n, std::size_t size)
{
    noteAllocation (VORN_CALLER);
    return __libc_calloc (n, size);
}

// Counts once per call, even if the block is resized in place.
void* realloc (void* p, std::size_t size)
{
    noteAllocation (VORN_CALLER);
    return __libc_realloc (p, size);
}

int pthread_mutex_lock (pthread_mutex_t* m)
{
    noteLock (VORN_CALLER);
    return next (realMutexLock, "pthread_mutex_lock") (m);
}

// Counted before the attempt, so a try that finds the mutex taken counts too.
int pthread_mutex_trylock (pthread_mutex_t* m)
{
    noteLock (VORN_CALLER);
    return next (realMutexTryLock, "pthread_mutex_trylock") (m);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* l)
{
    noteLock (VORN_CALLER);
    return next (realReadLock, "pthread_rwlock_rdlock") (l);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* l)
{
    noteLock (VORN_CALLER);
    return next (realWriteLock, "pthread_rwlock_wrlock") (l);
}
}
