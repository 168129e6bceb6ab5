/*
 * Sets up and starts the hits of a roll; the per-sample work is inline in the header. Preparing
 * the layer fills one snare table and hands every voice a pointer to it. At each control point
 * update() plans a straight line for the hit density, render() moves the hit clock along it, and
 * each time the clock passes a whole number, trigger() turns tempo, settings and hit index into a
 * length, level and pitch for one voice.
 */
#include "HitLayer.h"

namespace vorn
{
void SnareTone::prepare (double sampleRate)
{
    // as a voice would work it out: the pitch falls from 185 to 145 Hz over the first 50 ms
    const auto inverseRate = (float) (1.0 / sampleRate);
    const auto fallStep = (float) std::exp (-35.0 / sampleRate);
    values.clear();
    float phase = 0.0f, fall = 1.0f;
    // The table ends once e^(-35 t) drops below 1e-7, after about 0.46 s, or some 22,100 samples
    // at 48 kHz.
    for (int age = 0; fall >= 1.0e-7f; ++age)
    {
        const float t = (float) age * inverseRate;
        advancePhase (phase, (185.0f - 40.0f * std::min (20.0f * t, 1.0f)) * inverseRate);
        values.push_back (0.8f * sinTwoPi (phase) * fall);
        fall *= fallStep;
    }
}

//==============================================================================
HitVoice::HitVoice() = default;

void HitVoice::prepare (double newSampleRate, const SnareTone& newSnareTone)
{
    sampleRate = newSampleRate;
    snareTone = &newSnareTone;
    inverseRate = (float) (1.0 / sampleRate);
    filter.prepare (sampleRate);
    filter.setType (TptFilter::Type::bandpass);
    filter.setResonance (0.9f);
}

void HitVoice::trigger (int newSource, float noteHz, float newGain, float lengthMs, juce::uint32 newNoiseKey)
{
    source = newSource;
    noiseKey = newNoiseKey;
    gain = newGain;
    active = true;
    // Age indexes both the noise stream and the snare table, so both restart with the hit.
    age = 0;
    env = 1.0f;
    phase = 0.0f;
    chordPhases = {};
    // root, minor third and fifth an octave above the note, held to 0.45 like the pitch layer:
    // above it the phase would run away
    constexpr float ratios[] { 2.0f, 2.3784f, 2.9966f };
    for (size_t k = 0; k < 3; ++k)
        chordIncrements[k] = std::min (ratios[k] * noteHz * inverseRate, 0.45f);
    fall = 1.0f;
    fallStep = (float) std::exp (-30.0 / sampleRate);

    if (source == hiHat)
        lengthMs *= 0.4f;
    const double samplesPerMs = 0.001 * sampleRate;
    decay = (float) std::exp (-1.0 / (std::max (lengthMs, 1.0f) * samplesPerMs));
    // At 100 ms and 48 kHz this is 28800 samples; the envelope is then near e^-6 = 0.0025, so this
    // limit comes before the 0.0005 one in next().
    maxAge = (int) (lengthMs * samplesPerMs * 6.0); // six time constants

    const float base = source == hiHat ? 8000.0f : source == clap ? 1200.0f : 2500.0f;
    filter.setType (source == hiHat ? TptFilter::Type::highpass
                                    : TptFilter::Type::bandpass);
    filter.setCutoffFrequency (std::min ((float) (0.45 * sampleRate), base));
    filter.reset();
}

//==============================================================================
void HitLayer::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    lowpass.prepare (sampleRate);
    lowpass.setType (TptFilter::Type::lowpass);
    snareTone.prepare (sampleRate);
    for (auto& voice : voices)
        voice.prepare (sampleRate, snareTone);
}

HitLayer& HitLayer::operator= (const HitLayer& other)
{
    hitClock = other.hitClock;
    nextHitAt = other.nextHitAt;
    hitsPerBarStart = other.hitsPerBarStart;
    hitsPerBarSlope = other.hitsPerBarSlope;
    hitStep = other.hitStep;
    lowpass = other.lowpass;
    sampleRate = other.sampleRate;
    snareTone = other.snareTone;
    voices = other.voices;
    // The copied voices still point at the other layer's table, so they are turned to this layer's
    // own.
    for (auto& voice : voices)
        voice.useSnareTone (snareTone);
    return *this;
}

void HitLayer::silence() noexcept
{
    for (auto& voice : voices)
        voice.silence();
    lowpass.reset();
}

void HitLayer::update (const RiserSettings& s, float p, float step, float rateCurve, double newHitStep)
{
    lowpass.setCutoffFrequency (limitCutoff (400.0f * std::pow (45.0f, s.rateTone), 200.0f, sampleRate));

    // The rate settings are powers of two: 2 to 4 runs from 4 to 16 hits a bar, passing 8 halfway
    // when rateCurve, already an exponent, is 1.
    const auto hitsPerBarAt = [&s, rateCurve] (float progress)
    { return std::exp2 ((double) (s.rateStart + (s.rateEnd - s.rateStart) * powerOf (progress, rateCurve))); };
    constexpr int last = CurveStretch::length - 1;
    hitStep = newHitStep;
    hitsPerBarStart = hitsPerBarAt (p);
    hitsPerBarSlope = (hitsPerBarAt (std::min (p + step * (float) last, 1.0f)) - hitsPerBarStart) / (double) last;
}

void HitLayer::trigger (const RiserSettings& s, double hitsPerBar, double bpm, int note, const RandomField& random,
                        juce::int64 index)
{
    // A bar counts as four beats: 16 hits a bar at 120 bpm gives 125 ms. With rateDecay 0.5 the
    // length is min (150, 120) = 120 ms.
    const auto intervalMs = (float) (60000.0 / (hitsPerBar * 0.25 * bpm));
    const float decayMs = 400.0f * s.rateDecay * s.rateDecay + 20.0f;
    const float lengthMs = std::min (1.2f * intervalMs, decayMs);
    const float gain = 0.75f + 0.25f * RandomField::at (random.stream (RandomField::hitLevel), (juce::uint32) index);
    const float noteHz = 440.0f * std::exp2 ((float) (note - 69) / 12.0f);
    // The index must not be negative. Hit 8 takes voice 0 again, cutting off whatever is left of
    // hit 0.
    voices[(size_t) (index % (juce::int64) voices.size())].trigger (s.rateSource, noteHz, gain, lengthMs, random.hit (index));
}
} // namespace vorn
