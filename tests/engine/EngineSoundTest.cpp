/*
 * Renders builds offline and measures the sound that comes out: pitch, spectrum, onset times,
 * loudness, channel correlation and exact silence. A typical test takes settings from only(),
 * whose three flags switch on hits, pitch and noise in that order, passes them to render() with a
 * RenderOptions, and analyses slices of the returned left and right signals. Where something has
 * to change during the build, a beforeBlock hook edits the settings or calls the engine at a
 * block's start. The square wave and channel layout tests drive PitchOscillator and RiserEngine
 * directly. Claims of sameness or silence are compared exactly, measured quantities within a
 * tolerance.
 */
#include "helpers/Analysis.h"
#include "helpers/Render.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;

namespace
{
constexpr double sr = 48000.0;
constexpr long barAt120 = 96000; // samples of one bar at 120 BPM and 48 kHz

// The end is clipped to the signal's length, so callers may pass any large end; an empty range
// counts as silent. There is no tolerance: one tiny non-zero sample fails.
bool exactlySilent (const Signal& x, size_t from, size_t to)
{
    for (size_t i = from; i < std::min (to, x.size()); ++i)
        if (std::abs (x[i]) > 0.0f)
            return false;
    return true;
}
} // namespace

//==============================================================================
// Pitch layer

TEST (PitchLayer, GlidesFromTwoOctavesBelowToAnOctaveAboveTheNote)
{
    RenderOptions o;
    o.samples = 8 * barAt120;
    const auto out = render (only (false, true, false), o);

    // Note 60 is 261.63 Hz, so the ends are 261.63 / 4 = 65.4 Hz and 261.63 * 2 = 523.3 Hz. The
    // glide moves inside each window, hence 2 % (about a third of a semitone). The low tone needs
    // the longer window: 8192 samples hold only about 11 of its cycles, while 2048 hold about 22
    // of the high one.
    EXPECT_NEAR (fundamentalHz (slice (out.left, 4800, 8192), sr), 65.4, 65.4 * 0.02);
    EXPECT_NEAR (fundamentalHz (slice (out.left, (size_t) o.samples - 2048, 2048), sr), 523.3, 523.3 * 0.02);
}

TEST (PitchLayer, EqualStartAndEndGiveASteadyToneWhateverTheCurve)
{
    for (const float curve : { -1.0f, 0.0f, 1.0f })
    {
        auto s = only (false, true, false);
        s.bars = 1;
        // With equal ends the glide's range is zero, so the curve's shape is multiplied away and
        // has nothing left to move.
        s.pitchStart = s.pitchEnd = 7.0f;
        s.pitchCurve = curve;
        RenderOptions o;
        o.samples = barAt120;
        const auto out = render (s, o);
        const double expected = 440.0 * std::exp2 ((60 + 7 - 69) / 12.0); // 392 Hz
        // An early, a middle and a late window; the last ends at sample 94096, still inside the
        // 96000 of the bar.
        for (const size_t at : { 4800u, 48000u, 90000u })
            EXPECT_NEAR (fundamentalHz (slice (out.left, at, 4096), sr), expected, expected * 0.005)
                << "curve " << curve << " at " << at;
    }
}

TEST (PitchLayer, CurveDecidesHowEarlyTheGlideMoves)
{
    // Halfway through the build, curve -1 is near the end pitch and +1 near the start pitch.
    const auto pitchHalfway = [] (float curve)
    {
        auto s = only (false, true, false);
        s.bars = 1;
        s.pitchWave = PitchOscillator::sine;
        s.pitchFilter = 1.0f;
        s.pitchStart = -12.0f;
        s.pitchEnd = 12.0f;
        s.pitchCurve = curve;
        RenderOptions o;
        // Renders just far enough for the measuring window: 2048 samples centred on sample 48000,
        // the middle of the bar, so the movement before and after the middle roughly cancels.
        o.samples = barAt120 / 2 + 1024;
        return fundamentalHz (slice (render (s, o).left, (size_t) barAt120 / 2 - 1024, 2048), sr);
    };
    const double semitonesEarly = 12.0 * std::log2 (pitchHalfway (-1.0f) / 261.63);
    const double semitonesLate = 12.0 * std::log2 (pitchHalfway (1.0f) / 261.63);
    // The curve acts as an exponent on progress, 0.25 at -1 and 4 at +1. At progress 0.5 that
    // gives 0.841 and 0.0625 of the 24 semitones, so about +8.2 and -10.5 semitones from the note.
    EXPECT_NEAR (semitonesEarly, -12.0 + 24.0 * std::pow (0.5, 0.25), 0.2);
    EXPECT_NEAR (semitonesLate, -12.0 + 24.0 * std::pow (0.5, 4.0), 0.2);
}

