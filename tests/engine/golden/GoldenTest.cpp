// Golden renders: every preset and a few edge settings, rendered with a fixed seed and compared
// with the fingerprints stored in tests/engine/golden/fingerprints. A sound that changes on purpose is
// recorded again with scripts/update-goldens.sh, and the change shows in review.
#include "Fingerprint.h"
#include "shell/PluginProcessor.h"
#include "shell/Presets.h"

#include <gtest/gtest.h>

namespace
{
// The brace lists in goldenCases() fill these fields by position, so their order matters; trailing
// fields left out keep the defaults below.
struct GoldenCase
{
    // Names both the fingerprint file and the test, so it must be unique among the cases. Changing
    // it orphans the stored file.
    std::string id;
    juce::String title;
    int preset = 0;         // index into the preset table
    double sampleRate = 48000.0;
    double bpm = 128.0;
    int bars = 0;           // 0: the preset's own length
};

// Characters are swapped position by position, so both lists must stay the same length: six
// accented letters and a space against "aeioun-". "Subida Clásica" becomes "subida-clasica".
juce::String slug (const juce::String& name)
{
    return name.toLowerCase()
        .replaceCharacters (juce::String::fromUTF8 ("\xc3\xa1\xc3\xa9\xc3\xad\xc3\xb3\xc3\xba\xc3\xb1 "), "aeioun-");
}

std::vector<GoldenCase> goldenCases()
{
    std::vector<GoldenCase> cases;
    const auto& presets = vorn::presets::all();
    for (size_t i = 0; i < presets.size(); ++i)
    {
        const auto name = juce::String::fromUTF8 (presets[i].name);
        // The number is the table index plus one, so index 0 gives "preset-01-". Moving a preset
        // in the table therefore renames its file and test.
        cases.push_back ({ juce::String::formatted ("preset-%02d-", (int) i + 1).toStdString() + slug (name).toStdString(),
                           name + " at 128 BPM, 48 kHz", (int) i });
    }
    cases.push_back ({ "edge-1-bar-30-bpm", "the base sound, 1 bar at 30 BPM", 0, 48000.0, 30.0, 1 });
    cases.push_back ({ "edge-32-bars-300-bpm", "the base sound, 32 bars at 300 BPM", 0, 48000.0, 300.0, 32 });
    // 29, 2 and 3 are positions in the preset table, so they have to follow their presets if the
    // table is reordered.
    cases.push_back ({ "edge-hielo-44k", "Hielo at 44.1 kHz", 29, 44100.0 });
    cases.push_back ({ "edge-supersonica-96k", juce::String::fromUTF8 ("Supers\xc3\xb3nica at 96 kHz"), 2, 96000.0 });
    cases.push_back ({ "edge-vuelo-rave-44k", "Vuelo Rave at 44.1 kHz", 3, 44100.0 });
    return cases;
}

// Starts from a new processor so that parameters the preset does not override stay at their
// defaults. Overrides pass through the parameters' own ranges before the engine settings are read
// back.
vorn::RiserSettings settingsOf (const GoldenCase& c)
{
    VornRiserProcessor processor;
    const auto set = [&] (const char* id, float value)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    };
    for (const auto& value : vorn::presets::all()[(size_t) c.preset].overrides)
        set (value.id, value.value);
    auto settings = processor.readSettings();
    // Set on the finished settings instead of through the length parameter, so the bar count is
    // used directly.
    if (c.bars > 0)
        settings.bars = c.bars;
    return settings;
}

// The seed, block size and note are fixed, so repeated renders can be compared. The loop relies on
// the engine to stop sounding by itself, and the render is a whole number of 512-sample blocks.
vorn::golden::Fingerprint renderFingerprint (const GoldenCase& c)
{
    vorn::RiserEngine engine;
    engine.setRandomSeed (1);
    engine.prepare (c.sampleRate, 512);
    engine.start (60);
    const auto settings = settingsOf (c);
    juce::AudioBuffer<float> block (2, 512);
    std::vector<float> left, right;
    while (engine.isSounding())
    {
        engine.process (block, settings, c.bpm);
        left.insert (left.end(), block.getReadPointer (0), block.getReadPointer (0) + 512);
        right.insert (right.end(), block.getReadPointer (1), block.getReadPointer (1) + 512);
    }
    return vorn::golden::fingerprintOf (left, right, c.sampleRate);
}

juce::File fingerprintFile (const GoldenCase& c)
{
    return juce::File (VORN_GOLDEN_DIR).getChildFile (c.id + ".txt");
}

struct Golden : testing::TestWithParam<GoldenCase>
{
};
} // namespace

TEST_P (Golden, RenderMatchesItsFingerprint)
{
    const auto& c = GetParam();
    const auto actual = renderFingerprint (c);
    const auto file = fingerprintFile (c);
    // Recording returns before any comparison, so a run with this variable set passes whenever the
    // file can be written.
    if (juce::SystemStats::getEnvironmentVariable ("VORN_UPDATE_GOLDENS", {}).isNotEmpty())
    {
        ASSERT_TRUE (file.replaceWithText (vorn::golden::toText (c.title, actual))) << file.getFullPathName();
        return;
    }
    const auto expected = vorn::golden::fromText (file.loadFileAsString());
    ASSERT_TRUE (expected.has_value()) << "no fingerprint in " << file.getFullPathName() << ": run scripts/update-goldens.sh";
    const auto moved = vorn::golden::differences (*expected, actual);
    EXPECT_TRUE (moved.isEmpty()) << c.title << " moved:\n  " << moved.joinIntoString ("\n  ").toStdString();
}

// GoogleTest accepts only letters, digits and underscores in these names, so "edge-hielo-44k"
// becomes "edge_hielo_44k".
INSTANTIATE_TEST_SUITE_P (Sounds, Golden, testing::ValuesIn (goldenCases()),
                          [] (const auto& test) { return juce::String (test.param.id).replaceCharacter ('-', '_').toStdString(); });

TEST (GoldenFingerprint, NamesTheFrameAndMeasureThatMoved)
{
    std::vector<float> tone (48000 * 2);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * (float) std::sin (0.05 * (double) i);
    const auto before = vorn::golden::fingerprintOf (tone, tone, 48000.0);
    EXPECT_TRUE (vorn::golden::differences (before, before).isEmpty());

    auto louder = tone;
    // The 96000 samples make 48 frames of 2000, so this raises samples 48000 to 49999: frame 24,
    // starting at 1.00 s. Only the right channel gets it, which is why the first difference must
    // be level R.
    for (size_t i = louder.size() / 2; i < louder.size() * 25 / 48; ++i)
        louder[i] *= 1.2f; // +1.6 dB in frame 24
    const auto after = vorn::golden::fingerprintOf (tone, louder, 48000.0);
    const auto moved = vorn::golden::differences (before, after);
    ASSERT_FALSE (moved.isEmpty());
    EXPECT_TRUE (moved[0].startsWith ("frame 24 (1.00 s), level R")) << moved[0];

    const auto text = vorn::golden::toText ("a tone", before);
    const auto read = vorn::golden::fromText (text);
    ASSERT_TRUE (read.has_value());
    // Rounding to one decimal shifts a value by at most 0.05 dB, well inside the 0.5 dB tolerance.
    EXPECT_TRUE (vorn::golden::differences (before, *read).isEmpty()) << "one decimal is enough";
    EXPECT_FALSE (vorn::golden::fromText ("1 2 3").has_value());
}
