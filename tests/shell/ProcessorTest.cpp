/*
 * Plays the host for the plug-in's processor: it feeds blocks, notes, tempo and parameter changes,
 * then checks the status values and the samples that come back. Builds are started by MIDI notes
 * or by the preview command, and end at the drop, on a stop command, on a controller or when the
 * transport stops. The fixtures keep one prepared processor at 48 kHz with 512-sample blocks. The
 * later tests make their own processors to vary the sample rate and the block size, and compare
 * output sample by sample. The processor gets its play head and prepareToPlay before the first
 * block.
 */
#include "shell/PluginProcessor.h"
#include "helpers/Analysis.h"
#include "helpers/Render.h"

#include <gtest/gtest.h>

using vorn::test::FakePlayHead;

namespace
{
// Holds what a host would hold for one plug-in. A test queues events in midi or changes the play
// head, calls runBlock, then reads the processor's status or the buffer.
struct ProcessorFixture : testing::Test
{
    VornRiserProcessor processor;
    FakePlayHead playHead;
    juce::AudioBuffer<float> buffer { 2, 512 };
    juce::MidiBuffer midi;

    ProcessorFixture()
    {
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (48000, 512);
    }

    // Clears the events afterwards, as a host would, so a note is heard in one block only. The
    // buffer is not cleared, so silence found in it was written by the processor.
    void runBlock()
    {
        processor.processBlock (buffer, midi);
        midi.clear();
    }

    // Takes the plain value, such as a list position or decibels, and converts it to the 0..1 that
    // the parameter expects. The id must exist, since the pointer is used unchecked.
    void setParameter (const char* id, float rawValue)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (rawValue));
    }
};
} // namespace

TEST_F (ProcessorFixture, NoteOnsWithVelocityStartABuildOnAnyChannel)
{
    struct Case
    {
        juce::MidiMessage message;
        bool starts;
    };
    // A note-on with velocity 0 counts as a note-off in MIDI, so it must not start a build, while
    // velocity 1 on the last channel must.
    const Case cases[] {
        { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), true },
        { juce::MidiMessage::noteOn (16, 60, (juce::uint8) 1), true },
        { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0), false },
        { juce::MidiMessage::noteOff (1, 60, (juce::uint8) 64), false },
        { juce::MidiMessage::controllerEvent (1, 64, 127), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message.getDescription().toStdString());
        // Ends the build of the case before; otherwise it would still report building and hide a
        // message that starts nothing.
        processor.previewCommand = VornRiserProcessor::previewStop;
        runBlock();
        midi.addEvent (c.message, 400);
        runBlock();
        EXPECT_EQ (processor.building.load(), c.starts);
        EXPECT_EQ (midi.getNumEvents(), 0) << "fixture clears the MIDI";
    }
}

TEST_F (ProcessorFixture, MidiBufferIsLeftUnchanged)
{
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 20);
    // Calls the processor directly because runBlock would clear the events that are counted here.
    processor.processBlock (buffer, midi);
    EXPECT_EQ (midi.getNumEvents(), 2);
}

TEST_F (ProcessorFixture, PreviewMailboxStartsAndStopsAndKeepsOnlyTheLastRequest)
{
    processor.previewCommand = VornRiserProcessor::previewStart;
    runBlock();
    EXPECT_TRUE (processor.building.load());
    // Taking a command sets the mailbox back to 0, so one request acts once.
    EXPECT_EQ (processor.previewCommand.load(), 0);
    EXPECT_GT (processor.progress.load(), 0.0f);

    processor.previewCommand = VornRiserProcessor::previewStop;
    runBlock();
    EXPECT_FALSE (processor.building.load());
    EXPECT_EQ (processor.progress.load(), 0.0f);

    // start then stop before one block: only the stop is acted on
    processor.previewCommand = VornRiserProcessor::previewStart;
    // The mailbox holds one value: the second store replaces the first, and the start is never
    // seen.
    processor.previewCommand = VornRiserProcessor::previewStop;
    runBlock();
    EXPECT_FALSE (processor.building.load());

    // a stop followed by a note-on in the same block starts a new build
    processor.previewCommand = VornRiserProcessor::previewStop;
    // Even at offset 0 the note comes after the stop, because the command is handled before the
    // block's events.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    runBlock();
    EXPECT_TRUE (processor.building.load());
}

