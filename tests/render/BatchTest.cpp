// Batches: every combination into a sample-pack layout with a manifest, bad list items, re-runs and
// interruptions.
#include "render/Tool.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

// Runs the render tool on lists of options and checks its exit code, its printed output and the
// files it leaves under the output folder. Tests go through renderTool, except the interruption,
// which spawns the process itself because it must signal it midway. A temporary folder passed as
// --out isolates each test or list case. The helpers tell finished files from unfinished ones by
// the leading dot of the latter.
extern char** environ;

namespace
{
using vorn::test::renderTool;

juce::Array<juce::File> filesUnder (const juce::File& folder, const juce::String& pattern = "*")
{
    // Hidden files are left out so that a leftover temporary file can't pass as a WAV of the
    // batch; it is looked for separately.
    auto files = folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, true, pattern);
    files.sort();
    return files;
}

juce::Array<juce::File> hiddenFilesUnder (const juce::File& folder)
{
    // The search has no flag for hidden files alone, so everything is listed and filtered by name.
    juce::Array<juce::File> hidden;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*"))
        if (file.getFileName().startsWithChar ('.'))
            hidden.add (file);
    return hidden;
}

juce::StringArray manifestRows (const juce::File& manifest)
{
    // Without the trim, a final newline would add an empty row. A missing manifest reads as empty
    // text and gives no rows, which the size checks catch before a row is indexed.
    return juce::StringArray::fromLines (manifest.loadFileAsString().trim());
}
} // namespace

