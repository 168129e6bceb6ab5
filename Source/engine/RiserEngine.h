#pragma once

#include "HitLayer.h"
#include "NoiseLayer.h"
#include "PitchLayer.h"
#include "Reverb.h"
#include "RiserSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vorn
{
// Everything a build holds as it plays, apart from the engine's buffers: assigned whole, with no
// allocation once prepared, to keep a build at a place and take it up again.
struct RiserEngineState
{
    // The values the layers' clocks reach by a sample of a build played from its start at one
    // tempo with one sound, summed stretch by stretch.
    struct Clocks
    {
        double hits = 0.999; // the first hit falls at once
        double pitch = 0.0;  // the first saw's phase, in cycles
    };

    double sampleRate = 44100.0;
    bool building = false;
    int note = 48;
    int tailSamples = 0;
    long samplesAfterDrop = 0; // counts the tail's samples, for its fade
    int controlCountdown = 0; // samples until the layers' next control point
    CurveStretch pitchStretch, riseStretch;
    float fadeIn = 0.0f;

    // The timeline: the build's sample count, and its beats as a line through one of its samples.
    juce::int64 buildSample = 0;
    juce::int64 segmentSample = 0;
    double segmentBeats = 0.0, segmentStep = 0.0; // segmentStep 0: no tempo yet
    double buildBeatsPerBar = 4.0;

    // While the build has kept one sound and tempo since its start, its clocks are put back on
    // these at every segment.
    bool steady = true;
    RiserSettings steadySettings;
    double steadyBpm = 0.0;
    Clocks expected;

    int entryFade = -1; // samples of a start's fade-in done; -1 for none
    int stopFade = -1;  // samples of a stop's fade-out left; -1 for none

    RandomField random;
    std::array<juce::uint32, 3> noiseKeys {};
    HitLayer hits;
    PitchLayer pitch;
    NoiseLayer noise;
    OffsetBlocker offsetBlocker;
    Reverb reverbUnit;
};

// Renders one build: the timeline, which runs in beats at the given tempo so that the build ends
// exactly on the drop, the three layers it drives, and the master section (fade-in, volume rise,
// fade into the drop, reverb with its four-second tail or its cut, output level and soft clip).
//
// A build is a function of its settings, note, take (the seed), tempo, meter and place: every
// random number is addressed by the sample or the hit it belongs to, and every clock a layer keeps
// (the hit clock, the oscillators' phases) is put back every segmentLength samples on the value
// worked out from the build's start. So a build started in its middle (startAt) is rendered from
// the segment at least preRollSeconds before that place, silently, and then sounds as the whole
// pass does there; only the reverb, which holds more than that, comes close instead of equal.
// Not thread-safe: all calls on one engine come from one thread at a time.
class RiserEngine : private RiserEngineState
{
public:
    static constexpr int segmentLength = 16384; // samples; a multiple of CurveStretch::length
    static constexpr double preRollSeconds = 4.0;
    static constexpr double edgeFadeSeconds = 0.003; // a start in the middle, and a stop

    RiserEngine();

    void prepare (double newSampleRate, int maximumBlockSize);
    // A build on note from its start, at the next process.
    void start (int newNote);
    // A build on note from beats into it (in quarter notes), at the next process's tempo: it
    // fades in over edgeFadeSeconds. A place at or past the drop starts nothing.
    void startAt (int newNote, double beats);
    // The beats into the running build that the host's song position says; the build follows
    // them when they differ from its own count by more than tolerance (a tempo the host changed
    // within a block, a tempo map; not a host's rounding of its position).
    void syncTo (double beats, double tolerance) noexcept;
    // Fades everything out over edgeFadeSeconds from the next sample rendered, then goes idle.
    void stop();
    // The bar of builds started from now on, in quarter notes (4/4: 4, 3/4: 3, 6/8: 3, 7/8: 3.5).
    void setBeatsPerBar (double newBeatsPerBar) noexcept;

    RiserStatus process (juce::AudioBuffer<float>& output, const RiserSettings& settings, double bpm);
    // Renders into numSamples samples of every channel from startSample on, leaving the rest of
    // the buffer alone, so a caller can split a block at its events.
    RiserStatus process (juce::AudioBuffer<float>& output, int startSample, int numSamples,
                         const RiserSettings& settings, double bpm);
    bool isSounding() const noexcept { return building || tailSamples > 0 || pendingStart; }
    bool isBuilding() const noexcept { return building || pendingStart; }
    int getNote() const noexcept { return note; }
    // Beats into the running build at the next sample to render.
    double beatsIntoBuild() const noexcept { return beatsAt (buildSample); }

    // Makes the noise repeatable; the plug-in sets the take.
    void setRandomSeed (juce::int64 seed);

private:
    struct RenderedBuild
    {
        int samples = 0;        // up to and including the drop, if it fell in this call
        float progress = 0.0f;  // at the last rendered sample
        int fadeFrom = 0;       // first sample inside the fade before the drop
        bool cutAtDrop = false; // the build ended in "Corte seco"
    };
    void begin (int newNote);
    void seek (const RiserSettings& s, double bpm, double beats);
    void followTempo (const RiserSettings& s, double bpm);
    // The layers' control values for the stretch that starts at buildSample, and the clocks' advance over it.
    // With render false, only the clocks (a start in the middle finding them).
    void controlPoint (const RiserSettings& s, double bpm, bool render);
    void stretchProgress (std::array<float, CurveStretch::length>& progress, double inverseLength) const noexcept;
    // The dry build, its reverb and its tail in mixBuffer's first numSamples samples.
    RenderedBuild renderMix (const RiserSettings& s, double bpm, int numSamples);
    RenderedBuild renderBuild (const RiserSettings& s, double bpm, int numSamples);
    void applyEdgeFades (int numSamples);
    void endNow();
    void updateReverb (float amount);
    // The tail's fade to silence, for the block's samples from from on.
    void fadeTail (int from, int numSamples);

    double beatsAt (juce::int64 sample) const noexcept { return segmentBeats + (double) (sample - segmentSample) * segmentStep; }
    double lengthBeats (const RiserSettings& s) const noexcept { return buildBeatsPerBar * juce::jmax (s.bars, 1); }

    // A start in the middle kept as it stood once it had rendered its way in, so that a start
    // there again (a loop going round) takes it instead of rendering again.
    struct KeptStart
    {
        bool valid = false;
        RiserSettings settings;
        double bpm = 0.0, beats = 0.0;
        RiserEngineState state;
    };
    KeptStart kept;
    RiserEngineState& state() noexcept { return *this; }

    // The clocks at each segment's start of the last steady build, so that a start in its middle
    // finds them at once instead of working them out from the build's start.
    void useCheckpointsOf (const RiserSettings& s, double bpm);
    void remember (juce::int64 sample);
    int knownCheckpoints = 0;
    RiserSettings checkpointSettings;
    double checkpointBpm = -1.0, checkpointBeatsPerBar = 0.0;
    int checkpointNote = -1;

    double beatsPerBar = 4.0;
    bool pendingStart = false;
    double pendingBeats = 0.0;
    int edgeFadeSamples = 1;
    std::vector<Clocks> checkpoints; // sized in prepare for the longest build
    juce::AudioBuffer<float> mixBuffer;
    juce::AudioBuffer<float> dropFade; // per-sample gain of the fade into the drop
    int capacity = 1;                  // samples mixBuffer holds without allocating
};
} // namespace vorn
