#include "helpers/Render.h"

#include <gtest/gtest.h>

using vorn::RiserEngine;
using vorn::RiserSettings;
using vorn::test::buildLengthInSamples;

namespace
{
RiserSettings silentBuild (int bars)
{
    RiserSettings s;
    s.bars = bars;
    s.rateOn = s.pitchOn = s.noiseOn = false;
    return s;
}

// A one-bar silent build at 120 BPM and 48 kHz, started and rendered in 512-sample blocks.
struct OneBar : testing::Test
{
    RiserEngine engine;
    juce::AudioBuffer<float> block { 2, 512 };
    RiserSettings settings = silentBuild (1);

    OneBar()
    {
        // prepare has to come first: it ends a build already started, as StopAndPrepareEndTheTail
        // shows.
        engine.prepare (48000, 512);
        engine.start (60);
    }

    vorn::RiserStatus renderBlock() { return engine.process (block, settings, 120); }
    // The drop's block is the first to report building as false, so this returns with part of the
    // tail already rendered: 96000 / 512 = 187.5, hence 188 blocks, the last one half build and
    // half tail.
    void renderThroughTheDrop() { while (renderBlock().building) {} }
};
} // namespace

TEST (EngineTimeline, BuildLastsItsBarsAtTheClampedTempo)
{
    struct Case
    {
        int bars;
        double bpm, sampleRate;
        long samples;
    };
    // The length is bars * 4 beats * 60 / BPM * rate: the last row gives 4 * 60 / 90 = 2.667 s, or
    // 256000 samples at 96 kHz.
    const Case cases[] {
        { 1, 120, 48000, 96000 },  // 4 beats of 0.5 s
        { 1, 20, 48000, 384000 },  // slower than 30 runs as 30
        { 1, 0, 48000, 384000 },
        { 1, 400, 48000, 38400 },  // faster than 300 runs as 300
        { 0, 120, 48000, 96000 },  // no bars builds one
        { -3, 120, 48000, 96000 },
        { 2, 120, 44100, 176400 },
        { 1, 90, 96000, 256000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bars << " bars at " << c.bpm << " BPM, " << c.sampleRate << " Hz");
        EXPECT_EQ (buildLengthInSamples (c.sampleRate, silentBuild (c.bars), c.bpm), c.samples);
    }
}

TEST_F (OneBar, StatusReportsProgressUntilTheDropsBlock)
{
    long rendered = 0;
    vorn::RiserStatus status;
    do
    {
        status = renderBlock();
        rendered += 512;
        if (status.building)
        {
            // progress is taken at the block's last sample
            EXPECT_NEAR (status.progress, (rendered - 1) / 96000.0, 1e-6);
            EXPECT_TRUE (engine.isSounding());
        }
    } while (status.building);

    EXPECT_EQ (rendered, 96256); // the block holding sample 96000
    EXPECT_EQ (status.progress, 0.0f);
    EXPECT_TRUE (engine.isSounding()) << "a long tail follows the drop";
}

TEST_F (OneBar, TailCountsFourSecondsInWholeBlocksThenIdles)
{
    // isSounding is true during the build too, so the drop has to be passed before the count
    // starts.
    renderThroughTheDrop();
    int tailBlocks = 0;
    for (; engine.isSounding(); ++tailBlocks)
        renderBlock();
    // 192000 tail samples, less the 256 of the drop's block after the drop
    EXPECT_EQ (tailBlocks, 374);
}

TEST_F (OneBar, DryCutEndsEverythingAtTheDrop)
{
    settings.dryCut = true;
    renderThroughTheDrop();
    EXPECT_FALSE (engine.isSounding());
}

// A stop fades out over the next 3 ms, so the build ends with the block that holds them.
TEST_F (OneBar, StopEndsTheBuildWithTheNextBlock)
{
    renderBlock();
    engine.stop();
    EXPECT_TRUE (engine.isSounding()) << "until it has faded out";
    const auto status = renderBlock();
    EXPECT_FALSE (status.building);
    EXPECT_EQ (status.progress, 0.0f);
    EXPECT_FALSE (engine.isSounding());
}