TEST_F (ProcessorFixture, EmptyBlockKeepsReportingARunningBuild)
{
    // Some hosts call with no samples to pass parameter changes; the status must not flicker.
    processor.previewCommand = VornRiserProcessor::previewStart;
    runBlock();
    ASSERT_TRUE (processor.building.load());
    // Two channels and no samples, passed directly because runBlock uses the fixture's 512-sample
    // buffer.
    juce::AudioBuffer<float> empty (2, 0);
    processor.processBlock (empty, midi);
    EXPECT_TRUE (processor.building.load());
}

TEST_F (ProcessorFixture, TempoComesFromThePlayHeadAndStaysWhenItFallsSilent)
{
    // The value before any block has run, and so what an editor shows at first.
    EXPECT_EQ (processor.bpm.load(), 120.0);
    runBlock();
    EXPECT_EQ (processor.bpm.load(), 120.0) << "no tempo reported yet";

    playHead.bpm = 87.5;
    runBlock();
    EXPECT_EQ (processor.bpm.load(), 87.5);

    // A play head that reports no tempo leaves the last one in place instead of going back to 120.
    playHead.bpm.reset();
    runBlock();
    EXPECT_EQ (processor.bpm.load(), 87.5);

    playHead.bpm = 0.0; // stored as reported; the engine holds its own timeline to 30..300
    runBlock();
    EXPECT_EQ (processor.bpm.load(), 0.0);

    // Having no play head at all counts as silence too: the 0 reported before stays.
    processor.setPlayHead (nullptr);
    runBlock();
    EXPECT_EQ (processor.bpm.load(), 0.0);
}

TEST_F (ProcessorFixture, BuildIsTimedAtTheHostTempoAndLength)
{
    struct Case
    {
        float lengthIndex;
        double bpm;
        int blocks; // 512-sample blocks that report building before the drop's block
    };
    // One bar at 120 BPM is 4 x 24000 = 96000 samples, or 187.5 blocks: the drop falls inside
    // block 188, so 187 report building. The last case fills exactly 1200 blocks, and the 1200th
    // already ends the build, which leaves 1199.
    const Case cases[] {
        { 0, 120, 187 },   // 96000 samples
        { 1, 240, 187 },   // 2 bars at twice the tempo
        { 0.4f, 120, 187 }, // index rounded
        { 4, 300, 1199 },  // 16 bars = 64 beats at 300: 614400 samples
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "length " << c.lengthIndex << " at " << c.bpm);
        setParameter ("length", c.lengthIndex);
        playHead.bpm = c.bpm;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        int blocks = 0;
        // The block that starts the build is run in the loop's first part and counted once it
        // reports building; the block with the drop reports false and is not counted.
        for (runBlock(); processor.building.load(); runBlock())
            ++blocks;
        EXPECT_EQ (blocks, c.blocks);
    }
}

TEST_F (ProcessorFixture, ReadSettingsConvertsRawValues)
{
    setParameter ("length", 4);
    setParameter ("tail", 1);
    // Choices are rounded to the nearest position, so 2.6 reads as 3, and length position 4 stands
    // for 16 bars.
    setParameter ("rateSource", 2.6f);
    setParameter ("pitchStart", -30.5f);
    setParameter ("out", -12);
    setParameter ("noiseOn", 0);
    setParameter ("noiseType", 0.5f);
    const auto s = processor.readSettings();
    EXPECT_EQ (s.bars, 16);
    EXPECT_TRUE (s.dryCut);
    EXPECT_EQ (s.rateSource, 3);
    EXPECT_FLOAT_EQ (s.pitchStart, -30.5f);
    EXPECT_FLOAT_EQ (s.outDb, -12.0f);
    EXPECT_FALSE (s.noiseOn);
    EXPECT_EQ (s.noiseType, 0) << "ties round to even";

    // a fresh instance gives the record's defaults
    VornRiserProcessor fresh;
    const auto d = fresh.readSettings();
    // The defaults are written in two places, the parameters and this record. Changing one without
    // the other makes the engine's defaults differ from the plug-in's, and fails here.
    const vorn::RiserSettings r;
    EXPECT_EQ (d.bars, r.bars);
    EXPECT_EQ (d.rateSource, r.rateSource);
    EXPECT_EQ (d.pitchWave, r.pitchWave);
    EXPECT_EQ (d.noiseType, r.noiseType);
    EXPECT_EQ (d.dryCut, r.dryCut);
    // The three switches in one check: each must be on by default.
    EXPECT_EQ (d.rateOn && d.pitchOn && d.noiseOn, true);
    EXPECT_FLOAT_EQ (d.outDb, r.outDb);
    EXPECT_FLOAT_EQ (d.pitchStart, r.pitchStart);
    EXPECT_FLOAT_EQ (d.mixNoise, r.mixNoise);
}

