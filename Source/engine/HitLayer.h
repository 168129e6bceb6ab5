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
    // noiseKey: the hit's own stream of the build's random field.
    void trigger (int newSource, float noteHz, float newGain, float lengthMs, juce::uint32 noiseKey);
    inline float next() noexcept;

    bool isActive() const noexcept { return active; }
    void silence() noexcept { active = false; }
    void useSnareTone (const SnareTone& table) noexcept { snareTone = &table; }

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
    juce::uint32 noiseKey = 0;
    const SnareTone* snareTone = &SnareTone::silent();
};

// The hit layer ("Golpes"): a roll on eight voices in rotation, on a grid whose density follows
// the rate curve, through a low-pass. Hit k of a build falls where the hit clock passes k + 1, takes
// voice k mod 8 and draws its level and its noise from its own stream, so every hit is a function
// of where it falls: the clock is all a start in the middle of a build needs to find them.
class HitLayer
{
public:
    HitLayer() = default;
    // Only assigned, between layers prepared at one rate (the snare's table then needs no new
    // memory): the voices go on reading this layer's own table.
    HitLayer (const HitLayer&) = delete;
    HitLayer& operator= (const HitLayer& other);

    void prepare (double sampleRate);
    // A new build: the first hit falls at once.
    void start() noexcept { setClock (0.999); }
    // Ends every hit at once.
    void silence() noexcept;
    // At a control point: the brightness, and the hit clock's rate over the stretch that follows
    // (a line from the rate curve at p to the curve at the stretch's last sample; step: the
    // progress per sample; hitStep: the clock's step per sample at one hit a bar).
    void update (const RiserSettings& s, float p, float step, float rateCurve, double hitStep);
    // How far the clock moves over a whole stretch as planned by update.
    double stretchAdvance() const noexcept { return hitStep * ((double) CurveStretch::length * hitsPerBarStart + sumOfSteps * hitsPerBarSlope); }

    double clock() const noexcept { return hitClock; }
    void setClock (double newClock) noexcept
    {
        hitClock = newClock;
        nextHitAt = std::floor (newClock) + 1.0;
    }

    // Advances the hit clock over sample k of the stretch and adds one stereo sample.
    void render (const RiserSettings& s, int k, double bpm, int note, const RandomField& random,
                 float& left, float& right) noexcept
    {
        const double hitsPerBar = hitsPerBarStart + hitsPerBarSlope * (double) k;
        hitClock += hitsPerBar * hitStep;

        if (hitClock >= nextHitAt)
        {
            const auto passed = std::floor (hitClock);
            nextHitAt = passed + 1.0;
            trigger (s, hitsPerBar, bpm, note, random, (juce::int64) passed - 1);
        }

        float sum = 0.0f;
        for (auto& voice : voices)
            if (voice.isActive())
                sum += voice.next();

        // The layer is mono: the low-pass's two channels always hold the same memory, so one
        // channel serves both.
        const float h = lowpass.processSample (0, sum * s.mixRate * 0.5f);
        left += h;
        right += h;
    }

private:
    static constexpr double sumOfSteps = (CurveStretch::length - 1) * CurveStretch::length / 2.0; // 0 + 1 + ... + 31

    void trigger (const RiserSettings& s, double hitsPerBar, double bpm, int note, const RandomField& random,
                  juce::int64 index);

    double hitClock = 0.0, nextHitAt = 1.0;
    double hitsPerBarStart = 0.0, hitsPerBarSlope = 0.0, hitStep = 0.0;
    std::array<HitVoice, 8> voices;
    TptFilter lowpass;
    double sampleRate = 44100.0;
    SnareTone snareTone; // the voices point at it
};

//==============================================================================
inline float HitVoice::next() noexcept
{
    if (! active)
        return 0.0f;

    const float noise = filter.processSample (0, RandomField::white (noiseKey, (juce::uint32) age));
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
