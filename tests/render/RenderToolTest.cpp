/*
 * Starts the built renderer as a separate process and checks what its caller sees: the exit code,
 * the printed text and the files left on disk. The rendering tests hand arguments to renderTool,
 * take the trimmed output as the path of the file written, and read that file back as bytes, RIFF
 * chunks or samples. Exit code 0 means a render, 1 a file that could not be written, and 2 refused
 * arguments. Both output streams arrive joined, so an extra line on a successful run would break
 * the path. The preset test also runs the plug-in's processor in this process, and shares the user
 * preset folder with the renderer.
 */
#include "render/Tool.h"
#include "PartFiles.h"
#include "helpers/Parameters.h"
#include "export/WavExport.h"
#include "shell/PluginProcessor.h"
#include "shell/UserPresets.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
using vorn::test::renderTool;

// Takes in the header and the chunks as well as the samples, so equality covers the metadata too.
// A file that cannot be read gives an empty block, which is why the exit code is checked before
// bytes are compared.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

// The sample frames of a WAV file as written, past the header.
juce::MemoryBlock audioBytes (const juce::File& file)
{
    // Leaves the other chunks out, so two files can match in sound and differ in metadata. A
    // missing data chunk becomes an empty block.
    return vorn::test::riffChunk (file, "data").value_or (juce::MemoryBlock());
}
} // namespace

