// Nothing the pitch layer or the chord hits make may fold back from above half the sample rate.
#include "helpers/Analysis.h"
#include "helpers/Render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

using namespace vorn;
using namespace vorn::test;

namespace
{
// Energy away from the multiples of spacingHz against the energy on them, in dB, from a
// Blackman-Harris spectrum (side lobes below -90 dB, so leakage does not count as fold-back).
// Measures the last 2^order samples of x.
double nonHarmonicDb (const Signal& x, double sampleRate, double spacingHz, int order = 15)
{
    const int size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) size * 2, 0.0f);
    for (int i = 0; i < size; ++i)
    {
        const double w = juce::MathConstants<double>::twoPi * i / size;
        const double window = 0.35875 - 0.48829 * std::cos (w) + 0.14128 * std::cos (2 * w) - 0.01168 * std::cos (3 * w);
        data[(size_t) i] = (float) (x[x.size() - (size_t) size + (size_t) i] * window);
    }
    fft.performFrequencyOnlyForwardTransform (data.data());

    const double binHz = sampleRate / size;
    double harmonic = 0.0, other = 0.0;
    for (int k = 1; k < size / 2; ++k)
    {
        const double hz = k * binHz;
        const double nearest = std::max (1.0, std::round (hz / spacingHz)) * spacingHz;
        const double power = (double) data[(size_t) k] * data[(size_t) k];
        (std::abs (hz - nearest) <= 6.0 * binHz ? harmonic : other) += power;
    }
    return 10.0 * std::log10 (other / harmonic);
}

struct Tone
{
    double sampleRate;
    int note;
    float semitones;
};

// The pitch layer alone on a steady tone, quiet enough that the soft clip adds nothing; returns
// the output and the frequency the oscillator plays.
Signal steadyTone (int wave, const Tone& t, double& hz)
{
    auto s = only (false, true, false);
    s.bars = 1;
    s.pitchWave = wave;
    s.pitchStart = s.pitchEnd = t.semitones;
    s.pitchFilter = 1.0f;
    s.pitchWidth = 0.0f; // the supersaw's seven saws on one pitch, so it has harmonics to measure
    s.mixPitch = 1.0f;
    s.outDb = -24.0f;
    const auto inverseRate = (float) (1.0 / t.sampleRate);
    const float frequency = 440.0f * std::exp2 (((float) t.note - 69.0f + t.semitones) / 12.0f);
    hz = std::min (frequency * inverseRate, 0.45f) * t.sampleRate;

    RenderOptions o;
    o.sampleRate = t.sampleRate;
    o.note = t.note;
    o.samples = std::lround (2.0 * t.sampleRate) - 400; // the last second of a bar at 120, before the drop's fade
    return render (s, o).left;
}

std::vector<Tone> highTones()
{
    std::vector<Tone> tones;
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int note : { 60, 84, 96, 108, 127 })
            for (const float semitones : { 0.0f, 7.0f, 19.0f, 36.0f })
                tones.push_back ({ rate, note, semitones });
    return tones;
}
} // namespace

TEST (Foldback, FmBellIndexKeepsEverySignificantSidebandBelowHalfTheRate)
{
    // Bessel sidebands of the bell at f (1 + 3.5 k) for every increment the pitch layer allows.
    for (float dt = 1.0e-4f; dt <= 0.45f; dt *= 1.01f)
        for (const float index : { 1.0f, 4.0f, 7.0f })
        {
            const double beta = fmIndex (index, dt);
            double total = 0.0, folded = 0.0;
            for (int k = -80; k <= 80; ++k)
            {
                const double power = std::pow (std::cyl_bessel_j ((double) std::abs (k), beta), 2.0);
                total += power;
                if (std::abs (dt * (1.0 + 3.5 * k)) > 0.5)
                    folded += power;
            }
            EXPECT_LE (10.0 * std::log10 (folded / total + 1e-30), -40.0) << "dt " << dt << ", index " << index;
        }
    EXPECT_EQ (fmIndex (7.0f, 440.0f / 48000.0f), 7.0f) << "the middle of the keyboard keeps its bell";
}

