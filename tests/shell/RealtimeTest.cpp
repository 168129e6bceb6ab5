/*
 * Counts heap allocations and lock acquisitions made during the processor's audio callback and
 * expects none. A first test shows that the probe registers both kinds of event, since zero counts
 * would otherwise prove nothing. The other two drive the processor through thousands of random
 * blocks and through a simulated song, doing the host's work first and creating a fresh probe just
 * before each callback. Counts are summed over the run and checked at its end.
 */
#include "shell/PluginProcessor.h"
#include "helpers/Realtime.h"
#include "helpers/Song.h"
#include "helpers/Render.h"

#include <gtest/gtest.h>

using vorn::test::RealtimeProbe;

TEST (Realtime, ProbeSeesAllocationsAndLocks)
{
    RealtimeProbe probe;
    // The upper bound is exclusive, so the size is 1 to 99: an empty vector might not allocate.
    std::vector<int> allocated ((size_t) juce::Random::getSystemRandom().nextInt ({ 1, 100 }));
    std::mutex m;
    m.lock();
    m.unlock();
    juce::CriticalSection cs;
    cs.enter();
    cs.exit();
    EXPECT_GE (probe.counts().allocations, 1);
    EXPECT_GE (probe.counts().locks, 2);
}

// Once prepared, the audio callback neither allocates nor locks, whatever the host and the editor do
// between blocks: notes, preview requests, parameter changes, tempo changes, odd block sizes.
TEST (Realtime, ProcessBlockNeitherAllocatesNorLocks)
{
    constexpr int maxBlock = 1024;
    VornRiserProcessor processor;
    vorn::test::FakePlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000, maxBlock);

    juce::AudioBuffer<float> buffer (2, maxBlock);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    // The fixed seed gives the same sequence of host actions on every run.
    juce::Random random (7);
    const auto& parameters = processor.getParameters();

    long allocations = 0, locks = 0;
    for (int block = 0; block < 6000; ++block)
    {
        midi.clear();
        if (block % 97 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1 + random.nextInt (16), random.nextInt (128), (juce::uint8) 100),
                           random.nextInt (64));
        // Positions are drawn before the block's own size, so an event can lie past the end of a
        // short block.
        if (block % 31 == 0) // the block is split at each of these
            for (int k = 0; k < 3; ++k)
                midi.addEvent (k == 1 ? juce::MidiMessage::allNotesOff (1) : juce::MidiMessage::noteOn (1, 60, 0.8f),
                               random.nextInt (maxBlock));
        playHead.playing = block % 400 < 350; // the host stops and starts its transport
        if (block % 89 == 0)
            processor.previewCommand = 1 + random.nextInt (2);
        if (block % 5 == 0)
            parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());
        // Every 300th block, the first included, reports no tempo; the rest report 60 to 259.
        playHead.bpm = block % 300 == 0 ? std::optional<double>() : std::optional<double> (60 + random.nextInt (200));
        // The last argument reuses the storage already held when the size changes.
        buffer.setSize (2, 1 + random.nextInt (maxBlock), false, false, true);

        // Created only now, so that the MIDI, parameter and buffer work above stays out of the
        // counts.
        RealtimeProbe probe;
        processor.processBlock (buffer, midi);
        allocations += probe.counts().allocations;
        locks += probe.counts().locks;
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
}

// The same while the song plays: playback started inside builds, loops, jumps, chased notes, a tempo
// map, builds learnt and forgotten, and a project's builds restored between blocks.
TEST (Realtime, FollowingTheSongNeitherAllocatesNorLocks)
{
    VornRiserProcessor processor;
    processor.prepareToPlay (48000, 1024);
    // The tempo climbs from 110 towards 144 over 17 beats, then falls back; a 7/8 bar is 3.5
    // quarter notes.
    vorn::test::Song song (48000, 30 * 48000, [] (double beat) { return 110.0 + 2.0 * std::fmod (beat, 17.0); }, 7, 8);
    for (int bar = 1; bar < 12; ++bar)
        song.notes.push_back ({ 3.5 * bar, 50 + bar, bar % 3 == 0 ? 8.0 : 0.25 });

    long allocations = 0, locks = 0;
    juce::Random random (3);
    vorn::test::Song::Playback p;
    p.blockSize = [&random] { return 1 + random.nextInt (1024); };
    p.chaseNotes = true;
    int blocks = 0;
    juce::MemoryBlock state;
    p.process = [&] (juce::AudioProcessor& plugin, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        // The state stays empty throughout the first pass, so restores begin only in the later
        // ones.
        if (++blocks % 200 == 0 && state.getSize() > 0)
            plugin.setStateInformation (state.getData(), (int) state.getSize()); // on another thread in a host
        RealtimeProbe probe;
        plugin.processBlock (buffer, midi);
        allocations += probe.counts().allocations;
        locks += probe.counts().locks;
    };
    p.samples = song.length();
    song.play (processor, p);
    processor.getStateInformation (state);
    for (const long from : { 48000L * 3, 48000L * 7 + 123, 48000L * 11 })
    {
        p.from = from;
        p.samples = 48000 * 6;
        p.loopStart = from + 48000;
        p.loopEnd = from + 48000 * 2;
        song.play (processor, p);
        p.loopStart = p.loopEnd = -1;
        p.jumpAt = 30000;
        // The first round starts at sample 144000, plays 30000 samples, then jumps back to 72000.
        p.jumpTo = from / 2;
        song.play (processor, p);
        p.jumpAt = p.jumpTo = -1;
    }
    // Without learnt builds the zero counts would say little about following a song.
    EXPECT_GT (processor.getSongBuilds().size(), 5);
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
}
