/*
 * Plays builds through processBlock, as a host would, and compares them sample by sample with what
 * the WAV export renders for the same take. The helpers give both sides one form, interleaved
 * stereo at 48 kHz, so whole vectors can be compared. Other tests cover how a take is limited to
 * its range and stored in the saved state, and how choosing a program sets parameters, counts the
 * choice and survives a save. Each test makes its own processors, so no state passes between
 * tests.
 */
#include "export/WavExport.h"
#include "helpers/Parameters.h"
#include "shell/PluginProcessor.h"
#include "shell/Presets.h"

#include <gtest/gtest.h>

// A take fixes a build's random material: every build of a take, by note or preview, in any block
// size, has the samples of the export of that take. The built-in presets are the host's programs.

namespace
{
using Samples = std::vector<float>;

// A one-bar build with a dry cut at 120 BPM (the tempo without a play head): about two seconds.
void shortBuild (VornRiserProcessor& processor)
{
    // Raw values: length is the index of a choice, and index 0 is one bar.
    vorn::test::setRaw (processor, "length", 0.0f);
    vorn::test::setRaw (processor, "tail", 1.0f);
}

// Both channels of the processor's output, interleaved, over length samples from a note-on (or a
// preview request) at the first sample, in blocks of blockSize.
Samples play (VornRiserProcessor& processor, int blockSize, bool byPreview, long length)
{
    processor.prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    if (byPreview)
        processor.previewCommand.store (VornRiserProcessor::previewStart);
    else
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    Samples out;
    // done counts samples per channel. The last block may run past length, so the inner loop stops
    // there: with blocks of 333 and a length of 1000, the fourth block gives one sample per
    // channel.
    for (long done = 0; done < length; done += blockSize)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
        // The note-on belongs to the first block; left in, it would be sent again with each later
        // one.
        midi.clear();
        for (int i = 0; i < blockSize && done + i < length; ++i)
            for (int c = 0; c < 2; ++c)
                out.push_back (buffer.getSample (c, i));
    }
    return out;
}

Samples exported (const VornRiserProcessor& processor)
{
    // The take rendered is the one in the snapshot, so setTake must come before this call. The
    // rate has to match the one in play, or the samples could not agree.
    const auto snapshot = vorn::wav::snapshotOf (processor);
    Samples out;
    vorn::wav::renderBlocks (snapshot, 48000.0, snapshot.take, [&] (const juce::AudioBuffer<float>& block)
                             {
                                 for (int i = 0; i < block.getNumSamples(); ++i)
                                     for (int c = 0; c < 2; ++c)
                                         out.push_back (block.getSample (c, i));
                                 return true;
                             });
    return out;
}

juce::MemoryBlock savedState (VornRiserProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// A saved state with its root's attributes replaced (a project from another version).
juce::MemoryBlock stateWithAttributes (VornRiserProcessor& processor, const juce::StringPairArray& attributes)
{
    const auto block = savedState (processor);
    auto xml = VornRiserProcessor::stateFromBinary (block.getData(), (int) block.getSize());
    // Both are removed first, so an attribute not in the given list is absent from the result, as
    // in a project saved without it.
    xml->removeAttribute ("take");
    xml->removeAttribute ("program");
    for (const auto& key : attributes.getAllKeys())
        xml->setAttribute (key, attributes[key]);
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}
} // namespace

TEST (Takes, EveryBuildOfATakeHasTheSamplesOfItsExport)
{
    struct Case
    {
        int take, blockSize;
        bool byPreview;
    };
    for (const auto& c : { Case { 1, 1024, false }, Case { 7, 1024, true }, Case { 7, 333, false }, Case { 123456, 64, true } })
    {
        SCOPED_TRACE (testing::Message() << "take " << c.take << ", blocks of " << c.blockSize << (c.byPreview ? ", preview" : ", note"));
        VornRiserProcessor processor;
        shortBuild (processor);
        processor.setTake (c.take);
        // Exported first because its size sets how long to play: half of it, as each sample time
        // holds two channels.
        const auto file = exported (processor);
        // One bar of four beats at 120 BPM lasts 2 s, or 96000 samples per channel, and the build
        // must run longer than that.
        ASSERT_GT (file.size(), 2u * 96000u);
        const auto played = play (processor, c.blockSize, c.byPreview, (long) file.size() / 2);
        ASSERT_EQ (played.size(), file.size());
        EXPECT_TRUE (played == file);
    }
}

