// A build is a function of its sound, take, note, tempo and place: started in its middle, started
// again, or cut into other blocks, it gives the samples of the whole pass.
#include "helpers/Render.h"

#include <gtest/gtest.h>

#include <iostream>

using vorn::RiserEngine;
using vorn::RiserSettings;

namespace
{
constexpr double sr = 48000.0;
constexpr double bpm = 128.0;
constexpr double beatsPerSample = bpm / 60.0 / sr;
const int edgeFade = (int) std::lround (RiserEngine::edgeFadeSeconds * sr);

// Renders samples of a build on note 60 from beats into it, in blocks of blockSize.
std::vector<float> renderFrom (const RiserSettings& s, double beats, long samples, int blockSize = 512,
                               juce::int64 take = 7, double beatsPerBar = 4.0)
{
    RiserEngine engine;
    engine.setRandomSeed (take);
    engine.prepare (sr, blockSize);
    engine.setBeatsPerBar (beatsPerBar);
    engine.startAt (60, beats);
    std::vector<float> out;
    juce::AudioBuffer<float> block (2, blockSize);
    for (long done = 0; done < samples; done += blockSize)
    {
        engine.process (block, s, bpm);
        for (int i = 0; i < blockSize && done + i < samples; ++i)
        {
            out.push_back (block.getSample (0, i));
            out.push_back (block.getSample (1, i));
        }
    }
    return out;
}

// The largest difference between a start at sample `at` of the whole pass and the pass there,
// from `from` samples after the start on.
float largestDifference (const std::vector<float>& whole, long at, const std::vector<float>& part, long from)
{
    float largest = 0.0f;
    for (size_t i = (size_t) from * 2; i < part.size() && (size_t) at * 2 + i < whole.size(); ++i)
        largest = std::max (largest, std::abs (whole[(size_t) at * 2 + i] - part[i]));
    return largest;
}

float peakOf (const std::vector<float>& samples)
{
    float peak = 0.0f;
    for (const float x : samples)
        peak = std::max (peak, std::abs (x));
    return peak;
}

struct Sound
{
    const char* name;
    RiserSettings settings;
};

std::vector<Sound> sounds()
{
    std::vector<Sound> result;
    RiserSettings s;
    s.bars = 4;
    result.push_back ({ "default, 4 bars", s });
    s.pitchWave = 4; // the FM bell
    s.rateSource = 4; // chord hits
    s.rateStart = 3.0f;
    s.noiseType = 0;
    s.noiseRes = 1.0f; // the filter that rings longest
    s.noiseStart = 0.0f;
    result.push_back ({ "bell, chords, resonant low noise", s });
    s.pitchWave = 2; // square
    s.pitchCurve = -1.0f;
    s.rateCurve = -1.0f;
    s.rateSource = 3; // kicks
    s.dryCut = true;
    result.push_back ({ "square, kicks, early curves, dry cut", s });
    return result;
}
} // namespace

// Every layer gives the whole pass's samples from the end of the start's fade-in on, wherever in
// the build the start falls: in the first segment, inside one, on a boundary, a block before the drop.
TEST (SongPosition, AStartInTheMiddleGivesTheWholePassesLayersExactly)
{
    for (auto [name, s] : sounds())
    {
        SCOPED_TRACE (name);
        s.reverb = 0.0f;
        const long length = std::lround (4.0 * s.bars / beatsPerSample);
        const auto whole = renderFrom (s, 0.0, length + 4096);
        for (const long at : { 1L, 777L, 40000L, (long) RiserEngine::segmentLength * 9, 200001L, length - 600 })
        {
            SCOPED_TRACE (testing::Message() << "from sample " << at);
            const auto part = renderFrom (s, (double) at * beatsPerSample, length + 4096 - at);
            EXPECT_EQ (largestDifference (whole, at, part, edgeFade), 0.0f);
            EXPECT_LT (std::abs (part[0]), 0.05f) << "it fades in";
        }
    }
}

// The reverb holds more than the segment the start renders its way in from: it comes within
// -60 dB of the build's level at most half a second after the start.
TEST (SongPosition, AStartInTheMiddleReachesTheWholePassesReverbWithinHalfASecond)
{
    for (auto [name, s] : sounds())
    {
        SCOPED_TRACE (name);
        s.reverb = 1.0f;
        const long length = std::lround (4.0 * s.bars / beatsPerSample);
        const auto whole = renderFrom (s, 0.0, length + 48000);
        const float level = peakOf (whole);
        float worst = -200.0f;
        for (const long at : { 30000L, 200001L, length - 30000 })
        {
            SCOPED_TRACE (testing::Message() << "from sample " << at);
            const auto part = renderFrom (s, (double) at * beatsPerSample, length + 48000 - at);
            const float difference = largestDifference (whole, at, part, (long) (0.5 * sr));
            EXPECT_LT (juce::Decibels::gainToDecibels (difference / level), -60.0f);
            worst = std::max (worst, juce::Decibels::gainToDecibels (difference / level, -200.0f));
        }
        std::cout << "[ figures  ] " << name << ": the reverb half a second after a start, at worst "
                  << worst << " dB from the whole pass\n";
    }
}

