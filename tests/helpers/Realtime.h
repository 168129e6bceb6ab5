#pragma once

// Counts heap allocations and lock calls made by the calling thread while a probe is alive.
// The test binary replaces the global allocation functions and interposes pthread's lock calls.
namespace vorn::test
{
struct RealtimeCounts
{
    long allocations = 0;
    long locks = 0;
};

// From now on only calls made from the loaded objects whose path contains name count (a plug-in's
// binary, not the host around it); nullptr counts every call again.
void countOnlyCallsFrom (const char* name);
// ... and also those from another object (the dynamic loader, which allocates a thread's copy of
// a plug-in's thread_local at its first touch on that thread).
void alsoCountCallsFrom (const char* name);

// Calls made directly from the functions of that object whose names (as nm -C prints them) start
// with one of prefixes no longer count: a wrapper's own, to see what the code under it does.
// Returns the number of functions found.
int ignoreCallsFromFunctions (const char* name, const char* const* prefixes, int numPrefixes);

class RealtimeProbe
{
public:
    RealtimeProbe();
    ~RealtimeProbe();
    RealtimeCounts counts() const;
};
} // namespace vorn::test
