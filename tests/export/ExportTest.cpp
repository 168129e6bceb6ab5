/*
 * Tests the WAV export, from its file names to the frame counts of what it writes. Snapshots are
 * filled by hand and exported into a scratch folder, and the written file is then opened again, so
 * format and length are judged from the file itself. The failing cases compare the reported error
 * instead. The last test starts from a processor and goes through the page's export function,
 * which writes into the default folder.
 */
#include "bridge/NativeFunctions.h"
#include "shell/PluginProcessor.h"
#include "export/WavExport.h"

#include <gtest/gtest.h>

using namespace vorn;

namespace
{
struct ExportFixture : testing::Test
{
    // createTempFile only picks an unused path, so nothing exists here at first and the export has
    // to create the folder. Deleting the parent afterwards takes every exported file along.
    juce::File folder = juce::File::createTempFile ("export").getChildFile ("Vorn Riser");
    ~ExportFixture() override { folder.getParentDirectory().deleteRecursively(); }

    static wav::Snapshot snapshot (int bars, bool dryCut = false, double bpm = 120.0)
    {
        wav::Snapshot s;
        s.settings.bars = bars;
        s.settings.dryCut = dryCut;
        s.bpm = bpm;
        return s;
    }
};

struct WavInfo
{
    int channels = 0, bits = 0;
    double rate = 0;
    juce::int64 frames = 0;
};

// A file that cannot be read gives all zeros, so the comparisons of channels, rate and length fail
// without touching a null reader.
WavInfo readBack (const juce::File& file)
{
    juce::WavAudioFormat format;
    // The reader owns the released stream; with true, JUCE also deletes it when no reader can be
    // made.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    return { (int) reader->numChannels, (int) reader->bitsPerSample, reader->sampleRate, reader->lengthInSamples };
}
} // namespace