TEST (Batch, EveryCombinationInItsPresetsFolderWithAManifest)
{
    const vorn::test::TemporaryFolder temporary;
    const auto& out = temporary.folder;
    // Presets are picked by name or by number: 27 is Respiración. Two presets by two keys make
    // four files.
    const auto run = renderTool ({ "--preset", "Sub Drop,27", "--key", "C,A", "--bpm", "140", "--bars", "1",
                                   "--jobs", "2", "--out", out.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // The order matters: it is also that of the manifest rows, presets outside and keys inside as
    // listed, even with two jobs running. Row 3 is thus preset 2 in C.
    const juce::StringArray expected {
        juce::String::fromUTF8 ("Bajadas/Sub Drop/Vorn Riser - Sub Drop - C - 140 BPM - 1 compas.wav"),
        juce::String::fromUTF8 ("Bajadas/Sub Drop/Vorn Riser - Sub Drop - A - 140 BPM - 1 compas.wav"),
        juce::String::fromUTF8 ("FX/Respiración/Vorn Riser - Respiración - C - 140 BPM - 1 compas.wav"),
        juce::String::fromUTF8 ("FX/Respiración/Vorn Riser - Respiración - A - 140 BPM - 1 compas.wav"),
    };
    const auto wavs = filesUnder (out, "*.wav");
    ASSERT_EQ (wavs.size(), expected.size());
    for (const auto& name : expected)
        EXPECT_TRUE (out.getChildFile (name).existsAsFile()) << name;
    EXPECT_TRUE (hiddenFilesUnder (out).isEmpty()) << "no temporary file is left";

    const auto manifest = out.getChildFile ("manifest.csv");
    // The manifest's path is the last line printed; the trim keeps a closing newline from making
    // that line empty.
    EXPECT_EQ (run.output.trim().fromLastOccurrenceOf ("\n", false, false), manifest.getFullPathName());
    const auto rows = manifestRows (manifest);
    ASSERT_EQ (rows.size(), 5);
    EXPECT_EQ (rows[0], "preset,tonalidad,bpm,compases,archivo,pico_dbfs,pico_real_dbtp,lufs_integrado,frecuencia_hz,bits");
    for (int i = 0; i < expected.size(); ++i)
    {
        // Row 0 is the header, hence i + 1.
        const auto fields = juce::StringArray::fromTokens (rows[i + 1], ",", "\"");
        ASSERT_EQ (fields.size(), 10) << rows[i + 1];
        EXPECT_EQ (fields[0], i < 2 ? "Sub Drop" : juce::String::fromUTF8 ("Respiración"));
        EXPECT_EQ (fields[1], i % 2 == 0 ? "C" : "A");
        EXPECT_EQ (fields[2], "140");
        EXPECT_EQ (fields[3], "1");
        EXPECT_EQ (fields[4], expected[i]);
        // Text that isn't a number reads as 0, so the strict limits below also reject an empty
        // column. A true peak can't be under the sample peak, apart from a small tolerance.
        const auto samplePeak = fields[5].getDoubleValue(), truePeak = fields[6].getDoubleValue();
        EXPECT_LT (samplePeak, 0.0);
        EXPECT_GE (truePeak, samplePeak - 0.01);
        EXPECT_LT (fields[7].getDoubleValue(), 0.0);
        EXPECT_GT (fields[7].getDoubleValue(), -70.0);
        EXPECT_EQ (fields[8], "48000");
        EXPECT_EQ (fields[9], "24");
    }

    // A file of the batch is the same file as a single render of its options.
    const auto single = renderTool ({ "--preset", "Sub Drop", "--key", "A", "--bpm", "140", "--bars", "1",
                                      "--out", out.getChildFile ("single").getFullPathName() });
    ASSERT_EQ (single.exitCode, 0) << single.output;
    juce::MemoryBlock batchBytes, singleBytes;
    // expected[1] is Sub Drop in A, the same options as the single render, whose whole output is
    // its path.
    out.getChildFile (expected[1]).loadFileAsData (batchBytes);
    juce::File (single.output.trim()).loadFileAsData (singleBytes);
    EXPECT_TRUE (batchBytes == singleBytes);
}

TEST (Batch, ARerunOverwritesNothingAndSkipsNothing)
{
    const vorn::test::TemporaryFolder temporary;
    const auto& out = temporary.folder;
    const juce::StringArray args { "--preset", "Glitch Roll", "--key", "D,E", "--bpm", "150", "--out", out.getFullPathName() };
    ASSERT_EQ (renderTool (args).exitCode, 0);
    const auto rerun = renderTool (args);
    ASSERT_EQ (rerun.exitCode, 0) << rerun.output;

    // Two files from each run: the second run adds its own beside the first.
    EXPECT_EQ (filesUnder (out, "*.wav").size(), 4);
    const auto second = out.getChildFile ("manifest2.csv");
    EXPECT_EQ (rerun.output.trim().fromLastOccurrenceOf ("\n", false, false), second.getFullPathName());
    const auto rows = manifestRows (second);
    ASSERT_EQ (rows.size(), 3);
    // The 2 goes right before the extension, and the new manifest lists the new names.
    EXPECT_TRUE (rows[1].contains ("Vorn Riser - Glitch Roll - D - 150 BPM - 2 compases2.wav")) << rows[1];
    EXPECT_TRUE (rows[2].contains ("Vorn Riser - Glitch Roll - E - 150 BPM - 2 compases2.wav")) << rows[2];
}

TEST (Batch, ABadListItemIsAUsageErrorNamingIt)
{
    const struct
    {
        juce::StringArray args;
        // Text the output must contain. One bad item fails the whole list, even after a valid one;
        // "C," has an empty second item, and 48000.0 is refused although it equals an accepted
        // rate.
        const char* named;
    } cases[] {
        { { "--key", "C,H" }, "--key H" },
        { { "--key", "C," }, "--key " },
        { { "--bars", "1,3" }, "--bars 3" },
        { { "--bpm", "120,20" }, "--bpm 20" },
        { { "--preset", "1,nope" }, "--preset nope" },
        { { "--preset", "1,2", "--name", "Uno" }, "--name" },
        { { "--rate", "22050" }, "--rate 22050 no es 44100, 48000 ni 96000" },
        { { "--rate", "44100,48000.0" }, "--rate 48000.0 no es" },
        { { "--bits", "8" }, "--bits 8 no es 16, 24 ni 32f" },
        { { "--bits", "16,32" }, "--bits 32 no es" },
    };
    for (const auto& c : cases)
    {
        const vorn::test::TemporaryFolder temporary;
        auto args = c.args;
        args.addArray ({ "--out", temporary.folder.getFullPathName() });
        const auto run = renderTool (args);
        EXPECT_EQ (run.exitCode, 2) << args.joinIntoString (" ");
        EXPECT_TRUE (run.output.contains (c.named)) << run.output;
        // This needs TemporaryFolder to give a path that doesn't exist yet, as does the wait in
        // the interruption test.
        EXPECT_FALSE (temporary.folder.exists()) << "nothing is written";
    }
}

TEST (Batch, AnInterruptedBatchLeavesOnlyCompleteFiles)
{
    const vorn::test::TemporaryFolder temporary;
    const auto& out = temporary.folder;
    // Four long builds on two threads: Ctrl-C comes while files are being rendered and written.
    const std::string tool = VORN_RENDER_TOOL, folder = out.getFullPathName().toStdString();
    std::vector<std::string> args { tool, "--preset", "1,2,3,4", "--bars", "32", "--bpm", "30", "--jobs", "2",
                                    "--out", folder };
    // These pointers lead into the strings of args, which must outlive the spawn unchanged; the
    // list must end in a null pointer.
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back (arg.data());
    argv.push_back (nullptr);
    pid_t pid = 0;
    // Passing environ hands the child the temporary HOME and XDG folders set in main.
    ASSERT_EQ (posix_spawn (&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ), 0);

    // Wait until the first file appears, temporary or final, then interrupt.
    for (int i = 0; i < 60000 && ! out.exists(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    // If nothing appeared within the wait, the signal is sent anyway, so waitpid doesn't sit
    // through the whole batch.
    kill (pid, SIGINT);
    int status = 0;
    waitpid (pid, &status, 0);
    // The tool must handle the signal and exit by itself; death by SIGINT would fail here. 130 is
    // 128 plus signal number 2.
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 130);

    EXPECT_TRUE (hiddenFilesUnder (out).isEmpty()) << "temporary files are removed";
    EXPECT_TRUE (filesUnder (out, "manifest*").isEmpty());
    // The inner search is recursive, so a preset's parent folder counts as filled by a file
    // further down.
    for (const auto& folder : out.findChildFiles (juce::File::findDirectories, true))
        EXPECT_FALSE (folder.findChildFiles (juce::File::findFiles, true).isEmpty()) << "an empty folder: " << folder.getFullPathName();
    for (const auto& file : filesUnder (out, "*.wav"))
    {
        // A complete file: its header's frame count matches the data that is really there.
        double sampleRate = 0;
        const auto frames = vorn::test::readWav (file, &sampleRate).getNumSamples();
        EXPECT_GT (frames, 0) << file.getFullPathName();
        // A frame is 6 bytes, two channels of 24 bits: 1000 frames need at least 6000 bytes, plus
        // headers.
        EXPECT_GE (file.getSize(), (juce::int64) frames * 6) << file.getFullPathName();
        // A missing data chunk counts as 0 frames and fails.
        EXPECT_EQ (frames, (int) (vorn::test::riffChunk (file, "data").value_or (juce::MemoryBlock()).getSize() / 6));
    }
}
