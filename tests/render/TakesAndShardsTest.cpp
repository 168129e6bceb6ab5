// Takes (--takes: several seeds of each sound, named and listed by take) and parts of a batch
// (--shard K/N: disjoint parts whose files and manifests add up to the whole batch's).
#include "render/Tool.h"
#include "Plan.h"
#include "shell/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace
{
using vorn::test::renderTool;

// Every WAV file under folder by its path inside it, with its bytes.
std::map<juce::String, juce::MemoryBlock> wavsUnder (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> wavs;
    // The key is the path relative to folder, so the results from two different output folders can
    // be compared directly. The map also sorts by that path, whatever order the directory search
    // returns.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*.wav"))
        file.loadFileAsData (wavs[file.getRelativePathFrom (folder)]);
    return wavs;
}

// The names in the map's sorted order; joined into one text they show which file is missing or
// extra, which comparing whole maps would not.
juce::StringArray namesOf (const std::map<juce::String, juce::MemoryBlock>& files)
{
    juce::StringArray names;
    for (const auto& [name, bytes] : files)
        names.add (name);
    return names;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

// GNU parallel, not another program of that name (moreutils has one).
bool haveGnuParallel()
{
    // The version text is checked, not just the exit code, because the other program may answer to
    // the same command name.
    return vorn::test::runProgram ({ "parallel", "--version" }).output.contains ("GNU parallel");
}

// One word for the shell that GNU parallel runs each command line in.
juce::String shellWord (const juce::String& word)
{
    // Inside single quotes the shell leaves everything as it is except the quote itself, which is
    // closed, escaped and reopened: it's becomes 'it'\''s'.
    return "'" + word.replace ("'", "'\\''") + "'";
}
} // namespace

TEST (TakesAndShards, OptionsAreReadOrRefusedInSpanish)
{
    // An empty optional means that the option was not given and must stay unset after parsing. The
    // values include both ends of each range: 1 and 1000 takes, parts 1/1 and 10000/10000. Spaces
    // around a number are accepted.
    const struct
    {
        juce::StringArray args;
        std::optional<int> takes;
        std::optional<std::pair<int, int>> shard;
    } accepted[] {
        { {}, {}, {} },
        { { "--takes", "1" }, 1, {} },
        { { "--takes", "1000" }, 1000, {} },
        { { "--takes", " 12 " }, 12, {} },
        { { "--shard", "1/1" }, {}, std::pair { 1, 1 } },
        { { "--shard", "3/4" }, {}, std::pair { 3, 4 } },
        { { "--shard", "10000/10000" }, {}, std::pair { 10000, 10000 } },
        { { "--takes", "2", "--shard", "2/3" }, 2, std::pair { 2, 3 } },
    };
    for (const auto& c : accepted)
    {
        SCOPED_TRACE (c.args.joinIntoString (" ").toStdString());
        const auto parsed = vorn::render::parse (c.args);
        const auto* options = std::get_if<vorn::render::Options> (&parsed);
        // The message is evaluated only when the assertion fails; at that point the variant holds
        // the UsageError, so std::get does not throw.
        ASSERT_NE (options, nullptr) << std::get<vorn::render::UsageError> (parsed).message;
        // Zero can stand for "not given" because no accepted number of takes is below 1.
        EXPECT_EQ (options->takes.value_or (0), c.takes.value_or (0));
        // This has to stop the test on a mismatch, since the shard is dereferenced below whenever
        // the case expects one.
        ASSERT_EQ (options->shard.has_value(), c.shard.has_value());
        if (c.shard.has_value())
        {
            EXPECT_EQ (options->shard->index, c.shard->first);
            EXPECT_EQ (options->shard->count, c.shard->second);
        }
    }

    // Builds the exact message expected for a refused value, which repeats what the user typed.
    // fromUTF8 is needed for the accented letter in the literal.
    const auto badTakes = [] (const char* value) {
        return "--takes " + juce::String (value) + juce::String::fromUTF8 (" no es un número de tomas de 1 a 1000");
    };
    const auto badShard = [] (const char* value) {
        return "--shard " + juce::String (value) + " no es una parte K/N del lote: K de 1 a N, N de 1 a 10000";
    };
    // Just outside each limit (0 and 1001 takes, 0/4, 5/4, 1/10001) and malformed text. 1e3 is
    // refused although it equals 1000, so only plain whole numbers count. 99999999999 does not fit
    // in 32 bits and must be refused, not wrapped round to some other number.
    const struct
    {
        juce::StringArray args;
        juce::String error;
    } refused[] {
        { { "--takes", "0" }, badTakes ("0") },
        { { "--takes", "1001" }, badTakes ("1001") },
        { { "--takes", "-2" }, badTakes ("-2") },
        { { "--takes", "2.5" }, badTakes ("2.5") },
        { { "--takes", "1e3" }, badTakes ("1e3") },
        { { "--takes", "tres" }, badTakes ("tres") },
        { { "--takes", "99999999999" }, badTakes ("99999999999") },
        { { "--takes" }, "--takes necesita un valor" },
        { { "--shard", "0/4" }, badShard ("0/4") },
        { { "--shard", "5/4" }, badShard ("5/4") },
        { { "--shard", "1/0" }, badShard ("1/0") },
        { { "--shard", "1/10001" }, badShard ("1/10001") },
        { { "--shard", "4" }, badShard ("4") },
        { { "--shard", "/4" }, badShard ("/4") },
        { { "--shard", "1/" }, badShard ("1/") },
        { { "--shard", "1/2/3" }, badShard ("1/2/3") },
        { { "--shard", "-1/4" }, badShard ("-1/4") },
        { { "--shard", "uno/dos" }, badShard ("uno/dos") },
        { { "--shard" }, "--shard necesita un valor" },
    };
    for (const auto& c : refused)
    {
        const auto parsed = vorn::render::parse (c.args);
        const auto* error = std::get_if<vorn::render::UsageError> (&parsed);
        ASSERT_NE (error, nullptr) << c.args.joinIntoString (" ");
        EXPECT_EQ (error->message, c.error);
    }
}

// Names and seeds follow from the options alone: the take (its seed) at the end of the name,
// padded so that takes sort, and sounds that share a name numbered in the plan's order.
TEST (TakesAndShards, EveryFileHasItsOwnNameAndItsTakesSeed)
{
    // The cases show how names grow. The key appears once the plan has several files. Takes are
    // padded to the width of the last one: seed 8 with 3 takes gives 08, 09 and 10. 99.6 and 100.4
    // both round to 100 BPM, so the second sound gets a 2, placed before the take so that its
    // takes stay together.
    const struct
    {
        juce::StringArray args;
        std::vector<std::pair<const char*, juce::int64>> files; // name and seed, in the plan's order
    } cases[] {
        { {}, { { "Vorn Riser - Riser - 100 BPM - 1 compas", 1 } } },
        { { "--seed", "5" }, { { "Vorn Riser - Riser - 100 BPM - 1 compas", 5 } } },
        { { "--takes", "1" }, { { "Vorn Riser - Riser - 100 BPM - 1 compas - toma 1", 1 } } },
        { { "--seed", "8", "--takes", "3" },
          { { "Vorn Riser - Riser - C - 100 BPM - 1 compas - toma 08", 8 },
            { "Vorn Riser - Riser - C - 100 BPM - 1 compas - toma 09", 9 },
            { "Vorn Riser - Riser - C - 100 BPM - 1 compas - toma 10", 10 } } },
        { { "--bpm", "99.6,100.4" },
          { { "Vorn Riser - Riser - C - 100 BPM - 1 compas", 1 }, { "Vorn Riser - Riser - C - 100 BPM - 1 compas2", 1 } } },
        { { "--bpm", "99.6,100.4", "--takes", "2" },
          { { "Vorn Riser - Riser - C - 100 BPM - 1 compas - toma 1", 1 },
            { "Vorn Riser - Riser - C - 100 BPM - 1 compas - toma 2", 2 },
            { "Vorn Riser - Riser - C - 100 BPM - 1 compas2 - toma 1", 1 },
            { "Vorn Riser - Riser - C - 100 BPM - 1 compas2 - toma 2", 2 } } },
    };
    const vorn::test::TemporaryFolder temporary;
    VornRiserProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" ").toStdString());
        juce::StringArray args { "--bars", "1", "--bpm", "100" };
        args.addArray (c.args); // a later --bpm replaces the first
        auto options = std::get<vorn::render::Options> (vorn::render::parse (args));
        options.folder = temporary.folder;
        // Both std::get calls throw if parsing or planning returned an error, which fails the test
        // at once.
        const auto plan = std::get<vorn::render::Plan> (vorn::render::makePlan (options, processor));
        // Checked before the loop, which indexes both lists with the same i.
        ASSERT_EQ (plan.combinations.size(), c.files.size());
        for (size_t i = 0; i < c.files.size(); ++i)
        {
            EXPECT_EQ (plan.combinations[i].job.base, c.files[i].first);
            EXPECT_EQ (plan.combinations[i].job.seed, c.files[i].second);
        }
    }
}

