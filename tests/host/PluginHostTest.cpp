#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "helpers/Processes.h"
#include "helpers/Song.h"
#if VORN_REALTIME_PROBE
 #include "helpers/Realtime.h"
#endif

#include <iostream>
#include <memory>
#include <thread>

namespace
{
class TempoPlayHead : public juce::AudioPlayHead
{
public:
    // Read at each getPosition() call, so a test can stop the transport between two blocks by
    // clearing it.
    bool playing = true;

    juce::Optional<PositionInfo> getPosition() const override
    {
        // Only the tempo and the playing flag are filled in; position and time signature stay
        // unset. At 120 BPM a beat is 0.5 s, so a bar of four beats is 2 s, or 96000 samples at 48
        // kHz.
        PositionInfo info;
        info.setBpm (120.0);
        info.setIsPlaying (playing);
        return info;
    }
};

struct Format
{
    const char* name;
    std::function<std::unique_ptr<juce::AudioPluginFormat>()> make;
    const char* bundle;
};

// GoogleTest finds this overload through the argument's namespace and uses it to show the
// parameter by name in its messages; without it, it would print the raw bytes of the struct.
void PrintTo (const Format& format, std::ostream* os)
{
    *os << format.name;
}

const Format formats[] {
    { "VST3", [] { return std::make_unique<juce::VST3PluginFormat>(); }, VORN_VST3_BUNDLE },
    { "LV2", [] { return std::make_unique<juce::LV2PluginFormat>(); }, VORN_LV2_BUNDLE },
};

class ShippedPlugin : public testing::TestWithParam<Format>
{
protected:
    // A fatal failure in here keeps the test body from running, so load() and the tests can use
    // descriptions[0] without checking for an empty list.
    void SetUp() override
    {
        format = GetParam().make();
        const auto bundle = juce::File (GetParam().bundle).getFullPathName();
        ASSERT_TRUE (juce::File (bundle).exists()) << bundle;
        format->findAllTypesForFile (descriptions, bundle);
        ASSERT_EQ (descriptions.size(), 1) << "in " << bundle;
    }

    // GoogleTest's ASSERT macros work only in functions that return void, so a failed load is
    // recorded with EXPECT and null is still returned. The caller has to stop on null itself. The
    // rate and block size given here are only initial ones; tests that process audio call
    // prepareToPlay() with their own.
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto instance = format->createInstanceFromDescription (*descriptions[0], 48000, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    // The plug-in's own parameters, without the bypass switch that the VST3 wrapper (its required
    // bypass parameter) and the LV2 wrapper (its "enabled" port) add, and without the VST3
    // wrapper's program parameter (the built-in presets).
    // Prepared for a host's long blocks, with a sound whose every sample a start in the middle
    // must give exactly: 2 bars, no reverb (the layers alone are exact), "Corte seco" (the last
    // sound is the drop).
    static void setUpTwoDryBars (juce::AudioPluginInstance& instance);

    // The plug-in's own parameters, without the bypass switch that the VST3 wrapper (its required
    // bypass parameter) and the LV2 wrapper (its "enabled" port) add, and without the VST3
    // wrapper's program parameter (the built-in presets).
    static juce::Array<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& instance)
    {
        // Keeps the order of getParameters(), which the first test compares for VST3. The pointers
        // belong to the instance and are valid only while it lives. If there is no bypass
        // parameter the comparison is with null and removes nothing.
        juce::Array<juce::AudioProcessorParameter*> result;
        for (auto* p : instance.getParameters())
            if (p != instance.getBypassParameter() && p->getName (100) != "Program")
                result.add (p);
        return result;
    }

