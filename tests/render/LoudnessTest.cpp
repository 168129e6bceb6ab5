// --normalize: each file's integrated loudness at the target unless the true-peak ceiling holds it
// lower, measured again on the written file.
#include "Loudness.h"
#include "render/Tool.h"

#include <gtest/gtest.h>

namespace
{
// Gives the loudness of a stereo file; channels 0 and 1 are both read, so the file must have two.
vorn::render::Loudness measureFile (const juce::File& file)
{
    double sampleRate = 0;
    const auto audio = vorn::test::readWav (file, &sampleRate);
    const auto loudness = vorn::render::measure (audio.getReadPointer (0), audio.getReadPointer (1),
                                                 (size_t) audio.getNumSamples(), sampleRate);
    // When there is no measurement the peaks become 100 dB, far above any ceiling used here, so
    // the peak check fails instead of passing on nothing.
    return loudness.value_or (vorn::render::Loudness { 0, 100, 100 });
}
} // namespace

TEST (Loudness, NormalizeReachesTheTargetOrTheTruePeakCeiling)
{
    const struct
    {
        const char* preset;
        juce::StringArray extra;
        double ceiling;
    } cases[] {
        { "Subida Clásica", {}, -1.0 },
        { "Respiración", {}, -1.0 },              // quiet with a high crest: the ceiling holds it lower
        { "Redoble de Clap", { "--true-peak", "-3" }, -3.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preset);
        const vorn::test::TemporaryFolder temporary;
        juce::StringArray args { "--preset", juce::String::fromUTF8 (c.preset), "--bpm", "128", "--bars", "2",
                                 "--key", "A", "--normalize", "-14", "--out", temporary.folder.getFullPathName() };
        args.addArray (c.extra);
        const auto run = vorn::test::renderTool (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto loudness = measureFile (juce::File (run.output.trim()));
        std::printf ("%s: %.2f LUFS, %.2f dBTP, %.2f dBFS\n", c.preset, loudness.integratedLufs, loudness.truePeakDb,
                     loudness.samplePeakDb);
        EXPECT_LE (loudness.truePeakDb, c.ceiling + 0.01);
        // Quieter than -14 LUFS is accepted only with the peak right at the ceiling: for -1 dBTP,
        // above -1.05, with -0.99 as the upper limit checked above.
        const bool heldByTheCeiling = loudness.truePeakDb > c.ceiling - 0.05 && loudness.integratedLufs < -14.0;
        if (! heldByTheCeiling)
        {
            EXPECT_NEAR (loudness.integratedLufs, -14.0, 0.5);
        }
    }
}

TEST (Loudness, GainMeetsTheTargetOrTheCeilingWhicheverIsLower)
{
    using vorn::render::normalisingGainDb;
    // The target asks for -14 + 20 = 6 dB and the ceiling allows -1 + 10 = 9, so 6 wins.
    EXPECT_DOUBLE_EQ (normalisingGainDb ({ -20.0, -10.0, -11.0 }, -14.0, -1.0), 6.0);
    // Here the ceiling wins: -1 + 12.4 = 11.4 dB, below the 13.4 the target asks for.
    EXPECT_DOUBLE_EQ (normalisingGainDb ({ -27.4, -12.4, -13.0 }, -14.0, -1.0), 11.4);
    // A loud file is turned down by 6 dB, although its peak alone needs only 0.5 less.
    EXPECT_DOUBLE_EQ (normalisingGainDb ({ -8.0, -0.5, -0.6 }, -14.0, -1.0), -6.0);
    // Silence measures minus infinity, and the gain must stay a finite 0.
    EXPECT_DOUBLE_EQ (normalisingGainDb ({ -HUGE_VAL, -HUGE_VAL, -HUGE_VAL }, -14.0, -1.0), 0.0);
}