TEST (Processor, AcceptsMonoAndStereoOutputOnly)
{
    VornRiserProcessor processor;
    struct Case
    {
        juce::AudioChannelSet output;
        bool accepted;
    };
    const Case cases[] {
        { juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::mono(), true },
        { juce::AudioChannelSet::create5point1(), false },
        { juce::AudioChannelSet::disabled(), false },
    };
    for (const auto& c : cases)
    {
        // Starts without any bus, so only the output under test decides.
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted) << c.output.getDescription();
    }
    // Differs from the disabled case, which has an output bus without channels.
    EXPECT_FALSE (processor.checkBusesLayoutSupported ({})) << "no output bus at all";
}

TEST (Processor, IdentityAndPrograms)
{
    VornRiserProcessor processor;
    EXPECT_EQ (processor.getName(), "Vorn Riser");
    EXPECT_EQ (processor.getTailLengthSeconds(), 4.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    // Programs count from 0 to 29, while the renderer's list counts the same presets from 1. An
    // index outside the range gives an empty name.
    EXPECT_EQ (processor.getNumPrograms(), 30) << "the built-in presets";
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), juce::String::fromUTF8 ("Subida Cl\xc3\xa1sica"));
    EXPECT_EQ (processor.getProgramName (29), juce::String::fromUTF8 ("Hielo"));
    EXPECT_EQ (processor.getProgramName (30), "");
    EXPECT_EQ (processor.getProgramName (-1), "");
    EXPECT_EQ (processor.getBusCount (true), 0);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
}

//==============================================================================
// What the processor's builds sound like: a pure tone on the note that started them.

namespace
{
// Switches the rhythm and the noise off, sets both ends of the pitch sweep to 0 and takes the
// reverb away. What is left is a steady sine whose frequency tells which note started the build.
struct ToneFixture : ProcessorFixture
{
    ToneFixture()
    {
        for (const auto* id : { "rateOn", "noiseOn" })
            setParameter (id, 0);
        setParameter ("pitchWave", 3); // sine
        setParameter ("pitchStart", 0);
        setParameter ("pitchEnd", 0);
        setParameter ("pitchFilter", 1);
        setParameter ("rise", 0);
        setParameter ("reverb", 0);
    }

    // Expects the start already queued, as a MIDI event or a preview command, since the first of
    // its 16 blocks delivers it. Collects 8192 samples of the left channel and measures the pitch
    // on a slice of them.
    double renderedHz()
    {
        vorn::test::Signal left;
        for (int block = 0; block < 16; ++block)
        {
            runBlock();
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                left.push_back (buffer.getSample (0, i));
        }
        return vorn::test::fundamentalHz (vorn::test::slice (left, 2048, 4096), 48000.0);
    }

    // Equal temperament around A at 440 Hz: note 69 gives 440, and note 55, fourteen semitones
    // lower, gives 196.0.
    static double noteHz (int note) { return 440.0 * std::exp2 ((note - 69) / 12.0); }
};
} // namespace

TEST_F (ToneFixture, TwoNoteOnsInOneBlockPlayTheSecondNote)
{
    midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 10);
    midi.addEvent (juce::MidiMessage::noteOn (1, 55, (juce::uint8) 100), 300);
    // Note 48 would be 130.8 Hz, far outside the half hertz allowed around 196.0.
    EXPECT_NEAR (renderedHz(), noteHz (55), 0.5);
}

TEST_F (ToneFixture, PreviewPlaysSixtyPlusTheKey)
{
    setParameter ("key", 9); // "A"
    processor.previewCommand = VornRiserProcessor::previewStart;
    // Key 9 gives note 69, so the tone is 440 Hz.
    EXPECT_NEAR (renderedHz(), noteHz (69), 0.5);
}

TEST_F (ToneFixture, PeakIsTheLargestSinceTheLastReadThenZero)
{
    processor.previewCommand = VornRiserProcessor::previewStart;
    float largest = 0.0f;
    for (int block = 0; block < 8; ++block)
    {
        runBlock();
        // Follows the largest block by the same measure as the processor's peak, so the two can be
        // compared exactly.
        largest = std::max (largest, buffer.getMagnitude (0, buffer.getNumSamples()));
    }
    // Makes sure that the equality below does not just compare two zeros.
    EXPECT_GT (largest, 0.1f);
    // exchange reads and clears in one step; with a separate load and store, a peak written in
    // between would be lost.
    EXPECT_EQ (processor.peak.exchange (0.0f), largest);
    EXPECT_EQ (processor.peak.exchange (0.0f), 0.0f);
}

