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

class RealtimeProbe
{
public:
    RealtimeProbe();
    ~RealtimeProbe();
    RealtimeCounts counts() const;
};
} // namespace vorn::test
