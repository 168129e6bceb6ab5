#pragma once

#include "Dsp.h"
#include "RiserSettings.h"
#include "TptFilter.h"

#include <array>

namespace vorn
{
// The noise layer ("Ruido"): white noise through a resonant filter whose cutoff sweeps along its
// curve. Its noise is addressed by the build's sample, so any stretch of it can be rendered alone.
class NoiseLayer
{
public:
    void prepare (double sampleRate);
    // A new build starts without filter memory.
    void start() noexcept { filter.reset(); }
    // At a control point: type, cutoff and resonance; curveExponent is the noise curve's.
    void update (const RiserSettings& s, float p, float curveExponent);

    // Adds one stereo sample: sample n of the build, whose white noise comes from keys (the
    // common, left and right streams of the build's random field).
    void render (const RiserSettings& s, const std::array<juce::uint32, 3>& keys, juce::uint32 n,
                 float& left, float& right) noexcept
    {
        const float common = RandomField::white (keys[0], n);
        const float own[] { RandomField::white (keys[1], n), RandomField::white (keys[2], n) };
        const float level = s.mixNoise * 0.6f;
        left += filter.processSample (0, common + (own[0] - common) * s.noiseWidth) * level;
        right += filter.processSample (1, common + (own[1] - common) * s.noiseWidth) * level;
    }

private:
    TptFilter filter;
    double sampleRate = 44100.0;
};
} // namespace vorn
