#include "PluginProcessor.h"
#include "helpers/Render.h"

#include <gtest/gtest.h>

using vorn::test::FakePlayHead;

namespace
{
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

    void runBlock()
    {
        processor.processBlock (buffer, midi);
        midi.clear();
    }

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
    processor.processBlock (buffer, midi);
    EXPECT_EQ (midi.getNumEvents(), 2);
}

TEST_F (ProcessorFixture, PreviewMailboxStartsAndStopsAndKeepsOnlyTheLastRequest)
{
    processor.previewCommand = VornRiserProcessor::previewStart;
    runBlock();
    EXPECT_TRUE (processor.building.load());
    EXPECT_EQ (processor.previewCommand.load(), 0);
    EXPECT_GT (processor.progress.load(), 0.0f);

    processor.previewCommand = VornRiserProcessor::previewStop;
    runBlock();
    EXPECT_FALSE (processor.building.load());
    EXPECT_EQ (processor.progress.load(), 0.0f);

    // start then stop before one block: only the stop is acted on
    processor.previewCommand = VornRiserProcessor::previewStart;
    processor.previewCommand = VornRiserProcessor::previewStop;
    runBlock();
    EXPECT_FALSE (processor.building.load());

    // a stop followed by a note-on in the same block starts a new build
    processor.previewCommand = VornRiserProcessor::previewStop;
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

    playHead.bpm.reset();
    runBlock();
    EXPECT_EQ (processor.bpm.load(), 87.5);

    playHead.bpm = 0.0; // stored as reported; the engine holds its own timeline to 30..300
    runBlock();
    EXPECT_EQ (processor.bpm.load(), 0.0);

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
    const vorn::RiserSettings r;
    EXPECT_EQ (d.bars, r.bars);
    EXPECT_EQ (d.rateSource, r.rateSource);
    EXPECT_EQ (d.pitchWave, r.pitchWave);
    EXPECT_EQ (d.noiseType, r.noiseType);
    EXPECT_EQ (d.dryCut, r.dryCut);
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
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted) << c.output.getDescription();
    }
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
    EXPECT_EQ (processor.getProgramName (7), "");
    EXPECT_EQ (processor.getBusCount (true), 0);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
}
