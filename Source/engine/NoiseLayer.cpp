#include "NoiseLayer.h"

namespace vorn
{
void NoiseLayer::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    filter.prepare ({ sampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize), 2 });
    filter.reset();
}

void NoiseLayer::update (const RiserSettings& s, float p, float curveExponent)
{
    using FilterType = juce::dsp::StateVariableTPTFilterType;
    const float position = juce::jlimit (0.0f, 1.0f, s.noiseStart + (s.noiseEnd - s.noiseStart) * shapeWithExponent (p, curveExponent));
    setCutoff (filter, limitCutoff (20.0f * std::pow (1000.0f, position), 20.0f, sampleRate));
    filter.setType (s.noiseType == 0 ? FilterType::lowpass : s.noiseType == 2 ? FilterType::highpass : FilterType::bandpass);
    setResonance (filter, s.noiseRes * 6.0f + 0.5f);
}
} // namespace vorn
