#pragma once

#include "Dsp.h"
#include "RiserSettings.h"
#include "TptFilter.h"

#include <array>
#include <vector>

namespace vorn
{
// The snare's tone, 0.8 sin (2 pi phase) e^(-35 t), sample by sample from the hit: the same for
// every snare hit at a sample rate, so it is worked out once instead of in every voice and
// sample. It ends where it falls below 1e-7.
class SnareTone
{
public:
    // A tone of no samples, for a voice that was never prepared.
    static const SnareTone& silent() noexcept
    {
        static const SnareTone none;
        return none;
    }

    void prepare (double sampleRate); // allocates
    float at (int age) const noexcept { return age < (int) values.size() ? values[(size_t) age] : 0.0f; }

private:
    std::vector<float> values;
};

// One sounding hit of the roll.
class HitVoice
{
public:
    enum Source { snare, clap, hiHat, kick, chord };

    HitVoice();

    // The voice reads the snare's tone from snareTone, which must outlive it.
    void prepare (double newSampleRate, const SnareTone& snareTone);
    // Starts a hit; lengthMs is the envelope's time constant before the hi-hat's shortening.
    void trigger (int newSource, float noteHz, float newGain, float lengthMs);
    inline float next (RandomSource& random) noexcept;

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
    // e^(-30 t) for the kick's pitch, a step each sample (the snare's tone has its own table)
    float fall = 1.0f, fallStep = 1.0f;
    std::array<float, 3> chordPhases {}, chordIncrements {};
    TptFilter filter;
    float inverseRate = 1.0f / 44100.0f;
    const SnareTone* snareTone = &SnareTone::silent();
};

// The hit layer ("Golpes"): a roll on eight voices in rotation, on a grid whose density follows
// the rate curve, through a low-pass. Renders sample by sample: its random draws interleave with
// the noise layer's.
class HitLayer
{
public:
    HitLayer() = default;

    void prepare (double sampleRate);
    // A new build: the first hit falls at once. Voices of an earlier build ring on.
    void start() noexcept { hitPhase = 0.999; }
    // At a control point: the brightness.
    void update (const RiserSettings& s);

    // Advances the hit clock (shape: the rate curve at the current progress; hitStep: the clock's
    // step per sample at one hit a bar) and adds one stereo sample.
    void render (const RiserSettings& s, float shape, double bpm, double hitStep, int note, RandomSource& random,
                 float& left, float& right) noexcept
    {
        const float rate = s.rateStart + (s.rateEnd - s.rateStart) * shape;
        const double hitsPerBar = std::exp2 ((double) rate);
        hitPhase += hitsPerBar * hitStep;

        if (hitPhase >= 1.0)
        {
            hitPhase -= std::floor (hitPhase); // keep the fraction so the grid does not drift
            trigger (s, hitsPerBar, bpm, note, random);
        }

        float sum = 0.0f;
        for (auto& voice : voices)
            if (voice.isActive())
                sum += voice.next (random);

        // The layer is mono: the low-pass's two channels always hold the same memory, so one
        // channel serves both.
        const float h = lowpass.processSample (0, sum * s.mixRate * 0.5f);
        left += h;
        right += h;
    }

private:
    void trigger (const RiserSettings& s, double hitsPerBar, double bpm, int note, RandomSource& random);

    double hitPhase = 0.0;
    std::array<HitVoice, 8> voices;
    unsigned nextVoice = 0;
    TptFilter lowpass;
    double sampleRate = 44100.0;
    SnareTone snareTone; // the voices point at it, so the layer is never copied

    JUCE_DECLARE_NON_COPYABLE (HitLayer)
};

//==============================================================================
inline float HitVoice::next (RandomSource& random) noexcept
{
    if (! active)
        return 0.0f;

    const float noise = filter.processSample (0, 2.0f * random.nextFloat() - 1.0f);
    const float t = (float) age * inverseRate;

    float y = 0.0f;
    switch (source)
    {
        case snare:
            y = 1.6f * noise + snareTone->at (age);
            break;
        case clap:
        {
            // three 10 ms claps, each loud for 4 ms, then the tail
            const bool loud = t >= 0.03f || std::fmod (t, 0.01f) < 0.004f;
            y = 2.2f * noise * (loud ? 1.0f : 0.25f);
            break;
        }
        case hiHat:
            y = 1.4f * noise;
            break;
        case kick:
            advancePhase (phase, (50.0f + 90.0f * fall) * inverseRate);
            y = 1.4f * sinTwoPi (phase);
            break;
        case chord:
        {
            float sum = 0.0f;
            for (size_t k = 0; k < 3; ++k)
            {
                sum += blepSaw (chordPhases[k], chordIncrements[k]);
                advancePhase (chordPhases[k], chordIncrements[k]);
            }
            y = 0.35f * sum;
            break;
        }
        default:
            break;
    }

    const float out = gain * env * y;
    env *= decay;
    fall *= fallStep;
    if (age >= maxAge || env < 0.0005f)
        active = false;
    ++age;
    return out;
}
} // namespace vorn