TEST (PitchLayer, SupersawAtWidthZeroIsTheSameOnBothChannels)
{
    auto s = only (false, true, false);
    s.pitchWidth = 0.0f;
    RenderOptions o;
    const auto narrow = render (s, o);
    // Compares the channels sample for sample, so at width zero both sides must get the same
    // arithmetic, not merely similar levels.
    EXPECT_EQ (narrow.left, narrow.right);

    s.pitchWidth = 1.0f;
    const auto wide = render (s, o);
    // The counterpart that gives the equality above its meaning: a width setting without effect
    // would pass the first check and fail here.
    EXPECT_NE (wide.left, wide.right);
}

TEST (PitchLayer, SquareSitsAtPlusMinusPointSevenAwayFromItsEdges)
{
    // The wave comes out latency samples late; its edges ring over latency samples either side.
    PitchOscillator osc;
    osc.resetPhases();
    const float dt = 0.01f; // 100 samples a cycle
    std::vector<float> phases;
    int away = 0, near = 0;
    for (int i = 0; i < 1000; ++i)
    {
        // The phase is noted before next() is called, so phases[i] belongs to the wave that call i
        // puts in, which comes out latency calls later.
        phases.push_back (osc.oscPhases[0]);
        float left = 0, right = 0;
        osc.next (PitchOscillator::square, dt, left, right);
        EXPECT_EQ (left, right);
        if (i < PitchOscillator::latency)
        {
            EXPECT_EQ (left, 0.0f) << "nothing before the delay";
            continue;
        }
        // Pairs output i with the phase of latency calls earlier. Comparing with the current phase
        // would shift the expected wave and fail near its edges.
        const float t = phases[(size_t) (i - PitchOscillator::latency)];
        const float margin = (float) (PitchOscillator::latency + 1) * dt;
        // The edges lie at phase 0, which is also 1, and at 0.5. The three terms catch a sample
        // just after the wrap, just before it, and on either side of the middle edge.
        const bool nearEdge = t < margin || t > 1.0f - margin || std::abs (t - 0.5f) < margin;
        if (! nearEdge)
        {
            ASSERT_NEAR (left, t < 0.5f ? 0.7f : -0.7f, 1e-6f) << "phase " << t;
            ++away;
        }
        else
        {
            // a band-limited edge overshoots by 9 % of its jump (Gibbs), here 0.13
            EXPECT_LT (std::abs (left), 0.7f + 0.1f * 1.4f) << "the edge at phase " << t;
            ++near;
        }
    }
    // Both branches must have been taken often; otherwise a wrong margin could send nearly every
    // sample to one of them and leave the other unchecked.
    EXPECT_GT (away, 600);
    EXPECT_GT (near, 300);
}

TEST (PitchLayer, HighestPitchStopsAtPointFourFiveOfTheSampleRate)
{
    auto s = only (false, true, false);
    s.bars = 1;
    s.pitchWave = PitchOscillator::sine;
    s.pitchFilter = 1.0f;
    // Note 127 is about 12544 Hz and 36 semitones more make it eight times that, about 100 kHz.
    // The limit of 21.6 kHz is reached some 9.4 semitones above the note; without it the end pitch
    // would alias to about 4.35 kHz.
    s.pitchEnd = 36.0f;
    RenderOptions o;
    o.note = 127;
    o.samples = barAt120;
    const auto out = render (s, o);
    // folding back would put the tone far below; held at the limit it stays at 21.6 kHz
    EXPECT_NEAR (strongestFrequencyHz (slice (out.left, (size_t) o.samples - 8192, 8192), sr), 0.45 * sr, 30.0);
}

