#pragma once

#include <juce_dsp/juce_dsp.h>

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
    if (t < dt)
    {
        const float x = t / dt;
        return 2.0f * x - x * x - 1.0f;
    }
    if (t > 1.0f - dt)
    {
        const float x = (t - 1.0f) / dt;
        return x * x + 2.0f * x + 1.0f;
    }
    return 0.0f;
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

// Sidebands of the bell lie at f (1 + 3.5 k); beyond k = 1.2 index + 3 they carry less than
// -44 dB of its energy. The index shrinks as the pitch rises so that sideband stays below half
// the sample rate (1 + 3.5 (1.2 index + 3) <= 0.5 / dt) and nothing folds back; a high bell
// turns into a plain sine rather than into noise.
inline float fmIndex (float index, float dt) noexcept
{
    const float highest = (0.5f / dt - 11.5f) * (1.0f / 4.2f);
    return juce::jlimit (0.0f, index, highest);
}

// tanh, as (e^2x - 1) / (e^2x + 1) from expm1: the library's tanhf does the same behind more
// branches. Beyond 9 the value is 1 in single precision.
inline float softClip (float x) noexcept
{
    if (std::abs (x) > 9.0f)
        return std::copysign (1.0f, x);
    const float t = std::expm1 (2.0f * x);
    return t / (t + 2.0f);
}

// Recomputing a filter's coefficients takes a tangent: skip it when nothing changed.
inline void setCutoff (juce::dsp::StateVariableTPTFilter<float>& filter, float hz)
{
    if (! juce::exactlyEqual (filter.getCutoffFrequency(), hz))
        filter.setCutoffFrequency (hz);
}

inline void setResonance (juce::dsp::StateVariableTPTFilter<float>& filter, float resonance)
{
    if (! juce::exactlyEqual (filter.getResonance(), resonance))
        filter.setResonance (resonance);
}

// A cutoff held to floor at the bottom and to 0.45 times the sample rate at the top.
inline float limitCutoff (float hz, float floor, double sampleRate) noexcept
{
    return hz < floor ? floor : std::min (hz, (float) (0.45 * sampleRate));
}
} // namespace vorn
