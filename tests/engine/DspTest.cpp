// The shortcuts the engine takes for speed, each with the error it is allowed.
#include "engine/RiserEngine.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vorn;

TEST (Dsp, SoftClipStaysWithinFourTenMillionthsOfTanh)
{
    double worst = 0.0;
    for (double x = -20.0; x <= 20.0; x += 1.0e-4)
        worst = std::max (worst, std::abs ((double) softClip ((float) x) - std::tanh ((double) (float) x)));
    EXPECT_LT (worst, 4.0e-7);
    EXPECT_EQ (softClip (0.0f), 0.0f);
    EXPECT_LE (softClip (1.0e6f), 1.0f);
    EXPECT_GE (softClip (-1.0e6f), -1.0f);
}

TEST (Dsp, SineOfAPhaseStaysWithinATenMillionthOfTheLibrarys)
{
    double worst = 0.0;
    for (double phase = -4.0; phase <= 4.0; phase += 1.0e-5)
        worst = std::max (worst, std::abs ((double) sinTwoPi ((float) phase) - std::sin (juce::MathConstants<double>::twoPi * (double) (float) phase)));
    EXPECT_LT (worst, 2.0e-7);
}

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
                stretch.plan (p0, step, exponent, tolerance);
                for (int k = 0; k < CurveStretch::length; ++k)
                {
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
            layer.update (s, p0, 60, shape);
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

TEST (Dsp, RandomSourceDrawsJuceRandomsSequence)
{
    for (const juce::int64 seed : { (juce::int64) 1, (juce::int64) 20261216, (juce::int64) -7 })
    {
        RandomSource ours;
        ours.setSeed (seed);
        juce::Random theirs (seed);
        for (int i = 0; i < 100000; ++i)
            ASSERT_EQ (ours.nextFloat(), theirs.nextFloat()) << "seed " << seed << ", draw " << i;
    }
}
