// Nothing the pitch layer or the chord hits make may fold back from above half the sample rate,
// and the FM bell keeps every sideband that can be heard.
#include "helpers/Analysis.h"
#include "helpers/Render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <iostream>
#include <sstream>

using namespace vorn;
using namespace vorn::test;

namespace
{
constexpr double rates[] { 44100.0, 48000.0, 96000.0 };
const char* const waveNames[] { "Saw", "Supersaw", "Square", "Sine", "Campana FM" };

// Magnitudes of a Blackman-Harris spectrum of x[from, from + 2^order): its side lobes lie below
// -90 dB, so leakage from a strong line does not count as fold-back.
std::vector<double> spectrum (const Signal& x, size_t from, int order)
{
    const int size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) size * 2, 0.0f);
    for (int i = 0; i < size; ++i)
    {
        const double w = juce::MathConstants<double>::twoPi * i / size;
        const double window = 0.35875 - 0.48829 * std::cos (w) + 0.14128 * std::cos (2 * w) - 0.01168 * std::cos (3 * w);
        data[(size_t) i] = (float) (x[from + (size_t) i] * window);
    }
    fft.performFrequencyOnlyForwardTransform (data.data());
    return std::vector<double> (data.begin(), data.begin() + size / 2);
}

// Energy away from the lines (the multiples of each spacing) against the energy on them, in dB.
// Below 20 Hz nothing counts: an offset is not fold-back.
double nonHarmonicDb (const std::vector<double>& magnitudes, double binHz, const std::vector<double>& spacings)
{
    double onLines = 0.0, elsewhere = 0.0;
    for (size_t k = 1; k < magnitudes.size(); ++k)
    {
        const double hz = (double) k * binHz;
        if (hz < 20.0)
            continue;
        bool onALine = false;
        for (const double spacing : spacings)
            onALine = onALine || std::abs (hz - std::max (1.0, std::round (hz / spacing)) * spacing) <= 6.0 * binHz;
        (onALine ? onLines : elsewhere) += magnitudes[k] * magnitudes[k];
    }
    return 10.0 * std::log10 (elsewhere / onLines + 1e-30);
}

// Where a wave's lines lie at fundamental hz: the supersaw's seven saws each at their own detune,
// the bell's sidebands (at f |1 + 3.5 k|) on multiples of half the carrier.
std::vector<double> lineSpacings (int wave, double hz, float width)
{
    if (wave == PitchOscillator::fmBell)
        return { hz / 2.0 };
    if (wave != PitchOscillator::supersaw)
        return { hz };
    std::vector<double> spacings;
    for (int k = 0; k < 7; ++k)
        spacings.push_back (hz * std::exp2 (0.35 * (k - 3) / 3.0 * width / 12.0));
    return spacings;
}

// The pitch layer alone through its open filter, quiet enough that the soft clip adds nothing.
RiserSettings pitchAlone (int wave, float width)
{
    auto s = only (false, true, false);
    s.pitchWave = wave;
    s.pitchWidth = width;
    s.pitchFilter = 1.0f;
    s.mixPitch = 1.0f;
    s.outDb = -24.0f;
    return s;
}

// The raw wave of the pitch layer's oscillator, before its filter (which would hide some of what
// folds back near half the rate), over a glide from startMidi to endMidi in equal steps of
// semitones; the FM bell's index runs from indexFrom to indexTo along it (1 to 7 over a build).
Signal oscillatorGlide (int wave, float width, double rate, double startMidi, double endMidi, long samples,
                        float indexFrom = 1.0f, float indexTo = 7.0f)
{
    PitchOscillator oscillator;
    oscillator.prepare (rate);
    oscillator.resetPhases();
    oscillator.setWidth (width);
    const auto hzAt = [&] (long i)
    {
        const double midi = startMidi + (endMidi - startMidi) * (double) i / (double) samples;
        return std::min (440.0 * std::exp2 ((midi - 69.0) / 12.0), 0.45 * rate);
    };
    constexpr int stretch = CurveStretch::length;
    Signal out;
    out.reserve ((size_t) samples);
    std::array<float, stretch> dt, left, right;
    for (long done = 0; done < samples; done += stretch)
    {
        const auto p = (float) done / (float) samples, pEnd = (float) (done + stretch) / (float) samples;
        oscillator.planStretch (indexFrom + (indexTo - indexFrom) * p, indexFrom + (indexTo - indexFrom) * pEnd,
                                (float) hzAt (done), (float) hzAt (done + stretch));
        for (int i = 0; i < stretch; ++i)
            dt[(size_t) i] = (float) (hzAt (done + i) / rate);
        oscillator.render (wave, dt.data(), stretch, left.data(), right.data());
        out.insert (out.end(), left.begin(), left.end());
    }
    return out;
}

