#pragma once

#include "engine/RiserEngine.h"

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

struct Stereo
{
    std::vector<float> left, right;
};

struct RenderOptions
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    int preparedBlockSize = 0; // 0: the block size
    int note = 60;
    double bpm = 120.0;
    juce::int64 seed = 1234;
    long samples = 48000;
    // Called before each block with the index of its first sample; may change the settings.
    std::function<void (long, RiserSettings&, RiserEngine&)> beforeBlock;
};

// Renders one build from a fresh, seeded engine.
inline Stereo render (RiserSettings settings, const RenderOptions& o)
{
    RiserEngine engine;
    engine.setRandomSeed (o.seed);
    engine.prepare (o.sampleRate, o.preparedBlockSize > 0 ? o.preparedBlockSize : o.blockSize);
    engine.start (o.note);

    Stereo out;
    out.left.reserve ((size_t) o.samples);
    out.right.reserve ((size_t) o.samples);
    juce::AudioBuffer<float> block (2, o.blockSize);
    for (long done = 0; done < o.samples; done += o.blockSize)
    {
        if (o.beforeBlock)
            o.beforeBlock (done, settings, engine);
        engine.process (block, settings, o.bpm);
        for (int i = 0; i < o.blockSize && done + i < o.samples; ++i)
        {
            out.left.push_back (block.getSample (0, i));
            out.right.push_back (block.getSample (1, i));
        }
    }
    return out;
}

// Settings with one layer alone, no volume rise and no reverb, so that layer can be measured.
inline RiserSettings only (bool hits, bool pitch, bool noise)
{
    RiserSettings s;
    s.rateOn = hits;
    s.pitchOn = pitch;
    s.noiseOn = noise;
    s.rise = 0.0f;
    s.reverb = 0.0f;
    return s;
}

// A play head that reports a tempo, or no tempo at all.
class FakePlayHead : public juce::AudioPlayHead
{
public:
    std::optional<double> bpm;
    bool playing = false;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (bpm)
            info.setBpm (*bpm);
        info.setIsPlaying (playing);
        return info;
    }
};
} // namespace vorn::test
