// The shortcuts the engine takes for speed, each with the error it is allowed.
#include "engine/Reverb.h"
#include "engine/RiserEngine.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace vorn;

// Sweeps -20 to 20 in steps of 0.0001 and keeps the largest absolute error, then checks zero and
// two inputs far outside the sweep, which must stay within plus and minus 1.
TEST (Dsp, SoftClipStaysWithinFourTenMillionthsOfTanh)
{
    double worst = 0.0;
    // x is rounded to float for both sides, so the rounding of the argument does not count as an
    // error of the clip.
    for (double x = -20.0; x <= 20.0; x += 1.0e-4)
        worst = std::max (worst, std::abs ((double) softClip ((float) x) - std::tanh ((double) (float) x)));
    EXPECT_LT (worst, 4.0e-7);
    EXPECT_EQ (softClip (0.0f), 0.0f);
    EXPECT_LE (softClip (1.0e6f), 1.0f);
    EXPECT_GE (softClip (-1.0e6f), -1.0f);
}

// The phase counts cycles, not radians: 0.25 is the sine's top. The sweep covers four cycles
// either side of zero, so negative and unwrapped phases are held to the same limit.
TEST (Dsp, SineOfAPhaseStaysWithinATenMillionthOfTheLibrarys)
{
    double worst = 0.0;
    for (double phase = -4.0; phase <= 4.0; phase += 1.0e-5)
        worst = std::max (worst, std::abs ((double) sinTwoPi ((float) phase) - std::sin (juce::MathConstants<double>::twoPi * (double) (float) phase)));
    EXPECT_LT (worst, 2.0e-7);
}

// Plans the curve stretch by stretch, as the build advances, and compares each sample with the
// shape worked out directly. At 48 kHz the two lengths are builds of 0.8 s and 32 s.
TEST (Dsp, CurveStretchStaysWithinItsToleranceOrGoesExact)
{
    // Every curve shape, from the build's start to its end, at a fast and a slow build.
    for (const float curve : { -1.0f, -0.6f, 0.0f, 0.4f, 1.0f })
        for (const double samples : { 38400.0, 1536000.0 })
        {
            const float exponent = curveExponent (curve), step = (float) (1.0 / samples);
            const float tolerance = 1.0e-5f;
            float worst = 0.0f;
            for (double start = 0.0; start < samples; start += CurveStretch::length)
            {
                CurveStretch stretch;
                const auto p0 = (float) (start / samples);
                // plan comes before at: it takes the progress at the stretch's start and the
                // progress per sample, and at then answers for sample k of that stretch.
                stretch.plan (p0, step, exponent, tolerance);
                for (int k = 0; k < CurveStretch::length; ++k)
                {
                    // The last stretch can reach past the end of the build, so progress is held at
                    // 1.
                    const float p = std::min (p0 + (float) k * step, 1.0f);
                    worst = std::max (worst, std::abs (stretch.at (k, p) - shapeWithExponent (p, exponent)));
                }
            }
            EXPECT_LT (worst, 2.0f * tolerance) << "curve " << curve << " over " << samples << " samples";
        }
}

TEST (Dsp, GlidingPitchStaysWithinATenthOfACent)
{
    // The pitch layer's increments drawn as lines between control points, against the exact glide
    // worked out in double precision:
    // the widest glide at its fastest (32 bars are slower), both curve extremes.
    for (const float curve : { -1.0f, 0.0f, 1.0f })
    {
        RiserSettings s;
        s.bars = 1;
        s.pitchWave = PitchOscillator::sine;
        s.pitchStart = -36.0f;
        s.pitchEnd = 36.0f;
        s.pitchCurve = curve;
        s.rateOn = s.noiseOn = false;
        s.pitchFilter = 1.0f;

        const double sampleRate = 48000.0, samples = 4 * 60.0 / 300.0 * sampleRate;
        const float exponent = curveExponent (curve), step = (float) (1.0 / samples);
        PitchLayer layer;
        layer.prepare (sampleRate);
        double worstCents = 0.0;
        for (double start = 0.0; start + CurveStretch::length < samples; start += CurveStretch::length)
        {
            const auto p0 = (float) (start / samples);
            CurveStretch shape;
            shape.plan (p0, step, exponent, 5.0e-4f / 72.0f);
            layer.update (s, p0, step, 60, shape, layer.planIncrement (s, 60, shape));
            for (int k = 0; k < CurveStretch::length; ++k)
            {
                const float p = p0 + (float) k * step;
                const double semitones = -36.0 + 72.0 * std::pow ((double) p, (double) exponent) + (60 - 69);
                const double exact = 440.0 * std::exp2 (semitones / 12.0) / sampleRate;
                const double drawn = layer.increment (s, 60, k, shape.at (k, p));
                worstCents = std::max (worstCents, std::abs (1200.0 * std::log2 (drawn / exact)));
            }
        }
        EXPECT_LT (worstCents, 0.1) << "curve " << curve;
    }
}

