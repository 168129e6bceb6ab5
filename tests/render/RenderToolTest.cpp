#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
struct Run
{
    int exitCode;
    juce::String output;
};

Run render (const juce::StringArray& args)
{
    juce::StringArray command { VORN_RENDER_TOOL };
    command.addArray (args);
    juce::ChildProcess process;
    if (! process.start (command))
        return { -1, "could not start" };
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (30000);
    return { (int) process.getExitCode(), output };
}
} // namespace

TEST (RenderTool, RendersIntoTheGivenFolderAndPrintsThePath)
{
    const auto folder = juce::File::createTempFile ("render");
    const auto run = render ({ "--bpm", "100", "--key", "A", "--bars", "1", "--set", "rateEnd=5", "--set",
                               "tail=1", "--name", "Mi Riser", "--out", folder.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto expected = folder.getChildFile ("Vorn Riser - Mi Riser - 100 BPM - 1 compas.wav");
    EXPECT_EQ (run.output.trim(), expected.getFullPathName());
    EXPECT_TRUE (expected.existsAsFile());
    folder.deleteRecursively();
}

TEST (RenderTool, BadArgumentsGetAUsageErrorNamingThem)
{
    struct Case
    {
        juce::StringArray args;
        const char* named;
    };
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
    };
    for (const auto& c : cases)
    {
        const auto run = render (c.args);
        EXPECT_EQ (run.exitCode, 2) << c.args.joinIntoString (" ");
        EXPECT_TRUE (run.output.contains (c.named)) << run.output;
        EXPECT_TRUE (run.output.contains ("usage:")) << run.output;
    }
}

TEST (RenderTool, ExportErrorsArePrintedAsTheExportReportsThem)
{
    const auto blocked = juce::File::createTempFile ("blocked");
    blocked.replaceWithText ("not a folder");
    const auto run = render ({ "--bars", "1", "--out", blocked.getFullPathName() });
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_EQ (run.output.trim(), "No se pudo crear la carpeta " + blocked.getFullPathName());
    blocked.deleteFile();
}