TEST (Foldback, FmBellOnSteadyHighTonesStaysFortyDecibelsClean)
{
    for (const auto& t : highTones())
    {
        double hz = 0.0;
        const auto out = steadyTone (PitchOscillator::fmBell, t, hz);
        // carrier and modulator (3.5 times it) meet on multiples of half the carrier
        EXPECT_LE (nonHarmonicDb (out, t.sampleRate, hz / 2.0), -40.0)
            << t.sampleRate << " Hz, note " << t.note << " + " << t.semitones << " st (" << hz << " Hz)";
    }
}

TEST (Foldback, FmBellSweepStaysCleanInEachStretch)
{
    // "Hielo" in key B: an octave's glide high up, measured in short stretches of nearly one pitch.
    auto s = only (false, true, false);
    s.bars = 32;
    s.pitchWave = PitchOscillator::fmBell;
    s.pitchStart = 12.0f;
    s.pitchEnd = 36.0f;
    s.pitchCurve = 0.0f;
    s.pitchFilter = 1.0f;
    s.outDb = -24.0f;
    RenderOptions o;
    o.bpm = 300.0;
    o.note = 71;
    const long length = std::lround (32 * 4 * 60.0 / o.bpm * o.sampleRate);
    o.samples = length;
    const auto out = render (s, o).left;
    constexpr int order = 11; // 43 ms, in which the pitch moves about 0.2 %
    for (long end = length / 16; end <= length - 4096; end += length / 16)
    {
        const Signal stretch (out.begin() + end - (1 << order), out.begin() + end);
        const double p = (double) (end - (1 << (order - 1))) / (double) length;
        const double hz = 440.0 * std::exp2 ((71 - 69 + 12.0 + 24.0 * p) / 12.0);
        EXPECT_LE (nonHarmonicDb (stretch, o.sampleRate, hz / 2.0, order), -40.0) << "at " << hz << " Hz";
    }
}

TEST (Foldback, SawSquareAndSupersawAreMeasured)
{
    // No target yet: reported so a change shows.
    for (const int wave : { PitchOscillator::saw, PitchOscillator::square, PitchOscillator::supersaw })
        for (const Tone& t : { Tone { 48000.0, 96, 11.0f }, Tone { 44100.0, 96, 19.0f }, Tone { 96000.0, 108, 19.0f } })
        {
            double hz = 0.0;
            const auto out = steadyTone (wave, t, hz);
            const double db = nonHarmonicDb (out, t.sampleRate, hz);
            std::cout << "  wave " << wave << " at " << hz << " Hz, " << t.sampleRate << " Hz: non-harmonic "
                      << db << " dB\n";
            EXPECT_LT (db, 0.0);
        }
}

TEST (Foldback, ChordHitsAtTheTopNoteStayBoundedWithoutOffset)
{
    for (const double rate : { 22050.0, 44100.0, 96000.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        SnareTone snareTone;
        snareTone.prepare (rate);
        HitVoice voice;
        voice.prepare (rate, snareTone);
        voice.trigger (HitVoice::chord, 440.0f * std::exp2 ((127.0f - 69.0f) / 12.0f), 1.0f, 400.0f);
        RandomSource random;
        random.setSeed (5);
        double sum = 0.0, sumOfMagnitudes = 0.0, largest = 0.0;
        const int samples = (int) (0.4 * rate); // one length, while the envelope is loud
        for (int i = 0; i < samples; ++i)
        {
            const double y = voice.next (random);
            sum += y;
            sumOfMagnitudes += std::abs (y);
            largest = std::max (largest, std::abs (y));
        }
        EXPECT_LE (largest, 1.2);
        EXPECT_LT (std::abs (sum) / sumOfMagnitudes, 0.05) << "mean " << sum / samples;
    }
}
