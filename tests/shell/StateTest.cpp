/*
 * Checks how the plug-in's parameters survive being saved to a block of bytes and restored from
 * one. A block is four magic bytes, a little-endian 32-bit text length, the XML as UTF-8 and a
 * closing zero, so the text starts at byte 8 and the overhead is 9 bytes. Helpers take blocks out
 * of a processor, build them by hand or feed them in, and a snapshot of the parameter values lets
 * a test compare before with after. The tests run from plain round trips and the exact layout to
 * damaged, foreign and random input.
 */
#include "shell/PluginProcessor.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
using Values = std::map<juce::String, float>;

// The snapshot holds values in the parameter's own units, not the host's 0 to 1, keyed by ID.
// Comparing two snapshots is exact, with no tolerance for rounding.
Values valuesOf (VornRiserProcessor& processor)
{
    Values values;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            values[ranged->getParameterID()] = processor.apvts.getRawParameterValue (ranged->getParameterID())->load();
    return values;
}

void setRaw (VornRiserProcessor& processor, const char* id, float rawValue)
{
    // The id must be that of an existing parameter, since the pointer is used unchecked. The raw
    // value has to be converted because the notifying setter takes the normalised 0 to 1 form.
    auto* p = processor.apvts.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (rawValue));
}

juce::MemoryBlock saved (VornRiserProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Goes through JUCE's own parser and writer, so the text must be well-formed: if it does not
// parse, the block stays empty. Input that has to reach the plug-in exactly as typed goes through
// wrapText instead.
juce::MemoryBlock wrapXml (const juce::String& xml)
{
    juce::MemoryBlock block;
    juce::XmlDocument doc (xml);
    if (auto element = doc.getDocumentElement())
        juce::AudioProcessor::copyXmlToBinary (*element, block);
    return block;
}

// The block around any text, parsed or not.
juce::MemoryBlock wrapText (const juce::String& text)
{
    // The integer is written low byte first, so 0x21324356 comes out as 56 43 32 21, which spells
    // VC2!. The length counts UTF-8 bytes rather than characters and leaves out the closing zero,
    // which the text output does not add by itself.
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out << text;
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::String savedText (VornRiserProcessor& processor)
{
    const auto block = saved (processor);
    // Skips the 8 header bytes and leaves off the closing zero, hence 9 less than the block's
    // size.
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

void restore (VornRiserProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

// A non-default value for every parameter.
void changeEverything (VornRiserProcessor& processor)
{
    // The values are normalised. A default above 0.5 goes to 0.1 and any other to 0.9, so each is
    // asked to move by at least 0.4 of its range: a switch that is on by default goes to 0.1, one
    // that is off to 0.9.
    for (auto* p : processor.getParameters())
        p->setValueNotifyingHost (p->getDefaultValue() > 0.5f ? 0.1f : 0.9f);
}
} // namespace

TEST (State, RoundTripsIntoAFreshInstance)
{
    VornRiserProcessor source;
    changeEverything (source);
    const auto block = saved (source);

    VornRiserProcessor target;
    // Without a difference at the start, the comparison at the end would pass even if restoring
    // did nothing.
    ASSERT_NE (valuesOf (source), valuesOf (target));
    restore (target, block);
    EXPECT_EQ (valuesOf (target), valuesOf (source));
}

TEST (State, BlockIsTheWrappedSingleLineXml)
{
    VornRiserProcessor processor;
    const auto block = saved (processor);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    const auto size = block.getSize();

    // Has to stop the test here: the size is unsigned, so with fewer than 9 bytes the subtractions
    // below would wrap round to a huge number.
    ASSERT_GT (size, 9u);
    EXPECT_EQ (std::string (bytes, bytes + 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) (size - 9));
    EXPECT_EQ (bytes[size - 1], 0);

    const std::string xml (bytes + 8, bytes + size - 1);
    // Searching backwards from position 0 can only match at the very start, so this tests the
    // prefix: the declaration, one space instead of a line break, then the root with its two
    // attributes.
    EXPECT_EQ (xml.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VornRiser take=\"1\" program=\"0\">", 0), 0u) << xml;
    EXPECT_EQ (xml.find ('\n'), std::string::npos);
    for (const auto* fragment : { "<PARAM id=\"length\" value=\"3.0\"/>", "<PARAM id=\"out\" value=\"-6.0\"/>",
                                  "<PARAM id=\"rateOn\" value=\"1.0\"/>", "<PARAM id=\"pitchStart\" value=\"-24.0\"/>" })
        EXPECT_NE (xml.find (fragment), std::string::npos) << fragment << " in " << xml;
}

TEST (State, AcceptsTheRootTagInAnyLetterCaseAndDefaultsMissingParameters)
{
    VornRiserProcessor processor;
    // Moved off its default first, so that the 0.35 expected below can only come from the restore
    // and not from a parameter nobody touched.
    setRaw (processor, "reverb", 0.9f);
    restore (processor, wrapXml (R"(<vornriser><PARAM id="length" value="4"/><PARAM id="out" value="-12"/></vornriser>)"));

    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("length")->load(), 4.0f);
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("out")->load(), -12.0f);
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("reverb")->load(), 0.35f) << "missing child -> default";
    // The stored 4 is the position in the list of choices, not a number of bars; both the
    // displayed text and the settings turn it into 16. The first line also relies on the length
    // being the first parameter.
    EXPECT_EQ (processor.getParameters()[0]->getCurrentValueAsText(), "16 compases");
    EXPECT_EQ (processor.readSettings().bars, 16);
}

