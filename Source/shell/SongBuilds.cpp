/*
 * Finds builds by song position with binary searches that need the array in beat order, and turns
 * the list into text and back. The exchange carries whole lists both ways between two threads. A
 * restored list waits in pending, guarded by a state flag, until adopt copies it; the other way,
 * publish writes a copy under a sequence counter, and read retries until no write disturbed it. A
 * waiting restored list comes first in read, so a save right after a restore does not write older
 * builds.
 */
#include "SongBuilds.h"

#include <algorithm>
#include <thread>

namespace vorn
{
namespace
{
// Song positions a project can hold: 0 up to about 11 days at 300 BPM.
constexpr double latestBeat = 1.0e7;
} // namespace

std::optional<SongBuild> SongBuilds::lastAtOrBefore (double beat) const noexcept
{
    const auto end = builds.begin() + count;
    // The first build after beat, so the answer is the one before it: with builds at 4, 8 and 12,
    // 8 and 11.9 both give 8, and 3 gives nothing.
    const auto after = std::upper_bound (builds.begin(), end, beat, [] (double b, const SongBuild& build) { return b < build.beat; });
    if (after == builds.begin())
        return std::nullopt;
    return *(after - 1);
}

void SongBuilds::learn (double beat, int note, double tolerance, juce::int64 sample) noexcept
{
    if (! std::isfinite (beat) || beat < 0.0 || beat > latestBeat)
        return;
    const auto end = builds.begin() + count;
    // The first build not before the window: for beat 8.01 and tolerance 0.05 the search starts at
    // 7.96, and a build at 8.0 matches.
    auto at = std::lower_bound (builds.begin(), end, beat - tolerance, [] (const SongBuild& build, double b) { return build.beat < b; });
    if (at != end && at->beat <= beat + tolerance)
    {
        // The stored beat stays as first learned, so the order holds and small offsets between
        // passes do not add up.
        at->note = note;
        at->sample = sample;
        return;
    }
    if (count == capacity)
    {
        // the farthest of the first and the last makes room
        const auto index = (int) (at - builds.begin());
        if (std::abs (builds.front().beat - beat) > std::abs (builds[(size_t) count - 1].beat - beat))
        {
            std::move (builds.begin() + 1, at, builds.begin());
            at = builds.begin() + std::max (0, index - 1);
        }
        --count;
    }
    std::move_backward (at, builds.begin() + count, builds.begin() + count + 1);
    *at = { beat, note, sample };
    ++count;
}

bool SongBuilds::forgetUnplayed (double from, double to, const double* heard, int numHeard, double tolerance) noexcept
{
    const auto played = [&] (double beat)
    {
        for (int i = 0; i < numHeard; ++i)
            if (std::abs (heard[i] - beat) <= tolerance)
                return true;
        return false;
    };
    const auto end = builds.begin() + count;
    // The range is half open, so a build exactly at to stays. remove_if keeps the others in order;
    // with numHeard 0, every build in the range goes.
    const auto kept = std::remove_if (builds.begin(), end, [&] (const SongBuild& build)
                                      { return build.beat >= from && build.beat < to && ! played (build.beat); });
    const bool forgot = kept != end;
    count = (int) (kept - builds.begin());
    return forgot;
}

juce::String SongBuilds::toText() const
{
    juce::String text;
    text.preallocateBytes ((size_t) count * 16);
    for (int i = 0; i < count; ++i)
    {
        if (i > 0)
            text << " ";
        text << juce::String (builds[(size_t) i].beat, 9) << ":" << builds[(size_t) i].note;
        if (builds[(size_t) i].sample >= 0)
            text << ":" << builds[(size_t) i].sample;
    }
    return text;
}

bool SongBuilds::fromText (const juce::String& text)
{
    // Cleared first and parsed into a separate list, so a refusal at any token leaves this one
    // empty. Empty text has no tokens and succeeds.
    clear();
    // the longest a full list can be (24 + 3 + 15 digits and three separators a build), checked
    // before a damaged state's text is split at all
    if (text.length() > capacity * 45)
        return false;
    const auto tokens = juce::StringArray::fromTokens (text, " ", "");
    if (tokens.size() > capacity)
        return false;
    SongBuilds read;
    for (const auto& token : tokens)
    {
        const auto parts = juce::StringArray::fromTokens (token, ":", "");
        const auto digits = [] (const juce::String& t, int most, const char* allowed)
        { return t.isNotEmpty() && t.length() <= most && t.containsOnly (allowed); };
        if (parts.size() < 2 || parts.size() > 3 || ! digits (parts[0], 24, "0123456789.") || ! digits (parts[1], 3, "0123456789")
            || (parts.size() == 3 && ! digits (parts[2], 15, "0123456789")))
            return false;
        const double beat = parts[0].getDoubleValue();
        const int note = parts[1].getIntValue();
        const juce::int64 sample = parts.size() == 3 ? parts[2].getLargeIntValue() : -1;
        // Beats must rise strictly, as the binary searches rely on their order; duplicates are
        // refused too.
        if (beat > latestBeat || note > 127 || (read.count > 0 && beat <= read.builds[(size_t) read.count - 1].beat))
            return false;
        read.builds[(size_t) read.count++] = { beat, note, sample };
    }
    *this = read;
    return true;
}

//==============================================================================
bool SongBuildsExchange::adopt (SongBuilds& builds) noexcept
{
    int expected = ready;
    // Gives up at once unless a list is ready, so the audio thread does not wait. While the state
    // is taking, restore leaves pending alone.
    if (! pendingState.compare_exchange_strong (expected, taking))
        return false;
    builds = pending;
    // Published before the state returns to none: a read that sees none then finds the restored
    // builds in the copy, not the older ones.
    publish (builds);
    pendingState.store (none);
    return true;
}

void SongBuildsExchange::publish (const SongBuilds& builds) noexcept
{
    const auto s = sequence.load (std::memory_order_relaxed);
    // An odd count marks a write in progress, as in 4, 5, then 6 when done. The fence keeps new
    // values from being seen without the odd count.
    sequence.store (s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);
    for (int i = 0; i < builds.size(); ++i)
    {
        beats[(size_t) i].store (builds[i].beat, std::memory_order_relaxed);
        notes[(size_t) i].store (builds[i].note, std::memory_order_relaxed);
        samples[(size_t) i].store (builds[i].sample, std::memory_order_relaxed);
    }
    published.store (builds.size(), std::memory_order_relaxed);
    sequence.store (s + 2, std::memory_order_release);
}

SongBuilds SongBuildsExchange::read() const
{
    const auto state = pendingState.load();
    // Needs no lock: restore, the only writer of pending, runs on this same thread, and adopt only
    // copies from it.
    if (state == ready || state == taking)
        return pending;

    SongBuilds result;
    for (;;)
    {
        const auto before = sequence.load (std::memory_order_acquire);
        if ((before & 1u) == 0)
        {
            result.clear();
            const int count = std::clamp (published.load (std::memory_order_relaxed), 0, SongBuilds::capacity);
            // Tolerance 0 merges only equal beats. Values mixed from two writes do no harm, as the
            // pass is dropped if the count moved.
            for (int i = 0; i < count; ++i)
                result.learn (beats[(size_t) i].load (std::memory_order_relaxed),
                              notes[(size_t) i].load (std::memory_order_relaxed), 0.0,
                              samples[(size_t) i].load (std::memory_order_relaxed));
            std::atomic_thread_fence (std::memory_order_acquire);
            if (sequence.load (std::memory_order_relaxed) == before)
                return result;
        }
        std::this_thread::yield();
    }
}

void SongBuildsExchange::restore (const SongBuilds& builds)
{
    for (;;)
    {
        int expected = pendingState.load();
        // A list not yet taken may be replaced, so the latest restore wins. In writing, adopt
        // finds nothing ready and moves on.
        if (expected != taking && pendingState.compare_exchange_strong (expected, writing))
            break;
        std::this_thread::yield(); // the audio thread is copying the last one: microseconds
    }
    pending = builds;
    pendingState.store (ready);
}
} // namespace vorn