std::vector<float> widthsOf (int wave)
{
    return wave == PitchOscillator::supersaw ? std::vector<float> { 0.0f, 0.45f, 1.0f } : std::vector<float> { 0.0f };
}

// The worst case found, and where.
struct Worst
{
    double db = -400.0;
    std::string where;

    void take (double candidate, const std::string& place)
    {
        if (candidate > db)
        {
            db = candidate;
            where = place;
        }
    }
};

std::string describe (double rate, double hz, float width)
{
    std::ostringstream text;
    text << std::fixed << std::setprecision (0) << hz << " Hz at " << rate << " Hz, width " << std::setprecision (2) << width;
    return text.str();
}
} // namespace

TEST (Foldback, EveryWaveOnSteadyTonesAtEveryReachablePitch)
{
    // Every pitch a build can reach: keys C to B (notes 60 to 71), -36 to +36 semitones; the
    // bell at its brightest, index 7, as at the drop.
    std::vector<int> pitches;
    for (int midi = 24; midi < 72; midi += 3)
        pitches.push_back (midi);
    for (int midi = 72; midi <= 107; ++midi) // fold-back starts up here: every semitone
        pitches.push_back (midi);

    for (int wave = 0; wave < 5; ++wave)
    {
        Worst worst;
        for (const double rate : rates)
            for (const float width : widthsOf (wave))
                for (const int midi : pitches)
                {
                    const int order = rate > 50000.0 ? 16 : 15;
                    const long samples = (1L << order) + 4096;
                    const auto out = oscillatorGlide (wave, width, rate, midi, midi, samples, 7.0f, 7.0f);
                    const double hz = std::min (440.0 * std::exp2 ((midi - 69) / 12.0), 0.45 * rate);
                    const auto magnitudes = spectrum (out, out.size() - ((size_t) 1 << order), order);
                    worst.take (nonHarmonicDb (magnitudes, rate / (1 << order), lineSpacings (wave, hz, width)),
                                describe (rate, hz, width));
                }
        std::cout << "  steady " << waveNames[wave] << ": worst non-harmonic share " << std::setprecision (3)
                  << worst.db << " dB (" << worst.where << ")\n";
        EXPECT_LE (worst.db, -40.0) << waveNames[wave] << " at " << worst.where;
    }
}

TEST (Foldback, EveryWaveOnAFullGlideInEveryStretch)
{
    // Key B, from -36 to +36 semitones over 64 s (32 bars at 120 BPM), measured in 43 ms
    // stretches, in which the pitch moves by less than 0.3 %.
    for (int wave = 0; wave < 5; ++wave)
    {
        Worst worst;
        for (const double rate : rates)
            for (const float width : widthsOf (wave))
            {
                const long length = std::lround (64.0 * rate);
                const auto out = oscillatorGlide (wave, width, rate, 71 - 36, 71 + 36, length);
                const int order = rate > 50000.0 ? 12 : 11;
                const long window = 1L << order;
                for (long from = (long) (0.1 * rate); from + window < length; from += window)
                {
                    const double p = (double) (from + window / 2 - PitchOscillator::latency) / (double) length;
                    const double hz = std::min (440.0 * std::exp2 ((71 - 69 - 36.0 + 72.0 * p) / 12.0), 0.45 * rate);
                    const auto magnitudes = spectrum (out, (size_t) from, order);
                    worst.take (nonHarmonicDb (magnitudes, rate / (double) window, lineSpacings (wave, hz, width)),
                                describe (rate, hz, width));
                }
            }
        std::cout << "  glide " << waveNames[wave] << ": worst non-harmonic share " << std::setprecision (3) << worst.db
                  << " dB (" << worst.where << ")\n";
        EXPECT_LE (worst.db, -40.0) << waveNames[wave] << " at " << worst.where;
    }
}

//==============================================================================
TEST (FmBell, BesselFunctionsMatchTheLibrarys)
{
    for (const double x : { 0.25, 1.0, 2.5, 4.0, 5.5, 7.0, 12.0 })
    {
        std::array<double, 31> values {};
        besselJ (x, 30, values.data());
        for (int k = 0; k <= 30; ++k)
            EXPECT_NEAR (values[(size_t) k], std::cyl_bessel_j ((double) k, x), 1e-12) << "J_" << k << " (" << x << ")";
    }
}