TEST_F (OneBar, StopAndPrepareEndTheTail)
{
    renderThroughTheDrop();
    engine.stop();
    EXPECT_FALSE (renderBlock().building);
    EXPECT_FALSE (engine.isSounding());

    engine.start (60);
    engine.prepare (44100, 256);
    EXPECT_FALSE (engine.isSounding());
}

TEST (EngineTimeline, RestartBeginsAgainFromTheStart)
{
    RiserEngine engine;
    engine.prepare (48000, 480);
    juce::AudioBuffer<float> block (2, 480);
    const auto settings = silentBuild (1);
    engine.start (60);
    for (int i = 0; i < 100; ++i)
        engine.process (block, settings, 120);
    // The first build is half done here, at 48000 of 96000 samples. Were that position kept, the
    // next block would report about 0.505 instead of 0.005.
    engine.start (60);
    EXPECT_NEAR (engine.process (block, settings, 120).progress, 479 / 96000.0, 1e-6);
}

TEST (EngineTimeline, ShorterLengthInMidBuildDropsOnTheNextBlocksFirstSample)
{
    RiserEngine engine;
    engine.prepare (48000, 512);
    juce::AudioBuffer<float> block (2, 512);
    engine.start (60);
    for (int i = 0; i < 200; ++i) // 102400 samples: past one bar
        ASSERT_TRUE (engine.process (block, silentBuild (2), 120).building);
    // 102400 samples are 53 % of two bars (192000) but beyond the end of one (96000), so the
    // position already reached has to end the build in this block.
    EXPECT_FALSE (engine.process (block, silentBuild (1), 120).building);
}

TEST (EngineTimeline, TempoChangeInMidBuildChangesTheSpeedAtOnce)
{
    RiserEngine engine;
    engine.prepare (48000, 480);
    juce::AudioBuffer<float> block (2, 480);
    const auto settings = silentBuild (1);
    engine.start (60);
    long samples = 0;
    for (int i = 0; i < 100; ++i, samples += 480) // 48000 samples at 120: one second, two beats
        engine.process (block, settings, 120);
    // The body is skipped for the block that ends the build, so the check adds its 480 samples. A
    // length fixed at the start would give 96000 in total, and a position kept in samples instead
    // of beats 192000.
    while (engine.process (block, settings, 60).building)
        samples += 480;
    // the other two beats take two seconds at 60
    EXPECT_EQ (samples + 480, 48000 + 96000);
}

TEST (EngineTimeline, ShapeCurveIsLinearAtZeroAndClampsProgress)
{
    struct Case
    {
        float p, c, expected;
    };
    // The rows fit p raised to the power 4^c: c = 0.5 squares p, c = 1 takes its fourth power and
    // c = -1 its fourth root.
    const Case cases[] {
        { 0.5f, 0.0f, 0.5f },   { 0.5f, 0.5f, 0.25f },  { 0.5f, 1.0f, 0.0625f }, { 0.0625f, -1.0f, 0.5f },
        { -0.5f, 0.3f, 0.0f },  { 1.5f, -0.7f, 1.0f },  { 1.0f, 1.0f, 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (vorn::shapeCurve (c.p, c.c), c.expected) << "p " << c.p << " c " << c.c;
}

// A caller that forgets prepare gets the default rate, not a crash: every hit sound reads only
// what its voice was built with.
TEST (EngineTimeline, AnEngineNeverPreparedStillRendersEveryHitSound)
{
    for (int source = 0; source < 5; ++source)
    {
        RiserEngine engine;
        RiserSettings s;
        s.rateSource = source;
        s.rateStart = s.rateEnd = 6.0f;
        engine.start (60);
        juce::AudioBuffer<float> block (2, 512);
        float peak = 0.0f;
        for (int i = 0; i < 100; ++i)
            peak = std::max (peak, engine.process (block, s, 120).peak);
        EXPECT_TRUE (std::isfinite (peak) && peak > 0.0f) << "source " << source;
    }
}