//==============================================================================
// Noise layer

TEST (NoiseLayer, SweepFollowsStartAndEnd)
{
    RenderOptions o;
    o.samples = 8 * barAt120;
    const auto up = render (only (false, false, true), o);
    // Each window is 16384 samples, about a third of a second of a 16-second build, so it sees
    // little of the sweep. A factor of 4 in the centroid is two octaves.
    const double startUp = spectralCentroidHz (slice (up.left, 0, 16384), sr);
    const double endUp = spectralCentroidHz (slice (up.left, (size_t) o.samples - 16384, 16384), sr);
    EXPECT_GT (endUp, 4.0 * startUp);

    auto s = only (false, false, true);
    // Swapping the ends must reverse the sweep, so the same factor of 4 is asked for the other way
    // round.
    std::swap (s.noiseStart, s.noiseEnd);
    const auto down = render (s, o);
    const double startDown = spectralCentroidHz (slice (down.left, 0, 16384), sr);
    const double endDown = spectralCentroidHz (slice (down.left, (size_t) o.samples - 16384, 16384), sr);
    EXPECT_LT (4.0 * endDown, startDown);
}

TEST (NoiseLayer, WidthSpreadsTheChannelsFromOneToIndependent)
{
    struct Case
    {
        float width;
        double minCorrelation, maxCorrelation;
    };
    // Width 0 must give identical channels, a correlation of 1, and width 1 unrelated ones. The
    // middle case has a wide range, as it only has to lie clearly between the two.
    const Case cases[] { { 0.0f, 1.0, 1.0 }, { 0.5f, 0.3, 0.9 }, { 1.0f, -0.05, 0.05 } };
    for (const auto& c : cases)
    {
        auto s = only (false, false, true);
        s.noiseWidth = c.width;
        // over a second, two independent narrow-band noises correlate by up to about 0.06 in one
        // take or another, so the figure is the mean over four takes
        double r = 0.0;
        for (const juce::int64 take : { 1, 2, 3, 4 })
        {
            RenderOptions o;
            o.seed = take;
            const auto out = render (s, o);
            r += 0.25 * correlation (out.left, out.right);
        }
        // The slack of 1e-9 is for width 0, where rounding in the sum of four quarters may land a
        // hair beside 1.
        EXPECT_GE (r, c.minCorrelation - 1e-9) << "width " << c.width;
        EXPECT_LE (r, c.maxCorrelation + 1e-9) << "width " << c.width;
    }
}

TEST (NoiseLayer, FilterTypeChangeIsHeardWithinThirtyTwoSamples)
{
    RenderOptions o;
    o.blockSize = 100;
    o.samples = 2000;
    // Rendered before the hook is set, with otherwise the same options, so the two renders differ
    // only by the change at sample 1000.
    const auto steady = render (only (false, false, true), o);
    o.beforeBlock = [] (long start, RiserSettings& s, RiserEngine&)
    {
        // The hook sees block starts only. 1000 is a multiple of the 100-sample block, so this
        // comes true once; with a block size that does not divide 1000 the change would not
        // happen.
        if (start == 1000)
            s.noiseType = 2;
    };
    const auto changed = render (only (false, false, true), o);

    EXPECT_EQ (slice (steady.left, 0, 1000), slice (changed.left, 0, 1000));
    bool differs = false;
    // Any 32 samples in a row contain a multiple of 32, here 1024, so filter settings refreshed on
    // such a grid must show by sample 1031.
    for (size_t i = 1000; i < 1032; ++i)
        differs = differs || std::abs (steady.left[i] - changed.left[i]) > 0.0f;
    EXPECT_TRUE (differs);
}

