#include "FmBell.h"

#include "Dsp.h"

#include <algorithm>
#include <cmath>

namespace vorn
{
void besselJ (double x, int highest, double* values) noexcept
{
    highest = juce::jlimit (0, 60, highest);
    std::fill (values, values + highest + 1, 0.0);
    if (! (x > 1.0e-9))
    {
        values[0] = 1.0;
        return;
    }

    // Miller's method: from far above both x and highest, where J falls fast, down to J_0, then
    // scaled so that J_0 + 2 (J_2 + J_4 + ...) = 1.
    const int top = 2 * ((std::max (highest, (int) x) + 30) / 2);
    double above = 0.0, current = 1.0e-30, sum = 2.0 * current;
    for (int k = top; k >= 1; --k)
    {
        const double below = 2.0 * k / x * current - above;
        above = current;
        current = below;
        const int order = k - 1;
        if (order <= highest)
            values[order] = current;
        if (order > 0 && order % 2 == 0)
            sum += 2.0 * current;
        if (std::abs (current) > 1.0e200)
        {
            current *= 1.0e-200;
            above *= 1.0e-200;
            sum *= 1.0e-200;
            for (int o = std::max (order, 0); o <= highest; ++o)
                values[o] *= 1.0e-200;
        }
    }
    sum += current;
    for (int o = 0; o <= highest; ++o)
        values[o] /= sum;
}

double FmBell::silentFromHz (double sampleRate) noexcept
{
    return std::min (0.5 * sampleRate, highestSilentFromHz);
}

float FmBell::sidebandWeight (double hz, double silentFrom) noexcept
{
    if (hz <= fadeFromHz)
        return 1.0f;
    if (hz >= silentFrom)
        return 0.0f;
    const double x = std::log (hz / fadeFromHz) / std::log (silentFrom / fadeFromHz);
    return (float) std::sqrt (0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * x));
}

FmBell::Levels FmBell::levelsAt (double index, double hz, int& highest) const noexcept
{
    std::array<double, mostSidebands + 1> j {};
    besselJ (index, mostSidebands, j.data());
    Levels levels;
    levels.carrier = (float) j[0];
    highest = 0;
    for (int k = 1; k <= mostSidebands; ++k)
    {
        const double above = sidebandWeight (hz * (1.0 + 3.5 * k), silentFrom) * j[(size_t) k];
        const double below = (k % 2 == 0 ? 1.0 : -1.0) * sidebandWeight (hz * (3.5 * k - 1.0), silentFrom) * j[(size_t) k];
        levels.withCosine[(size_t) k] = (float) (above + below);
        levels.withSine[(size_t) k] = (float) (above - below);
        if (std::abs (above) > 1.0e-5 || std::abs (below) > 1.0e-5) // -100 dB: leaving it out is inaudible
            highest = k;
    }
    return levels;
}

void FmBell::plan (double indexStart, double indexEnd, double hzStart, double hzEnd, int newLength, int startAt) noexcept
{
    length = std::max (newLength, 1);
    int highestAtStart = 0, highestAtEnd = 0;
    start = levelsAt (indexStart, hzStart, highestAtStart);
    const auto end = levelsAt (indexEnd, hzEnd, highestAtEnd);
    sidebands = std::max (highestAtStart, highestAtEnd);

    const float perSample = 1.0f / (float) length;
    slope.carrier = (end.carrier - start.carrier) * perSample;
    for (size_t k = 1; k <= (size_t) sidebands; ++k)
    {
        slope.withCosine[k] = (end.withCosine[k] - start.withCosine[k]) * perSample;
        slope.withSine[k] = (end.withSine[k] - start.withSine[k]) * perSample;
    }
    position = std::max (startAt, 0);
}

// Every loop runs over the samples, innermost, so it vectorises; the harmonics of the modulator,
// cos (k 2 pi m) and sin (k 2 pi m), come from the recurrence x_k+1 = 2 cos (2 pi m) x_k - x_k-1.
void FmBell::render (const float* t, const float* m, int numSamples, float* out) noexcept
{
    constexpr int chunk = 32;
    for (int done = 0; done < numSamples; done += chunk)
    {
        const int n = std::min (chunk, numSamples - done);
        std::array<float, chunk> at {}, sinCarrier {}, cosCarrier {}, twoCos {}, cosPrevious {}, sinPrevious {},
            cosCurrent {}, sinCurrent {}, sumCos {}, sumSin {};
        for (int i = 0; i < n; ++i)
        {
            const auto s = (size_t) i;
            at[s] = (float) std::min (position + done + i, length);
            sinCarrier[s] = sinTwoPi (t[done + i]);
            cosCarrier[s] = sinTwoPi (t[done + i] + 0.25f);
            sinCurrent[s] = sinTwoPi (m[done + i]);
            cosCurrent[s] = sinTwoPi (m[done + i] + 0.25f);
            twoCos[s] = 2.0f * cosCurrent[s];
            cosPrevious[s] = 1.0f;
            sinPrevious[s] = 0.0f;
        }
        for (size_t k = 1; k <= (size_t) sidebands; ++k)
        {
            const float cosStart = start.withCosine[k], cosSlope = slope.withCosine[k];
            const float sinStart = start.withSine[k], sinSlope = slope.withSine[k];
            for (size_t i = 0; i < (size_t) n; ++i)
            {
                sumCos[i] += (cosStart + cosSlope * at[i]) * cosCurrent[i];
                sumSin[i] += (sinStart + sinSlope * at[i]) * sinCurrent[i];
                const float cosNext = twoCos[i] * cosCurrent[i] - cosPrevious[i];
                const float sinNext = twoCos[i] * sinCurrent[i] - sinPrevious[i];
                cosPrevious[i] = cosCurrent[i];
                sinPrevious[i] = sinCurrent[i];
                cosCurrent[i] = cosNext;
                sinCurrent[i] = sinNext;
            }
        }
        for (size_t i = 0; i < (size_t) n; ++i)
            out[done + (int) i] = (start.carrier + slope.carrier * at[i] + sumCos[i]) * sinCarrier[i] + sumSin[i] * cosCarrier[i];
    }
    position += numSamples;
}
} // namespace vorn