TEST (State, DamagedOrForeignBlocksChangeNothing)
{
    VornRiserProcessor reference;
    const auto good = saved (reference);
    const auto goodText = juce::String::fromUTF8 (static_cast<const char*> (good.getData()) + 8, (int) good.getSize() - 9);

    auto withMagic = good;
    static_cast<char*> (withMagic.getData())[0] = 'X';
    // The header still announces the full length here, while half of the bytes are gone.
    auto cutOff = good;
    cutOff.setSize (good.getSize() / 2);
    auto zeroLength = good;
    // Bytes 4 to 7 are the length field. Zeros make it 0, and four 0xff bytes make it -1 when read
    // as a signed 32-bit number.
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);
    auto negativeLength = good;
    std::memset (static_cast<char*> (negativeLength.getData()) + 4, 0xff, 4);
    // bytes that are not UTF-8: a lead byte with nothing after it made JUCE's parser read past
    // the end of the text
    auto notUtf8 = good;
    // The second byte from the end is the last one of the text, just before the closing zero. 0xf0
    // announces a four-byte sequence, of which nothing follows.
    static_cast<unsigned char*> (notUtf8.getData())[notUtf8.getSize() - 2] = 0xf0;
    auto notUtf8Inside = good;
    // Byte 40 is offset 32 of the text, the F of UTF-8 in the XML declaration. 0xc3 needs a
    // continuation byte after it, but a hyphen follows.
    static_cast<unsigned char*> (notUtf8Inside.getData())[40] = 0xc3;

    const std::pair<const char*, juce::MemoryBlock> cases[] {
        { "empty", juce::MemoryBlock() },
        { "8 bytes", juce::MemoryBlock (good.getData(), 8) },
        { "wrong magic", withMagic },
        { "cut-off XML", cutOff },
        { "zero length", zeroLength },
        { "negative length", negativeLength },
        { "other root", wrapXml (goodText.replace ("VornRiser", "OtherPlugin")) },
        { "not XML", wrapXml ("<a>") },
        { "not UTF-8 at the end", notUtf8 },
        { "not UTF-8 inside", notUtf8Inside },
        { "a number JUCE's reader overflows on", wrapXml (goodText.replace ("value=\"0.6", "value=\"1e100000000014")) },
        { "a value that is not a number", wrapXml (goodText.replace ("value=\"0.6", "value=\"loud")) },
        // beyond the bounds, though well-formed: a project shared online, a damaged disk
        { "nested 100,000 levels", wrapText ("<VornRiser>" + juce::String::repeatedString ("<a>", 100000)
                                             + juce::String::repeatedString ("</a>", 100000) + "</VornRiser>") },
        { "nested 300 levels", wrapText (goodText.replace ("</VornRiser>", juce::String::repeatedString ("<a>", 300)
                                                           + juce::String::repeatedString ("</a>", 300) + "</VornRiser>")) },
        { "a 2 MB attribute", wrapText (goodText.replace ("<VornRiser ", "<VornRiser note=\"" + juce::String::repeatedString ("x", 2 << 20) + "\" ")) },
        { "5,000 elements", wrapText (goodText.replace ("</VornRiser>", juce::String::repeatedString ("<x/>", 5000) + "</VornRiser>")) },
    };

    // Starts away from the defaults, while every block derives from a default state or is foreign.
    // A block wrongly applied, or a fall back to defaults, therefore shows up as a change. It also
    // catches a replacement above that matched nothing, because the block would then be the good
    // one and would be applied.
    VornRiserProcessor processor;
    changeEverything (processor);
    const auto before = valuesOf (processor);
    for (const auto& [name, block] : cases)
    {
        restore (processor, block);
        EXPECT_EQ (valuesOf (processor), before) << name;
    }
}