    // Lives as long as the fixture, so it outlasts the instances, which are locals of the test
    // bodies.
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
};

// Needed for literals with accents: juce::String's plain const char* constructor expects ASCII, so
// "1 compás" passed to it directly would not compare equal to the plug-in's text.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// Thirty names in the plug-in's own order. A renamed, added or moved parameter has to be changed
// here too.
const juce::StringArray hostOrder {
    "Largo", "Tonalidad", "Subida de volumen", "Reverb", "Final", "Salida", "Golpes", "Sonido de golpes",
    "Golpes inicio", "Golpes fin", "Golpes curva", "Golpes largo", "Golpes brillo", "Mezcla golpes", "Tono",
    "Onda", "Tono inicio", "Tono fin", "Tono curva", "Tono ancho", "Tono filtro", "Mezcla tono", "Ruido",
    "Filtro del ruido", "Ruido inicio", "Ruido fin", "Ruido curva", "Ruido resonancia", "Ruido ancho", "Mezcla ruido",
};

struct DefaultText
{
    const char* name;
    const char* text;
    // True where the text is a label from a list, which both formats must show; false where the
    // plug-in formats a value, which is checked for VST3 only. Of the twelve entries below, LV2
    // checks the five with true.
    bool choice;
};

const DefaultText defaultTexts[] {
    { "Largo", "8 compases", true },        { "Tonalidad", "C", true },
    { "Final", "Cola larga", true },        { "Onda", "Supersaw", true },
    { "Filtro del ruido", "Pasa banda", true },
    { "Subida de volumen", "60%", false },  { "Salida", "-6.0000000", false },
    { "Golpes curva", "Explota al final", false },
    { "Golpes inicio", "1/4", false },      { "Tono inicio", "-24 st", false },
    { "Ruido fin", "7.1 kHz", false },      { "Mezcla ruido", "60%", false },
};

juce::AudioProcessorParameter* byName (const juce::Array<juce::AudioProcessorParameter*>& parameters,
                                       const juce::String& name)
{
    // The names must match exactly, and the result is null if none does. The 100 is the maximum
    // length asked for, well above the names used here, so nothing is cut short.
    for (auto* p : parameters)
        if (p->getName (100) == utf8 (name.toRawUTF8()))
            return p;
    return nullptr;
}

// The text a host shows. JUCE 8.0.6's LV2 host reads the bundle's UTF-8 choice labels as Latin-1
// (its parameter names it reads right), so its texts are decoded again here.
juce::String hostText (juce::AudioProcessorParameter& p, float value, bool isVst3)
{
    const auto text = p.getText (value, 100);
    if (isVst3)
        return text;
    // Each character goes back to the one byte it was read from. The "á" of "compás" is the bytes
    // C3 A1 in UTF-8, which arrive as two characters, U+00C3 and U+00A1; cast to char they are C3
    // A1 again, and decoding gives one "á". This holds only while all characters are below 256, so
    // text that was decoded properly must not come through here.
    std::string bytes;
    for (auto c : text)
        bytes.push_back ((char) c);
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

// Hosts pass parameter changes and state to some formats (LV2) only while processing.
void renderBlock (juce::AudioPluginInstance& instance)
{
    // The audio is thrown away; the call matters for what it delivers to the plug-in. Its 512
    // samples match the block size the callers prepared, which a block must not exceed.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
}
} // namespace

TEST_P (ShippedPlugin, IsAnInstrumentWithTheThirtyParametersAndTheirTexts)
{
    const auto& description = *descriptions[0];
    EXPECT_EQ (description.name, "Vorn Riser");
    EXPECT_TRUE (description.isInstrument);

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_EQ (instance->getTotalNumInputChannels(), 0);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);

    const auto parameters = ownParameters (*instance);
    ASSERT_EQ (parameters.size(), 30) << "no hidden MIDI controller parameters";
    const auto isVst3Host = juce::String (GetParam().name) == "VST3";
    // With a bypass parameter this makes 32 for VST3 and 31 for LV2.
    EXPECT_EQ (instance->getParameters().size(), 30 + (instance->getBypassParameter() != nullptr ? 1 : 0) + (isVst3Host ? 1 : 0))
        << "the VST3 wrapper adds its program parameter";

