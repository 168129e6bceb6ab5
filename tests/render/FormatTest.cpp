// --rate and --bits: the build rendered at the chosen sample rate and written as 16-bit (dithered),
// 24-bit or 32-bit float WAV; several formats in one run, each in a folder of its own.
#include "render/Tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using vorn::test::renderTool;

struct WavFormat
{
    double sampleRate = 0;
    int bits = 0;
    bool floatingPoint = false;
    juce::int64 frames = -1;
};

WavFormat formatOf (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    return { reader->sampleRate, (int) reader->bitsPerSample, reader->usesFloatingPointData, reader->lengthInSamples };
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

// One short build (one bar at 300 BPM) rendered into folder; the written file, or none.
juce::File renderShort (const juce::File& folder, const juce::StringArray& extra)
{
    juce::StringArray args { "--bars", "1", "--bpm", "300", "--out", folder.getFullPathName() };
    args.addArray (extra);
    const auto run = renderTool (args);
    EXPECT_EQ (run.exitCode, 0) << args.joinIntoString (" ") << "\n" << run.output;
    return run.exitCode == 0 ? juce::File (run.output.trim()) : juce::File();
}
} // namespace

TEST (Formats, TheBuildIsRenderedAtTheRateAndWrittenInTheBits)
{
    const vorn::test::TemporaryFolder temporary;
    const auto reference = renderShort (temporary.folder.getChildFile ("default"), {});
    const auto at48k = formatOf (reference);
    ASSERT_EQ (at48k.sampleRate, 48000.0);
    ASSERT_EQ (at48k.bits, 24);
    ASSERT_FALSE (at48k.floatingPoint);
    ASSERT_GT (at48k.frames, 0);

    const auto spelledOut = renderShort (temporary.folder.getChildFile ("48000-24"), { "--rate", "48000", "--bits", "24" });
    EXPECT_TRUE (bytesOf (spelledOut) == bytesOf (reference)) << "the default is the export's format, byte for byte";

    const struct
    {
        const char* rate;
        const char* bits;
        double sampleRate;
        int bitsPerSample;
        bool floatingPoint;
    } cases[] {
        { "44100", "16", 44100.0, 16, false },
        { "44100", "24", 44100.0, 24, false },
        { "96000", "32f", 96000.0, 32, true },
    };
    for (const auto& c : cases)
    {
        const auto what = juce::String (c.rate) + "-" + c.bits;
        const auto file = renderShort (temporary.folder.getChildFile (what), { "--rate", c.rate, "--bits", c.bits });
        ASSERT_TRUE (file.existsAsFile()) << what;
        const auto format = formatOf (file);
        EXPECT_EQ (format.sampleRate, c.sampleRate) << what;
        EXPECT_EQ (format.bits, c.bitsPerSample) << what;
        EXPECT_EQ (format.floatingPoint, c.floatingPoint) << what;

        // The engine ran at the rate: whole blocks of its own, as long in seconds as the build at
        // 48 kHz, give or take the rounding of each render up to a whole block.
        EXPECT_EQ (format.frames % 512, 0) << what;
        const auto scaled = (double) at48k.frames * c.sampleRate / 48000.0;
        EXPECT_LE (std::abs ((double) format.frames - scaled), 512.0 * std::max (1.0, c.sampleRate / 48000.0))
            << what << ": " << format.frames << " frames, " << scaled << " expected";

        // The tail fades into digital silence, and silence gets no dither.
        const auto audio = vorn::test::readWav (file);
        ASSERT_GT (audio.getNumSamples(), 0) << what;
        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            EXPECT_EQ (audio.getSample (channel, audio.getNumSamples() - 1), 0.0f) << what;
    }
}

