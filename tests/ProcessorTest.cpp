/*
 * Drives the plug-in's processor as a host would, one processBlock at a time, and checks both the
 * state it publishes and the sound it renders. Input goes in through parameters, the MIDI buffer,
 * the play head and the preview command, and takes effect when the next block runs, so the tests
 * set things up first and read the results after. One fixture covers state and timing, and a
 * second builds on it to reduce the sound to a steady tone whose pitch and level can be measured.
 * The last test works without a fixture and feeds random input at several sample rates.
 */
#include "PluginProcessor.h"
#include "helpers/Analysis.h"
#include "helpers/Render.h"

#include <gtest/gtest.h>

using vorn::test::FakePlayHead;

namespace
{
// A new one is made for every test, so no build, tempo or parameter value carries over from one
// test to another.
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

    // Clears the MIDI afterwards, so a queued event reaches exactly one block; a test that wants
    // to look at the buffer after rendering has to call processBlock itself.
    void runBlock()
    {
        processor.processBlock (buffer, midi);
        midi.clear();
    }

    // Takes the value in the parameter's own units, such as dB or a choice's index, and converts
    // it because hosts set parameters in 0..1. The id must exist, since the pointer is used
    // unchecked.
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
    // The third case is a note-on with velocity 0, which MIDI treats as a note-off, so it must not
    // start a build even though its status byte says note-on.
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
        // Ends the build a previous case may have started; otherwise the cases that expect no
        // build would still see that one running.
        processor.previewCommand = VornRiserProcessor::previewStop;
        runBlock();
        // Late in the 512-sample block, so the flag has to be up by the end of the same block the
        // note falls in.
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
    // Called directly because runBlock would empty the buffer and hide what the processor did to
    // it.
    processor.processBlock (buffer, midi);
    EXPECT_EQ (midi.getNumEvents(), 2);
}

TEST_F (ProcessorFixture, PreviewMailboxStartsAndStopsAndKeepsOnlyTheLastRequest)
{
    processor.previewCommand = VornRiserProcessor::previewStart;
    runBlock();
    EXPECT_TRUE (processor.building.load());
    // Zero means the command was taken; without that reset the next block would start the build
    // over again.
    EXPECT_EQ (processor.previewCommand.load(), 0);
    EXPECT_GT (processor.progress.load(), 0.0f);

    processor.previewCommand = VornRiserProcessor::previewStop;
    runBlock();
    EXPECT_FALSE (processor.building.load());
    EXPECT_EQ (processor.progress.load(), 0.0f);

    // start then stop before one block: only the stop is acted on
    processor.previewCommand = VornRiserProcessor::previewStart;
    // There is a single slot, so this store replaces the start before any block has seen it.
    processor.previewCommand = VornRiserProcessor::previewStop;
    runBlock();
    EXPECT_FALSE (processor.building.load());

    // a stop followed by a note-on in the same block starts a new build
    processor.previewCommand = VornRiserProcessor::previewStop;
    // Passes only if the command is handled before the block's MIDI; in the other order the stop
    // would end the build this note starts.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    runBlock();
    EXPECT_TRUE (processor.building.load());
}

TEST_F (ProcessorFixture, TempoComesFromThePlayHeadAndStaysWhenItFallsSilent)
{
    EXPECT_EQ (processor.bpm.load(), 120.0);
    runBlock();
    EXPECT_EQ (processor.bpm.load(), 120.0) << "no tempo reported yet";

    playHead.bpm = 87.5;
    runBlock();
    EXPECT_EQ (processor.bpm.load(), 87.5);

    // An empty tempo is different from a tempo of 0: the first keeps the last value, the second
    // replaces it.
    playHead.bpm.reset();
    runBlock();
    EXPECT_EQ (processor.bpm.load(), 87.5);

    playHead.bpm = 0.0; // stored as reported; the engine holds its own timeline to 30..300
    runBlock();
    EXPECT_EQ (processor.bpm.load(), 0.0);

    // Having no play head at all counts as silence too, so the value stays at the 0.0 just stored
    // and does not return to 120.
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
    // One bar at 120 is 4 beats, or 2 s: 96000 / 512 = 187.5, so 187 blocks end before the drop
    // and the next one contains it. The last case divides evenly, 614400 / 512 = 1200, and the
    // 1200th block ends right on the drop and already reports the build as over, which leaves
    // 1199.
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
        // The block that carries the note is counted as well. The loop leaves only when the build
        // has ended, so each case starts with none running.
        for (runBlock(); processor.building.load(); runBlock())
            ++blocks;
        EXPECT_EQ (blocks, c.blocks);
    }
}

