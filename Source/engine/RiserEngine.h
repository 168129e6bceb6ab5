#pragma once

#include "HitLayer.h"
#include "NoiseLayer.h"
#include "PitchLayer.h"
#include "Reverb.h"
#include "RiserSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vorn
{
// Renders one build: the timeline, which runs in beats at the given tempo so that the build ends
// exactly on the drop, the three layers it drives, and the master section (fade-in, volume rise,
// fade into the drop, reverb with its four-second tail or its cut, output level and soft clip).
// Not thread-safe: all calls on one engine come from one thread at a time.
class RiserEngine
{
public:
    RiserEngine();

    void prepare (double newSampleRate, int maximumBlockSize);
    void start (int newNote);
    void stop();
    RiserStatus process (juce::AudioBuffer<float>& output, const RiserSettings& settings, double bpm);
    // Renders into numSamples samples of every channel from startSample on, leaving the rest of
    // the buffer alone, so a caller can split a block at its events.
    RiserStatus process (juce::AudioBuffer<float>& output, int startSample, int numSamples,
                         const RiserSettings& settings, double bpm);
    bool isSounding() const noexcept { return building || tailSamples > 0; }

    // Makes the noise repeatable; the plug-in leaves the generator randomly seeded.
    void setRandomSeed (juce::int64 seed) { random.setSeed (seed); }

private:
    struct RenderedBuild
    {
        int samples = 0;        // up to and including the drop, if it fell in this call
        float progress = 0.0f;  // at the last rendered sample
        int fadeFrom = 0;       // first sample inside the fade before the drop
        bool cutAtDrop = false; // the build ended in "Corte seco"
    };
    RenderedBuild renderBuild (const RiserSettings& s, double bpm, int numSamples);
    void updateReverb (float amount);
    // The tail's fade to silence, for the block's samples from from on.
    void fadeTail (int from, int numSamples);

    double sampleRate = 44100.0;
    bool building = false;
    double positionBeats = 0.0;
    int note = 48;
    int tailSamples = 0;
    long samplesAfterDrop = 0; // counts the tail's samples, for its fade
    int controlCountdown = 0; // samples until the layers' next control point
    CurveStretch pitchStretch, riseStretch;
    float fadeIn = 0.0f;
    RandomSource random;      // shared by noise and hits, in the order they draw
    HitLayer hits;
    PitchLayer pitch;
    NoiseLayer noise;
    OffsetBlocker offsetBlocker;
    Reverb reverbUnit;
    juce::AudioBuffer<float> mixBuffer;
    juce::AudioBuffer<float> dropFade; // per-sample gain of the fade into the drop
};
} // namespace vorn
