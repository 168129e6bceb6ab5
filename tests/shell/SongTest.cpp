// Builds locked to the host's song: playback started, looped or moved inside a build plays it from
// there, the drop falls on the host's bar line whatever its tempo map and meter, and every pass of
// a build is the same.
#include "helpers/Song.h"
#include "shell/PluginProcessor.h"

#include <gtest/gtest.h>

#include <iostream>

using vorn::test::Song;
using vorn::test::SongNote;

namespace
{
constexpr double sr = 48000.0;
const long fade = std::lround (vorn::RiserEngine::edgeFadeSeconds * sr);

std::function<int()> fixedBlocks (int size)
{
    return [size] { return size; };
}

std::function<int()> varyingBlocks()
{
    auto random = std::make_shared<juce::Random> (11);
    return [random] { return 1 + random->nextInt (1500); };
}

struct SongFixture : testing::Test
{
    std::unique_ptr<VornRiserProcessor> processor = std::make_unique<VornRiserProcessor>();

    SongFixture() { prepare (*processor); }

    static void prepare (VornRiserProcessor& p, int blockSize = 8192)
    {
        p.prepareToPlay (sr, blockSize);
        set (p, "length", 1); // 2 bars
        set (p, "reverb", 0); // every layer is exact; the reverb has a test of its own
    }

    static void set (VornRiserProcessor& p, const char* id, float rawValue)
    {
        auto* parameter = p.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (rawValue));
    }

    Song::Heard play (const Song& song, long from, long samples, std::function<int()> blocks = fixedBlocks (512))
    {
        Song::Playback p;
        p.from = from;
        p.samples = samples;
        p.blockSize = std::move (blocks);
        return song.play (*processor, p);
    }
};

Song steadySong (double bpm = 128.0, int numerator = 4, int denominator = 4)
{
    Song song (sr, (long) (40 * 60.0 / bpm * sr), [bpm] (double) { return bpm; }, numerator, denominator);
    song.notes.push_back ({ 4.0, 62, 0.25 }); // bar 2
    return song;
}
} // namespace

// Playback started at 20 places inside a build, in 64- and 1024-sample blocks and blocks of any
// size: after the start's 3 ms fade-in, every sample is the whole pass's.
TEST_F (SongFixture, PlaybackStartedInsideABuildPlaysItFromThere)
{
    const auto song = steadySong();
    const long note = song.sampleAt (4.0), drop = song.sampleAt (12.0);
    const auto whole = play (song, 0, song.length()); // learns the build
    ASSERT_GT (vorn::test::difference (whole, Song::Heard { std::vector<float> (whole.stereo.size()), whole.played }, note).largest, 0.1f);

    for (const auto& [name, blocks] : { std::pair { "64", fixedBlocks (64) }, { "1024", fixedBlocks (1024) },
                                        { "varying", varyingBlocks() } })
        for (int k = 0; k < 20; ++k)
        {
            // from the first sample after the note to a block before the drop
            const long from = k == 19 ? drop - 1100 : note + 1 + (drop - note) * k / 20 + 37 * k;
            SCOPED_TRACE (testing::Message() << name << "-sample blocks, from " << (from - note) << " samples into the build");
            const auto part = play (song, from, song.length() - from, blocks);
            EXPECT_EQ (vorn::test::difference (whole, part, from + fade).largest, 0.0f);
            EXPECT_EQ (vorn::test::lastSound (part, drop + 1), vorn::test::lastSound (whole, drop + 1)) << "the drop";
        }
}

// The reverb, which holds more than the build renders its way in from, joins the whole pass within
// -60 dB of the build's level half a second after the start.
TEST_F (SongFixture, TheReverbJoinsWithinHalfASecond)
{
    set (*processor, "reverb", 1);
    const auto song = steadySong();
    const auto whole = play (song, 0, song.length());
    float level = 0.0f;
    for (const float x : whole.stereo)
        level = std::max (level, std::abs (x));
    for (const double beat : { 5.0, 8.5, 11.5 })
    {
        const long from = song.sampleAt (beat);
        const auto part = play (song, from, song.length() - from, fixedBlocks (1024));
        const auto d = vorn::test::difference (whole, part, from + (long) (0.5 * sr));
        EXPECT_LT (juce::Decibels::gainToDecibels (d.largest / level), -60.0f) << "from beat " << beat;
    }
}