TEST_F (ProcessorFixture, ReadSettingsConvertsRawValues)
{
    setParameter ("length", 4);
    setParameter ("tail", 1);
    setParameter ("rateSource", 2.6f);
    setParameter ("pitchStart", -30.5f);
    setParameter ("out", -12);
    setParameter ("noiseOn", 0);
    setParameter ("noiseType", 0.5f);
    // No block has run since the changes, so the settings must come straight from the parameters
    // and not from a copy made while rendering.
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
    // The defaults exist twice, in the parameters and in the settings record; comparing them here
    // catches a change made to only one.
    const auto d = fresh.readSettings();
    const vorn::RiserSettings r;
    EXPECT_EQ (d.bars, r.bars);
    EXPECT_EQ (d.rateSource, r.rateSource);
    EXPECT_EQ (d.pitchWave, r.pitchWave);
    EXPECT_EQ (d.noiseType, r.noiseType);
    EXPECT_EQ (d.dryCut, r.dryCut);
    // These three are compared with true itself, not with the record.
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
        juce::AudioProcessor::BusesLayout layout;
        // Only an output is added, so each layout has no input bus, as the processor itself has
        // none.
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted) << c.output.getDescription();
    }
    // Differs from the disabled case above, where a bus exists but has no channels; here the list
    // of buses is empty, so reading its first entry unchecked would fail.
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
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    // An index past the only program must give an empty name as well.
    EXPECT_EQ (processor.getProgramName (7), "");
    EXPECT_EQ (processor.getBusCount (true), 0);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
}

//==============================================================================
// What the processor's builds sound like: a pure tone on the note that started them.

namespace
{
// Switches off the other two sources and sets the pitch to start and end at the same value, so the
// note's own frequency is all there is to measure. The pitch source stays on by default.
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

    // Queue the note or the preview command before calling this, as the first block it runs picks
    // it up. Renders 16 blocks, 8192 samples, and measures the left channel over a slice of them.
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

    // Equal temperament with note 69 at 440 Hz: note 55 is 14 semitones lower, 440 * 2^(-14/12),
    // or about 196.0 Hz.
    static double noteHz (int note) { return 440.0 * std::exp2 ((note - 69) / 12.0); }
};
} // namespace

TEST_F (ToneFixture, TwoNoteOnsInOneBlockPlayTheSecondNote)
{
    midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 10);
    midi.addEvent (juce::MidiMessage::noteOn (1, 55, (juce::uint8) 100), 300);
    // Note 48 would give about 130.8 Hz, far outside the 0.5 Hz allowed around 196.0, so keeping
    // the first note can't pass.
    EXPECT_NEAR (renderedHz(), noteHz (55), 0.5);
}

TEST_F (ToneFixture, PreviewPlaysSixtyPlusTheKey)
{
    // The key is added to note 60, so 9 gives 69, which is 440 Hz.
    setParameter ("key", 9); // "A"
    processor.previewCommand = VornRiserProcessor::previewStart;
    EXPECT_NEAR (renderedHz(), noteHz (69), 0.5);
}

TEST_F (ToneFixture, PeakIsTheLargestSinceTheLastReadThenZero)
{
    processor.previewCommand = VornRiserProcessor::previewStart;
    float largest = 0.0f;
    for (int block = 0; block < 8; ++block)
    {
        runBlock();
        // Covers both channels and all eight blocks, as the processor's own peak must until
        // someone reads it.
        largest = std::max (largest, buffer.getMagnitude (0, buffer.getNumSamples()));
    }
    // Guards the next check, which silence would otherwise pass as 0 equal to 0.
    EXPECT_GT (largest, 0.1f);
    // Reading and clearing are one step, so a peak stored by the audio side in between can't be
    // lost. The match is exact, so the peak has to be taken from the final output.
    EXPECT_EQ (processor.peak.exchange (0.0f), largest);
    EXPECT_EQ (processor.peak.exchange (0.0f), 0.0f);
}