TEST (State, LengthFieldLongerThanTheBlockReadsWhatIsThere)
{
    VornRiserProcessor source;
    setRaw (source, "rise", 0.2f);
    auto block = saved (source);
    // About a billion bytes, still positive as a signed number. Unlike the zero and negative
    // lengths, which are refused, the restore is expected to go by the bytes it really has.
    const juce::uint32 huge = 1u << 30;
    std::memcpy (static_cast<char*> (block.getData()) + 4, &huge, 4);

    VornRiserProcessor target;
    restore (target, block);
    EXPECT_FLOAT_EQ (target.apvts.getRawParameterValue ("rise")->load(), 0.2f);
}

// Random and mutated blocks never crash and never change a parameter unless they are a valid state.
TEST (State, FuzzedBlocksOnlyApplyWhenValid)
{
    VornRiserProcessor reference;
    changeEverything (reference);
    const auto good = saved (reference);

    // The fixed seed gives the same blocks on each run, so a round number in a failure can be
    // reproduced with the same round count or a larger one.
    juce::Random random (20261216);
    VornRiserProcessor processor;
    // The sanitizer run asks for a million rounds; the plain run is quicker.
    const int rounds = juce::jmax (1, juce::SystemStats::getEnvironmentVariable ("VORN_FUZZ_ROUNDS", "100000").getIntValue());
    // One processor serves for all rounds, so a state that was applied stays in force and is the
    // starting point of the next round. A round count of zero or one that is not a number is
    // raised to 1.
    for (int round = 0; round < rounds; ++round)
    {
        juce::MemoryBlock block;
        if (round % 2 == 0)
        {
            block = good;
            auto* bytes = static_cast<juce::uint8*> (block.getData());
            // Runs 1 to 4 times, since the counter is lowered before it is tested. The same byte
            // may be hit twice or get the value it already had, so a block can also come through
            // unchanged.
            for (int flips = 1 + random.nextInt (4); --flips >= 0;)
                bytes[random.nextInt ((int) block.getSize())] = (juce::uint8) random.nextInt (256);
            if (random.nextBool())
                block.setSize ((size_t) random.nextInt ((int) block.getSize() + 1));
        }
        else
        {
            block.setSize ((size_t) random.nextInt (64));
            random.fillBitsRandomly (block.getData(), block.getSize());
            // Half of the noise blocks long enough get the real 8-byte header. Without it nearly
            // all of them would end at the magic bytes and the noise would never reach the text
            // reader.
            if (block.getSize() >= 8 && random.nextBool())
                std::memcpy (block.getData(), good.getData(), 8);
        }

        const auto before = valuesOf (processor);
        restore (processor, block);
        // Decodes the same block a second time, apart from the restore, to decide what should have
        // happened. When there is no tree or its root is a different one, the restore must have
        // left each value alone.
        const auto xml = VornRiserProcessor::stateFromBinary (block.getData(), (int) block.getSize());
        const bool valid = xml != nullptr && xml->hasTagName ("VornRiser");
        if (! valid)
        {
            ASSERT_EQ (valuesOf (processor), before) << "round " << round;
        }

        // Checked in the valid rounds as well: a changed digit can still be well-formed XML and
        // give a number far out of range, which must not reach a parameter.
        for (const auto& [id, value] : valuesOf (processor))
        {
            auto* p = processor.apvts.getParameter (id);
            ASSERT_TRUE (std::isfinite (value)) << id << " round " << round;
            ASSERT_GE (value, p->getNormalisableRange().start) << id;
            ASSERT_LE (value, p->getNormalisableRange().end) << id;
        }
    }
}