    // VST3 hosts get the plug-in's order and every text from the plug-in; JUCE's LV2 host sorts the
    // parameters and gets the choice labels only.
    const bool isVst3 = juce::String (GetParam().name) == "VST3";
    juce::StringArray names;
    for (auto* p : parameters)
        names.add (p->getName (100));
    auto expectedNames = hostOrder;
    if (! isVst3)
    {
        // Sorting both lists the same way, with case respected, leaves a comparison of the names
        // alone. Joining them afterwards shows both whole lists in one failure message and also
        // catches a missing name.
        names.sort (false);
        expectedNames.sort (false);
    }
    EXPECT_EQ (names.joinIntoString ("|"), expectedNames.joinIntoString ("|"));

    const bool allTexts = isVst3;
    for (const auto& e : defaultTexts)
    {
        if (! e.choice && ! allTexts)
            continue;
        auto* p = byName (parameters, e.name);
        ASSERT_NE (p, nullptr) << e.name;
        EXPECT_EQ (hostText (*p, p->getDefaultValue(), isVst3), utf8 (e.text)) << e.name;
    }
    // A normalized 0 is the first choice, and its label is singular, unlike the default's "8
    // compases".
    EXPECT_EQ (hostText (*byName (parameters, "Largo"), 0.0f, isVst3), utf8 ("1 compás"));
    if (allTexts)
    {
        EXPECT_EQ (byName (parameters, "Tono curva")->getText (0.0f, 100), utf8 ("Rápida al inicio"));
        // The text for this parameter is the bare number "-6.0000000", so the unit has to reach
        // the host through the label.
        EXPECT_EQ (byName (parameters, "Salida")->getLabel(), "dB");
    }
}

TEST_P (ShippedPlugin, RendersABuildAtTheHostTempo)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    TempoPlayHead playHead;
    instance->setPlayHead (&playHead);
    instance->prepareToPlay (48000, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    float peak = 0.0f;
    // Tracked apart from the peak because std::max (peak, NaN) returns peak: a NaN sample would
    // otherwise go unnoticed.
    bool finite = true;
    for (int block = 0; block < 200; ++block) // about two seconds
    {
        instance->processBlock (buffer, midi);
        // The buffer is reused, so without this the note would start again in each of the 200
        // blocks.
        midi.clear();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                finite = finite && std::isfinite (buffer.getSample (c, i));
                peak = std::max (peak, std::abs (buffer.getSample (c, i)));
            }
    }
    instance->releaseResources();
    EXPECT_TRUE (finite);
    EXPECT_LE (peak, 1.0f);
}

TEST_P (ShippedPlugin, StateRoundTripsThroughTheWrapper)
{
    auto source = load();
    ASSERT_NE (source, nullptr);
    source->prepareToPlay (48000, 512);
    const auto parameters = ownParameters (*source);
    // Values are normalized to 0..1 and differ from the defaults, so a target that ignored the
    // state would be noticed.
    byName (parameters, "Largo")->setValueNotifyingHost (0.0f);       // 1 bar
    byName (parameters, "Reverb")->setValueNotifyingHost (0.9f);      // 90%
    byName (parameters, "Tono inicio")->setValueNotifyingHost (0.25f); // -18 st
    byName (parameters, "Ruido")->setValueNotifyingHost (0.0f);       // off
    // Lets the changes reach the plug-in before its state is read; otherwise the saved state could
    // still hold the old values.
    renderBlock (*source);

    juce::MemoryBlock state;
    source->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto target = load();
    ASSERT_NE (target, nullptr);
    target->prepareToPlay (48000, 512);
    target->setStateInformation (state.getData(), (int) state.getSize());
    // The restored values may likewise arrive only with a block, so the target is read after one.
    renderBlock (*target);

    const auto restored = ownParameters (*target);
    for (auto* p : parameters)
    {
        auto* r = byName (restored, p->getName (100));
        ASSERT_NE (r, nullptr);
        EXPECT_NEAR (r->getValue(), p->getValue(), 1e-6) << p->getName (100);
    }
    // The loop above only shows that both instances agree, which they would also do if the changes
    // to the source had been lost. These fixed values rule that out.
    EXPECT_NEAR (byName (restored, "Reverb")->getValue(), 0.9f, 1e-6);
    EXPECT_EQ (hostText (*byName (restored, "Largo"), 0.0f, juce::String (GetParam().name) == "VST3"),
               utf8 ("1 compás"));
    EXPECT_EQ (byName (restored, "Ruido")->getValue(), 0.0f);
}