TEST (RenderTool, RendersIntoTheGivenFolderAndPrintsThePath)
{
    // createTempFile only picks an unused name; the renderer has to create the folder itself.
    const auto folder = juce::File::createTempFile ("render");
    const auto run = renderTool ({ "--bpm", "100", "--key", "A", "--bars", "1", "--set", "rateEnd=5", "--set",
                                   "tail=1", "--name", "Mi Riser", "--out", folder.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // The name, the tempo and the bar count go into the file name; the key and the --set values do
    // not.
    const auto expected = folder.getChildFile ("Vorn Riser - Mi Riser - 100 BPM - 1 compas.wav");
    // Exact equality also shows that nothing but the path was printed, on either stream.
    EXPECT_EQ (run.output.trim(), expected.getFullPathName());
    EXPECT_TRUE (expected.existsAsFile());
    folder.deleteRecursively();
}

TEST (RenderTool, BadArgumentsGetAUsageErrorNamingThem)
{
    struct Case
    {
        juce::StringArray args;
        // Text the message must contain, so that the user can tell which argument was wrong.
        const char* named;
    };
    // The cases differ in what is wrong: an unknown option, an unknown id, a known id out of range
    // (rateEnd=9, where the test above renders with rateEnd=5), text where a number belongs, a
    // pair without a value, and an option at the end of the line with nothing after it.
    const Case cases[] {
        { { "--tempo", "120" }, "--tempo" },
        { { "--set", "nope=1" }, "nope" },
        { { "--set", "rateEnd=9" }, "rateEnd=9" },
        { { "--set", "rise=loud" }, "loud" },
        { { "--set", "rise" }, "rise" },
        { { "--bars", "3" }, "--bars 3" },
        { { "--key", "H" }, "--key H" },
        { { "--bpm", "500" }, "--bpm 500" },
        { { "--bpm" }, "--bpm" },
        { { "--meter", "3/5" }, "--meter 3/5" },
        { { "--meter", "0/4" }, "--meter 0/4" },
        { { "--meter", "7" }, "--meter 7" },
        { { "--meter", "65/8" }, "--meter 65/8" },
        // a choice or a switch takes whole steps
        { { "--set", "length=2.5" }, "length=2.5 no es un número entero" },
        { { "--set", "rateOn=0.5" }, "rateOn=0.5 no es un número entero" },
    };
    for (const auto& c : cases)
    {
        const auto run = renderTool (c.args);
        // Code 2 keeps a mistake in the arguments apart from the code 1 of a failed export.
        EXPECT_EQ (run.exitCode, 2) << c.args.joinIntoString (" ");
        EXPECT_TRUE (run.output.contains (c.named)) << run.output;
        EXPECT_TRUE (run.output.contains ("uso:")) << run.output;
    }
}

// Each failure says why, and a failed run leaves no folder behind.
TEST (RenderTool, ExportErrorsSayWhyAndLeaveNothingBehind)
{
    const vorn::test::TemporaryFolder temporary;
    // TemporaryFolder only reserves a name, so the folder is made here before a file is put into
    // it.
    temporary.folder.createDirectory();
    const auto blocked = temporary.folder.getChildFile ("blocked");
    blocked.replaceWithText ("not a folder");
    // Two missing levels: a failed run has to take away "new" as well as "deeper". The 240 letters
    // used with this folder, plus the fixed parts of the file name, come to some 280 characters,
    // above the 255 bytes that common Linux file systems allow.
    const auto fresh = temporary.folder.getChildFile ("new").getChildFile ("deeper");
    const struct
    {
        juce::StringArray args;
        // A juce::String and not a literal, because the first message is built from a path known
        // only at run time.
        juce::String message;
    } cases[] {
        { { "--out", blocked.getFullPathName() },
          "No se pudo crear la carpeta " + blocked.getFullPathName() + ": en el camino hay un archivo con ese nombre, no una carpeta" },
        { { "--out", fresh.getFullPathName(), "--name", juce::String::repeatedString ("x", 240) },
          juce::String::fromUTF8 ("es demasiado largo para el sistema de archivos (") },
        // a folder that exists and cannot be written, even by root
        { { "--out", "/sys/kernel" }, juce::String::fromUTF8 ("No se puede escribir en la carpeta /sys/kernel: ") },
    };
    for (const auto& c : cases)
    {
        auto args = c.args;
        // One bar keeps the run short in case a render starts before the failure.
        args.addArray ({ "--bars", "1" });
        const auto run = renderTool (args);
        // The arguments are well formed and the file system refuses, hence 1 and not 2.
        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
    }
    // Looks at the parent, since checking "deeper" alone would miss an empty "new".
    EXPECT_FALSE (fresh.getParentDirectory().exists()) << "no empty folders";
}

// A part file that a killed run (kill -9) left is removed by the next run into the folder; parts
// of running processes and of other machines are not touched, nor is anything else.
TEST (RenderTool, StalePartFilesOfKilledRunsAreRemoved)
{
    const vorn::test::TemporaryFolder temporary;
    const auto& out = temporary.folder;
    out.createDirectory();
    // ".vorn-riser-<this machine>", as this process names its own part files
    const auto here = vorn::render::parts::newPartFile (out).getFileName()
                          .upToLastOccurrenceOf ("-" + juce::String ((int) getpid()) + "-", false, false);
    const int gone = 2147483000; // above any process id the system gives
    // A part file's name is prefix, process id and a number. With process id 4242, cutting at the
    // last "-4242-" leaves the prefix that is joined here to an id that no process has.
    const auto stale = out.getChildFile (here + "-" + juce::String (gone) + "-3.part");
    // Carries the id of this test process, which stays alive while the renderer runs, so the
    // renderer must take its owner for running.
    const auto running = out.getChildFile (here + "-" + juce::String ((int) getpid()) + "-1.part");
    // The same dead id under another machine's name: an id says nothing about processes elsewhere,
    // so the file must stay.
    const auto otherMachine = out.getChildFile (".vorn-riser-elsewhere-" + juce::String (gone) + "-1.part");
    // Ends in .part but lacks the prefix, so the ending alone must not be enough to delete a file.
    const auto someoneElses = out.getChildFile (".mine.part");
    for (const auto& file : { stale, running, otherMachine, someoneElses })
        file.replaceWithText ("part");

    const auto run = renderTool ({ "--bars", "1", "--out", out.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_FALSE (stale.exists());
    for (const auto& file : { running, otherMachine, someoneElses })
        EXPECT_TRUE (file.exists()) << file.getFileName();
}

// Every argument reaches names and output lines: control characters and invalid UTF-8 are refused
// with the argument's number, and nothing is written.
TEST (RenderTool, ArgumentsWithControlCharactersOrInvalidUtf8AreRefused)
{
    // The folder is not created here, so its absence at the end proves that no run wrote anything.
    const vorn::test::TemporaryFolder temporary;
    for (const auto* name : { "a\nb", "a\tb", "\x1b[31mrojo", "a\x7f", "a\xc2\x85b" })
    {
        const auto run = renderTool ({ "--bars", "1", "--out", temporary.folder.getFullPathName(), "--name", juce::String::fromUTF8 (name) });
        EXPECT_EQ (run.exitCode, 2) << name;
        // Arguments count from 1 after the program: --bars, 1, --out, the folder, --name, and the
        // name itself is the sixth.
        EXPECT_TRUE (run.output.contains (juce::String::fromUTF8 ("el argumento n.º 6"))) << run.output;
        // The message must not echo the raw character, which could act on the terminal. The line
        // feed is not in this list because the output has line ends of its own.
        EXPECT_FALSE (run.output.containsAnyOf ("\t\x1b\x7f")) << run.output;
    }
    // invalid UTF-8 cannot travel in a juce::String: straight through the system
    const auto command = juce::String (VORN_RENDER_TOOL) + " --out '" + temporary.folder.getFullPathName() + "' --name $'a\\xff\\xfeb' 2>&1";
    // bash is named because its $'...' quoting turns \xff and \xfe into raw bytes.
    juce::ChildProcess shell;
    ASSERT_TRUE (shell.start (juce::StringArray { "bash", "-c", command }));
    // Reading up to the end comes before the wait; a child that fills the pipe would otherwise
    // block while this process waits for it.
    const auto output = shell.readAllProcessOutput();
    shell.waitForProcessToFinish (10000);
    EXPECT_EQ (shell.getExitCode(), 2u) << output;
    // This command has no --bars, so the name is the fourth argument.
    EXPECT_TRUE (output.contains (juce::String::fromUTF8 ("el argumento n.º 4 no es texto UTF-8 válido"))) << output;
    EXPECT_FALSE (temporary.folder.exists());
}

TEST (RenderTool, ListsThePresetsInThePagesOrder)
{
    const auto run = renderTool ({ "--list-presets" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto lines = juce::StringArray::fromLines (run.output.trim());
    // The exact count needs an empty user preset folder, because saved presets are listed after
    // these thirty.
    ASSERT_EQ (lines.size(), 30);
    EXPECT_EQ (lines[0], juce::String::fromUTF8 ("1\tSubidas\tSubida Clásica"));
    // Printed numbers start at 1 and the array at 0, so index 26 holds preset 27.
    EXPECT_EQ (lines[26], juce::String::fromUTF8 ("27\tFX\tRespiración"));
    EXPECT_EQ (lines[29], "30\tFX\tHielo");
}

// A preset saved in the plug-in is a preset of the renderer too: listed after the built-in ones,
// found by name (case and accents optional), by its number or by its file, and rendered with the
// same samples as the plug-in's sound set value by value and as the plug-in's own export of that
// sound (take 1, the renderer's default seed).
TEST (RenderTool, UserPresetsAreListedFoundAndRenderedAsThePluginExportsThem)
{
    namespace user = vorn::userpresets;
    const vorn::test::TemporaryFolder temporary;
    // The renderer is given no preset folder, so the presets have to lie where it looks by itself.
    const auto folder = user::defaultFolder();

    VornRiserProcessor processor;
    // Plain values, not 0..1: list positions for the choices, 0 for a switch, and fractions for
    // the continuous parameters. Length 0 is one bar, which shows later as "1 compas" in the file
    // name.
    for (const auto& [id, value] : { std::pair { "length", 0.0f }, { "key", 9.0f }, { "out", -3.5f }, { "pitchWave", 4.0f },
                                     { "rateSource", 3.0f }, { "reverb", 0.71f }, { "noiseOn", 0.0f } })
        vorn::test::setRaw (processor, id, value);
    const auto name = juce::String::fromUTF8 ("Mi Subida Ácida");
    ASSERT_TRUE (user::save (folder, name, user::valuesOf (processor.apvts), false).ok);
    ASSERT_TRUE (user::save (folder, "Otra", {}, false).ok);
    // Not a complete preset: the list has to mention the file, still succeed, and give it no
    // number.
    folder.getChildFile ("roto.vrpreset").replaceWithText ("{");
    const auto exported = vorn::wav::exportBuild (vorn::wav::snapshotOf (processor), name, temporary.folder);
    ASSERT_TRUE (exported.ok) << exported.error;
    // A folder of its own keeps this render apart from the plug-in's export.
    juce::StringArray setEveryValue { "--out", temporary.folder.getChildFile ("set").getFullPathName() };
    for (const auto& range : vorn::params::ranges)
    {
        auto* parameter = processor.apvts.getParameter (range.id);
        // Nine decimals, because coarser rounding could give the renderer a slightly different
        // value, and the samples are compared byte for byte.
        setEveryValue.addArray ({ "--set", juce::String (range.id) + "=" + juce::String (parameter->convertFrom0to1 (parameter->getValue()), 9) });
    }
    const auto bySet = renderTool (setEveryValue);
    ASSERT_EQ (bySet.exitCode, 0) << bySet.output;
    const juce::File reference (bySet.output.trim());
    // Ties the command line to the plug-in's export; from here on this render stands for both.
    EXPECT_TRUE (audioBytes (reference) == audioBytes (juce::File (exported.path)));

    const auto list = renderTool ({ "--list-presets" });
    ASSERT_EQ (list.exitCode, 0) << list.output;
    EXPECT_TRUE (list.output.contains (juce::String::fromUTF8 ("30\tFX\tHielo\n31\tMis presets\tMi Subida Ácida\n32\tMis presets\tOtra\n")))
        << list.output;
    EXPECT_TRUE (list.output.contains (juce::String::fromUTF8 ("«roto.vrpreset»"))) << list.output;

    const auto copy = temporary.folder.getChildFile ("compartido.vrpreset");
    folder.getChildFile (user::fileNameFor (name)).copyFileTo (copy);
    // The three ways to name a preset: its name without case or accents, its number in the list
    // (30 built in, so the first saved one is 31), and a path to a copy outside the preset folder.
    for (const auto& preset : { juce::String::fromUTF8 ("mi subida acida"), juce::String ("31"), copy.getFullPathName() })
    {
        SCOPED_TRACE (preset.toStdString());
        const auto out = temporary.folder.getChildFile ("render");
        // Emptied for each way, so a render from the round before cannot pass for a new one.
        out.deleteRecursively();
        const auto run = renderTool ({ "--preset", preset, "--out", out.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const juce::File file (run.output.trim());
        // Two beginnings are accepted: the name as saved, with its accents, or the file name of
        // the copy.
        EXPECT_TRUE (file.getFileName().startsWith (juce::String::fromUTF8 ("Vorn Riser - Mi Subida Ácida - 120 BPM - 1 compas"))
                     || file.getFileName().startsWith ("Vorn Riser - compartido")) << file.getFileName();
        EXPECT_TRUE (audioBytes (file) == audioBytes (reference));
    }

    // Asked for directly, the damaged file is an error; in the list it was only mentioned.
    const auto damaged = renderTool ({ "--preset", folder.getChildFile ("roto.vrpreset").getFullPathName() });
    EXPECT_EQ (damaged.exitCode, 2);
    EXPECT_TRUE (damaged.output.contains (juce::String::fromUTF8 ("dañado"))) << damaged.output;
    // 33 is the first number past the 30 built-in and 2 readable saved presets.
    EXPECT_EQ (renderTool ({ "--preset", "33" }).exitCode, 2);
    // Leaves no saved presets behind for the tests that count them.
    folder.deleteRecursively();
}

TEST (RenderTool, TheSameSeedGivesTheSameBytesAnotherSeedOtherNoise)
{
    const vorn::test::TemporaryFolder temporary;
    // Each render needs its own name because they share a folder. One bar at 240 BPM is four beats
    // of a quarter second, so the build lasts one second.
    const auto renderWith = [&] (const juce::String& name, const juce::StringArray& seed)
    {
        juce::StringArray args { "--preset", "Metralla", "--bars", "1", "--bpm", "240", "--name", name,
                                 "--out", temporary.folder.getFullPathName() };
        args.addArray (seed);
        const auto run = renderTool (args);
        // EXPECT and not ASSERT: ASSERT returns without a value, which a lambda that returns a
        // file cannot do.
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return juce::File (run.output.trim());
    };
    const auto first = renderWith ("a", {});
    const auto again = renderWith ("b", {});
    const auto seedOne = renderWith ("c", { "--seed", "1" });
    const auto seedTwo = renderWith ("d", { "--seed", "2" });

    // The whole files match although they are called "a" and "b", so neither the name nor the time
    // of writing may enter the contents.
    EXPECT_TRUE (bytesOf (first) == bytesOf (again)) << "the default seed repeats";
    EXPECT_TRUE (bytesOf (first) == bytesOf (seedOne)) << "the default seed is 1";
    // The seed may change the noise but not the length.
    EXPECT_EQ (audioBytes (seedTwo).getSize(), audioBytes (first).getSize());
    EXPECT_FALSE (audioBytes (seedTwo) == audioBytes (first));
}

TEST (RenderTool, AcidChunkCarriesTempoRootNoteAndWholeBeats)
{
    const vorn::test::TemporaryFolder temporary;
    const auto run = renderTool ({ "--acid", "--bpm", "126", "--key", "A", "--bars", "1", "--set", "tail=1",
                                   "--out", temporary.folder.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const juce::File file (run.output.trim());

    const auto acid = vorn::test::riffChunk (file, "acid");
    ASSERT_TRUE (acid.has_value());
    // Stops here if the size is wrong, since the reads below go up to byte 23.
    ASSERT_EQ (acid->getSize(), 24u);
    const auto* bytes = static_cast<const char*> (acid->getData());
    const auto flags = juce::ByteOrder::littleEndianInt (bytes);
    EXPECT_TRUE (flags & 0x02) << "root note set";
    EXPECT_FALSE (flags & 0x01) << "a loop, so that the DAW follows the tempo";
    // The build's note is 60 plus the key, and A is key 9: 69.
    EXPECT_EQ (juce::ByteOrder::littleEndianShort (bytes + 4), 69) << "A above middle C, the build's note";
    const auto beats = (int) juce::ByteOrder::littleEndianInt (bytes + 12);
    EXPECT_EQ (juce::ByteOrder::littleEndianShort (bytes + 16), 4) << "the meter, 4/4 by default";
    EXPECT_EQ (juce::ByteOrder::littleEndianShort (bytes + 18), 4);
    float tempo;
    // Copied and not cast, because the chunk's bytes are not promised to be aligned for a float.
    std::memcpy (&tempo, bytes + 20, sizeof (tempo));
    EXPECT_EQ (tempo, 126.0f);

    // One bar of build cut dry at the drop fits in 5 beats at most; the file ends on a whole beat.
    EXPECT_GE (beats, 4);
    EXPECT_LE (beats, 5);
    const auto frames = vorn::test::readWav (file).getNumSamples();
    // A beat at 126 BPM is 22857.14 samples, so the total is rounded once and not per beat: 5
    // beats give 114285.7, hence 114286 frames.
    EXPECT_EQ (frames, juce::roundToInt (beats * 48000.0 * 60.0 / 126.0));
}

// --meter sets the bar: two bars of 3/4 last six beats, and the ACID chunk names the meter.
TEST (RenderTool, MeterSetsTheBarAndTheAcidChunk)
{
    const vorn::test::TemporaryFolder temporary;
    const auto run = renderTool ({ "--acid", "--meter", "3/4", "--bpm", "120", "--bars", "2", "--set", "tail=1",
                                   "--out", temporary.folder.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const juce::File file (run.output.trim());
    const auto acid = vorn::test::riffChunk (file, "acid");
    ASSERT_TRUE (acid.has_value());
    // 3/4 tells the two meter fields apart, which the 4/4 of the test above cannot do.
    const auto* bytes = static_cast<const char*> (acid->getData());
    EXPECT_EQ (juce::ByteOrder::littleEndianShort (bytes + 16), 4) << "denominator";
    EXPECT_EQ (juce::ByteOrder::littleEndianShort (bytes + 18), 3) << "numerator";
    // A beat at 120 BPM is 24000 samples, so the build takes 144000, and what follows it is filled
    // up to 168000.
    EXPECT_EQ ((int) juce::ByteOrder::littleEndianInt (bytes + 12), 7) << "six beats of build, the drop's block in the seventh";
}

// Whatever a script or a user types, every option answers with a clear usage error or a render,
// never a crash or a hang, and a refused command writes nothing.
TEST (RenderTool, HostileValuesForEveryOptionAreRefusedOrRenderedNeverCrash)
{
    const juce::StringArray options { "--bpm", "--meter", "--key", "--bars", "--set", "--name", "--preset", "--seed",
                                      "--jobs", "--normalize", "--true-peak", "--rate", "--bits", "--takes",
                                      "--shard" };
    // With 15 options and 13 values this starts the renderer 195 times, so another entry in either
    // list adds a whole row of runs.
    const juce::StringArray values { "", "-1", "nan", "inf", "1e999", "0x10", "  ",
                                     juce::String::repeatedString ("9", 5000),
                                     juce::String::fromUTF8 ("\xc3\xb1\xc3\xa1\xe2\x82\xac"), "rise=nan", "rise=-inf",
                                     "a,,b", "," };
    for (const auto& option : options)
        for (const auto& value : values)
        {
            // A new folder for each run, so a file found below belongs to this command.
            vorn::test::TemporaryFolder out;
            // --true-peak needs --normalize; the short bar count and --seed keep renders quick
            juce::StringArray args { "--out", "", "--bars", "1", "--bpm", "300" };
            // Fills the empty place after --out.
            args.set (1, out.folder.getFullPathName());
            // The option under test comes last, so --bpm and --bars stand twice in their own
            // rounds.
            args.add (option);
            args.add (value);
            if (option == "--true-peak")
                args.addArray ({ "--normalize", "-14" });
            // runProgram answers -1 when the tool could not be started, which the range check
            // below refuses too.
            const auto run = renderTool (args);
            // Shortened because one of the values has 5000 digits.
            const auto what = option + " '" + value.substring (0, 20) + "'";
            // 0 rendered, 1 a file could not be written (a name too long), 2 a usage error
            EXPECT_TRUE (run.exitCode >= 0 && run.exitCode <= 2) << what << " -> " << run.exitCode << "\n" << run.output;
            if (run.exitCode == 2)
            {
                EXPECT_TRUE (run.output.contains ("uso:")) << what << "\n" << run.output;
            }
            if (run.exitCode != 0)
            {
                EXPECT_EQ (out.folder.findChildFiles (juce::File::findFiles, true, "*.wav").size(), 0) << what;
            }
        }
}