TEST_F (ToneFixture, StopDuringTheTailSilencesTheNextBlock)
{
    setParameter ("length", 0);
    setParameter ("reverb", 1);
    processor.previewCommand = VornRiserProcessor::previewStart;
    // Runs up to and including the drop's block, the first that no longer reports building. The
    // block after it holds nothing but the tail.
    for (runBlock(); processor.building.load(); runBlock()) {}
    runBlock();
    EXPECT_GT (buffer.getMagnitude (0, buffer.getNumSamples()), 0.0f) << "the tail rings";

    processor.previewCommand = VornRiserProcessor::previewStop;
    runBlock();
    // The length of the fade comes from the engine's constant, so the check moves with it.
    const int fade = (int) (vorn::RiserEngine::edgeFadeSeconds * 48000); // the fixture's rate
    EXPECT_GT (buffer.getMagnitude (0, 0, 1), 0.0f) << "a fade, not a cut";
    EXPECT_EQ (buffer.getMagnitude (fade, buffer.getNumSamples() - fade), 0.0f);
    // One block more shows that the tail was ended and not just muted for the block with the stop.
    runBlock();
    EXPECT_EQ (buffer.getMagnitude (0, buffer.getNumSamples()), 0.0f);
    EXPECT_FALSE (processor.building.load());
    EXPECT_EQ (processor.progress.load(), 0.0f);
}

// Every parameter driven to random and extreme values at every block, at three sample rates and
// block sizes from 1 to 4096: the output stays finite, within -1..1 and free of denormals.
TEST (ProcessorRobustness, RandomParametersEveryBlockKeepTheOutputSane)
{
    // A fixed seed repeats the same run, so the rate and block printed by a failure can be reached
    // again.
    juce::Random random (99);
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        VornRiserProcessor processor;
        FakePlayHead playHead;
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (rate, 4096);
        const auto& parameters = processor.getParameters();
        juce::AudioBuffer<float> buffer (2, 4096);
        juce::MidiBuffer midi;

        long rendered = 0;
        // Forty seconds of sound at each rate, counted in samples because the block sizes vary.
        for (int block = 0; rendered < (long) (rate * 40); ++block)
        {
            for (auto* p : parameters)
            {
                const int pick = random.nextInt (4);
                // A quarter of the draws give the lowest value, a quarter the highest, and half
                // something between. Purely random floats would hardly ever land on the ends.
                p->setValueNotifyingHost (pick == 0 ? 0.0f : pick == 1 ? 1.0f : random.nextFloat());
            }
            midi.clear();
            // On average one block in 40 restarts the build and one in 200 stops it, so long
            // stretches play on while the parameters jump.
            if (random.nextInt (40) == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, random.nextInt (128), (juce::uint8) 100), 0);
            if (random.nextInt (200) == 0)
                processor.previewCommand = VornRiserProcessor::previewStop;
            // One block in ten gets a tempo from 1 to 999, far outside the engine's 30..300; the
            // others get 60 to 299.
            playHead.bpm = random.nextInt (10) == 0 ? 1.0 + random.nextInt (999) : 60.0 + random.nextInt (240);

            // Every seventh block is tiny, 1 to 16 samples; the others go up to the 4096 that
            // prepareToPlay announced, which must not be exceeded.
            const int size = block % 7 == 0 ? 1 + random.nextInt (16) : 1 + random.nextInt (4096);
            // The last argument keeps the memory already allocated, and the old samples are not
            // cleared.
            buffer.setSize (2, size, false, false, true);
            processor.processBlock (buffer, midi);
            rendered += size;

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < size; ++i)
                {
                    const float x = buffer.getSample (c, i);
                    // ASSERT ends the test at the first bad sample; with EXPECT a broken state
                    // could print millions of failures.
                    ASSERT_TRUE (std::isfinite (x)) << rate << " Hz, block " << block;
                    ASSERT_LE (std::abs (x), 1.0f) << rate << " Hz, block " << block;
                    ASSERT_FALSE (std::fpclassify (x) == FP_SUBNORMAL) << "denormal";
                }
        }
    }
}

//==============================================================================
// Events inside a block act at their own sample: a bounce in any host matches an export.