// What pluginval's state restoration checks: the host sets every parameter somewhere else (a
// switch or a choice between its steps too), restores a saved state, and reads back exactly the
// values it saved.
TEST_P (ShippedPlugin, RestoringAStateGivesTheHostBackEveryValueExactly)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000, 512);
    const auto parameters = ownParameters (*instance);
    renderBlock (*instance);
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    std::vector<float> saved;
    for (auto* p : parameters)
        saved.push_back (p->getValue());

    for (const float elsewhere : { 0.79f, 0.21f, 0.5f })
    {
        for (auto* p : parameters)
            p->setValueNotifyingHost (elsewhere);
        renderBlock (*instance);
        instance->setStateInformation (state.getData(), (int) state.getSize());
        renderBlock (*instance);
        for (int i = 0; i < parameters.size(); ++i)
            EXPECT_EQ (parameters[i]->getValue(), saved[(size_t) i]) << parameters[i]->getName (100) << " after " << elsewhere;
    }
}

namespace
{
// Returns an index into the whole buffer, not one relative to from, or -1 if both channels are
// exactly zero from there on. There is no threshold, so even the faintest tail counts as sound.
int firstSoundingSample (const juce::AudioBuffer<float>& buffer, int from = 0)
{
    for (int i = from; i < buffer.getNumSamples(); ++i)
        if (buffer.getSample (0, i) != 0.0f || buffer.getSample (1, i) != 0.0f)
            return i;
    return -1;
}
} // namespace

// What a host's timeline relies on: a build starts on its note's sample and ends when the host
// stops, or when it sends "all notes off".
TEST_P (ShippedPlugin, StartsOnTheNotesSampleAndStopsWithTheHost)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    TempoPlayHead playHead;
    instance->setPlayHead (&playHead);
    instance->prepareToPlay (48000, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    const auto run = [&] (int blocks)
    {
        for (int block = 0; block < blocks; ++block)
        {
            instance->processBlock (buffer, midi);
            midi.clear();
        }
    };
    run (4); // hosts pass the transport to some formats only while processing
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 400);
    run (1);
    EXPECT_EQ (firstSoundingSample (buffer), 400);

    run (300); // about 3 s into the build
    ASSERT_GT (buffer.getMagnitude (0, 512), 0.01f);
    playHead.playing = false;
    run (1);
    EXPECT_NE (buffer.getSample (0, 0), 0.0f) << "a fade, not a cut";
    EXPECT_EQ (firstSoundingSample (buffer, 144), -1) << "silent 3 ms after the stop";
    run (1);
    EXPECT_EQ (firstSoundingSample (buffer), -1);

    // VST3 hosts pass controllers only as mapped parameters; LV2 passes them as MIDI.
    if (juce::String (GetParam().name) != "LV2")
        return;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    run (50);
    midi.addEvent (juce::MidiMessage::allNotesOff (1), 200);
    run (1);
    EXPECT_NE (buffer.getSample (0, 199), 0.0f);
    EXPECT_EQ (firstSoundingSample (buffer, 200 + 144), -1) << "silent 3 ms after the controller's sample";
}