//==============================================================================
// Hit layer

TEST (HitLayer, FirstHitsOfTheDefaultRollComeEveryHalfSecond)
{
    RenderOptions o;
    o.samples = 3 * 48000;
    const auto out = render (only (true, false, false), o);
    const auto peak = *std::max_element (out.left.begin(), out.left.end());
    const auto hits = onsets (out.left, 0.05f * peak, 1200);
    // Stops the test here if hits are missing, since hits[3] is read below.
    ASSERT_GE (hits.size(), 4u);
    EXPECT_LT (hits[0], 64u) << "the first hit falls at once";
    // The roll is already speeding up, so the first two intervals may miss half a second by 3 %,
    // or 15 ms.
    for (size_t k = 1; k < 3; ++k)
        EXPECT_NEAR ((double) (hits[k] - hits[k - 1]) / sr, 0.5, 0.5 * 0.03) << "interval " << k;
    EXPECT_LT (hits[3] - hits[2], hits[1] - hits[0]) << "and the roll speeds up";
}

TEST (HitLayer, HiHatHitsAreFourTenthsAsLong)
{
    // Time for a single slow hit to fall to a tenth of its level.
    const auto fallTime = [] (int source)
    {
        auto s = only (true, false, false);
        s.rateSource = source;
        // At one hit a bar the second would fall at sample 96000; the 90000 samples rendered end
        // before it, so the envelope holds a single decay.
        s.rateStart = s.rateEnd = 0.0f; // one hit a bar
        s.rateDecay = 1.0f;             // 420 ms
        s.rateTone = 1.0f;
        RenderOptions o;
        o.samples = 90000;
        const auto out = render (s, o);
        std::vector<double> envelope;
        // One level per 480 samples, or 10 ms, which is why index k below stands for k * 0.01
        // seconds.
        for (size_t at = 0; at + 480 <= out.left.size(); at += 480)
            envelope.push_back (rms (slice (out.left, at, 480)));
        // The top is sought in the first 40 ms, where the attack lies.
        const double top = *std::max_element (envelope.begin(), envelope.begin() + 4);
        for (size_t k = 1; k < envelope.size(); ++k)
            if (envelope[k] < 0.1 * top)
                return (double) k * 0.01;
        // A hit that does not fall to a tenth gives 0, which the check on the kick below catches
        // before it is used as a divisor.
        return 0.0;
    };
    const double kick = fallTime (HitVoice::kick), hiHat = fallTime (HitVoice::hiHat);
    ASSERT_GT (kick, 0.0);
    EXPECT_NEAR (hiHat / kick, 0.4, 0.05);
}

TEST (HitLayer, RollSlowsWhenTheEndRateIsLower)
{
    auto s = only (true, false, false);
    s.bars = 1;
    s.rateStart = 3.0f; // 1/8: 250 ms
    s.rateEnd = 1.0f;   // 1/2: 1 s
    s.rateCurve = 0.0f;
    s.rateDecay = 0.0f;
    RenderOptions o;
    o.samples = barAt120;
    const auto out = render (s, o);
    const auto hits = onsets (out.left, 0.05f * *std::max_element (out.left.begin(), out.left.end()), 1200);
    ASSERT_GE (hits.size(), 4u);
    EXPECT_NEAR ((double) (hits[1] - hits[0]) / sr, 0.25, 0.03);
    // The rate reaches 1/2 only at the drop, so the last interval inside the build is still short
    // of 1 s. More than twice the first interval is enough to show the slowing.
    EXPECT_GT (hits.back() - hits[hits.size() - 2], 2 * (hits[1] - hits[0]));
}