namespace
{
// 4 beats x 60 / 128 x 48000 is a whole number, so the drop falls on an exact sample. A tempo that
// leaves a fraction would make the positions below depend on rounding.
constexpr long barAt128 = 90000; // samples of one bar at 128 BPM and 48 kHz

struct TimedEvent
{
    long position; // absolute sample
    juce::MidiMessage message;
};

// Runs a one-bar "Corte seco" build through the processor in blocks whose sizes come from
// nextBlockSize, with the events at their absolute positions; returns the left channel.
vorn::test::Signal renderInBlocks (const std::function<int()>& nextBlockSize, long total,
                                   const std::vector<TimedEvent>& events)
{
    // A new processor for each call, so nothing from an earlier render can leak into the next.
    VornRiserProcessor processor;
    FakePlayHead playHead;
    playHead.bpm = 128.0;
    playHead.playing = true;
    processor.setPlayHead (&playHead);
    // The same take in each call; without it, two renders of the same events could differ in their
    // noise and could not be compared.
    processor.setTake (99);
    processor.prepareToPlay (48000, 4096);
    for (const auto& [id, value] : { std::pair { "length", 0.0f }, { "tail", 1.0f } })
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    vorn::test::Signal left;
    juce::AudioBuffer<float> buffer (2, 4096);
    juce::MidiBuffer midi;
    for (long done = 0; done < total;)
    {
        // The last block is cut to what remains. nextBlockSize has to return between 1 and 4096:
        // with 0 the loop would not advance, and more would pass the size prepared for.
        const int size = (int) std::min<long> (nextBlockSize(), total - done);
        buffer.setSize (2, size, false, false, true);
        midi.clear();
        // The range takes in its start and leaves out its end, so an event on a block boundary
        // goes into one block. With 512-sample blocks, position 1100 falls in the block from 1024,
        // at offset 76.
        for (const auto& e : events)
            if (e.position >= done && e.position < done + size)
                midi.addEvent (e.message, (int) (e.position - done));
        processor.processBlock (buffer, midi);
        for (int i = 0; i < size; ++i)
            left.push_back (buffer.getSample (0, i));
        done += size;
    }
    return left;
}

// The first sample at or after from that is not exactly 0, or -1 if the rest is silent. No
// threshold is used, so even the quietest sample counts.
long firstSound (const vorn::test::Signal& x, long from = 0)
{
    for (auto i = (size_t) from; i < x.size(); ++i)
        if (! juce::exactlyEqual (x[i], 0.0f))
            return (long) i;
    return -1;
}

// Counts down with a signed index, so the loop can pass 0 and end; silence or an empty signal
// gives -1.
long lastSound (const vorn::test::Signal& x)
{
    for (auto i = (long) x.size() - 1; i >= 0; --i)
        if (! juce::exactlyEqual (x[(size_t) i], 0.0f))
            return i;
    return -1;
}

std::function<int()> fixedBlocks (int size)
{
    return [size] { return size; };
}
} // namespace

TEST (SampleAccurateEvents, BuildStartsOnItsNoteAndDropsBarsLaterInEveryBlockSize)
{
    // 184321 is one past a multiple of 512, 1024 and 4096. An event moved to the start of its
    // block would sound one sample early, and the exact comparison would show it.
    constexpr long note = 180000 + 4321; // inside a block for most sizes
    // Goes on for 4800 samples, a tenth of a second, after the drop, so that silence there can be
    // checked.
    constexpr long total = note + barAt128 + 4800;
    const std::vector<TimedEvent> events { { note, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } };
    const auto reference = renderInBlocks (fixedBlocks (512), total, events);

    juce::Random sizes (3);
    // The varying entry refers to the generator above, which must outlive the list.
    const std::pair<const char*, std::function<int()>> cases[] {
        { "1", fixedBlocks (1) },       { "37", fixedBlocks (37) },     { "512", fixedBlocks (512) },
        { "1024", fixedBlocks (1024) }, { "4096", fixedBlocks (4096) },
        { "varying", [&sizes] { return 1 + sizes.nextInt (4096); } },
    };
    for (const auto& [name, blockSize] : cases)
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << name);
        const auto out = renderInBlocks (blockSize, total, events);
        // The very first sample of the build is already audible, so the start can be found
        // exactly.
        EXPECT_EQ (firstSound (out), note);
        // The fade before the drop ends on the build's last sample, so the last sample that sounds
        // is the one before it; from the drop on everything is silent.
        EXPECT_EQ (lastSound (out), note + barAt128 - 2);
        EXPECT_TRUE (out == reference) << "same samples as in 512-sample blocks";
    }
}

