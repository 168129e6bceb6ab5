// The end of a build: no click at the drop, and the same "Corte seco" whatever the block size.
#include "shell/PluginProcessor.h"
#include "shell/Presets.h"
#include "helpers/Analysis.h"
#include "helpers/Render.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;

namespace
{
constexpr double sr = 48000.0;

long samplesOfBars (int bars, double bpm) { return std::lround (bars * 4 * 60.0 / bpm * sr); }

RiserSettings subDrop()
{
    RiserSettings s;
    s.bars = 8;
    s.rateOn = s.noiseOn = false;
    s.pitchWave = PitchOscillator::sine;
    s.pitchStart = 0.0f;
    s.pitchEnd = -36.0f;
    s.pitchCurve = -0.6f;
    s.pitchFilter = 0.3f;
    s.rise = 0.0f;
    s.reverb = 0.1f;
    return s;
}

float largestStep (const Signal& x, size_t from, size_t to)
{
    float largest = 0.0f;
    for (size_t i = from + 1; i < to; ++i)
        largest = std::max (largest, std::abs (x[i] - x[i - 1]));
    return largest;
}
} // namespace

TEST (Drop, SubDropEndsWithoutAStepInAnyBlockSize)
{
    constexpr double bpm = 128.0;
    const auto drop = (size_t) samplesOfBars (8, bpm); // first sample after the build
    for (const int blockSize : { 512, 1024 })
    {
        SCOPED_TRACE (testing::Message() << blockSize << "-sample blocks");
        RenderOptions o;
        o.blockSize = blockSize;
        o.bpm = bpm;
        o.samples = (long) drop + 4800;
        const auto out = render (subDrop(), o);
        const size_t ms = 48;
        const float before = largestStep (out.left, drop - 15 * ms, drop - 5 * ms);
        const float atTheEnd = largestStep (out.left, drop - 5 * ms, drop + 1);
        EXPECT_GT (before, 0.0f);
        EXPECT_LE (atTheEnd, 2.0f * before) << "before " << before;
    }
}

TEST (Drop, DryBuildReachesSilenceOnItsLastSampleInBothEndings)
{
    // The dry build of each layer and wave; with no reverb the output is the dry build.
    struct Case
    {
        const char* name;
        RiserSettings settings;
    };
    std::vector<Case> cases;
    for (int wave = 0; wave < 5; ++wave)
    {
        auto s = only (false, true, false);
        s.pitchWave = wave;
        s.pitchFilter = 1.0f;
        cases.push_back ({ "pitch", s });
    }
    cases.push_back ({ "noise", only (false, false, true) });
    cases.push_back ({ "hits", only (true, false, false) });
    cases.push_back ({ "default", RiserSettings() });

    constexpr double bpm = 140.0;
    const auto drop = (size_t) samplesOfBars (1, bpm);
    for (auto c : cases)
        for (const bool dryCut : { false, true })
        {
            SCOPED_TRACE (testing::Message() << c.name << " wave " << c.settings.pitchWave << (dryCut ? ", Corte seco" : ", Cola larga"));
            c.settings.bars = 1;
            c.settings.reverb = 0.0f;
            c.settings.dryCut = dryCut;
            RenderOptions o;
            o.bpm = bpm;
            o.samples = (long) drop + 512;
            const auto out = render (c.settings, o);
            const double fadeStart = (double) drop - 0.003 * sr;
            const auto level = rms (slice (out.left, (size_t) fadeStart - 480, 480));
            ASSERT_GT (level, 1e-4);
            EXPECT_LE (std::abs (out.left[drop - 1]), 0.01 * level) << "at least 40 dB below";
        }
}

TEST (Drop, EveryPresetEndsInSilenceOnItsLastSample)
{
    // Noise would hide a cut from a step test: the drop's sample itself must be far below the
    // level just before the fade. Without reverb the output is the dry build; "Corte seco"
    // presets are also heard with their own reverb, which the fade ends too.
    constexpr double bpm = 128.0;
    const auto drop = (size_t) samplesOfBars (1, bpm);
    for (const auto& preset : presets::all())
    {
        VornRiserProcessor processor;
        for (const auto& value : preset.overrides)
        {
            auto* p = processor.apvts.getParameter (value.id);
            p->setValueNotifyingHost (p->convertTo0to1 (value.value));
        }
        auto settings = processor.readSettings();
        settings.bars = 1;
        std::vector<float> reverbs { 0.0f };
        if (settings.dryCut)
            reverbs.push_back (settings.reverb);
        for (const auto reverb : reverbs)
        {
            SCOPED_TRACE (testing::Message() << preset.name << ", reverb " << reverb);
            settings.reverb = reverb;
            RenderOptions o;
            o.bpm = bpm;
            o.samples = (long) drop + 512;
            const auto out = render (settings, o);
            const auto fadeStart = drop - (size_t) (0.003 * sr);
            for (const auto* channel : { &out.left, &out.right })
            {
                const auto level = rms (slice (*channel, fadeStart - 480, 480));
                ASSERT_GT (level, 1e-5);
                EXPECT_LE (std::abs ((*channel)[drop - 1]), 0.01 * level);
            }
        }
    }
}

TEST (Drop, CorteSecoSoundsTheSameUpToTheDropInAnyBlockSize)
{
    // The reverb runs up to the drop sample in the drop's block, then stops.
    RiserSettings s;
    s.bars = 1;
    s.dryCut = true;
    s.reverb = 0.8f;
    const auto drop = (size_t) samplesOfBars (1, 120.0);
    const size_t from = drop / 2048 * 2048; // the drop's block in 2048-sample blocks
    std::vector<double> levels;
    Signal reference;
    for (const int blockSize : { 64, 512, 2048 })
    {
        RenderOptions o;
        o.blockSize = blockSize;
        o.samples = (long) drop + 2048;
        const auto out = render (s, o);
        levels.push_back (20.0 * std::log10 (rms (slice (out.left, from, drop - from))));
        if (reference.empty())
            reference = out.left;
        EXPECT_EQ (out.left, reference) << blockSize;
    }
    for (const auto level : levels)
        EXPECT_NEAR (level, levels[0], 0.1);
}
