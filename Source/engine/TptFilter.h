#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>

namespace vorn
{
// A stereo state-variable filter (topology-preserving transform). The arithmetic is that of
// juce::dsp::StateVariableTPTFilter<float>, step for step, so it sounds the same; it is written
// out here so the compiler can inline it: the engine runs several of these every sample, and
// JUCE's compiles out of line.
class TptFilter
{
public:
    enum class Type { lowpass, bandpass, highpass };

    TptFilter() { update(); }

    void prepare (double newSampleRate)
    {
        sampleRate = newSampleRate;
        update();
        reset();
    }

    void reset() noexcept
    {
        s1 = {};
        s2 = {};
    }

    void setType (Type newType) noexcept { type = newType; }

    // Both skip the tangent when nothing changed.
    void setCutoffFrequency (float hz)
    {
        if (! juce::exactlyEqual (cutoff, hz))
        {
            cutoff = hz;
            update();
        }
    }

    void setResonance (float newResonance)
    {
        if (! juce::exactlyEqual (resonance, newResonance))
        {
            resonance = newResonance;
            update();
        }
    }

    float getCutoffFrequency() const noexcept { return cutoff; }

    float processSample (int channel, float input) noexcept
    {
        auto& ls1 = s1[(size_t) channel];
        auto& ls2 = s2[(size_t) channel];
        const float yHP = h * (input - ls1 * (g + R2) - ls2);
        const float yBP = yHP * g + ls1;
        ls1 = yHP * g + yBP;
        const float yLP = yBP * g + ls2;
        ls2 = yBP * g + yLP;
        return type == Type::lowpass ? yLP : type == Type::bandpass ? yBP : yHP;
    }

private:
    void update()
    {
        g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate));
        R2 = static_cast<float> (1.0 / resonance);
        h = static_cast<float> (1.0 / (1.0 + R2 * g + g * g));
    }

    std::array<float, 2> s1 {}, s2 {};
    float g = 0.0f, h = 0.0f, R2 = 0.0f;
    double sampleRate = 44100.0;
    Type type = Type::lowpass;
    float cutoff = 1000.0f, resonance = (float) (1.0 / std::sqrt (2.0));
};
} // namespace vorn