TEST (SampleAccurateEvents, EachNoteRestartsAtItsOwnSampleAndTheLastOneWins)
{
    // 512-sample blocks; both notes fall in the block from 1024 to 1535
    const auto first = juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100);
    // On another channel than the first, since a restart does not depend on the channel.
    const auto second = juce::MidiMessage::noteOn (3, 55, (juce::uint8) 100);
    // The offsets inside the shared block are 76 and 376. Two renders with one note each show
    // which of the two is heard where.
    const auto both = renderInBlocks (fixedBlocks (512), 8000, { { 1100, first }, { 1400, second } });
    const auto firstOnly = renderInBlocks (fixedBlocks (512), 8000, { { 1100, first } });
    const auto secondOnly = renderInBlocks (fixedBlocks (512), 8000, { { 1400, second } });

    EXPECT_EQ (firstSound (both), 1100);
    // Up to sample 1399 the later note must leave no trace, although it arrives in the same block
    // as the first.
    EXPECT_TRUE (std::equal (both.begin(), both.begin() + 1400, firstOnly.begin())) << "until the second note";
    EXPECT_NE (both[1400], firstOnly[1400]) << "the second note restarts the build at its sample";
    // The stretch from 1100 to 1399 belongs to the first note, so the render with both cannot
    // equal the one with the second alone.
    EXPECT_NE (both, secondOnly);
}

TEST (SampleAccurateEvents, TransportStopAndAllNotesOffSilenceFromTheirSample)
{
    // The transport: the host's play head goes from playing to stopped at a block boundary.
    {
        VornRiserProcessor processor;
        FakePlayHead playHead;
        playHead.playing = true;
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (48000, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        // 300 blocks of 512 samples are 3.2 s. The default build has to last longer than that for
        // the stop to fall inside it.
        for (int block = 0; block < 300; ++block) // about 3 s into the build
        {
            processor.processBlock (buffer, midi);
            midi.clear();
        }
        EXPECT_GT (buffer.getMagnitude (0, 512), 0.01f);
        playHead.playing = false;
        constexpr int fade = 144; // 3 ms
        for (int block = 0; block < 4; ++block)
        {
            processor.processBlock (buffer, midi);
            if (block == 0)
                EXPECT_GT (buffer.getMagnitude (0, 0, 1), 0.0f) << "a fade, not a cut";
            // The first block after the stop may sound for its 144 samples of fade; later blocks
            // must be silent from their first sample.
            const int from = block == 0 ? fade : 0;
            EXPECT_EQ (buffer.getMagnitude (from, 512 - from), 0.0f) << "block " << block << " after the stop";
        }
        EXPECT_FALSE (processor.building.load());

        // a note while the transport stands still (a keyboard, the preview) still plays
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        // The play head still says stopped, so it is the change from playing to stopped that
        // silences, not the state.
        processor.processBlock (buffer, midi);
        EXPECT_TRUE (processor.building.load());
    }

    // "All sound off" and "all notes off" on any channel, inside a block; note-offs stay ignored.
    const std::pair<juce::MidiMessage, bool> controllers[] {
        { juce::MidiMessage::allSoundOff (1), true },
        { juce::MidiMessage::allNotesOff (16), true },
        { juce::MidiMessage::controllerEvent (1, 121, 0), false }, // reset controllers
        { juce::MidiMessage::noteOff (1, 60), false },
    };
    for (const auto& [message, silences] : controllers)
    {
        SCOPED_TRACE (message.getDescription().toStdString());
        // Offset 72 of its block. The build runs from 100 to 90100, past the 60000 samples
        // rendered, so silence after this point cannot come from the drop.
        constexpr long at = 48000 + 200;
        const auto out = renderInBlocks (fixedBlocks (512), 60000,
                                         { { 100, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) }, { at, message } });
        if (silences)
        {
            // Sound right before the controller shows that there was something to silence.
            EXPECT_NE (out[at - 1], 0.0f);
            EXPECT_NE (out[at], 0.0f) << "a fade, not a cut";
            // -1 means that no sample sounds from there to the end of the render, so the build
            // does not come back.
            EXPECT_EQ (firstSound (out, at + 144), -1) << "silent 3 ms after the controller's sample";
        }
        else
        {
            // The ignored messages leave the sound running: the search finds a sample that is not
            // 0 at its first position.
            EXPECT_EQ (firstSound (out, at), at);
        }
    }
}