TEST (TakesAndShards, PartsAreConsecutiveRunsCoveringTheBatchOnceAndDifferByOneFileAtMost)
{
    using vorn::render::partOf;
    // Without a shard the part is the whole batch; end is exclusive, so 7 files give 0 to 7.
    EXPECT_EQ (partOf (7, std::nullopt).begin, 0u);
    EXPECT_EQ (partOf (7, std::nullopt).end, 7u);
    // Includes empty batches and batches with fewer files than parts. With 3 files in 5 parts, two
    // parts are empty (begin equals end), which still counts as differing by one at most.
    for (size_t count = 0; count <= 40; ++count)
        for (int parts = 1; parts <= 12; ++parts)
        {
            SCOPED_TRACE (std::to_string (count) + " files in " + std::to_string (parts) + " parts");
            // smallest starts at count because no part can be larger than the batch, and largest
            // at 0, so the first part sets both.
            size_t next = 0, smallest = count, largest = 0;
            for (int index = 1; index <= parts; ++index)
            {
                const auto part = partOf (count, vorn::render::Shard { index, parts });
                // Each part must begin where the last one ended. Together with the check that the
                // final end equals count, this rules out gaps and overlaps. For 7 files in 3 parts
                // the sizes must be 2, 2 and 3 in some order.
                EXPECT_EQ (part.begin, next);
                // The sizes are unsigned, so an end before begin would wrap to a huge number in
                // the subtractions below.
                ASSERT_GE (part.end, part.begin);
                next = part.end;
                smallest = std::min (smallest, part.end - part.begin);
                largest = std::max (largest, part.end - part.begin);
            }
            EXPECT_EQ (next, count);
            EXPECT_LE (largest - smallest, 1u);
        }
}