// Within the bounds, what a later version may add to the parameters survives a round trip; any
// other foreign content is dropped, so a project does not carry it from save to save.
TEST (State, KeepsUnknownParametersAndDropsOtherForeignContent)
{
    VornRiserProcessor source;
    // Puts a known parameter with an extra attribute and child, an unknown ID twice, a PARAM
    // without a value, another element and loose text where the length was. Of the two futureKnob
    // entries the first, 0.25, is the one expected to last.
    const auto text = savedText (source).replace ("<PARAM id=\"length\" value=\"3.0\"/>",
        "<PARAM id=\"length\" value=\"4\" colour=\"red\"><x/></PARAM>"
        "<PARAM id=\"futureKnob\" value=\"0.25\"/><PARAM id=\"futureKnob\" value=\"0.5\"/>"
        "<PARAM id=\"noValue\"/><Window width=\"900\"/>some text")
        .replace ("<VornRiser ", "<VornRiser notes=\"" + juce::String::repeatedString ("y", 1000) + "\" ");
    // The replacement depends on the exact spelling of the saved length. If that changes, the text
    // would stay as it was and the test would check nothing.
    ASSERT_TRUE (text.contains ("futureKnob"));

    VornRiserProcessor target;
    restore (target, wrapText (text));
    EXPECT_FLOAT_EQ (target.apvts.getRawParameterValue ("length")->load(), 4.0f);
    const auto again = savedText (target);
    EXPECT_TRUE (again.contains ("<PARAM id=\"futureKnob\" value=\"0.25\"/>")) << again;
    // The last fragment stands for the second futureKnob, but the search covers the whole text, so
    // a parameter of the plug-in saved as exactly 0.5 would fail here too.
    for (const auto* foreign : { "colour", "<x", "Window", "some text", "notes=", "noValue", "value=\"0.5\"" })
        EXPECT_FALSE (again.contains (foreign)) << foreign << " in " << again;

    // Compares the texts rather than the values, because the snapshot covers registered parameters
    // and would miss the unknown one.
    VornRiserProcessor third;
    restore (third, saved (target));
    EXPECT_EQ (savedText (third), again) << "a second round trip changes nothing";
}

// A host may set a switch or a choice between its steps (0.79 reads as on); restoring a state then
// sets it to exactly its stored value, so the host reads back what it saved.
TEST (State, RestoreSetsSteppedParametersExactly)
{
    VornRiserProcessor source;
    const auto block = saved (source);
    VornRiserProcessor target;
    int stepped = 0;
    for (auto* p : target.getParameters())
        if (p->getNumSteps() < 100)
        {
            ++stepped;
            // A switch at 0.79 already reads as on, the same as its saved value. A restore that
            // compared what the two read as would see nothing to do and leave 0.79 in place.
            p->setValueNotifyingHost (p->getDefaultValue() > 0.5f ? 0.79f : 0.04f);
        }
    // Guards against the step filter matching too little, which would leave the final loop with
    // nothing to prove.
    ASSERT_GE (stepped, 3);
    restore (target, block);
    for (auto* p : target.getParameters())
        EXPECT_EQ (p->getValue(), p->getDefaultValue()) << p->getName (40);
}

