#pragma once

#include <array>

namespace vorn
{
// J_0 (x) .. J_highest (x), the Bessel functions of the first kind, by backward recurrence.
// highest at most 60, x from 0 to 20.
void besselJ (double x, int highest, double* values) noexcept;

// The FM bell, sin (2 pi t + index sin (2 pi m)), where the modulator phase m runs at 3.5 times
// the carrier's, rendered as the sum of its sidebands: J_k (index) sin (2 pi (t + k m)), which
// sounds at f |1 + 3.5 k|. Written that way, each sideband can be left out where it would pass
// half the sample rate and fold back: sidebands fade out from 16 kHz up to half the sample rate
// (26 kHz at most), and every other one keeps the level the plain formula gives it, so a high bell
// keeps its character as far as it can be heard. The fade spans half an octave or more, so that
// a sideband as loud as the tone leaving the band changes the bell's brightness gradually.
//
// The sidebands' levels are planned at each control point for the stretch that follows, from the
// index and the pitch at its two ends, and glide in a straight line across it. Where every
// sideband that counts lies below the fade, the sum is the plain formula, which is worked out
// as such: two sines a sample instead of a dozen sidebands.
class FmBell
{
public:
    static constexpr int mostSidebands = 24; // beyond, J_k (7) is below 1e-11
    static constexpr double fadeFromHz = 16000.0, highestSilentFromHz = 26000.0;

    // Where sidebands fall silent at a sample rate: half of it, 26 kHz at most.
    static double silentFromHz (double sampleRate) noexcept;
    // A sideband's level at hz, 0..1: 1 up to fadeFromHz, then its power falls along half a cosine
    // over log frequency to 0 at silentFrom; at 18 kHz it keeps at least 0.84 (-1.6 dB).
    static float sidebandWeight (double hz, double silentFrom) noexcept;

    void prepare (double sampleRate) noexcept { silentFrom = silentFromHz (sampleRate); }

    // The next length samples: the index and the carrier's frequency at the first sample and at
    // the one after the last.
    void plan (double indexStart, double indexEnd, double hzStart, double hzEnd, int length) noexcept;

    // numSamples samples from the carrier phases t and the modulator phases m, starting at sample
    // first of the planned stretch.
    void render (const float* t, const float* m, int numSamples, int first, float* out) noexcept;


private:
    // The levels at one end, grouped as the sum is worked out: carrier[0] for the carrier; for
    // k >= 1, withCosine[k] = a + b and withSine[k] = a - b, where a is the level of the sideband
    // at f (1 + 3.5 k) and b that of the one at f (1 - 3.5 k) (J_-k = (-1)^k J_k).
    struct Levels
    {
        std::array<float, mostSidebands + 1> withCosine {}, withSine {};
        float carrier = 0.0f;
    };
    // The levels of the first `sidebands` sidebands at a pitch, from the Bessel functions J_0..
    Levels levelsAt (const std::array<double, mostSidebands + 1>& j, double hz) const noexcept;

    Levels start, slope;
    int sidebands = 0;
    bool plainFormula = false;
    float plainIndex = 0.0f, plainIndexSlope = 0.0f; // the index, for the plain formula
    int length = 1;
    double silentFrom = 22050.0;
    std::array<double, mostSidebands + 1> lastBessel {}; // at the end of the last stretch planned
    double lastIndex = -1.0;
};
} // namespace vorn
