#pragma once

#include "Dsp.h"
#include "RiserSettings.h"
#include "TptFilter.h"

namespace vorn
{
// The noise layer ("Ruido"): white noise through a resonant filter whose cutoff sweeps along its
// curve. Renders sample by sample: its random draws interleave with the hit layer's.
class NoiseLayer
{
public:
    void prepare (double sampleRate);
    // A new build starts without filter memory.
    void start() noexcept { filter.reset(); }
    // At a control point: type, cutoff and resonance; curveExponent is the noise curve's.
    void update (const RiserSettings& s, float p, float curveExponent);

    // Adds one stereo sample.
    void render (const RiserSettings& s, RandomSource& random, float& left, float& right) noexcept
    {
        const float common = 2.0f * random.nextFloat() - 1.0f;
        const float own[] { 2.0f * random.nextFloat() - 1.0f, 2.0f * random.nextFloat() - 1.0f };
        const float level = s.mixNoise * 0.6f;
        left += filter.processSample (0, common + (own[0] - common) * s.noiseWidth) * level;
        right += filter.processSample (1, common + (own[1] - common) * s.noiseWidth) * level;
    }

private:
    TptFilter filter;
    double sampleRate = 44100.0;
};
} // namespace vorn
