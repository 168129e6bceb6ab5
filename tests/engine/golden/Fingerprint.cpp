/*
 * Reduces a stereo render to a small table of levels that can be stored as text and compared
 * later. fingerprintOf cuts the render into frames and measures level, peak and four frequency
 * bands of each in dB; toText writes the result and fromText reads it back. differences lists what
 * moved beyond the tolerances. The frames, the text columns and measureName share one order of
 * measures, which has to change in all of them together.
 */
#include "Fingerprint.h"

#include <cmath>

namespace vorn::golden
{
namespace
{
float toDb (double power)
{
    // 10 * log10 expects power, so callers square amplitudes first: a peak of 0.5 comes in as 0.25
    // and gives -6.0 dB. Silence would give minus infinity and gets floorDb.
    return power > 0.0 ? std::max (floorDb, (float) (10.0 * std::log10 (power))) : floorDb;
}

// Band energies of the mono sum over the frame's first 8192 samples (Hann window), in dB.
void measureBands (const float* left, const float* right, int length, double sampleRate, Frame& frame)
{
    constexpr int order = 13, size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) size * 2, 0.0f);
    // Frames shorter than 8192 samples are followed by zeros. As the channels are averaged first,
    // opposite signals cancel here and show up in the levels and peaks alone.
    const int n = std::min (length, size);
    for (int i = 0; i < n; ++i)
        data[(size_t) i] = 0.5f * (left[i] + right[i]) * (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / size));
    fft.performFrequencyOnlyForwardTransform (data.data());

    constexpr double edges[] { 0.0, 250.0, 2000.0, 8000.0, 1.0e9 };
    // Bin 0 is left out, and an upper edge belongs to the next band, so no bin counts twice: at 48
    // kHz bin 42 (246.1 Hz) is in the first band and bin 43 (252.0 Hz) in the second. The 0.375 in
    // the scale is the mean of the squared Hann window.
    std::array<double, 4> power {};
    for (int k = 1; k < size / 2; ++k)
    {
        const double hz = k * sampleRate / size;
        for (size_t b = 0; b < 4; ++b)
            if (hz >= edges[b] && hz < edges[b + 1])
                power[b] += (double) data[(size_t) k] * data[(size_t) k];
    }
    // scaled so a full-scale sine reads near 0 dB whatever the frame's length
    const double scale = 4.0 / ((double) size * size * 0.375);
    for (size_t b = 0; b < 4; ++b)
        frame[bandLow + b] = toDb (power[b] * scale);
}
} // namespace

const char* measureName (int measure)
{
    static const char* const names[] { "level L", "level R", "peak L", "peak R",
                                       "band < 250 Hz", "band 250 Hz - 2 kHz", "band 2 - 8 kHz", "band > 8 kHz" };
    return names[measure];
}

Fingerprint fingerprintOf (const std::vector<float>& left, const std::vector<float>& right, double sampleRate)
{
    Fingerprint result;
    const auto total = left.size();
    result.seconds = (double) total / sampleRate;
    for (int f = 0; f < framesPerRender; ++f)
    {
        // Multiplying before dividing makes each frame end where the next begins, with no sample
        // lost: 10 samples in 4 frames would split at 0, 2, 5, 7 and 10.
        const auto from = total * (size_t) f / framesPerRender, to = total * (size_t) (f + 1) / framesPerRender;
        Frame frame {};
        double sumL = 0.0, sumR = 0.0;
        float peakL = 0.0f, peakR = 0.0f;
        for (auto i = from; i < to; ++i)
        {
            sumL += (double) left[i] * left[i];
            sumR += (double) right[i] * right[i];
            peakL = std::max (peakL, std::abs (left[i]));
            peakR = std::max (peakR, std::abs (right[i]));
        }
        // A render with fewer samples than frames has empty frames; dividing by at least 1 turns
        // them into floorDb instead of 0 / 0.
        const auto count = (double) std::max<size_t> (1, to - from);
        frame[rmsLeft] = toDb (sumL / count);
        frame[rmsRight] = toDb (sumR / count);
        frame[peakLeft] = toDb ((double) peakL * peakL);
        frame[peakRight] = toDb ((double) peakR * peakR);
        measureBands (left.data() + from, right.data() + from, (int) (to - from), sampleRate, frame);
        result.frames.push_back (frame);
    }
    return result;
}

juce::String toText (const juce::String& title, const Fingerprint& fingerprint)
{
    juce::String text;
    text << "# " << title << "\n";
    text << "# one line per frame, in dB: level L, level R, peak L, peak R, bands < 250 Hz, 250 Hz - 2 kHz, 2 - 8 kHz, > 8 kHz\n";
    // Rounding to 0.1 ms here and to 0.1 dB below stays well under the tolerances in differences,
    // so a stored copy still matches its source.
    text << "seconds " << juce::String (fingerprint.seconds, 4) << "\n";
    for (const auto& frame : fingerprint.frames)
    {
        juce::StringArray values;
        for (auto v : frame)
            values.add (juce::String (v, 1));
        text << values.joinIntoString (" ") << "\n";
    }
    return text;
}

std::optional<Fingerprint> fromText (const juce::String& text)
{
    Fingerprint result;
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        if (line.startsWith ("#") || line.trim().isEmpty())
            continue;
        if (line.startsWith ("seconds "))
        {
            result.seconds = line.fromFirstOccurrenceOf (" ", false, false).getDoubleValue();
            continue;
        }
        const auto values = juce::StringArray::fromTokens (line, " ", "");
        // toText puts a single space between values, so the token count exposes a line with too
        // few or too many.
        if (values.size() != measureCount)
            return std::nullopt;
        Frame frame {};
        for (int m = 0; m < measureCount; ++m)
            frame[(size_t) m] = values[m].getFloatValue();
        result.frames.push_back (frame);
    }
    if (result.frames.size() != (size_t) framesPerRender)
        return std::nullopt;
    return result;
}

float toleranceDb (int measure)
{
    // A peak hangs on a single sample, while levels and bands sum many, so it gets the wider
    // margin.
    return measure == peakLeft || measure == peakRight ? 1.0f : 0.5f;
}

juce::StringArray differences (const Fingerprint& expected, const Fingerprint& actual)
{
    juce::StringArray found;
    if (std::abs (expected.seconds - actual.seconds) > 1.0e-3)
        found.add ("length " + juce::String (expected.seconds, 4) + " s -> " + juce::String (actual.seconds, 4) + " s");
    const auto frames = std::min (expected.frames.size(), actual.frames.size());
    for (size_t f = 0; f < frames; ++f)
        for (int m = 0; m < measureCount; ++m)
        {
            // A change is ignored only if both values are that quiet: -100 to -92 dB passes, -95
            // to -80 dB is reported.
            const float was = expected.frames[f][(size_t) m], now = actual.frames[f][(size_t) m];
            // Below -90 dB a measure is noise-floor detail, not something anyone hears.
            if (std::abs (now - was) > toleranceDb (m) && std::max (was, now) > -90.0f)
                found.add ("frame " + juce::String ((int) f) + " (" + juce::String (expected.seconds * (double) f / framesPerRender, 2)
                           + " s), " + measureName (m) + ": " + juce::String (was, 1) + " -> " + juce::String (now, 1) + " dB");
        }
    return found;
}
} // namespace vorn::golden