// The built-in presets are the host's programs (VST3's program list, LV2's presets in the bundle),
// named as on the page; choosing one sets the sound.
TEST_P (ShippedPlugin, ListsTheThirtyPresetsAsProgramsAndLoadsThem)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000, 512);
    ASSERT_EQ (instance->getNumPrograms(), 30);
    juce::StringArray names;
    for (int i = 0; i < instance->getNumPrograms(); ++i)
        names.add (instance->getProgramName (i));
    for (const auto* name : { "Subida Clásica", "Despegue", "Respiración", "Hielo" })
        EXPECT_TRUE (names.contains (utf8 (name))) << name << " in " << names.joinIntoString (", ");

    // "Despegue": 16 bars, the pitch from -36 semitones.
    const auto parameters = ownParameters (*instance);
    // The names were collected in program order, so the position in the list is the program's
    // index.
    instance->setCurrentProgram (names.indexOf ("Despegue"));
    renderBlock (*instance);
    const bool isVst3 = juce::String (GetParam().name) == "VST3";
    EXPECT_EQ (hostText (*byName (parameters, "Largo"), byName (parameters, "Largo")->getValue(), isVst3), utf8 ("16 compases"));
    EXPECT_NEAR (byName (parameters, "Tono inicio")->getValue(), 0.0f, 1e-6) << "-36 semitones";
}

// What a producer bounces in the host (1024-sample blocks) is, sample for sample, what the
// renderer writes for the same sound and take (take 1, the renderer's default seed), and with it
// what "Exportar WAV" writes.
TEST_P (ShippedPlugin, ABounceIsTheRenderersFileForTheSameTake)
{
    const juce::File folder = juce::File::createTempFile ("bounce");
    // Runs on each way out, including the early returns of the ASSERT macros below.
    const auto cleanUp = juce::ScopeGuard { [&] { folder.deleteRecursively(); } };
    juce::ChildProcess renderer;
    // Float samples keep the file free of rounding to integers and of dither, which the exact
    // comparison needs. No tempo is given, so the renderer's default has to agree with the play
    // head's 120 BPM.
    ASSERT_TRUE (renderer.start (juce::StringArray { VORN_RENDER_TOOL, "--bars", "1", "--set", "tail=1", "--bits", "32f",
                                                     "--out", folder.getFullPathName() }));
    // Returns only when the process has closed its output, so the exit code is asked for after it.
    const auto output = renderer.readAllProcessOutput();
    ASSERT_EQ (renderer.getExitCode(), 0u) << output;
    juce::WavAudioFormat wav;
    // The tool's output is the path of the file it wrote. The stream is released because
    // createReaderFor() takes ownership of it, and true has it deleted if no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (juce::File (output.trim()).createInputStream().release(), true));
    ASSERT_NE (reader, nullptr) << output;
    juce::AudioBuffer<float> file (2, (int) reader->lengthInSamples);
    reader->read (&file, 0, file.getNumSamples(), 0, true, true);

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    TempoPlayHead playHead;
    instance->setPlayHead (&playHead);
    constexpr int blockSize = 1024;
    instance->prepareToPlay (48000, blockSize);
    const auto parameters = ownParameters (*instance);
    byName (parameters, "Largo")->setValueNotifyingHost (0.0f); // 1 bar
    byName (parameters, "Final")->setValueNotifyingHost (1.0f); // "Corte seco"

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    int mismatches = 0, firstMismatch = -1;
    for (int done = 0; done < file.getNumSamples(); done += blockSize)
    {
        buffer.clear();
        instance->processBlock (buffer, midi);
        midi.clear();
        // The file may end inside the last block: 1536 frames take two blocks, and only the first
        // 512 samples of the second are compared.
        for (int i = 0; i < blockSize && done + i < file.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                if (buffer.getSample (c, i) != file.getSample (c, done + i) && mismatches++ == 0)
                    firstMismatch = done + i;
    }
    // Two silent results would match too, so the file must contain sound.
    EXPECT_GT (file.getMagnitude (0, file.getNumSamples()), 0.01f);
    EXPECT_EQ (mismatches, 0) << "first at sample " << firstMismatch << " of " << file.getNumSamples();
}

void ShippedPlugin::setUpTwoDryBars (juce::AudioPluginInstance& instance)
{
    instance.prepareToPlay (48000, 8192);
    const auto parameters = ownParameters (instance);
    byName (parameters, "Largo")->setValueNotifyingHost (0.2f);
    byName (parameters, "Reverb")->setValueNotifyingHost (0.0f);
    byName (parameters, "Final")->setValueNotifyingHost (1.0f);
    renderBlock (instance);
}

namespace
{
using vorn::test::Song;

// A song at 128 BPM with one 2-bar build on bar 2, and the whole pass of it.
struct SongCase
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    Song song { 48000, 20 * 48000, [] (double) { return 128.0; } };
};

std::function<int()> blocksOf (int size)
{
    if (size > 0)
        return [size] { return size; };
    auto random = std::make_shared<juce::Random> (5);
    return [random] { return 1 + random->nextInt (1500); };
}

Song::Heard playSong (juce::AudioPluginInstance& instance, const Song& song, long from, long samples, int blockSize = 1024)
{
    Song::Playback p;
    p.from = from;
    p.samples = samples;
    p.blockSize = blocksOf (blockSize);
    return song.play (instance, p);
}
} // namespace