TEST (TakesAndShards, TakeOneIsTheRunWithoutTakesAndEveryTakeTheRunOfItsSeed)
{
    const vorn::test::TemporaryFolder temporary;
    const auto& out = temporary.folder;
    // 16 bits: the dither follows the take's seed too.
    const auto render = [&] (const juce::String& folder, const juce::StringArray& extra)
    {
        juce::StringArray args { "--preset", "Metralla", "--key", "C,A", "--bars", "1", "--bpm", "300", "--bits", "16",
                                 "--out", out.getChildFile (folder).getFullPathName() };
        args.addArray (extra);
        const auto run = renderTool (args);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return out.getChildFile (folder).getChildFile ("Redobles/Metralla");
    };
    const auto takes = render ("takes", { "--takes", "2" });
    const auto seedOne = render ("plain", {});
    const auto seedTwo = render ("seed2", { "--seed", "2" });

    const auto name = [] (const juce::String& key, const juce::String& take) {
        return "Vorn Riser - Metralla - " + key + " - 300 BPM - 1 compas" + take + ".wav";
    };
    // Sorted by path, as wavsUnder returns them: A comes before C although the command asks for C
    // first.
    const juce::StringArray everyTake { name ("A", " - toma 1"), name ("A", " - toma 2"), name ("C", " - toma 1"),
                                        name ("C", " - toma 2") };
    EXPECT_EQ (namesOf (wavsUnder (takes)).joinIntoString ("\n"), everyTake.joinIntoString ("\n"));
    for (const auto* key : { "C", "A" })
    {
        SCOPED_TRACE (key);
        const auto first = bytesOf (takes.getChildFile (name (key, " - toma 1")));
        const auto second = bytesOf (takes.getChildFile (name (key, " - toma 2")));
        EXPECT_TRUE (first == bytesOf (seedOne.getChildFile (name (key, ""))));
        EXPECT_TRUE (second == bytesOf (seedTwo.getChildFile (name (key, ""))));
        // Without this the test would also pass if the seed had no effect at all.
        EXPECT_FALSE (first == second);
    }

    const auto rows = juce::StringArray::fromLines (out.getChildFile ("takes/manifest.csv").loadFileAsString().trim());
    // A header and one row for each of 2 keys by 2 takes.
    ASSERT_EQ (rows.size(), 5);
    EXPECT_EQ (rows[0], "preset,tonalidad,bpm,compases,archivo,pico_dbfs,pico_real_dbtp,lufs_integrado,frecuencia_hz,bits,toma");
    // The manifest keeps the plan's order, not the alphabetical one: keys as given on the command
    // line, and for each key its takes in turn.
    const char* const keys[] { "C", "C", "A", "A" };
    const char* const takeNumbers[] { "1", "2", "1", "2" };
    for (int i = 0; i < 4; ++i)
    {
        const auto fields = juce::StringArray::fromTokens (rows[i + 1], ",", "\"");
        ASSERT_EQ (fields.size(), 11) << rows[i + 1];
        EXPECT_EQ (fields[1], keys[i]);
        // The path is relative to the manifest's folder, so it starts at the category and not at
        // the output folder's full path.
        EXPECT_EQ (fields[4], "Redobles/Metralla/" + name (keys[i], " - toma " + juce::String (takeNumbers[i])));
        EXPECT_EQ (fields[9], "16");
        EXPECT_EQ (fields[10], takeNumbers[i]);
    }
}