// The second pass of a sound, after a first that ended, after one stopped in its middle, and
// after another sound, is the first pass; the block size changes nothing.
TEST (SongPosition, EveryPassOfABuildIsTheSame)
{
    RiserSettings s;
    s.bars = 1;
    const long length = std::lround (4.0 / beatsPerSample) + 4 * 48000;
    const auto first = renderFrom (s, 0.0, length, 512);
    for (const int blockSize : { 64, 1024, 333 })
        EXPECT_EQ (renderFrom (s, 0.0, length, blockSize), first) << blockSize << "-sample blocks";

    RiserEngine engine;
    engine.setRandomSeed (7);
    engine.prepare (sr, 512);
    juce::AudioBuffer<float> block (2, 512);
    const auto pass = [&] (const RiserSettings& settings, long samples)
    {
        std::vector<float> out;
        for (long done = 0; done < samples; done += 512)
        {
            engine.process (block, settings, bpm);
            for (int i = 0; i < 512 && done + i < samples; ++i)
            {
                out.push_back (block.getSample (0, i));
                out.push_back (block.getSample (1, i));
            }
        }
        return out;
    };
    engine.start (60);
    pass (s, length + 48000);
    engine.start (60);
    EXPECT_EQ (pass (s, length), first) << "after a pass that ended";

    engine.start (60);
    pass (s, 30000);
    engine.stop();
    pass (s, 512);
    engine.start (60);
    EXPECT_EQ (pass (s, length), first) << "after a pass that was stopped";

    auto other = s;
    other.pitchWave = 4;
    other.rateSource = 2;
    engine.start (64);
    pass (other, 30000);
    engine.stop();
    pass (s, 512);
    engine.start (60);
    EXPECT_EQ (pass (s, length), first) << "after another sound";
}

// The bar has the host's meter: an 8-bar build lasts 8 bars of 3/4, 6/8 or 7/8.
TEST (SongPosition, TheBuildLastsItsBarsInTheMeter)
{
    RiserSettings s;
    s.bars = 2;
    s.rateOn = s.pitchOn = s.noiseOn = false;
    for (const double beatsPerBar : { 4.0, 3.0, 3.5, 1.5 })
    {
        RiserEngine engine;
        engine.prepare (sr, 1);
        engine.setBeatsPerBar (beatsPerBar);
        engine.start (60);
        juce::AudioBuffer<float> sample (2, 1);
        long samples = 1;
        while (engine.process (sample, s, bpm).building)
            ++samples;
        EXPECT_EQ (samples, std::lround (2 * beatsPerBar / beatsPerSample)) << beatsPerBar << " beats a bar";
    }
}

// The host's song position leads: the build ends where the host's beats say it is, whatever the
// tempo did within the blocks.
TEST (SongPosition, TheBuildFollowsTheHostsBeats)
{
    RiserSettings s;
    s.bars = 1;
    s.rateOn = s.pitchOn = s.noiseOn = false;
    RiserEngine engine;
    engine.prepare (sr, 1024);
    engine.start (60);
    juce::AudioBuffer<float> block (2, 1024);
    engine.process (block, s, bpm);
    // the host says the build is a beat further on than 1024 samples at 128 BPM make it
    engine.syncTo (1024 * beatsPerSample + 1.0, 0.0);
    EXPECT_NEAR (engine.beatsIntoBuild(), 1024 * beatsPerSample + 1.0, 1e-12);
    long samples = 1024;
    while (engine.process (block, s, bpm).building)
        samples += 1024;
    // counted up to the block before the drop's
    EXPECT_EQ (samples, (long) std::ceil ((3.0 - 1024 * beatsPerSample) / beatsPerSample / 1024) * 1024);

    // within half a sample of its own count it keeps its own
    engine.start (60);
    engine.process (block, s, bpm);
    const double own = engine.beatsIntoBuild();
    engine.syncTo (own + 0.4 * beatsPerSample, 0.0);
    EXPECT_EQ (engine.beatsIntoBuild(), own);
    engine.syncTo (own + 1.0 / 1920.0, 1.01 / 1920.0); // a host's rounding, told apart
    EXPECT_EQ (engine.beatsIntoBuild(), own);
}

// A place at or past the drop starts nothing.
TEST (SongPosition, AStartAtOrPastTheDropPlaysNothing)
{
    RiserSettings s;
    s.bars = 1;
    for (const double beats : { 4.0, 9.0 })
    {
        RiserEngine engine;
        engine.prepare (sr, 512);
        engine.startAt (60, beats);
        juce::AudioBuffer<float> block (2, 512);
        const auto status = engine.process (block, s, bpm);
        EXPECT_FALSE (status.building);
        EXPECT_EQ (block.getMagnitude (0, 512), 0.0f);
        EXPECT_FALSE (engine.isSounding());
    }
}
