#pragma once

#include "RiserEngine.h"

#include <functional>

namespace vorn::test
{
// Runs an engine block by block and reports how many samples the build lasted: the samples up to
// and including the drop. Uses one-sample blocks so the drop's position is exact.
inline long buildLengthInSamples (double sampleRate, const RiserSettings& settings, double bpm)
{
    RiserEngine engine;
    engine.prepare (sampleRate, 1);
    engine.start (60);
    juce::AudioBuffer<float> block (2, 1);
    long samples = 0;
    while (true)
    {
        ++samples;
        if (! engine.process (block, settings, bpm).building)
            return samples;
    }
}

// A play head that reports a tempo, or no tempo at all.
class FakePlayHead : public juce::AudioPlayHead
{
public:
    std::optional<double> bpm;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (bpm)
            info.setBpm (*bpm);
        return info;
    }
};
} // namespace vorn::test