// Through the shipped binary, in a host's blocks: playback started at 20 places inside a build, a
// loop over its last bar three times round, jumps back and forward and a chased note give the whole
// pass's samples after the start's 3 ms fade-in, and the same drop.
TEST_P (ShippedPlugin, PlaybackAnywhereInsideABuildIsTheWholePass)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    setUpTwoDryBars (*instance);

    Song song (48000, 10 * 48000, [] (double) { return 128.0; });
    song.notes.push_back ({ 4.0, 62, 8.0 });
    const long note = song.sampleAt (4.0), drop = song.sampleAt (12.0), fade = 144;
    const auto whole = playSong (*instance, song, 0, song.length());
    ASSERT_NEAR ((double) vorn::test::lastSound (whole, song.length()), (double) drop - 1, 1.0) << "the drop on bar 4";

    for (const int blockSize : { 64, 1024, 0 })
        for (int k = 0; k < 20; ++k)
        {
            const long from = k == 19 ? drop - 1100 : note + 1 + (drop - note) * k / 20 + 37 * k;
            SCOPED_TRACE (testing::Message() << blockSize << "-sample blocks (0: varying), from " << from - note << " samples into the build");
            const auto part = playSong (*instance, song, from, song.length() - from, blockSize);
            EXPECT_EQ (vorn::test::difference (whole, part, from + fade).largest, 0.0f);
            EXPECT_EQ (vorn::test::lastSound (part, song.length()), vorn::test::lastSound (whole, song.length()));
        }

    Song::Playback loop;
    loop.from = loop.loopStart = song.sampleAt (8.0);
    loop.loopEnd = drop + 2000;
    loop.samples = 3 * (loop.loopEnd - loop.loopStart);
    EXPECT_EQ (vorn::test::difference (whole, song.play (*instance, loop), loop.from + fade).largest, 0.0f) << "loop";

    for (const auto& [jumpFrom, jumpTo] : { std::pair { 5.0, 9.5 }, { 11.0, 6.0 } })
    {
        Song::Playback jump;
        jump.from = song.sampleAt (jumpFrom);
        jump.jumpAt = 20480;
        jump.jumpTo = song.sampleAt (jumpTo);
        jump.samples = jump.jumpAt + drop + 4800 - jump.jumpTo;
        const auto jumped = song.play (*instance, jump);
        EXPECT_EQ (vorn::test::difference (whole, jumped, jump.jumpTo + fade, drop + 4800).largest, 0.0f)
            << "jump from beat " << jumpFrom << " to " << jumpTo;
    }

    Song::Playback chased;
    chased.from = song.sampleAt (9.0);
    chased.samples = song.length() - chased.from;
    chased.chaseNotes = true;
    EXPECT_EQ (vorn::test::difference (whole, song.play (*instance, chased), chased.from + fade).largest, 0.0f) << "chased note";
}