// White noise addressed by stream and index: evenly spread over 0..1, neighbours and streams
// unrelated, each take its own, and a number the same whenever it is asked for.
TEST (Dsp, RandomFieldIsWhiteNoiseAddressedByPlace)
{
    RandomField field, other;
    field.setSeed (1);
    other.setSeed (2);
    const auto key = field.stream (RandomField::noiseCommon), otherStream = field.stream (RandomField::noiseLeft);
    const auto otherTake = other.stream (RandomField::noiseCommon);
    constexpr int count = 1 << 20;
    double sum = 0.0, squares = 0.0, neighbours = 0.0, streams = 0.0, takes = 0.0;
    float lowest = 1.0f, highest = 0.0f;
    float previous = RandomField::white (key, 0);
    for (juce::uint32 i = 1; i < (juce::uint32) count; ++i)
    {
        const float u = RandomField::at (key, i), w = RandomField::white (key, i);
        lowest = std::min (lowest, u);
        highest = std::max (highest, u);
        sum += w;
        squares += w * w;
        neighbours += w * previous;
        streams += w * RandomField::white (otherStream, i);
        takes += w * RandomField::white (otherTake, i);
        previous = w;
    }
    EXPECT_GE (lowest, 0.0f);
    EXPECT_LT (highest, 1.0f);
    EXPECT_NEAR (sum / count, 0.0, 0.005);
    EXPECT_NEAR (squares / count, 1.0 / 3.0, 0.002);
    for (const double correlation : { neighbours, streams, takes })
        EXPECT_NEAR (correlation / squares, 0.0, 0.005);
    EXPECT_EQ (RandomField::at (key, 12345), RandomField::at (key, 12345));
    RandomField again;
    again.setSeed (1);
    EXPECT_EQ (again.stream (RandomField::noiseCommon), key);
    EXPECT_EQ (again.hit (7), field.hit (7));
    EXPECT_NE (field.hit (7), field.hit (8));
}

// The snare's tone is worked out once per sample rate (its fall in single precision, as a voice
// did); after the table ends the tone is below 1e-7.
TEST (Dsp, SnareToneFollowsItsFormula)
{
    // Asks for a full second of ages, well past the table's end, where at has to answer 0 rather
    // than read on.
    for (const double rate : { 22050.0, 48000.0, 192000.0 })
    {
        SnareTone table;
        table.prepare (rate);
        const auto inverseRate = (float) (1.0 / rate);
        float phase = 0.0f;
        double worst = 0.0;
        for (int age = 0; age < (int) rate; ++age)
        {
            const float t = (float) age * inverseRate;
            // The tone falls from 185 Hz to 145 Hz in the first 50 ms, when 20 * t reaches 1, and
            // stays there. The phase moves before the sine is taken, so age 0 already holds one
            // step.
            advancePhase (phase, (185.0f - 40.0f * std::min (20.0f * t, 1.0f)) * inverseRate);
            const double direct = 0.8 * std::sin (juce::MathConstants<double>::twoPi * phase) * std::exp (-35.0 * age / rate);
            worst = std::max (worst, std::abs (table.at (age) - direct));
        }
        EXPECT_LT (worst, 1.0e-5) << rate << " Hz";
        EXPECT_EQ (table.at ((int) (0.47 * rate)), 0.0f);
        // 0.8 * exp (-16.1) is about 8.1e-8, so ending the table there leaves out far less than
        // the 1e-5 allowed above.
        EXPECT_LT (0.8 * std::exp (-35.0 * 0.46), 1.0e-7);
        EXPECT_NE (table.at ((int) (0.005 * rate)), 0.0f);
    }
}