TEST (Takes, AnotherTakeIsAnotherBuildAndTheSameTakeRepeats)
{
    VornRiserProcessor processor;
    shortBuild (processor);
    processor.setTake (7);
    const auto first = exported (processor), again = exported (processor);
    processor.setTake (8);
    const auto other = exported (processor);
    EXPECT_TRUE (first == again);
    // Different lengths would satisfy the next check without any change in the sound.
    ASSERT_EQ (first.size(), other.size());
    EXPECT_FALSE (first == other) << "new noise and hit levels";
}

TEST (Takes, AreHeldToTheirRange)
{
    VornRiserProcessor processor;
    EXPECT_EQ (processor.getTake(), 1) << "a new instance plays take 1";
    for (const auto& [asked, kept] : { std::pair { 0, 1 }, { -5, 1 }, { 42, 42 }, { vorn::params::lastTake + 1, vorn::params::lastTake } })
    {
        processor.setTake (asked);
        EXPECT_EQ (processor.getTake(), kept) << asked;
    }
}

TEST (Takes, AProjectKeepsItsTakeAndOlderOrDamagedOnesPlayAValidOne)
{
    VornRiserProcessor source;
    source.setTake (4321);
    const auto block = savedState (source);
    VornRiserProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (restored.getTake(), 4321);

    struct Case
    {
        const char* value; // nullptr: no take at all, as saved before takes existed
        int take;
    };
    for (const auto& c : { Case { nullptr, 1 }, Case { "abc", 1 }, Case { "-3", 1 }, Case { "99999999", vorn::params::lastTake },
                           Case { "17", 17 } })
    {
        SCOPED_TRACE (c.value != nullptr ? c.value : "none");
        juce::StringPairArray attributes;
        if (c.value != nullptr)
            attributes.set ("take", c.value);
        const auto old = stateWithAttributes (source, attributes);
        VornRiserProcessor target;
        // A take that no case expects: if loading left the old take alone when the attribute is
        // missing or unreadable, 99 would remain and the check would fail.
        target.setTake (99);
        target.setStateInformation (old.getData(), (int) old.getSize());
        EXPECT_EQ (target.getTake(), c.take);
    }
}

TEST (Programs, ChoosingOneSetsEveryParameterAsItsPreset)
{
    const auto& presets = vorn::presets::all();
    for (const int index : { 1, 17, 29, 0 })
    {
        SCOPED_TRACE (presets[(size_t) index].name);
        VornRiserProcessor processor;
        vorn::test::setRaw (processor, "mixNoise", 0.05f); // a value every preset gives back
        const auto choices = processor.programChoices.load();
        processor.setCurrentProgram (index);
        EXPECT_EQ (processor.getCurrentProgram(), index);
        EXPECT_EQ (processor.programChoices.load(), choices + 1) << "the editor tells the page";
        for (const auto& range : vorn::params::ranges)
        {
            auto* parameter = processor.apvts.getParameter (range.id);
            // A preset holds overrides alone, so a parameter it does not name must return to its
            // default.
            auto expected = parameter->convertFrom0to1 (parameter->getDefaultValue());
            for (const auto& value : presets[(size_t) index].overrides)
                if (juce::String (value.id) == range.id)
                    expected = value.value;
            EXPECT_NEAR (processor.apvts.getRawParameterValue (range.id)->load(), expected, 1e-4f) << range.id;
        }
    }
}

TEST (Programs, AnIndexOutsideTheListChangesNothing)
{
    VornRiserProcessor processor;
    // Program 3 rather than 0, so a fall back to the first program would show.
    processor.setCurrentProgram (3);
    const auto before = vorn::test::parameterValues (processor);
    const auto choices = processor.programChoices.load();
    // 29 is accepted in the test above, so 30 is the first index past the end.
    for (const int index : { -1, 30, 1000 })
        processor.setCurrentProgram (index);
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    // A refused index must not count as a choice either, or the editor would be told of a change
    // that did not happen.
    EXPECT_EQ (processor.programChoices.load(), choices);
    EXPECT_EQ (vorn::test::parameterValues (processor), before);
}

// A host that restores a project and then its program number must not load that preset over the
// project's own values.
TEST (Programs, AProjectKeepsItsProgramNumber)
{
    VornRiserProcessor source;
    source.setCurrentProgram (12);
    // Without this edit, a restore that merely loaded program 12 again would give the same values
    // and go unnoticed.
    vorn::test::setRaw (source, "reverb", 0.93f); // edited after choosing the program
    const auto block = savedState (source);
    VornRiserProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (restored.getCurrentProgram(), 12);
    EXPECT_NEAR (restored.apvts.getRawParameterValue ("reverb")->load(), 0.93f, 1e-6f);
}