TEST (ExportNames, TitleTempoAndBarsMakeTheFileName)
{
    struct Case
    {
        const char* name;
        double bpm;
        int bars;
        const char* expected;
    };
    // Characters a file name may not hold are dropped, and a title left blank becomes Riser. A
    // tempo halfway between two numbers goes to the even one: 127.5 gives 128, but 126.5 gives
    // 126.
    const Case cases[] {
        { "Subida Clásica", 120.0, 8, "Vorn Riser - Subida Clásica - 120 BPM - 8 compases" },
        { "Subida Clásica", 120.0, 1, "Vorn Riser - Subida Clásica - 120 BPM - 1 compas" },
        { "a/b:c?", 120.0, 2, "Vorn Riser - abc - 120 BPM - 2 compases" },
        { "\\*\"<>|x", 120.0, 2, "Vorn Riser - x - 120 BPM - 2 compases" },
        { "   ", 120.0, 4, "Vorn Riser - Riser - 120 BPM - 4 compases" },
        { "???", 120.0, 4, "Vorn Riser - Riser - 120 BPM - 4 compases" },
        { "", 120.0, 32, "Vorn Riser - Riser - 120 BPM - 32 compases" },
        { "  Drop  ", 127.5, 16, "Vorn Riser - Drop - 128 BPM - 16 compases" },
        { "Drop", 126.5, 16, "Vorn Riser - Drop - 126 BPM - 16 compases" },
        { "Drop", 87.4, 16, "Vorn Riser - Drop - 87 BPM - 16 compases" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (wav::baseName (wav::titleFrom (juce::String::fromUTF8 (c.name)), c.bpm, c.bars),
                   juce::String::fromUTF8 (c.expected));
}

TEST_F (ExportFixture, WritesNumberedFilesThatReadBackAs48kStereo24Bit)
{
    const char* expected[] { "Vorn Riser - Subida Clásica - 120 BPM - 8 compases.wav",
                             "Vorn Riser - Subida Clásica - 120 BPM - 8 compases2.wav",
                             "Vorn Riser - Subida Clásica - 120 BPM - 8 compases3.wav" };
    // Each pass exports the same title into the same folder, so the second and third find the name
    // taken and get a number.
    for (const auto* name : expected)
    {
        const auto result = wav::exportBuild (snapshot (8), juce::String::fromUTF8 ("Subida Clásica"), folder);
        ASSERT_TRUE (result.ok) << result.error;
        EXPECT_EQ (result.name, juce::String::fromUTF8 (name));
        EXPECT_EQ (result.path, folder.getChildFile (result.name).getFullPathName());
        EXPECT_EQ (result.error, "");

        const auto info = readBack (result.path);
        EXPECT_EQ (info.channels, 2);
        EXPECT_EQ (info.rate, 48000.0);
        EXPECT_EQ (info.bits, 24);
        EXPECT_EQ (info.frames % 512, 0);
        // 8 bars of 4 beats at 120 BPM last 32 * 0.5 = 16 seconds. The 0.02 seconds allowed are
        // 960 frames, which leaves room for rounding up to a whole block of 512.
        EXPECT_NEAR ((double) info.frames / 48000.0, 16.0 + 4.0, 0.02) << "the build and its tail";
    }
    EXPECT_EQ (juce::JSON::toString (wav::Result { true, "/p/x.wav", "x.wav", "" }.toVar(), true),
               R"({"ok": true, "path": "/p/x.wav", "name": "x.wav", "error": ""})");
}

TEST_F (ExportFixture, LongTailRunsAboutFourSecondsLongerThanTheDryCut)
{
    const auto tail = wav::exportBuild (snapshot (1, false), "tail", folder);
    const auto cut = wav::exportBuild (snapshot (1, true), "cut", folder);
    ASSERT_TRUE (tail.ok && cut.ok);
    const auto difference = readBack (tail.path).frames - readBack (cut.path).frames;
    EXPECT_NEAR ((double) difference, 4.0 * 48000.0, 512.0);
    // One bar is 2 seconds, 96000 frames or 187.5 blocks, so the drop falls in block 188 and 188 *
    // 512 = 96256.
    EXPECT_EQ (readBack (cut.path).frames, 96256) << "ends with the block holding the drop";
}

// The export's bar has the song's meter: a bar of 6/8 is three quarter notes, of 7/8 three and a half.
TEST_F (ExportFixture, TheBarHasTheSongsMeter)
{
    // The tempo counts quarter notes whatever the denominator: 6/8 lasts 1.5 seconds, 72000
    // frames, which fill up to 141 blocks or 72192; 7/8 lasts 84000 frames, which fill up to 165
    // blocks or 84480.
    for (const auto& [numerator, denominator, frames] : { std::tuple { 6, 8, 72192 }, { 7, 8, 84480 }, { 4, 4, 96256 } })
    {
        auto s = snapshot (1, true);
        s.meterNumerator = numerator;
        s.meterDenominator = denominator;
        const auto result = wav::exportBuild (s, "meter", folder);
        ASSERT_TRUE (result.ok) << result.error;
        EXPECT_EQ (readBack (result.path).frames, frames) << numerator << "/" << denominator;
    }
}

TEST_F (ExportFixture, FolderThatCannotBeCreatedIsReportedAndNothingIsWritten)
{
    // The parent must exist before a plain file can occupy the folder's own path, which is what
    // makes creating the folder fail.
    folder.getParentDirectory().createDirectory();
    folder.replaceWithText ("a file where the folder should be");
    const auto result = wav::exportBuild (snapshot (1), "x", folder);
    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.error, "No se pudo crear la carpeta " + folder.getFullPathName());
    EXPECT_EQ (result.path, "");
    EXPECT_EQ (result.name, "");
    // The one file is the blocking one.
    EXPECT_EQ (folder.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (ExportFixture, FileThatCannotBeOpenedIsReported)
{
    const auto longName = juce::String::repeatedString ("x", 300); // beyond what a file name may hold
    const auto result = wav::exportBuild (snapshot (1), longName, folder);
    EXPECT_FALSE (result.ok);
    EXPECT_TRUE (result.error.startsWith ("No se pudo escribir " + folder.getFullPathName() + "/Vorn Riser - xxx"))
        << result.error;
    EXPECT_TRUE (result.error.endsWith (" BPM - 1 compas.wav"));
}

TEST (ExportFromThePage, UsesTheProcessorsSettingsTempoAndKeyIntoTheMusicFolder)
{
    VornRiserProcessor processor;
    processor.bpm = 140.0;
    // Parameters take a host value from 0 to 1, so values in their own unit are converted first.
    auto* length = processor.apvts.getParameter ("length");
    length->setValueNotifyingHost (length->convertTo0to1 (0)); // 1 bar
    auto* key = processor.apvts.getParameter ("key");
    key->setValueNotifyingHost (key->convertTo0to1 (9));

    processor.meterNumerator = 3;
    const auto snapshot = wav::snapshotOf (processor);
    EXPECT_EQ (snapshot.beatsPerBar(), 3.0) << "the host's meter";
    // Key 9 lands nine semitones above middle C, note 60.
    EXPECT_EQ (snapshot.note, 69);
    EXPECT_EQ (snapshot.bpm, 140.0);
    EXPECT_EQ (snapshot.settings.bars, 1);

    const auto result = native::exportWav (processor, {});
    ASSERT_TRUE ((bool) result["ok"]) << result["error"].toString();
    const juce::File written (result["path"].toString());
    EXPECT_EQ (written.getParentDirectory(), wav::defaultFolder());
    EXPECT_TRUE (written.getFullPathName().startsWith (juce::File ("~").getFullPathName())) << "HOME is the test's own";
    EXPECT_EQ (result["name"].toString(), "Vorn Riser - Riser - 140 BPM - 1 compas.wav");
    // No fixture cleans up here, and a leftover of this name could make the next export there a
    // numbered one.
    written.deleteFile();
}