TEST (HitLayer, SwitchedOffItIsSilentAndItsClockResumesWhereItStopped)
{
    auto s = only (true, false, false);
    s.rateStart = s.rateEnd = 2.0f; // a hit every 500 ms
    s.rateDecay = 0.0f;
    RenderOptions o;
    o.blockSize = 480;
    o.samples = 96000;
    o.beforeBlock = [] (long start, RiserSettings& settings, RiserEngine&)
    {
        // Both switching points are multiples of the 480-sample block (10 and 70 blocks), so the
        // layer changes exactly on them and the silence can be checked to the sample.
        settings.rateOn = start < 4800 || start >= 33600; // off from 0.1 s to 0.7 s
    };
    const auto out = render (s, o);
    EXPECT_TRUE (exactlySilent (out.left, 4800, 33600));
    // The second onset tells three behaviours apart: a clock that ran on while off would hit at
    // 1.0 s, one that restarted would hit at 0.7 s, and one that paused hits at 1.1 s.
    const auto hits = onsets (out.left, 0.05f * *std::max_element (out.left.begin(), out.left.end()), 1200);
    ASSERT_GE (hits.size(), 2u);
    // 0.1 s had run; the next hit comes 0.4 s of running later, at 1.1 s
    EXPECT_NEAR ((double) hits[1] / sr, 1.1, 0.01);
}

//==============================================================================
// Master section

TEST (Master, FirstTwoHundredFiftySixSamplesRiseLinearly)
{
    // A steady 750 Hz sine: 64 samples a cycle, so two samples 16 apart are a quarter cycle apart
    // and together give the amplitude, to within the fade's change over those 16 samples.
    auto s = only (false, true, false);
    s.pitchWave = PitchOscillator::sine;
    s.pitchFilter = 1.0f;
    // Note 78 is 9 semitones above A at 440 Hz and 750 Hz is 9.23 above it, so the glide is held
    // at the remaining 0.23 semitones.
    s.pitchStart = s.pitchEnd = (float) (12.0 * std::log2 (750.0 / 440.0) - 9.0);
    s.outDb = -24.0f; // keeps the soft clip linear
    RenderOptions o;
    o.note = 78;
    o.samples = 2048;
    const auto out = render (s, o);

    // A quarter cycle apart the two samples are a sine and a cosine of the same angle, so the root
    // of their summed squares is the amplitude at any phase.
    const auto amplitude = [&] (size_t i) { return std::hypot (out.left[i], out.left[i + 16]); };
    double full = 0;
    // The reference level is the largest amplitude over eight cycles well after the fade.
    for (size_t i = 1024; i < 1536; ++i)
        full = std::max (full, (double) amplitude (i));
    // The 5 Hz offset blocker meets the tone's start with an offset of 5/750 of it that fades over
    // 30 ms; the two-sample amplitude reads it as up to 1.5 % more or less.
    for (size_t i = 64; i < 240; ++i)
    {
        const double level = amplitude (i) / full;
        // The pair reads samples i and i + 16, whose fade gains are (i + 1) / 256 and (i + 17) /
        // 256, so the result lies between them. At i = 100 that is 0.395 to 0.457, widened by 0.02
        // each way. The loop stops at 240 because a later pair would reach past the fade.
        EXPECT_GE (level, (i + 1) / 256.0 - 0.02) << "sample " << i;
        EXPECT_LE (level, (i + 17) / 256.0 + 0.02) << "sample " << i;
    }
    for (size_t i = 256; i < 1024; ++i)
        EXPECT_NEAR (amplitude (i) / full, 1.0, 0.02) << "sample " << i;
}

TEST (Master, FullRiseStartsSilentAndGrowsToTheDrop)
{
    auto s = only (false, true, false);
    s.bars = 1;
    s.rise = 1.0f;
    RenderOptions o;
    o.samples = barAt120;
    const auto out = render (s, o);
    EXPECT_EQ (out.left[0], 0.0f);
    EXPECT_EQ (out.right[0], 0.0f);
    // Compares the first and last 100 ms of the bar; a hundredth in level is 40 dB.
    EXPECT_LT (rms (slice (out.left, 0, 4800)), 0.01 * rms (slice (out.left, (size_t) o.samples - 4800, 4800)));
}