// Three parts of a batch run at once through GNU parallel into one folder, twice (the second time
// every name is taken): the same files, byte for byte, as the whole batch run twice, and the parts'
// manifests joined in order are the whole batch's. Two tempos that round alike make two sounds of
// one name, whose files must not swap names between parts.
TEST (TakesAndShards, PartsRunByGnuParallelAddUpToTheWholeBatch)
{
    if (! haveGnuParallel())
        GTEST_SKIP() << "GNU parallel is not installed (Debian package parallel)";

    const vorn::test::TemporaryFolder temporary;
    const auto whole = temporary.folder.getChildFile ("whole"), parts = temporary.folder.getChildFile ("parts");
    // Two presets, two tempos and two takes make 8 files, which three parts cannot share equally:
    // two parts get 3 and one gets 2. So a boundary falls inside the takes of one sound. 299.6 is
    // written as 300 BPM, so it shares its name with the other tempo.
    const juce::StringArray batch { "--preset", "1,2", "--key", "A", "--bpm", "299.6,300", "--bars", "1", "--takes", "2",
                                    "--bits", "16", "--jobs", "1" };
    // No citation notice in the output (the home folder is the tests' own).
    juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".parallel/will-cite").create();

    // The manifests each round should write. In the second round the parts' files end in _2 with
    // an underscore, since a bare 2 after "de-3" would read as 32 parts.
    const struct
    {
        const char* ofWhole;
        const char* ofParts[3];
    } manifests[] {
        { "manifest.csv", { "manifest-1-de-3.csv", "manifest-2-de-3.csv", "manifest-3-de-3.csv" } },
        { "manifest2.csv", { "manifest-1-de-3_2.csv", "manifest-2-de-3_2.csv", "manifest-3-de-3_2.csv" } },
    };
    for (const auto& manifest : manifests)
    {
        // Both rounds write into the same two folders, so in the second one the whole batch and
        // the parts must each find new names for files that already exist.
        auto args = batch;
        args.addArray ({ "--out", whole.getFullPathName() });
        const auto single = renderTool (args);
        ASSERT_EQ (single.exitCode, 0) << single.output;

        // GNU parallel joins these words into a single shell line, so the tool's path and the
        // batch arguments are quoted. {} and ::: stay bare for parallel itself: it starts one
        // process for each of 1, 2 and 3 and puts that number in place of {}, giving --shard 1/3
        // and so on.
        juce::StringArray command { "parallel", "-j", "3", shellWord (VORN_RENDER_TOOL) };
        for (const auto& arg : batch)
            command.add (shellWord (arg));
        command.addArray ({ "--out", shellWord (parts.getFullPathName()), "--shard", "{}/3", ":::", "1", "2", "3" });
        const auto split = vorn::test::runProgram (command);
        // GNU parallel exits with 0 only if every job did, so this covers all three parts.
        ASSERT_EQ (split.exitCode, 0) << split.output;

        const auto wholeManifest = whole.getChildFile (manifest.ofWhole).loadFileAsString();
        EXPECT_EQ (juce::StringArray::fromLines (wholeManifest.trim()).size(), 9) << "a header and 8 rows";
        juce::String joined;
        for (const auto* part : manifest.ofParts)
            joined << parts.getChildFile (part).loadFileAsString();
        // The files are joined as they are, so the header may appear only in the first part's
        // manifest, and every part has to end its last row with a line break.
        EXPECT_EQ (joined, wholeManifest);
    }

    const auto wholeFiles = wavsUnder (whole), partFiles = wavsUnder (parts);
    // Two rounds of 8 files: the second round must not have overwritten the first.
    EXPECT_EQ (wholeFiles.size(), 16u);
    // Names come first because they give a readable difference; the maps are then compared whole,
    // bytes included, where a failure says only that something differs.
    EXPECT_EQ (namesOf (partFiles).joinIntoString ("\n"), namesOf (wholeFiles).joinIntoString ("\n"));
    EXPECT_TRUE (partFiles == wholeFiles);
}