// A loop over the build's last bar, three times round, and jumps back and forward: each pass is the
// whole pass.
TEST_F (SongFixture, LoopsAndJumpsPlayTheBuildFromWhereTheyLand)
{
    const auto song = steadySong();
    const auto whole = play (song, 0, song.length());
    const long barStart = song.sampleAt (8.0), drop = song.sampleAt (12.0);

    Song::Playback loop;
    loop.from = barStart;
    loop.loopStart = barStart;
    loop.loopEnd = drop + 1000;
    loop.samples = 3 * (loop.loopEnd - barStart);
    loop.blockSize = fixedBlocks (1024);
    const auto looped = song.play (*processor, loop);
    EXPECT_EQ (vorn::test::difference (whole, looped, barStart + fade).largest, 0.0f) << "the last pass round the loop";

    for (const auto& [jumpFrom, jumpTo] : { std::pair { 5.0, 9.5 }, { 11.0, 6.0 } })
    {
        SCOPED_TRACE (testing::Message() << "from beat " << jumpFrom << " to " << jumpTo);
        Song::Playback jump;
        jump.from = song.sampleAt (jumpFrom);
        jump.jumpAt = 20000;
        jump.jumpTo = song.sampleAt (jumpTo);
        jump.samples = jump.jumpAt + drop - jump.jumpTo + 4800;
        const auto jumped = song.play (*processor, jump);
        EXPECT_EQ (vorn::test::difference (whole, jumped, jump.from + fade, jump.from + jump.jumpAt).largest, 0.0f);
        EXPECT_EQ (vorn::test::difference (whole, jumped, jump.jumpTo + fade, drop + 4800).largest, 0.0f);
    }
}

// A host that chases notes sends the build's note when playback starts inside it: the build goes on
// from the song's place, it does not start again.
TEST_F (SongFixture, AChasedNoteContinuesTheBuild)
{
    auto song = steadySong();
    song.notes.front().length = 8.0; // a note as long as the build
    const auto whole = play (song, 0, song.length());
    Song::Playback chased;
    chased.from = song.sampleAt (9.0);
    chased.samples = song.length() - chased.from;
    chased.chaseNotes = true;
    const auto heard = song.play (*processor, chased);
    EXPECT_EQ (vorn::test::difference (whole, heard, chased.from + fade).largest, 0.0f);
}

// The drop falls on the host's bar line: in a tempo ramp from 120 to 150 BPM across the build, and
// in 3/4, 6/8 and 7/8, whose bars are three, three and three and a half quarter notes.
TEST_F (SongFixture, TheDropFallsOnTheHostsBarLine)
{
    set (*processor, "tail", 1); // "Corte seco": the last sound is the drop
    for (const auto& c : vorn::test::timingsToFollow())
    {
        SCOPED_TRACE (c.name);
        Song song (sr, (long) (14.0 * sr), c.tempo, c.numerator, c.denominator);
        const double bar = 4.0 * c.numerator / c.denominator;
        song.notes.push_back ({ bar, 62, 0.25 }); // on bar 2
        const long drop = song.sampleAt (3 * bar);   // 2 bars later
        for (const auto& [name, blocks] : { std::pair { "1024", fixedBlocks (1024) }, { "varying", varyingBlocks() } })
        {
            const auto heard = play (song, 0, song.length(), blocks);
            EXPECT_NEAR ((double) vorn::test::lastSound (heard, song.length()), (double) drop - 1, 1.0) << name << "-sample blocks";
        }
    }
}

// A tempo change before the build (an intro slower than the drop section) changes nothing of it: a
// start in the middle is the whole pass.
TEST_F (SongFixture, ATempoChangeBeforeTheBuildKeepsStartsInTheMiddleExact)
{
    Song song (sr, (long) (12.0 * sr), [] (double beat) { return beat < 3.0 ? 100.0 : 128.0; });
    song.notes.push_back ({ 4.0, 62, 0.25 });
    const auto whole = play (song, 0, song.length());
    for (const double beat : { 5.0, 9.5 })
    {
        const long from = song.sampleAt (beat);
        const auto part = play (song, from, song.length() - from, fixedBlocks (1024));
        EXPECT_EQ (vorn::test::difference (whole, part, from + fade).largest, 0.0f) << "from beat " << beat;
    }
}

// In a tempo ramp a start in the middle still drops on the host's bar line. Its hits fall on the
// whole pass's beats, but its tone and noise are worked out as if the tempo had held since the
// note, so its samples are not the whole pass's: the figure is printed.
TEST_F (SongFixture, InATempoRampAStartInTheMiddleDropsOnTheBarLine)
{
    set (*processor, "tail", 1);
    Song song (sr, (long) (12.0 * sr), [] (double beat) { return 120.0 + 30.0 * juce::jlimit (0.0, 1.0, (beat - 4.0) / 8.0); });
    song.notes.push_back ({ 4.0, 62, 0.25 });
    const auto whole = play (song, 0, song.length());
    const long drop = song.sampleAt (12.0);
    for (const double beat : { 6.0, 9.5, 11.5 })
    {
        const long from = song.sampleAt (beat);
        const auto part = play (song, from, song.length() - from, fixedBlocks (1024));
        EXPECT_NEAR ((double) vorn::test::lastSound (part, song.length()), (double) drop - 1, 1.0) << "from beat " << beat;
        std::cout << "[ figures  ] tempo ramp, from beat " << beat << ": largest difference from the whole pass "
                  << vorn::test::difference (whole, part, from + fade).largest << "\n";
    }
}