TEST (Master, DryCutGivesExactZerosFromTheSampleAfterTheDrop)
{
    RiserSettings s;
    s.bars = 1;
    s.dryCut = true;
    RenderOptions o;
    o.samples = barAt120 + 48000;
    const auto out = render (s, o);
    // Together with the next line this pins the fade's end to one sample: a build that fell silent
    // earlier would pass the checks for zeros but fail here.
    EXPECT_NE (out.left[barAt120 - 2], 0.0f) << "the build sounds until the fade's last step";
    EXPECT_EQ (out.left[barAt120 - 1], 0.0f) << "the fade ends on the drop's sample";
    EXPECT_TRUE (exactlySilent (out.left, barAt120, out.left.size()));
    EXPECT_TRUE (exactlySilent (out.right, barAt120, out.right.size()));
}

TEST (Master, LongTailRingsFadesOutAndEndsInExactSilence)
{
    // The reverb rings on until 3.72 s after the drop, fades out over 80 ms and is exact silence
    // from 3.8 s on, through the rest of its four seconds of whole blocks and after them.
    RiserSettings s;
    s.bars = 1;
    s.reverb = 1.0f;
    RenderOptions o;
    o.samples = barAt120 + 5 * 48000;
    const auto out = render (s, o);
    // Seconds after the drop as a sample index. Rounding matters, as a product like 3.72 * 48000
    // may come out just under the whole number and would be cut to the sample before.
    const auto at = [] (double seconds) { return (size_t) barAt120 + (size_t) std::lround (seconds * 48000.0); };
    for (const auto* channel : { &out.left, &out.right })
    {
        // 960 samples are 20 ms, so this window ends at 3.72 s, right where the fade begins.
        const auto before = rms (slice (*channel, at (3.70), 960));
        EXPECT_GT (before, 1e-6) << "the tail still rings just before its fade";
        // Starts 40 ms into the 80 ms fade; a straight fade would go from 0.5 to 0.375 within this
        // window, and 0.6 leaves room for the tail's own fluctuation.
        EXPECT_LT (rms (slice (*channel, at (3.76), 480)), 0.6 * before) << "half-way through the fade";
        EXPECT_TRUE (exactlySilent (*channel, at (3.80), channel->size()));
        // Single samples are held against an RMS level, and peaks of a noise-like tail stand well
        // above its RMS, hence the factor of 4.
        for (size_t i = at (3.72); i < at (3.80); ++i)
            ASSERT_LE (std::abs ((*channel)[i]), 4.0 * before) << "the fade only lowers the tail";
    }
}

TEST (Master, RetriggerKeepsTheEarlierReverbRingingAndStopFadesItOut)
{
    RiserSettings s;
    s.bars = 1;
    s.reverb = 1.0f;
    // Sample 144384, which is 48384 after the drop. The hook compares block starts for equality,
    // so this has to be a multiple of the block size.
    const long retriggerAt = 282 * 512; // about a second into the tail, on a block boundary

    for (const bool stopInstead : { false, true })
    {
        RenderOptions o;
        o.samples = retriggerAt + 4096;
        o.beforeBlock = [&] (long start, RiserSettings& settings, RiserEngine& engine)
        {
            if (start != retriggerAt)
                return;
            // With all layers off, whatever sounds after this point can only be the reverb of the
            // first build.
            settings.rateOn = settings.pitchOn = settings.noiseOn = false; // the new build is silent
            if (stopInstead)
                engine.stop();
            else
                engine.start (60);
        };
        const auto out = render (s, o);
        const auto fadeEnd = (size_t) retriggerAt + (size_t) (RiserEngine::edgeFadeSeconds * sr);
        const bool silent = exactlySilent (out.left, fadeEnd, out.left.size());
        // One check for both cases: after the edge fade, stop must have left exact silence and a
        // retrigger must not.
        EXPECT_EQ (silent, stopInstead) << (stopInstead ? "stop" : "retrigger");
        EXPECT_NE (out.left[(size_t) retriggerAt], 0.0f) << "a fade, not a cut";
    }
}

