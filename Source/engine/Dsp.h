#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>

// The small pieces of signal processing the layers and the master section share. All inline: they
// run for every sample.
namespace vorn
{
// A layer's value at progress p runs from start to end along shapeCurve (p, curve):
// p^(2^(2c)), so c = 0 is linear, c > 0 saves the change for the drop, c < 0 moves early.
// curveExponent and shapeWithExponent are its two steps, so the exponent can be worked out once
// per block.
inline float curveExponent (float c) noexcept
{
    return std::pow (2.0f, 2.0f * c);
}

inline float shapeWithExponent (float p, float exponent) noexcept
{
    return std::pow (juce::jlimit (0.0f, 1.0f, p), exponent);
}

inline float shapeCurve (float p, float c) noexcept
{
    return shapeWithExponent (p, curveExponent (c));
}

// Band-limited oscillator helpers; t is a phase in 0..1 that advances by dt per sample. The
// correction is worked out on the phase before it advances.
inline float polyBlep (float t, float dt) noexcept
{
    // both corrections worked out and the one that applies kept, without a branch, so that loops
    // over many samples vectorise
    const bool rising = t < dt, falling = t > 1.0f - dt;
    const float x = (rising ? t : t - 1.0f) / dt;
    const float afterEdge = 2.0f * x - x * x - 1.0f;
    const float beforeEdge = x * x + 2.0f * x + 1.0f;
    return rising ? afterEdge : falling ? beforeEdge : 0.0f;
}

inline float blepSaw (float t, float dt) noexcept
{
    return (2.0f * t - 1.0f) - polyBlep (t, dt);
}

inline void advancePhase (float& t, float dt) noexcept
{
    t += dt;
    if (t > 1.0f)
        t -= 1.0f;
}

// tanh (x) for the output stage, as a rational function (odd degree 13 over even degree 6) that
// stays within 4e-7 of tanh; beyond +-7.9 it is 1 in single precision. No library call, so the
// output loop vectorises.
inline float softClip (float x) noexcept
{
    const float c = juce::jlimit (-7.90531110763549805f, 7.90531110763549805f, x);
    const float c2 = c * c;
    float p = -2.76076847742355e-16f;
    p = p * c2 + 2.00018790482477e-13f;
    p = p * c2 - 8.60467152213735e-11f;
    p = p * c2 + 5.12229709037114e-08f;
    p = p * c2 + 1.48572235717979e-05f;
    p = p * c2 + 6.37261928875436e-04f;
    p = p * c2 + 4.89352455891786e-03f;
    float q = 1.19825839466702e-06f;
    q = q * c2 + 1.18534705686654e-04f;
    q = q * c2 + 2.26843463243900e-03f;
    q = q * c2 + 4.89352518554385e-03f;
    return c * p / q;
}

// White-noise numbers addressed by where they sound instead of drawn from a running stream: a
// number is a hash of the seed, a stream and an index (a sample of the build, or a hit's age), so
// any sample of a build can be rendered without rendering the ones before it, and a build sounds
// the same however often, and from wherever, it is played. Seeded at random unless a seed is set.
class RandomField
{
public:
    // The streams a build draws from; a hit's own stream comes from its number (see hit()).
    enum Stream : juce::uint32 { noiseCommon, noiseLeft, noiseRight, hitLevel, firstHit };

    RandomField() { setSeed (juce::Random().nextInt64()); }

    void setSeed (juce::int64 newSeed) noexcept { key = (juce::uint32) mix64 ((juce::uint64) newSeed); }

    // The key of a stream, to pass to at().
    juce::uint32 stream (juce::uint64 number) const noexcept
    {
        return (juce::uint32) mix64 (((juce::uint64) key << 32) ^ number);
    }
    juce::uint32 hit (juce::int64 index) const noexcept { return stream (firstHit + (juce::uint64) index); }

    // 0 up to (not including) 1, in steps of 2^-24.
    static float at (juce::uint32 streamKey, juce::uint32 index) noexcept
    {
        juce::uint32 x = streamKey + index * 0x9e3779b9u;
        x ^= x >> 16;
        x *= 0x7feb352du;
        x ^= x >> 15;
        x *= 0x846ca68bu;
        x ^= x >> 16;
        return (float) (x >> 8) * (1.0f / 16777216.0f);
    }