TEST (Formats, SixteenBitsAreTheRenderDitheredEndingInExactSilenceAndRepeatable)
{
    const vorn::test::TemporaryFolder temporary;
    const auto renderIn = [&] (const char* folder, const char* bits)
    {
        // "Corte seco": the build ends in digital silence
        return renderShort (temporary.folder.getChildFile (folder), { "--set", "tail=1", "--rate", "44100", "--bits", bits });
    };
    const auto fineFile = renderIn ("24", "24");
    const auto first = renderIn ("16", "16");
    const auto again = renderIn ("16 again", "16");
    ASSERT_TRUE (fineFile.existsAsFile() && first.existsAsFile() && again.existsAsFile());
    const auto fine = vorn::test::readWav (fineFile);
    const auto coarse = vorn::test::readWav (first);
    ASSERT_EQ (coarse.getNumChannels(), 2);
    ASSERT_GT (coarse.getNumSamples(), 0);
    ASSERT_EQ (coarse.getNumSamples(), fine.getNumSamples());

    constexpr double step = 1.0 / 32768.0; // one 16-bit step, as JUCE reads it back
    double errorSum = 0.0;
    int sounding = 0, overHalfAStepUp = 0, overHalfAStepDown = 0;
    for (int channel = 0; channel < 2; ++channel)
    {
        for (int i = 0; i < coarse.getNumSamples(); ++i)
        {
            const double exact = fine.getSample (channel, i), error = (coarse.getSample (channel, i) - exact) / step;
            // rounding (half a step) plus the dither (under a step): within two steps
            ASSERT_LE (std::abs (error), 2.0) << "channel " << channel << ", frame " << i;
            if (std::abs (exact) > 2.0 * step)
            {
                ++sounding;
                errorSum += error;
                overHalfAStepUp += error > 0.6 ? 1 : 0;
                overHalfAStepDown += error < -0.6 ? 1 : 0;
            }
        }
        EXPECT_EQ (coarse.getSample (channel, coarse.getNumSamples() - 1), 0.0f) << "no dither on digital silence";
    }
    // Rounded with triangular dither, the error has no bias and passes half a step both ways (about
    // one sample in eight each way). Plain rounding stays within half a step; truncation is always
    // below, by half a step on average.
    ASSERT_GT (sounding, 1000);
    EXPECT_LT (std::abs (errorSum / sounding), 0.05);
    EXPECT_GT (overHalfAStepUp, sounding / 50);
    EXPECT_GT (overHalfAStepDown, sounding / 50);

    EXPECT_TRUE (bytesOf (first) == bytesOf (again)) << "the same seed gives the same dither";
}

TEST (Formats, TheAcidPaddingCountsWholeBeatsAtTheFilesRate)
{
    const vorn::test::TemporaryFolder temporary;
    const auto file = renderShort (temporary.folder, { "--acid", "--set", "tail=1", "--rate", "44100", "--bits", "16" });
    const auto acid = vorn::test::riffChunk (file, "acid");
    ASSERT_TRUE (acid.has_value());
    ASSERT_EQ (acid->getSize(), 24u);
    const auto beats = (int) juce::ByteOrder::littleEndianInt (static_cast<const char*> (acid->getData()) + 12);
    EXPECT_EQ (formatOf (file).frames, juce::roundToInt (beats * 44100.0 * 60.0 / 300.0)); // 8820 frames a beat
}

TEST (Formats, EachFormatOfABatchHasItsOwnFolderAndItsColumnsInTheManifest)
{
    const vorn::test::TemporaryFolder temporary;
    const auto& out = temporary.folder;
    const auto run = renderTool ({ "--preset", "Sub Drop", "--key", "A", "--bars", "1", "--bpm", "300", "--rate",
                                   "44100,96000", "--bits", "16,32f", "--out", out.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const struct
    {
        const char* folder;
        double sampleRate;
        int bits;
        const char* rateColumn;
        const char* bitsColumn;
    } expected[] {
        { "44.1 kHz 16 bits", 44100.0, 16, "44100", "16" },
        { "44.1 kHz 32 bits float", 44100.0, 32, "44100", "32f" },
        { "96 kHz 16 bits", 96000.0, 16, "96000", "16" },
        { "96 kHz 32 bits float", 96000.0, 32, "96000", "32f" },
    };
    const auto rows = juce::StringArray::fromLines (out.getChildFile ("manifest.csv").loadFileAsString().trim());
    ASSERT_EQ (rows.size(), 5);
    EXPECT_EQ (rows[0], "preset,tonalidad,bpm,compases,archivo,pico_dbfs,pico_real_dbtp,lufs_integrado,frecuencia_hz,bits");
    for (int i = 0; i < 4; ++i)
    {
        const auto& e = expected[i];
        const auto path = juce::String (e.folder) + "/Bajadas/Sub Drop/Vorn Riser - Sub Drop - A - 300 BPM - 1 compas.wav";
        const auto format = formatOf (out.getChildFile (path));
        EXPECT_EQ (format.sampleRate, e.sampleRate) << path;
        EXPECT_EQ (format.bits, e.bits) << path;

        const auto fields = juce::StringArray::fromTokens (rows[i + 1], ",", "\"");
        ASSERT_EQ (fields.size(), 10) << rows[i + 1];
        EXPECT_EQ (fields[4], path);
        EXPECT_EQ (fields[8], e.rateColumn);
        EXPECT_EQ (fields[9], e.bitsColumn);
    }
}