// Two notes of one sound in one pass sound alike; a note moved between passes becomes a new
// build and the old one is forgotten once playback passes its place.
TEST_F (SongFixture, EveryNoteOfASoundIsTheSameBuildAndMovedNotesMoveIt)
{
    auto song = steadySong();
    song.notes.push_back ({ 24.0, 62, 0.25 });
    const auto heard = play (song, 0, song.length());
    const long first = song.sampleAt (4.0), second = song.sampleAt (24.0), length = song.sampleAt (12.0) - first;
    float largest = 0.0f;
    for (long n = 0; n < length; ++n)
        for (int c = 0; c < 2; ++c)
            largest = std::max (largest, std::abs (heard.stereo[(size_t) (first + n) * 2 + (size_t) c]
                                                   - heard.stereo[(size_t) (second + n) * 2 + (size_t) c]));
    EXPECT_EQ (largest, 0.0f);

    // the first note moves two beats later
    song.notes.front().beat = 6.0;
    const long inside = song.sampleAt (9.0);
    const auto beforeItIsPassed = play (song, inside, 48000);
    EXPECT_EQ (vorn::test::difference (heard, beforeItIsPassed, inside + fade).largest, 0.0f) << "still the build heard";
    const auto moved = play (song, 0, song.length());
    const auto afterwards = play (song, inside, 48000);
    EXPECT_EQ (vorn::test::difference (moved, afterwards, inside + fade).largest, 0.0f) << "the build of the moved note";
    EXPECT_GT (vorn::test::difference (heard, afterwards, inside + fade).largest, 0.01f);

    // a note deleted is forgotten once playback has passed its place
    song.notes.clear();
    play (song, 0, song.length());
    const auto nothing = play (song, inside, 48000);
    EXPECT_EQ (vorn::test::lastSound (nothing, song.length()), -1);
}

// The builds the song taught the plug-in are kept with the project: a restored instance plays
// from the middle of one at once; a project saved before (or a damaged list) learns them again.
TEST_F (SongFixture, TheSongsBuildsAreKeptWithTheProject)
{
    const auto song = steadySong();
    const auto whole = play (song, 0, song.length());
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    ASSERT_EQ (processor->getSongBuilds().size(), 1);

    const long inside = song.sampleAt (7.0);
    processor = std::make_unique<VornRiserProcessor>();
    prepare (*processor);
    processor->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (processor->getSongBuilds().size(), 1) << "before any block";
    const auto restored = play (song, inside, 48000);
    EXPECT_EQ (vorn::test::difference (whole, restored, inside + fade).largest, 0.0f);

    const auto xml = VornRiserProcessor::stateFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    for (const char* builds : { "", "12:60 4:60", "4:300", "x", "-4:60", "4:60:x", "4:60:1:2" })
    {
        SCOPED_TRACE (testing::Message() << "builds=\"" << builds << "\"");
        auto old = *xml;
        if (*builds == 0)
            old.removeAttribute ("builds");
        else
            old.setAttribute ("builds", builds);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (old, block);
        processor = std::make_unique<VornRiserProcessor>();
        prepare (*processor);
        processor->setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (processor->getSongBuilds().size(), 0);
        EXPECT_EQ (vorn::test::lastSound (play (song, inside, 48000), song.length()), -1) << "nothing known";
        play (song, 0, song.length());
        EXPECT_EQ (processor->getSongBuilds().size(), 1) << "learnt from the song";
    }
}

// The status the page shows follows the song from the first block: playback started six bars into
// an 8-bar build reads 0.75 of the way, bar 7 of 8.
TEST_F (SongFixture, TheStatusShowsTheBuildsPlaceInTheSongAtOnce)
{
    set (*processor, "length", 3); // 8 bars
    Song song (sr, (long) (20 * sr), [] (double) { return 140.0; });
    song.notes.push_back ({ 4.0, 62, 0.25 });
    play (song, 0, song.sampleAt (5.0));
    Song::Playback p;
    p.from = song.sampleAt (4.0 + 24.0);
    p.samples = 512;
    std::vector<float> progress;
    p.process = [&] (juce::AudioProcessor& plugin, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        plugin.processBlock (buffer, midi);
        progress.push_back (processor->progress.load());
        EXPECT_TRUE (processor->building.load());
    };
    song.play (*processor, p);
    ASSERT_EQ (progress.size(), 1u);
    EXPECT_NEAR (progress[0], 0.75, 0.001);
    EXPECT_EQ ((int) std::floor (progress[0] * 8) + 1, 7) << "7 / 8 compases";
}

