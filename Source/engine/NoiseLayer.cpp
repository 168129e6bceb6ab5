/*
 * Turns the progress of a build into the noise filter's cutoff, type and resonance.
 */
#include "NoiseLayer.h"

namespace vorn
{
void NoiseLayer::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    filter.prepare (sampleRate);
}

void NoiseLayer::update (const RiserSettings& s, float p, float curveExponent)
{
    using FilterType = TptFilter::Type;
    const float position = juce::jlimit (0.0f, 1.0f, s.noiseStart + (s.noiseEnd - s.noiseStart) * shapeWithExponent (p, curveExponent));
    // The sweep is exponential: position 0 gives 20 Hz, 0.5 about 632 Hz and 1 gives 20 kHz,
    // before limitCutoff.
    filter.setCutoffFrequency (limitCutoff (20.0f * std::pow (1000.0f, position), 20.0f, sampleRate));
    filter.setType (s.noiseType == 0 ? FilterType::lowpass : s.noiseType == 2 ? FilterType::highpass : FilterType::bandpass);
    filter.setResonance (s.noiseRes * 6.0f + 0.5f);
}
} // namespace vorn