TEST_F (ToneFixture, StopDuringTheTailSilencesTheNextBlock)
{
    setParameter ("length", 0);
    setParameter ("reverb", 1);
    processor.previewCommand = VornRiserProcessor::previewStart;
    // Runs the shortest build up to and including the block with the drop, after which only the
    // tail is left.
    for (runBlock(); processor.building.load(); runBlock()) {}
    runBlock();
    EXPECT_GT (buffer.getMagnitude (0, buffer.getNumSamples()), 0.0f) << "the tail rings";

    // The build is already over here, so the stop has to clear the ringing reverb too, not just
    // end a build.
    processor.previewCommand = VornRiserProcessor::previewStop;
    runBlock();
    EXPECT_EQ (buffer.getMagnitude (0, buffer.getNumSamples()), 0.0f);
    EXPECT_FALSE (processor.building.load());
    EXPECT_EQ (processor.progress.load(), 0.0f);
}

// Every parameter driven to random and extreme values at every block, at three sample rates and
// block sizes from 1 to 4096: the output stays finite, within -1..1 and free of denormals.
TEST (ProcessorRobustness, RandomParametersEveryBlockKeepTheOutputSane)
{
    // A fixed seed repeats the same sequence on every run, so the block number in a failure
    // message leads back to the same state.
    juce::Random random (99);
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        VornRiserProcessor processor;
        FakePlayHead playHead;
        processor.setPlayHead (&playHead);
        // 4096 is the largest block announced to the processor, and no size drawn below goes over
        // it.
        processor.prepareToPlay (rate, 4096);
        const auto& parameters = processor.getParameters();
        juce::AudioBuffer<float> buffer (2, 4096);
        juce::MidiBuffer midi;

        long rendered = 0;
        // Counts samples, not blocks, because the sizes vary: 40 seconds of audio at each rate,
        // 1764000 samples at 44.1 kHz.
        for (int block = 0; rendered < (long) (rate * 40); ++block)
        {
            for (auto* p : parameters)
            {
                // A quarter of the draws give the minimum, a quarter the maximum and half
                // something in between, so the extremes come up far more often than a uniform draw
                // would allow.
                const int pick = random.nextInt (4);
                p->setValueNotifyingHost (pick == 0 ? 0.0f : pick == 1 ? 1.0f : random.nextFloat());
            }
            midi.clear();
            // About one block in 40 starts a build, leaving the builds in between time to run on
            // while their parameters jump.
            if (random.nextInt (40) == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, random.nextInt (128), (juce::uint8) 100), 0);
            if (random.nextInt (200) == 0)
                processor.previewCommand = VornRiserProcessor::previewStop;
            // One block in ten reports 1 to 999 bpm, which goes past both ends of the engine's
            // 30..300; the others stay within 60 to 299.
            playHead.bpm = random.nextInt (10) == 0 ? 1.0 + random.nextInt (999) : 60.0 + random.nextInt (240);

            // Every seventh block, the first included, has only 1 to 16 samples, sizes that a draw
            // from 1 to 4096 would rarely give.
            const int size = block % 7 == 0 ? 1 + random.nextInt (16) : 1 + random.nextInt (4096);
            // Keeps the memory and doesn't clear it, so samples from an earlier block may still be
            // there and the processor has to overwrite them.
            buffer.setSize (2, size, false, false, true);
            processor.processBlock (buffer, midi);
            rendered += size;

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < size; ++i)
                {
                    const float x = buffer.getSample (c, i);
                    // Assertions stop at the first bad sample; expectations would report every one
                    // after it, and a NaN tends to spread.
                    ASSERT_TRUE (std::isfinite (x)) << rate << " Hz, block " << block;
                    ASSERT_LE (std::abs (x), 1.0f) << rate << " Hz, block " << block;
                    // Exact zero is allowed; only nonzero values below the smallest normal float,
                    // about 1.2e-38, fail.
                    ASSERT_FALSE (std::fpclassify (x) == FP_SUBNORMAL) << "denormal";
                }
        }
    }
}