namespace
{
// A random XML element: deep, wide, large or foreign, or made of the plug-in's own parts.
juce::String randomElement (juce::Random& random, int depth)
{
    static const char* const tags[] { "PARAM", "param", "VornRiser", "x", "Window", "PARAM" };
    static const char* const ids[] { "length", "rateOn", "out", "futureKnob", "", "pitchEnd", "noiseOn" };
    const juce::String tag = tags[random.nextInt ((int) std::size (tags))];
    juce::String text = "<" + tag;
    if (random.nextInt (3) > 0)
        text << " id=\"" << ids[random.nextInt ((int) std::size (ids))] << "\"";
    if (random.nextInt (3) > 0)
    {
        const double values[] { 0.0, 1.0, 0.79, 3.0, -6.0, 1.0e30, -1.0e30, 12.5 };
        text << " value=\"" << juce::String (values[random.nextInt ((int) std::size (values))]) << "\"";
    }
    if (random.nextInt (400) == 0)
        text << " big=\"" << juce::String::repeatedString ("z", random.nextInt (1 << 21)) << "\"";
    if (random.nextInt (6) == 0)
        text << " " << juce::String::repeatedString ("a", 1 + random.nextInt (40)) << "=\"1\"";
    // A third of the elements above depth 0 draw 0 to 7 children. The depth drops by one for each
    // level, which ends the recursion: a call with 3 nests four levels at most.
    const int children = depth > 0 && random.nextInt (3) == 0 ? random.nextInt (8) : 0;
    if (children == 0 && random.nextBool())
        return text + "/>";
    // The opening and closing counts of the deep part are drawn separately, 200 to 599 each, so
    // they seldom match. Most such texts are therefore not well-formed and try out the refusal,
    // not just the depth.
    text << ">";
    // deep, or wide
    if (random.nextInt (20) == 0)
        text << juce::String::repeatedString ("<d>", 200 + random.nextInt (400)) << juce::String::repeatedString ("</d>", 200 + random.nextInt (400));
    if (random.nextInt (40) == 0)
        text << juce::String::repeatedString ("<w/>", random.nextInt (6000));
    for (int i = 0; i < children; ++i)
        text << randomElement (random, depth - 1);
    return text + "</" + tag + ">";
}
} // namespace

// States built from the plug-in's own parts and foreign ones, nested deeply, wide, large: none
// crashes a restore, every value stays in its range, and what is saved afterwards holds nothing
// but the plug-in's own attributes and one PARAM per ID.
TEST (State, FuzzedStructuresRestoreWithinBoundsAndSaveNothingForeign)
{
    juce::Random random (20270105);
    VornRiserProcessor processor;
    // A round here builds far more than one in the block test, so the count is divided: 100000
    // gives 200 rounds, and anything below 500 still gives 1.
    const int rounds = juce::jmax (1, juce::SystemStats::getEnvironmentVariable ("VORN_FUZZ_ROUNDS", "100000").getIntValue() / 500);
    for (int round = 0; round < rounds; ++round)
    {
        // Draws from -500 to 1499, so zero and negative takes turn up too.
        juce::String text = "<VornRiser take=\"" + juce::String (random.nextInt (2000) - 500) + "\"";
        if (random.nextBool())
            text << " builds=\"" << juce::String (random.nextInt (64)) << ":60\"";
        text << ">";
        for (int i = random.nextInt (50); --i >= 0;)
            text << randomElement (random, 3);
        text << "</VornRiser>";
        restore (processor, wrapText (text));

        for (const auto& [id, value] : valuesOf (processor))
        {
            const auto& range = processor.apvts.getParameter (id)->getNormalisableRange();
            ASSERT_TRUE (value >= range.start && value <= range.end) << id << " round " << round;
        }
        // The output is checked whether or not the text was accepted. After a refusal it is the
        // state left by earlier rounds, which must be just as clean of foreign parts.
        const auto xml = juce::parseXML (savedText (processor));
        ASSERT_NE (xml, nullptr) << "round " << round;
        for (int i = 0; i < xml->getNumAttributes(); ++i)
            ASSERT_TRUE (juce::StringArray ({ "take", "program", "builds" }).contains (xml->getAttributeName (i))) << xml->getAttributeName (i);
        // Inserting reports whether the ID was new, so a second PARAM with the same ID fails at
        // once.
        std::set<juce::String> ids;
        for (const auto* child : xml->getChildIterator())
        {
            ASSERT_TRUE (child->hasTagName ("PARAM")) << child->getTagName();
            ASSERT_EQ (child->getNumAttributes(), 2) << child->toString();
            ASSERT_EQ (child->getNumChildElements(), 0);
            ASSERT_TRUE (ids.insert (child->getStringAttribute ("id")).second) << "one PARAM per ID";
        }
        // A lower bound, not an exact count, since unknown IDs such as futureKnob may be kept
        // alongside. It shows that parameters absent from the random text are still saved.
        ASSERT_GE (ids.size(), 30u);
    }
}
