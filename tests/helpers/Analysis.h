/*
 * Reduces rendered samples to numbers a test can compare: pitch, spectrum, brightness, similarity,
 * level and the places where sounds begin. The functions keep no state and work on one channel at
 * a time. The two frequency measures share powerSpectrum, which also hands back the order they
 * need to turn a bin number into hertz.
 */
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

// Measurements on rendered audio, for tests that check what is heard rather than how it is made.
namespace vorn::test
{
using Signal = std::vector<float>;

// A slice reaching past the end is cut short instead of padded. start must not exceed the signal's
// size.
inline Signal slice (const Signal& x, size_t start, size_t length)
{
    return Signal (x.begin() + (long) start, x.begin() + (long) std::min (x.size(), start + length));
}

// Fundamental by normalised autocorrelation: the shortest lag whose correlation is close to the
// best one, refined by a parabola through its neighbours.
inline double fundamentalHz (const Signal& x, double sampleRate, double minHz = 30.0, double maxHz = 2000.0)
{
    const int n = (int) x.size();
    // At 48 kHz the default range gives lags 24 to 1600. The n / 2 limit keeps at least half the
    // signal overlapping, so 30 Hz needs 3200 samples or more.
    const int minLag = (int) (sampleRate / maxHz), maxLag = std::min (n / 2, (int) (sampleRate / minHz));
    // The extra entries hold the lag just past maxLag, because the peak test below looks at both
    // neighbours.
    std::vector<double> r ((size_t) maxLag + 2, 0.0);
    for (int lag = minLag - 1; lag <= maxLag + 1; ++lag)
    {
        double sum = 0, e1 = 0, e2 = 0;
        for (int i = 0; i + lag < n; ++i)
        {
            sum += (double) x[(size_t) i] * x[(size_t) (i + lag)];
            e1 += (double) x[(size_t) i] * x[(size_t) i];
            e2 += (double) x[(size_t) (i + lag)] * x[(size_t) (i + lag)];
        }
        // Dividing by the energy of the overlapping parts keeps long lags, which sum fewer
        // products, comparable with short ones. The tiny constant avoids dividing by zero in
        // silence.
        r[(size_t) lag] = sum / std::sqrt (e1 * e2 + 1e-30);
    }
    double best = -1;
    for (int lag = minLag; lag <= maxLag; ++lag)
        best = std::max (best, r[(size_t) lag]);
    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        const auto& c = r[(size_t) lag];
        // Multiples of the period correlate almost as well as the period itself, so taking the
        // very best lag could land an octave or more too low. The first local peak within 90 % of
        // the best wins.
        if (c >= 0.9 * best && c >= r[(size_t) lag - 1] && c >= r[(size_t) lag + 1])
        {
            const double a = r[(size_t) lag - 1], b = c, d = r[(size_t) lag + 1];
            const double denom = a - 2 * b + d;
            // The parabola's vertex relative to lag: neighbours 0.8 and 0.9 around 1.0 give 0.5 *
            // -0.1 / -0.3, about +0.17 samples. Three nearly level points have no usable vertex,
            // so the lag stays as it is.
            const double offset = std::abs (denom) > 1e-12 ? 0.5 * (a - d) / denom : 0.0;
            return sampleRate / (lag + offset);
        }
    }
    return 0.0;
}

// Power spectrum of a Hann-windowed stretch (its length rounded down to a power of two).
inline std::vector<double> powerSpectrum (const Signal& x, int& order)
{
    // 5000 samples give order 12, so the first 4096 are used. The signal needs at least two
    // samples.
    order = 1;
    while ((1 << (order + 1)) <= (int) x.size())
        ++order;
    const int size = 1 << order;
    juce::dsp::FFT fft (order);
    // JUCE's transform works in place and needs room for twice the FFT size.
    std::vector<float> data ((size_t) size * 2, 0.0f);
    for (int i = 0; i < size; ++i)
        data[(size_t) i] = x[(size_t) i] * (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / size));
    fft.performFrequencyOnlyForwardTransform (data.data());
    std::vector<double> power ((size_t) size / 2);
    for (size_t k = 0; k < power.size(); ++k)
        power[k] = (double) data[k] * data[k];
    return power;
}

// Mean bin number weighted by power, times the bin width. Bin 0 is skipped so an offset does not
// pull it down, and the signal must not be silent, as total is the divisor.
inline double spectralCentroidHz (const Signal& x, double sampleRate)
{
    int order = 0;
    const auto power = powerSpectrum (x, order);
    double weighted = 0, total = 0;
    for (size_t k = 1; k < power.size(); ++k)
    {
        weighted += power[k] * (double) k;
        total += power[k];
    }
    return weighted / total * sampleRate / (1 << order);
}

// Accurate to one bin, with no interpolation: 4096 samples at 48 kHz give steps of about 11.7 Hz.
inline double strongestFrequencyHz (const Signal& x, double sampleRate)
{
    int order = 0;
    const auto power = powerSpectrum (x, order);
    size_t best = 1;
    for (size_t k = 1; k < power.size(); ++k)
        if (power[k] > power[best])
            best = k;
    return (double) best * sampleRate / (1 << order);
}

// Ranges from -1 for inverted signals to 1 for equal shapes, whatever their levels. Only the
// shared length is compared, and silence gives 0.
inline double correlation (const Signal& a, const Signal& b)
{
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
    {
        ab += (double) a[i] * b[i];
        aa += (double) a[i] * a[i];
        bb += (double) b[i] * b[i];
    }
    return ab / std::sqrt (aa * bb + 1e-30);
}

inline double rms (const Signal& x)
{
    double sum = 0;
    for (auto v : x)
        sum += (double) v * v;
    return x.empty() ? 0.0 : std::sqrt (sum / (double) x.size());
}

// Sample indices where the signal jumps above threshold after at least quietSamples below it.
inline std::vector<size_t> onsets (const Signal& x, float threshold, size_t quietSamples)
{
    std::vector<size_t> found;
    // Starts as if silence came before, so a sound at index 0 counts as an onset.
    size_t quiet = quietSamples;
    for (size_t i = 0; i < x.size(); ++i)
    {
        if (std::abs (x[i]) >= threshold)
        {
            if (quiet >= quietSamples)
                found.push_back (i);
            // Each loud sample restarts the count, so the dips of a waveform around zero do not
            // register as new onsets while they stay shorter than quietSamples.
            quiet = 0;
        }
        else
        {
            ++quiet;
        }
    }
    return found;
}
} // namespace vorn::test