TEST (Master, MonoGetsTheLeftMixAndFurtherChannelsTheRight)
{
    RiserSettings s;
    // Full width makes left and right differ, so a channel fed from the wrong side is noticed.
    s.pitchWidth = 1.0f;
    for (const int channels : { 1, 2, 5 })
    {
        RiserEngine engine, reference;
        // Equal seeds give both engines the same random numbers; without that their outputs could
        // not be compared exactly.
        engine.setRandomSeed (3);
        reference.setRandomSeed (3);
        engine.prepare (sr, 512);
        reference.prepare (sr, 512);
        engine.start (60);
        reference.start (60);
        juce::AudioBuffer<float> out (channels, 512), stereo (2, 512);
        for (int block = 0; block < 20; ++block)
        {
            const auto status = engine.process (out, s, 120);
            const auto refStatus = reference.process (stereo, s, 120);
            // In mono only the left mix is put out, so the peak is that of the left channel alone;
            // otherwise it is the stereo peak.
            EXPECT_EQ (status.peak, channels == 1 ? stereo.getMagnitude (0, 0, 512) : refStatus.peak);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < 512; ++i)
                    ASSERT_EQ (out.getSample (c, i), stereo.getSample (std::min (c, 1), i)) << channels << " channels";
        }
    }
}

TEST (Master, OutputLevelAndSoftClip)
{
    // A dry sample of 1 leaves the reverb stage at 2; at -6 dB the output is tanh (1.002).
    EXPECT_NEAR (std::tanh (2.0f * std::pow (10.0f, 0.05f * -6.0f)), 0.763f, 0.001f);

    RiserSettings loud;
    loud.outDb = 6.0f;
    // At +6 dB a dry sample of 1 meets the clip at about 4, so peaks are pressed close to full
    // scale. The output passes 0.9 once a dry sample reaches about 0.37.
    loud.mixRate = loud.mixPitch = loud.mixNoise = 1.0f;
    loud.rise = 0.0f;
    RenderOptions o;
    o.samples = 96000;
    const auto out = render (loud, o);
    const auto [lo, hi] = std::minmax_element (out.left.begin(), out.left.end());
    EXPECT_GT (*lo, -1.0f);
    EXPECT_LT (*hi, 1.0f);
    EXPECT_GT (*hi, 0.9f) << "loud enough to reach the soft clip";
}

//==============================================================================
// Robustness and sample rates

TEST (EngineRobustness, LongerBlockThanPreparedRendersTheSame)
{
    RenderOptions prepared;
    prepared.blockSize = 4096;
    prepared.samples = 40960;
    // Copied after block size and length are set, so the two runs differ only in the size the
    // engine was prepared for: 512 against blocks of 4096, eight times as long.
    RenderOptions longer = prepared;
    longer.preparedBlockSize = 512;
    const auto a = render (RiserSettings {}, prepared);
    const auto b = render (RiserSettings {}, longer);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
}

TEST (EngineSampleRates, SameBuildSameBeatsAndPitchAtEverySampleRate)
{
    auto s = only (false, true, false);
    s.bars = 1;
    s.pitchWave = PitchOscillator::sine;
    s.pitchStart = s.pitchEnd = 0.0f;
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        // One bar at 120 BPM lasts 2 s, so 88200, 96000 and 192000 samples.
        EXPECT_EQ (buildLengthInSamples (rate, s, 120.0), (long) (2.0 * rate)) << rate;
        RenderOptions o;
        o.sampleRate = rate;
        o.samples = (long) rate;
        // The window starts a quarter of a second in at every rate, but its 8192 samples last 186
        // ms at 44.1 kHz and only 85 ms at 96 kHz. The 0.5 Hz allowed is about 3 cents.
        EXPECT_NEAR (fundamentalHz (slice (render (s, o).left, (size_t) (rate / 4), 8192), rate), 261.63, 0.5) << rate;
    }
}