    // -1 up to 1.
    static float white (juce::uint32 streamKey, juce::uint32 index) noexcept { return 2.0f * at (streamKey, index) - 1.0f; }

private:
    static juce::uint64 mix64 (juce::uint64 x) noexcept
    {
        x += 0x9e3779b97f4a7c15ull;
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
        return x ^ (x >> 31);
    }

    juce::uint32 key = 0;
};

// sin (2 pi phase) for a phase within +-2^30 turns, within 1e-7 of the library's sine at a
// fraction of its cost: the phase folded into a quarter turn, then an odd polynomial (Taylor to
// the 11th power). No branch and no library call, so that loops over many samples vectorise.
inline float sinTwoPi (float phase) noexcept
{
    const float shifted = phase + 0.5f;
    float whole = (float) (int) shifted;                // floor (shifted), in two steps
    whole -= whole > shifted ? 1.0f : 0.0f;
    float x = phase - whole;                             // -0.5 .. 0.5 of a turn
    x = x > 0.25f ? 0.5f - x : x < -0.25f ? -0.5f - x : x; // sin (pi - a) = sin (a)
    const float a = juce::MathConstants<float>::twoPi * x, a2 = a * a;
    return a * (1.0f + a2 * (-1.0f / 6.0f + a2 * (1.0f / 120.0f + a2 * (-1.0f / 5040.0f + a2 * (1.0f / 362880.0f + a2 * (-1.0f / 39916800.0f))))));
}

// x^exponent as a power of two of its log (0 for x = 0 and a positive exponent).
inline float powerOf (float x, float exponent) noexcept
{
    return std::exp2 (exponent * std::log2 (x));
}

// A curve over the stretch of 32 samples that follows a control point: between the two ends the
// curve is nearly straight, so it is drawn as a line when its middle lies within tolerance of that
// line, and worked out sample by sample otherwise (near p = 0 a curve can bend too fast for a
// line). The line is planned at the control point, so a build sounds the same whatever the host's
// blocks cut the stretch into.
struct CurveStretch
{
    static constexpr int length = 32;

    // p0: the progress at the control point; step: the progress per sample.
    void plan (float p0, float step, float curveExponent, float tolerance) noexcept
    {
        exponent = curveExponent;
        start = powerOf (p0, exponent);
        const float end = powerOf (std::min (p0 + (float) (length - 1) * step, 1.0f), exponent);
        slope = (end - start) / (float) (length - 1);
        const float middle = powerOf (std::min (p0 + (float) (length / 2) * step, 1.0f), exponent);
        exact = std::abs (middle - (start + slope * (float) (length / 2))) > tolerance;
    }

    // The curve at sample k of the stretch, whose progress is p.
    float at (int k, float p) const noexcept { return exact ? powerOf (p, exponent) : start + slope * (float) k; }

    bool exact = true;
    float start = 0.0f, slope = 0.0f, exponent = 1.0f;
};

// A one-pole high-pass at 5 Hz on the layers' sum, before the master gains (so the drop still
// ends on its fade): kicks and snare tones start on a rising sine and leave an offset that grows
// with the rate of hits, and low noise sweeps drift below anything a speaker plays. Its phase
// shift is 10 degrees at 28 Hz, the lowest note a build reaches, and under 6 above 50 Hz.
class OffsetBlocker
{
public:
    void prepare (double sampleRate) noexcept
    {
        pole = (float) std::exp (-juce::MathConstants<double>::twoPi * 5.0 / sampleRate);
        reset();
    }

    // A new build starts from its own first sample, not from the last one of the build before.
    void reset() noexcept
    {
        input = {};
        output = {};
    }

    float process (int channel, float x) noexcept
    {
        auto& in = input[(size_t) channel];
        auto& out = output[(size_t) channel];
        out = x - in + pole * out;
        in = x;
        return out;
    }

private:
    float pole = 1.0f;
    std::array<float, 2> input {}, output {};
};

// A cutoff held to floor at the bottom and to 0.45 times the sample rate at the top.
inline float limitCutoff (float hz, float floor, double sampleRate) noexcept
{
    return hz < floor ? floor : std::min (hz, (float) (0.45 * sampleRate));
}
} // namespace vorn