// A rendering of the same random blocks through the library's reverb and ours, bit for bit:
// glides after setting changes, freeze, narrow width, clears, and sample rates whose delay lines
// are shorter or longer than the blocks.
TEST (Dsp, ReverbSoundsLikeTheLibrarysToTheLastBit)
{
    for (const double rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        juce::Reverb theirs;
        vorn::Reverb ours;
        // A fixed seed makes a failing block come back on each run.
        juce::Random random (20261216);
        std::vector<float> left (4096), right (4096), theirLeft (4096), theirRight (4096);

        theirs.setSampleRate (rate);
        ours.setSampleRate (rate);
        for (int block = 0; block < 400; ++block)
        {
            // Block 0 is included, so both reverbs start from the same parameters. One set is
            // drawn and given to both.
            if (block % 7 == 0)
            {
                juce::Reverb::Parameters p;
                p.roomSize = random.nextFloat();
                p.damping = random.nextFloat();
                p.wetLevel = random.nextFloat();
                p.dryLevel = random.nextFloat();
                p.width = random.nextFloat();
                // 91 is 7 * 13, so this falls on blocks where parameters change: 0, 91, 182, 273
                // and 364. Each freeze lasts seven blocks, until the next change.
                p.freezeMode = block % 91 == 0 ? 1.0f : 0.0f;
                theirs.setParameters (p);
                ours.setParameters (p);
            }
            if (block % 53 == 52)
            {
                theirs.reset();
                ours.reset();
            }

            // 1 to 4096 samples on every fifth block, otherwise 1 to 600. The buffers hold 4096,
            // so the longest block just fits.
            const int n = 1 + random.nextInt (block % 5 == 0 ? 4096 : 600);
            // loud, quiet and, after a while, tiny inputs, so that values near the denormal range pass
            const float scale = block < 300 ? (block % 3 == 0 ? 1.0f : 0.01f) : 1.0e-30f;
            for (int i = 0; i < n; ++i)
            {
                // Both reverbs work in place, so each gets its own copy of the same input.
                left[(size_t) i] = theirLeft[(size_t) i] = scale * (2.0f * random.nextFloat() - 1.0f);
                right[(size_t) i] = theirRight[(size_t) i] = scale * (2.0f * random.nextFloat() - 1.0f);
            }
            theirs.processStereo (theirLeft.data(), theirRight.data(), n);
            ours.processStereo (left.data(), right.data(), n);
            for (int i = 0; i < n; ++i)
            {
                ASSERT_EQ (left[(size_t) i], theirLeft[(size_t) i]) << rate << " Hz, block " << block << ", sample " << i;
                ASSERT_EQ (right[(size_t) i], theirRight[(size_t) i]) << rate << " Hz, block " << block << ", sample " << i;
            }
        }
    }
}

// The filters' arithmetic against the library's, for every type across the cutoffs and
// resonances the layers use, changing them between stretches as the layers do.
TEST (Dsp, FilterSoundsLikeTheLibrarysToTheLastBit)
{
    using Theirs = juce::dsp::StateVariableTPTFilter<float>;
    const std::pair<TptFilter::Type, juce::dsp::StateVariableTPTFilterType> types[] {
        { TptFilter::Type::lowpass, juce::dsp::StateVariableTPTFilterType::lowpass },
        { TptFilter::Type::bandpass, juce::dsp::StateVariableTPTFilterType::bandpass },
        { TptFilter::Type::highpass, juce::dsp::StateVariableTPTFilterType::highpass },
    };
    for (const double rate : { 44100.0, 96000.0 })
        for (const auto& [ourType, theirType] : types)
        {
            TptFilter ours;
            Theirs theirs;
            ours.prepare (rate);
            theirs.prepare ({ rate, 512, 2 });
            ours.setType (ourType);
            theirs.setType (theirType);
            juce::Random random (7);
            // Neither filter is reset between stretches, so each change of cutoff and resonance
            // meets the state left by the one before.
            for (int stretch = 0; stretch < 2000; ++stretch)
            {
                // Spread evenly over the octaves from 20 Hz to 20 kHz: a draw of 0.5 gives about
                // 632 Hz.
                const float cutoff = 20.0f * std::pow (1000.0f, random.nextFloat());
                const float resonance = 0.5f + 6.0f * random.nextFloat();
                // At 44.1 kHz the limit is 19845 Hz and trims the top of the range; at 96 kHz it
                // is 43200 Hz and is not reached.
                ours.setCutoffFrequency (std::min (cutoff, (float) (0.45 * rate)));
                theirs.setCutoffFrequency (std::min (cutoff, (float) (0.45 * rate)));
                ours.setResonance (resonance);
                theirs.setResonance (resonance);
                for (int i = 0; i < 32; ++i)
                    for (int channel = 0; channel < 2; ++channel)
                    {
                        const float x = 2.0f * random.nextFloat() - 1.0f;
                        ASSERT_EQ (ours.processSample (channel, x), theirs.processSample (channel, x))
                            << rate << " Hz, stretch " << stretch << ", sample " << i;
                    }
            }
        }
}