// The drop on the host's bar line in a tempo ramp and in 3/4, 6/8 and 7/8; two notes of one sound
// in one pass alike; the song's builds kept in the project's state.
TEST_P (ShippedPlugin, BuildsFollowTheHostsTempoMapMeterAndProject)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    setUpTwoDryBars (*instance);

    for (const auto& c : vorn::test::timingsToFollow())
    {
        Song song (48000, 14 * 48000, c.tempo, c.numerator, c.denominator);
        const double bar = 4.0 * c.numerator / c.denominator;
        song.notes.push_back ({ bar, 62, 0.25 });
        const auto heard = playSong (*instance, song, 0, song.length());
        EXPECT_NEAR ((double) vorn::test::lastSound (heard, song.length()), (double) song.sampleAt (3 * bar) - 1, 1.0) << c.name;
    }

    Song song (48000, 20 * 48000, [] (double) { return 128.0; });
    song.notes = { { 4.0, 62, 0.25 }, { 24.0, 62, 0.25 } };
    const auto twice = playSong (*instance, song, 0, song.length(), 0);
    const long first = song.sampleAt (4.0), second = song.sampleAt (24.0), length = song.sampleAt (12.0) - first;
    float largest = 0.0f;
    for (long n = 0; n < 2 * length; ++n)
        largest = std::max (largest, std::abs (twice.stereo[(size_t) (2 * first + n)] - twice.stereo[(size_t) (2 * second + n)]));
    EXPECT_EQ (largest, 0.0f) << "two notes of one sound";

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    auto restored = load();
    ASSERT_NE (restored, nullptr);
    restored->prepareToPlay (48000, 8192);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    renderBlock (*restored);
    const long inside = song.sampleAt (27.0);
    const auto part = playSong (*restored, song, inside, 48000);
    EXPECT_EQ (vorn::test::difference (twice, part, inside + 144).largest, 0.0f) << "the restored project's build";

    // the second note moves a beat later: once playback has passed both places, a start inside
    // plays the moved note's build
    song.notes.back().beat = 25.0;
    const auto moved = playSong (*restored, song, 0, song.length());
    const auto afterwards = playSong (*restored, song, inside, 48000);
    EXPECT_EQ (vorn::test::difference (moved, afterwards, inside + 144).largest, 0.0f) << "the moved note's build";
    EXPECT_GT (vorn::test::difference (twice, afterwards, inside + 144).largest, 0.01f);
}

// Run on its own by the test below, in a process without a display: makes an instance, gives the
// web view's helper time to start if it were going to, and names this process's children.
TEST_P (ShippedPlugin, DISABLED_MadeWhereThereIsNoDisplay)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    std::this_thread::sleep_for (std::chrono::milliseconds (1500));
    const auto children = vorn::test::childProcesses (true).size(); // a helper that ended counts too
    std::cout << "children: " << children << std::endl;
}

// Where no display can be opened (a render machine, a headless host, a validator), an instance
// starts no web view helper, which would print a Gtk warning and linger for minutes; the editor,
// opened later on a display, starts its own (the editor tests open it so).
TEST_P (ShippedPlugin, MadeWithoutADisplayItStartsNoHelperAndPrintsNothing)
{
    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray { "env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                                  juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                                  "--gtest_also_run_disabled_tests",
                                                  "--gtest_filter=*DISABLED_MadeWhereThereIsNoDisplay/" + juce::String (GetParam().name) }));
    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (30000));
    EXPECT_TRUE (output.contains ("children: 0")) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    for (const auto* noise : { "open display", "Gtk-", "GLib-", "WARNING **" })
        EXPECT_FALSE (output.containsIgnoreCase (noise)) << output;
}

