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
    const int top = 2 * ((std::max (highest, (int) x) + 17) / 2);
    const double twoOverX = 2.0 / x;
    double above = 0.0, current = 1.0e-30, sum = 2.0 * current;
    for (int k = top; k >= 1; --k)
    {
        const double below = k * twoOverX * current - above;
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

namespace
{
// The highest sideband louder than -100 dB, where leaving it out is inaudible.
int highestAudible (const std::array<double, FmBell::mostSidebands + 1>& j) noexcept
{
    for (int k = FmBell::mostSidebands; k > 0; --k)
        if (std::abs (j[(size_t) k]) > 1.0e-5)
            return k;
    return 0;
}
} // namespace

FmBell::Levels FmBell::levelsAt (const std::array<double, mostSidebands + 1>& j, double hz) const noexcept
{
    Levels levels;
    levels.carrier = (float) j[0];
    for (int k = 1; k <= sidebands; ++k)
    {
        const double above = sidebandWeight (hz * (1.0 + 3.5 * k), silentFrom) * j[(size_t) k];
        const double below = (k % 2 == 0 ? 1.0 : -1.0) * sidebandWeight (hz * (3.5 * k - 1.0), silentFrom) * j[(size_t) k];
        levels.withCosine[(size_t) k] = (float) (above + below);
        levels.withSine[(size_t) k] = (float) (above - below);
    }
    return levels;
}

void FmBell::plan (double indexStart, double indexEnd, double hzStart, double hzEnd, int newLength) noexcept
{
    length = std::max (newLength, 1);
    const float perSample = 1.0f / (float) length;

    // A stretch starts where the one before ended: its Bessel functions are known already.
    std::array<double, mostSidebands + 1> atStart {}, atEnd {};
    if (std::abs (indexStart - lastIndex) < 1.0e-6)
        atStart = lastBessel;
    else
        besselJ (indexStart, mostSidebands, atStart.data());
    besselJ (indexEnd, mostSidebands, atEnd.data());
    lastBessel = atEnd;
    lastIndex = indexEnd;

    sidebands = std::max (highestAudible (atStart), highestAudible (atEnd));
    const auto highestHz = [this] (double hz) { return hz * (1.0 + 3.5 * sidebands); };
    plainFormula = highestHz (hzStart) <= fadeFromHz && highestHz (hzEnd) <= fadeFromHz;
    plainIndex = (float) indexStart;
    plainIndexSlope = (float) (indexEnd - indexStart) * perSample;
    if (plainFormula)
        return;

    start = levelsAt (atStart, hzStart);
    const auto end = levelsAt (atEnd, hzEnd);
    // sidebands above the band at both ends add nothing
    while (sidebands > 0 && start.withCosine[(size_t) sidebands] == 0.0f && start.withSine[(size_t) sidebands] == 0.0f
           && end.withCosine[(size_t) sidebands] == 0.0f && end.withSine[(size_t) sidebands] == 0.0f)
        --sidebands;

    slope.carrier = (end.carrier - start.carrier) * perSample;
    for (size_t k = 1; k <= (size_t) sidebands; ++k)
    {
        slope.withCosine[k] = (end.withCosine[k] - start.withCosine[k]) * perSample;
        slope.withSine[k] = (end.withSine[k] - start.withSine[k]) * perSample;
    }
}

// Every loop runs over the samples, innermost, so it vectorises. Both sums over the sidebands,
// of levels times cos (k 2 pi m) and times sin (k 2 pi m), come from Clenshaw's recurrence
// b_k = level_k + 2 cos (2 pi m) b_k+1 - b_k+2, from the highest sideband down.
void FmBell::render (const float* t, const float* m, int numSamples, int first, float* out) noexcept
{
    if (plainFormula)
    {
        constexpr float turnsPerRadian = 1.0f / juce::MathConstants<float>::twoPi;
        for (int i = 0; i < numSamples; ++i)
        {
            const auto at = (float) std::min (first + i, length);
            const float index = plainIndex + plainIndexSlope * at;
            out[i] = sinTwoPi (t[i] + index * turnsPerRadian * sinTwoPi (m[i]));
        }
        return;
    }

    constexpr int chunk = 32;
    for (int done = 0; done < numSamples; done += chunk)
    {
        const int n = std::min (chunk, numSamples - done);
        std::array<float, chunk> at {}, twoCos {}, cosNext {}, cosAfter {}, sinNext {}, sinAfter {};
        for (int i = 0; i < n; ++i)
        {
            at[(size_t) i] = (float) std::min (first + done + i, length);
            twoCos[(size_t) i] = 2.0f * sinTwoPi (m[done + i] + 0.25f);
        }
        for (auto k = (size_t) sidebands; k >= 1; --k)
        {
            const float cosStart = start.withCosine[k], cosSlope = slope.withCosine[k];
            const float sinStart = start.withSine[k], sinSlope = slope.withSine[k];
            for (size_t i = 0; i < (size_t) n; ++i)
            {
                const float withCos = (cosStart + cosSlope * at[i]) + twoCos[i] * cosNext[i] - cosAfter[i];
                const float withSin = (sinStart + sinSlope * at[i]) + twoCos[i] * sinNext[i] - sinAfter[i];
                cosAfter[i] = cosNext[i];
                cosNext[i] = withCos;
                sinAfter[i] = sinNext[i];
                sinNext[i] = withSin;
            }
        }
        for (size_t i = 0; i < (size_t) n; ++i)
        {
            const float phase = t[done + (int) i], modulator = m[done + (int) i];
            // sum of levels times cos (k 2 pi m) = b_1 cos (2 pi m) - b_2; times sin (k 2 pi m) = b_1 sin (2 pi m)
            const float sumCos = cosNext[i] * 0.5f * twoCos[i] - cosAfter[i];
            const float sumSin = sinNext[i] * sinTwoPi (modulator);
            out[done + (int) i] = (start.carrier + slope.carrier * at[i] + sumCos) * sinTwoPi (phase)
                                + sumSin * sinTwoPi (phase + 0.25f);
        }
    }
}
} // namespace vorn
