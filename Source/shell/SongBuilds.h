#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <optional>

namespace vorn
{
// A build of the song: the song position of its note, in quarter notes, and the note.
struct SongBuild
{
    double beat = 0.0;
    int note = 60;
    juce::int64 sample = -1; // the host's sample position of the note, where it reports one
};

// The builds the plug-in has heard in the song, so that playback started, looped or moved inside
// one plays it from there. Sorted by beat, at most capacity of them. No allocation, no lock: the
// audio thread owns it.
class SongBuilds
{
public:
    static constexpr int capacity = 1000;

    int size() const noexcept { return count; }
    const SongBuild& operator[] (int i) const noexcept { return builds[(size_t) i]; }

    // The latest build whose note falls at or before beat.
    std::optional<SongBuild> lastAtOrBefore (double beat) const noexcept;
    // A note at beat, within tolerance of a known build, is that build (its note may have
    // changed); anywhere else it is a new one. When all places are taken, the build farthest
    // from it makes room.
    void learn (double beat, int note, double tolerance, juce::int64 sample = -1) noexcept;
    // The builds in [from, to) that no note in heard (within tolerance) played again: their notes
    // are gone. True if any was forgotten.
    bool forgetUnplayed (double from, double to, const double* heard, int numHeard, double tolerance) noexcept;
    void clear() noexcept { count = 0; }

    // As saved with the project: "beat:note" or "beat:note:sample" with spaces between them.
    juce::String toText() const;
    // Nothing (and false) for text that is not such a list, a list longer than capacity, or a
    // place or note out of range: a damaged or foreign list is ignored whole.
    bool fromText (const juce::String& text);

private:
    std::array<SongBuild, capacity> builds {};
    int count = 0;
};

// Hands the song's builds between the audio thread, which learns them, and the message thread,
// which saves them with the project and restores them, without a lock on the audio thread.
class SongBuildsExchange
{
public:
    // Audio thread: takes a restored list, if one waits, into builds. True if it did.
    bool adopt (SongBuilds& builds) noexcept;
    // Audio thread: makes builds what a save reads.
    void publish (const SongBuilds& builds) noexcept;

    // Message thread: the list a save writes (a restored one not yet taken, or the last published).
    SongBuilds read() const;
    // Message thread: the list the audio thread takes at its next block.
    void restore (const SongBuilds& builds);

private:
    enum PendingState { none, ready, taking, writing };

    SongBuilds pending;
    std::atomic<int> pendingState { none };

    // A sequence lock: odd while the audio thread writes the copy.
    std::atomic<unsigned> sequence { 0 };
    std::array<std::atomic<double>, SongBuilds::capacity> beats {};
    std::array<std::atomic<int>, SongBuilds::capacity> notes {};
    std::array<std::atomic<juce::int64>, SongBuilds::capacity> samples {};
    std::atomic<int> published { 0 };
};
} // namespace vorn