#if VORN_REALTIME_PROBE
// Inside the shipped binary's process, called from an audio thread of the host's own as real hosts
// do, while the song plays with tempo changes, starts inside builds, loops, jumps, chases notes, the
// blocks vary in length and the host changes parameters: nothing in the binary allocates, JUCE's
// wrappers included (and the loader, for the binary's thread_locals). The plug-in's own code takes
// no lock either; JUCE's wrappers take uncontended ones of their own (the processor's callback
// lock at every block, the parameter listeners' lock at a change), counted apart and reported.
TEST_P (ShippedPlugin, ProcessNeitherAllocatesNorLocksWhileTheSongPlays)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000, 1024);
    const auto parameters = ownParameters (*instance);
    vorn::test::Song song (48000, 16 * 48000, [] (double beat) { return 120.0 + 2.0 * std::fmod (beat, 13.0); }, 3, 4);
    for (int bar = 1; bar < 12; ++bar)
        song.notes.push_back ({ 3.0 * bar, 50 + bar, bar % 3 == 0 ? 6.0 : 0.25 });

    const auto count = [&] (bool withoutJuceWrappers)
    {
        vorn::test::countOnlyCallsFrom ("Vorn Riser");
        vorn::test::alsoCountCallsFrom ("ld-linux");
        const char* wrappers[] { "juce::JuceVST3Component::", "void juce::JuceVST3Component::", "juce::lv2_client::",
                                 "juce::setValueAndNotifyIfChanged",
                                 "juce::AudioProcessorParameter::sendValueChangedMessageToListeners",
                                 "juce::AudioProcessorValueTreeState::ParameterAdapter::" };
        if (withoutJuceWrappers)
            EXPECT_GT (vorn::test::ignoreCallsFromFunctions ("Vorn Riser", wrappers, (int) std::size (wrappers)), 0) << "nm reads the binary";
    };
    const auto everyCallAgain = juce::ScopeGuard { [] { vorn::test::countOnlyCallsFrom (nullptr); } };
    long allocations = 0, locks = 0, blocks = 0;
    juce::Random random (3);
    Song::Playback p;
    p.blockSize = [&] { return random.nextInt (4) == 0 ? 1 + random.nextInt (1024) : 1024; };
    p.chaseNotes = true;
    p.process = [&] (juce::AudioProcessor& plugin, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        if (++blocks % 7 == 0)
            parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());
        vorn::test::RealtimeProbe probe;
        plugin.processBlock (buffer, midi);
        allocations += probe.counts().allocations;
        locks += probe.counts().locks;
    };
    // Each pass on a new thread: a host's audio thread is not the one that loaded the plug-in.
    const auto playAround = [&]
    {
        allocations = locks = blocks = 0;
        std::thread audio ([&]
        {
            for (const long from : { 0L, 48000L * 4, 48000L * 9 + 77 })
            {
                p.from = from;
                p.samples = 48000 * 5;
                p.loopStart = from + 48000;
                p.loopEnd = from + 48000 * 2;
                song.play (*instance, p);
            }
        });
        audio.join();
    };
    count (false);
    playAround();
    std::cout << "[ figures  ] in " << blocks << " blocks, the whole binary: " << allocations << " allocations, " << locks << " locks\n";
    EXPECT_EQ (allocations, 0) << "in " << blocks << " blocks, JUCE's wrapper included";
    count (true);
    playAround();
    EXPECT_EQ (allocations, 0) << "in " << blocks << " blocks";
    EXPECT_EQ (locks, 0) << "in " << blocks << " blocks";
}
#endif

// The format's name becomes the end of the test's name. GoogleTest requires these to be unique and
// made of letters, digits and underscores, which limits what a new format can be called.
INSTANTIATE_TEST_SUITE_P (Formats, ShippedPlugin, testing::ValuesIn (formats),
                          [] (const auto& info) { return std::string (info.param.name); });
