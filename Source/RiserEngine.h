#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>

namespace vorn
{
// One block's sound settings, in each parameter's own unit (see VornRiserProcessor::readSettings).
struct RiserSettings
{
    int bars = 8;
    float rise = 0.6f;
    float reverb = 0.35f;
    float outDb = -6.0f;
    bool dryCut = false;

    bool rateOn = true;
    int rateSource = 0;
    float rateStart = 2.0f;
    float rateEnd = 6.0f;
    float rateCurve = 0.4f;
    float rateDecay = 0.35f;
    float rateTone = 0.7f;
    float mixRate = 0.8f;

    bool pitchOn = true;
    int pitchWave = 1;
    float pitchStart = -24.0f;
    float pitchEnd = 12.0f;
    float pitchCurve = 0.2f;
    float pitchWidth = 0.45f;
    float pitchFilter = 0.6f;
    float mixPitch = 0.55f;

    bool noiseOn = true;
    int noiseType = 1;
    float noiseStart = 0.25f;
    float noiseEnd = 0.85f;
    float noiseCurve = 0.3f;
    float noiseRes = 0.3f;
    float noiseWidth = 0.6f;
    float mixNoise = 0.6f;
};

// What one call of RiserEngine::process reports.
struct RiserStatus
{
    float progress = 0.0f; // 0..1 at the last rendered sample; 0 when no build runs
    bool building = false;
    float peak = 0.0f;     // largest absolute output sample of the block
};

// A layer's value at progress p runs from start to end along shapeCurve (p, curve):
// p^(2^(2c)), so c = 0 is linear, c > 0 saves the change for the drop, c < 0 moves early.
float shapeCurve (float p, float c) noexcept;

// shapeCurve in two steps, so the exponent can be worked out once per block.
float curveExponent (float c) noexcept;
float shapeWithExponent (float p, float exponent) noexcept;

// Band-limited oscillator helpers; t is a phase in 0..1 that advances by dt per sample.
float polyBlep (float t, float dt) noexcept;
float blepSaw (float t, float dt) noexcept;
void advancePhase (float& t, float dt) noexcept;

// The FM bell's modulation index, lowered at high pitches (phase increment dt) so that no
// significant sideband passes half the sample rate.
float fmIndex (float index, float dt) noexcept;

// The pitch layer's oscillators: seven saw phases, the first of which drives every other wave,
// and the FM bell's modulator.
struct PitchOscillator
{
    enum Wave { saw, supersaw, square, sine, fmBell };

    double sampleRate = 44100.0;
    std::array<float, 7> oscPhases {};
    float fmPhase = 0.0f;

    // Every build starts from the same supersaw waveform.
    void resetPhases() noexcept;

    // Spreads the supersaw: detune and panning of its seven saws.
    void setWidth (float newWidth) noexcept;

    // One raw stereo sample of the wave at phase increment dt; advances the phases the wave uses.
    // progress brightens the FM bell.
    void next (int wave, float dt, float progress, float& left, float& right) noexcept;

private:
    float width = 0.0f;
    std::array<float, 7> detune { 1, 1, 1, 1, 1, 1, 1 };
    std::array<float, 7> leftGain { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
    std::array<float, 7> rightGain { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
};

// One sounding hit of the roll.
class HitVoice
{
public:
    enum Source { snare, clap, hiHat, kick, chord };

    HitVoice();

    void prepare (double newSampleRate);
    // Starts a hit; lengthMs is the envelope's time constant before the hi-hat's shortening.
    void trigger (int newSource, float noteHz, float newGain, float lengthMs);
    float next (juce::Random& random) noexcept;

    bool isActive() const noexcept { return active; }

private:
    double sampleRate = 44100.0;
    int source = 0;
    bool active = false;
    int age = 0;
    int maxAge = 1;
    float decay = 0.0f;
    float env = 0.0f;
    float gain = 1.0f;
    float phase = 0.0f;
    float freq = 440.0f;
    std::array<float, 3> chordPhases {};
    juce::dsp::StateVariableTPTFilter<float> filter;
    float inverseRate = 1.0f / 44100.0f;
};

// Renders one build: three layers through a master section, timed in beats at the given tempo so
// that it ends exactly on the drop, optionally followed by a four-second reverb tail.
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
    void updateControls (const RiserSettings& s, float p, float noiseCurve);
    void updateReverb (float amount);
    void renderPitch (const RiserSettings& s, float p, float shape, float& left, float& right);
    void renderNoise (const RiserSettings& s, float& left, float& right);
    void renderHits (const RiserSettings& s, float shape, double bpm, double hitStep, float& left, float& right);
    struct RenderedBuild
    {
        int samples = 0;        // up to and including the drop, if it fell in this call
        float progress = 0.0f;  // at the last rendered sample
        int fadeFrom = 0;       // first sample inside the fade before the drop
        bool cutAtDrop = false; // the build ended in "Corte seco"
    };
    RenderedBuild renderBuild (const RiserSettings& s, double bpm, int numSamples);

    double sampleRate = 44100.0;
    bool building = false;
    double positionBeats = 0.0;
    double hitPhase = 0.0;
    int note = 48;
    int tailSamples = 0;
    int controlCountdown = 0; // samples until the filters' next control point
    float fadeIn = 0.0f;
    juce::Random random;
    std::array<HitVoice, 8> voices;
    unsigned nextVoice = 0;
    PitchOscillator pitchOsc;
    juce::dsp::StateVariableTPTFilter<float> noiseFilter;
    juce::dsp::StateVariableTPTFilter<float> pitchLowpass;
    juce::dsp::StateVariableTPTFilter<float> hitLowpass;
    juce::Reverb reverbUnit;
    juce::AudioBuffer<float> mixBuffer;
    juce::AudioBuffer<float> dropFade; // per-sample gain of the fade into the drop
    float inverseSampleRate = 1.0f / 44100.0f;
};
} // namespace vorn