TEST (FmBell, KeepsEverySidebandBelowEighteenKilohertzAtItsLevel)
{
    // The bell at a steady index and pitch against the plain formula's spectrum: the sideband
    // J_k (index) at f |1 + 3.5 k|. Sidebands weaker than -60 dB are too faint to weigh.
    constexpr int order = 15, size = 1 << order;
    for (const double rate : rates)
        for (const float index : { 1.0f, 4.0f, 7.0f })
            for (const float hz : { 110.0f, 440.0f, 1000.0f, 2000.0f, 3000.0f, 3951.0f, 6000.0f })
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, index " << index << ", bell at " << hz << " Hz");
                PitchOscillator bell;
                bell.prepare (rate);
                bell.resetPhases();
                const auto dt = (float) (hz / rate);
                std::array<float, CurveStretch::length> increments, left, right;
                increments.fill (dt);
                Signal out;
                while (out.size() < (size_t) size + 4096)
                {
                    bell.planStretch (index, index, hz, hz);
                    bell.render (PitchOscillator::fmBell, increments.data(), CurveStretch::length, left.data(), right.data());
                    out.insert (out.end(), left.begin(), left.end());
                }
                const auto magnitudes = spectrum (out, out.size() - size, order);
                const double binHz = rate / size, fullScale = size * 0.35875 / 2.0; // a sine of amplitude 1
                int checked = 0;
                for (int k = -30; k <= 30; ++k)
                {
                    const double at = hz * std::abs (1.0 + 3.5 * k);
                    const double expected = std::abs (std::cyl_bessel_j ((double) std::abs (k), (double) index));
                    if (at >= 18000.0 || expected < 1e-3)
                        continue;
                    const auto bin = (size_t) std::lround (at / binHz);
                    const double measured = *std::max_element (magnitudes.begin() + (long) bin - 2,
                                                               magnitudes.begin() + (long) bin + 3) / fullScale;
                    EXPECT_NEAR (20.0 * std::log10 (measured / expected), 0.0, 3.0) << "sideband " << k << " at " << at << " Hz";
                    ++checked;
                }
                EXPECT_GE (checked, 1);
            }
}

namespace
{
// The largest change of the bell's brightness (spectral centroid over the pitch) from one
// semitone to the next along a glide over 72 semitones from note - 36, and the pitch where it is.
std::pair<double, double> largestBrightnessStep (int note, double rate)
{
    auto s = pitchAlone (PitchOscillator::fmBell, 0.0f);
    s.bars = 32;
    s.pitchStart = -36.0f;
    s.pitchEnd = 36.0f;
    s.pitchCurve = 0.0f;
    RenderOptions o;
    o.sampleRate = rate;
    o.note = note;
    const long length = std::lround (64.0 * rate);
    o.samples = length;
    const auto out = render (s, o).left;
    const long window = rate > 50000.0 ? 4096 : 2048;

    double previous = 0.0, worst = 0.0, worstHz = 0.0;
    for (int semitone = 1; semitone < 72; ++semitone)
    {
        const long centre = std::lround (semitone / 72.0 * (double) length) + PitchOscillator::latency;
        const auto stretch = slice (out, (size_t) (centre - window / 2), (size_t) window);
        const double hz = 440.0 * std::exp2 ((note - 69 - 36.0 + semitone) / 12.0);
        const double brightness = spectralCentroidHz (stretch, rate) / hz;
        if (previous > 0.0)
        {
            const double change = std::max (brightness / previous, previous / brightness) - 1.0;
            if (change > worst)
            {
                worst = change;
                worstHz = hz;
            }
        }
        previous = brightness;
    }
    return { worst, worstHz };
}
} // namespace

TEST (FmBell, BrightnessChangesByAtMostAQuarterPerSemitoneAlongAGlide)
{
    // C1 to C7 and B1 to B7 over 32 bars: the lowest and the highest glide. From about 3 kHz up a
    // sideband as loud as the tone leaves the audible band within a few semitones, the steepest
    // change there is.
    for (const int note : { 60, 71 })
        for (const double rate : rates)
        {
            const auto [worst, hz] = largestBrightnessStep (note, rate);
            std::cout << "  bell glide from note " << note - 36 << " at " << rate << " Hz: brightness changes by at most "
                      << std::setprecision (3) << 100.0 * worst << " % per semitone (at " << hz << " Hz)\n";
            EXPECT_LE (worst, 0.25) << "note " << note << ", " << rate << " Hz, at " << hz << " Hz";
        }
}

//==============================================================================
TEST (Foldback, ChordHitsAtTheTopNoteStayBoundedWithoutOffset)
{
    for (const double rate : { 22050.0, 44100.0, 96000.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        SnareTone snareTone;
        snareTone.prepare (rate);
        HitVoice voice;
        voice.prepare (rate, snareTone);
        voice.trigger (HitVoice::chord, 440.0f * std::exp2 ((127.0f - 69.0f) / 12.0f), 1.0f, 400.0f, 5);
        double sum = 0.0, sumOfMagnitudes = 0.0, largest = 0.0;
        const int samples = (int) (0.4 * rate); // one length, while the envelope is loud
        for (int i = 0; i < samples; ++i)
        {
            const double y = voice.next();
            sum += y;
            sumOfMagnitudes += std::abs (y);
            largest = std::max (largest, std::abs (y));
        }
        EXPECT_LE (largest, 1.2);
        EXPECT_LT (std::abs (sum) / sumOfMagnitudes, 0.05) << "mean " << sum / samples;
    }
}