// LV2 hosts report the song position only where playback starts or moves, and JUCE's wrapper then
// has none for the blocks between: the song goes on as it was, and the build with it.
TEST_F (SongFixture, AHostThatReportsThePositionOnlyWhenItMovesIsFollowed)
{
    const auto song = steadySong();
    const auto whole = play (song, 0, song.length());
    Song::Playback p;
    p.positionOnlyWhenItMoves = true;
    p.samples = song.length();
    EXPECT_EQ (vorn::test::difference (whole, song.play (*processor, p), 0).largest, 0.0f) << "the whole pass";

    p.from = p.loopStart = song.sampleAt (8.5);
    p.loopEnd = song.sampleAt (12.0) + 2000;
    p.samples = 3 * (p.loopEnd - p.loopStart);
    const auto looped = song.play (*processor, p);
    EXPECT_EQ (vorn::test::difference (whole, looped, p.from + fade).largest, 0.0f) << "round a loop";
}

// A host that rounds its song position down to ticks, 1,920 a quarter note (Ardour's VST3 host,
// up to 12 samples here): its rounding moves nothing, the whole pass is an exact host's, and a
// start in the middle, placed by the host's sample count, is that pass.
TEST_F (SongFixture, AHostThatRoundsItsPositionToTicksIsFollowedExactly)
{
    auto song = steadySong();
    const auto exact = play (song, 0, song.length());
    song.positionError = [&song] (long sample)
    {
        const double beat = song.beatAt (sample);
        return std::floor (beat * 1920.0) / 1920.0 - beat;
    };
    const auto whole = play (song, 0, song.length());
    EXPECT_EQ (vorn::test::difference (exact, whole, 0).largest, 0.0f) << "the whole pass";
    for (const double beat : { 5.0, 7.3, 11.9 })
    {
        const long from = song.sampleAt (beat);
        const auto part = play (song, from, song.length() - from, fixedBlocks (1024));
        EXPECT_EQ (vorn::test::difference (exact, part, from + fade).largest, 0.0f) << "from beat " << beat;
    }
}

// A host whose position wanders by a few samples from block to block has not moved: the build
// plays on without starting again (no fade-in, no cost of a start) and still drops on its bar.
TEST_F (SongFixture, APositionThatWandersALittleIsNoJump)
{
    set (*processor, "tail", 1);
    auto song = steadySong();
    play (song, 0, song.length()); // learns the build
    song.positionError = [] (long sample) { return (sample / 512) % 2 == 0 ? 3.0e-4 : -3.0e-4; }; // about 7 samples
    const long from = song.sampleAt (6.0);
    long blocks = 0, quiet = 0;
    Song::Playback p;
    p.from = from;
    p.samples = song.length() - from;
    p.process = [&] (juce::AudioProcessor& plugin, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        plugin.processBlock (buffer, midi);
        // a start's fade-in would begin the block near silence
        if (++blocks > 1 && processor->building.load() && std::abs (buffer.getSample (0, 0)) < 1.0e-4f)
            ++quiet;
    };
    const auto heard = song.play (*processor, p);
    EXPECT_LE (quiet, 2) << "of " << blocks << " blocks";
    EXPECT_NEAR ((double) vorn::test::lastSound (heard, song.length()), (double) song.sampleAt (12.0) - 1, 16.0);
}

// A thousand builds at most; the list a project keeps is bounded too.
TEST (SongBuilds, HoldAThousandAndReadTheirTextStrictly)
{
    vorn::SongBuilds builds;
    for (int i = 0; i < 1500; ++i)
        builds.learn (4.0 * i, 60 + i % 12, 0.01);
    ASSERT_EQ (builds.size(), vorn::SongBuilds::capacity);
    for (int i = 1; i < builds.size(); ++i)
        ASSERT_LT (builds[i - 1].beat, builds[i].beat);
    EXPECT_EQ (builds[builds.size() - 1].beat, 4.0 * 1499) << "the newest place is kept";

    vorn::SongBuilds read;
    ASSERT_TRUE (read.fromText (builds.toText()));
    EXPECT_EQ (read.toText(), builds.toText());
    builds.learn (1.0e6, 60, 0.01); // one more than a project may hold
    juce::String tooMany = builds.toText() + " 2000000:60";
    EXPECT_FALSE (read.fromText (tooMany));
    EXPECT_EQ (read.size(), 0);
    EXPECT_FALSE (read.fromText (juce::String::repeatedString ("1", 10'000'000))) << "a huge attribute";
    EXPECT_TRUE (read.fromText ("0.5:0 16.25:127:96000"));
    EXPECT_EQ (read.size(), 2);
    EXPECT_EQ (read[1].sample, 96000) << "the note's host sample, where the host reported one";
}
