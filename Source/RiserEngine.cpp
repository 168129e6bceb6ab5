#include "RiserEngine.h"

#include <cmath>

namespace vorn
{
namespace
{
constexpr int controlInterval = 32;      // samples between filter coefficient updates
constexpr double tailSeconds = 4.0;

// The dry build fades to zero over the last 3 ms before the drop: long enough that a 30 Hz sub
// ends without a step larger than its own, short enough to stay inside a 1/64 hit at 300 BPM.
constexpr double dropFadeSeconds = 0.003;
constexpr double minTempo = 30.0, maxTempo = 300.0;

// Summing the per-sample step leaves rounding error in the position; a position within a
// thousandth of a sample of the end counts as the drop, so a build lasts exactly its samples.
constexpr double dropToleranceSamples = 1.0e-3;

// tanh, as (e^2x - 1) / (e^2x + 1) from expm1: the library's tanhf does the same behind more
// branches. Beyond 9 the value is 1 in single precision.
float softClip (float x) noexcept
{
    if (std::abs (x) > 9.0f)
        return std::copysign (1.0f, x);
    const float t = std::expm1 (2.0f * x);
    return t / (t + 2.0f);
}

// Recomputing a filter's coefficients takes a tangent: skip it when nothing changed.
void setCutoff (juce::dsp::StateVariableTPTFilter<float>& filter, float hz)
{
    if (! juce::exactlyEqual (filter.getCutoffFrequency(), hz))
        filter.setCutoffFrequency (hz);
}

void setResonance (juce::dsp::StateVariableTPTFilter<float>& filter, float resonance)
{
    if (! juce::exactlyEqual (filter.getResonance(), resonance))
        filter.setResonance (resonance);
}

// NaN falls to the slowest tempo, so a build always ends.
double timelineTempo (double bpm) noexcept
{
    if (! (bpm >= minTempo))
        return minTempo;
    return std::min (bpm, maxTempo);
}
} // namespace

//==============================================================================
float curveExponent (float c) noexcept
{
    return std::pow (2.0f, 2.0f * c);
}

float shapeWithExponent (float p, float exponent) noexcept
{
    return std::pow (juce::jlimit (0.0f, 1.0f, p), exponent);
}

float shapeCurve (float p, float c) noexcept
{
    return shapeWithExponent (p, curveExponent (c));
}

float polyBlep (float t, float dt) noexcept
{
    if (t < dt)
    {
        const float x = t / dt;
        return 2.0f * x - x * x - 1.0f;
    }
    if (t > 1.0f - dt)
    {
        const float x = (t - 1.0f) / dt;
        return x * x + 2.0f * x + 1.0f;
    }
    return 0.0f;
}

float blepSaw (float t, float dt) noexcept
{
    return (2.0f * t - 1.0f) - polyBlep (t, dt);
}

void advancePhase (float& t, float dt) noexcept
{
    t += dt;
    if (t > 1.0f)
        t -= 1.0f;
}

//==============================================================================
HitVoice::HitVoice() = default;

void HitVoice::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    inverseRate = (float) (1.0 / sampleRate);
    filter.prepare ({ sampleRate, 512, 1 });
    filter.setType (juce::dsp::StateVariableTPTFilterType::bandpass);
    filter.setResonance (0.9f);
}

void HitVoice::trigger (int newSource, float noteHz, float newGain, float lengthMs)
{
    source = newSource;
    freq = noteHz;
    gain = newGain;
    active = true;
    age = 0;
    env = 1.0f;
    phase = 0.0f;
    chordPhases = {};

    if (source == hiHat)
        lengthMs *= 0.4f;
    const double samplesPerMs = 0.001 * sampleRate;
    decay = (float) std::exp (-1.0 / (std::max (lengthMs, 1.0f) * samplesPerMs));
    maxAge = (int) (lengthMs * samplesPerMs * 6.0); // six time constants

    const float base = source == hiHat ? 8000.0f : source == clap ? 1200.0f : 2500.0f;
    filter.setType (source == hiHat ? juce::dsp::StateVariableTPTFilterType::highpass
                                    : juce::dsp::StateVariableTPTFilterType::bandpass);
    filter.setCutoffFrequency (std::min ((float) (0.45 * sampleRate), base));
    filter.reset();
}

float HitVoice::next (juce::Random& random) noexcept
{
    if (! active)
        return 0.0f;

    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    const float noise = filter.processSample (0, 2.0f * random.nextFloat() - 1.0f);
    const float t = (float) age * inverseRate;

    float y = 0.0f;
    switch (source)
    {
        case snare:
            advancePhase (phase, (185.0f - 40.0f * std::min (20.0f * t, 1.0f)) * inverseRate);
            y = 1.6f * noise + 0.8f * std::sin (twoPi * phase) * std::exp (-35.0f * t);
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
            advancePhase (phase, (50.0f + 90.0f * std::exp (-30.0f * t)) * inverseRate);
            y = 1.4f * std::sin (twoPi * phase);
            break;
        case chord:
        {
            // root, minor third and fifth an octave above the note
            constexpr float ratios[] { 2.0f, 2.3784f, 2.9966f };
            float sum = 0.0f;
            for (size_t k = 0; k < 3; ++k)
            {
                // held to 0.45 like the pitch layer: above it the phase would run away
                const float dt = std::min (ratios[k] * freq * inverseRate, 0.45f);
                sum += blepSaw (chordPhases[k], dt);
                advancePhase (chordPhases[k], dt);
            }
            y = 0.35f * sum;
            break;
        }
        default:
            break;
    }

    const float out = gain * env * y;
    env *= decay;
    if (age >= maxAge || env < 0.0005f)
        active = false;
    ++age;
    return out;
}

//==============================================================================
// Sidebands of the bell lie at f (1 + 3.5 k); beyond k = 1.2 index + 3 they carry less than
// -44 dB of its energy. The index shrinks as the pitch rises so that sideband stays below half
// the sample rate (1 + 3.5 (1.2 index + 3) <= 0.5 / dt) and nothing folds back; a high bell
// turns into a plain sine rather than into noise.
float fmIndex (float index, float dt) noexcept
{
    const float highest = (0.5f / dt - 11.5f) * (1.0f / 4.2f);
    return juce::jlimit (0.0f, index, highest);
}

void PitchOscillator::resetPhases() noexcept
{
    oscPhases = { 0.000627069f, 0.117760f, 0.854820f, 0.568981f, 0.372520f, 0.00103691f, 0.616337f };
    fmPhase = 0.0f;
}

void PitchOscillator::setWidth (float newWidth) noexcept
{
    if (juce::exactlyEqual (newWidth, width))
        return;
    width = newWidth;
    for (size_t k = 0; k < 7; ++k)
    {
        const float d = ((float) k - 3.0f) / 3.0f * width; // -1..1 times the width
        detune[k] = std::exp2 (0.35f * d / 12.0f);          // up to +-0.35 semitone
        rightGain[k] = 0.5f + 0.5f * d;                     // linear panning
        leftGain[k] = 1.0f - rightGain[k];
    }
}

void PitchOscillator::next (int wave, float dt, float progress, float& left, float& right) noexcept
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    const float t = oscPhases[0];
    left = right = 0.0f;

    switch (wave)
    {
        case saw:
            left = right = blepSaw (t, dt);
            advancePhase (oscPhases[0], dt);
            break;
        case supersaw: // seven detuned saws panned across the field
            for (size_t k = 0; k < 7; ++k)
            {
                const float inc = dt * detune[k];
                const float s = blepSaw (oscPhases[k], inc);
                left += leftGain[k] * s;
                right += rightGain[k] * s;
                advancePhase (oscPhases[k], inc);
            }
            left *= 0.3f;
            right *= 0.3f;
            break;
        case square: // both edges corrected
        {
            float u = t + 0.5f;
            u -= std::floor (u);
            left = right = 0.7f * ((t < 0.5f ? 1.0f : -1.0f) + polyBlep (t, dt) - polyBlep (u, dt));
            advancePhase (oscPhases[0], dt);
            break;
        }
        case sine:
            left = right = std::sin (twoPi * t);
            advancePhase (oscPhases[0], dt);
            break;
        case fmBell: // the modulation index rises from 1 to 7 over the build
            left = right = std::sin (twoPi * t + fmIndex (1.0f + 6.0f * progress, dt) * std::sin (twoPi * fmPhase));
            advancePhase (oscPhases[0], dt);
            advancePhase (fmPhase, 3.5f * dt);
            if (fmPhase > 1.0f) // 3.5 * dt can pass a whole cycle near the top
                fmPhase -= std::floor (fmPhase);
            break;
        default:
            break;
    }
}

RiserEngine::RiserEngine() = default;

void RiserEngine::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize), 2 };
    for (auto* filter : { &noiseFilter, &pitchLowpass, &hitLowpass })
    {
        filter->prepare (spec);
        filter->reset();
    }
    pitchLowpass.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    hitLowpass.setType (juce::dsp::StateVariableTPTFilterType::lowpass);

    for (auto& voice : voices)
        voice.prepare (sampleRate);

    pitchOsc.sampleRate = sampleRate;
    inverseSampleRate = (float) (1.0 / sampleRate);
    pitchOsc.resetPhases();

    // The reverb glides to new settings; starting it from ours rather than the library's defaults
    // keeps the first build after prepare from gliding in from the default dry level.
    updateReverb (0.0f);
    reverbUnit.setSampleRate (sampleRate);
    reverbUnit.reset();

    mixBuffer.setSize (2, juce::jmax (1, maximumBlockSize));
    dropFade.setSize (1, juce::jmax (1, maximumBlockSize));

    building = false;
    tailSamples = 0;
}

void RiserEngine::start (int newNote)
{
    note = newNote;
    building = true;
    positionBeats = 0.0;
    hitPhase = 0.999; // the first hit falls at once
    tailSamples = 0;
    controlCountdown = 0;
    fadeIn = 0.0f;
    pitchOsc.resetPhases();
    noiseFilter.reset();
    pitchLowpass.reset();
}

void RiserEngine::stop()
{
    building = false;
    tailSamples = 0;
    reverbUnit.reset();
}

//==============================================================================
void RiserEngine::updateControls (const RiserSettings& s, float p, float noiseCurve)
{
    using FilterType = juce::dsp::StateVariableTPTFilterType;
    const auto maxCutoff = (float) (0.45 * sampleRate);
    const auto limitCutoff = [maxCutoff] (float hz, float floor) { return hz < floor ? floor : std::min (hz, maxCutoff); };

    const float position = juce::jlimit (0.0f, 1.0f, s.noiseStart + (s.noiseEnd - s.noiseStart) * shapeWithExponent (p, noiseCurve));
    setCutoff (noiseFilter, limitCutoff (20.0f * std::pow (1000.0f, position), 20.0f));
    noiseFilter.setType (s.noiseType == 0 ? FilterType::lowpass : s.noiseType == 2 ? FilterType::highpass : FilterType::bandpass);
    setResonance (noiseFilter, s.noiseRes * 6.0f + 0.5f);

    setCutoff (pitchLowpass, limitCutoff (150.0f * std::pow (120.0f, (0.35f + 0.65f * p) * s.pitchFilter), 60.0f));
    setCutoff (hitLowpass, limitCutoff (400.0f * std::pow (45.0f, s.rateTone), 200.0f));
}

void RiserEngine::renderPitch (const RiserSettings& s, float p, float shape, float& left, float& right)
{
    const float semitones = s.pitchStart + (s.pitchEnd - s.pitchStart) * shape + (float) (note - 69);
    const float frequency = 440.0f * std::exp2 (semitones * (1.0f / 12.0f));
    // never above 0.45 times the sample rate, so a high pitch stops rising instead of folding back
    const float dt = juce::jlimit (0.0f, 0.45f, frequency * inverseSampleRate);

    float l = 0.0f, r = 0.0f;
    pitchOsc.next (s.pitchWave, dt, p, l, r);

    const float level = s.mixPitch * 0.5f;
    left = pitchLowpass.processSample (0, l) * level;
    right = pitchLowpass.processSample (1, r) * level;
}

void RiserEngine::renderNoise (const RiserSettings& s, float& left, float& right)
{
    const float common = 2.0f * random.nextFloat() - 1.0f;
    const float own[] { 2.0f * random.nextFloat() - 1.0f, 2.0f * random.nextFloat() - 1.0f };
    const float level = s.mixNoise * 0.6f;
    left += noiseFilter.processSample (0, common + (own[0] - common) * s.noiseWidth) * level;
    right += noiseFilter.processSample (1, common + (own[1] - common) * s.noiseWidth) * level;
}

void RiserEngine::renderHits (const RiserSettings& s, float shape, double bpm, double hitStep, float& left, float& right)
{
    const float rate = s.rateStart + (s.rateEnd - s.rateStart) * shape;
    const double hitsPerBar = std::exp2 ((double) rate);
    hitPhase += hitsPerBar * hitStep;

    if (hitPhase >= 1.0)
    {
        hitPhase -= std::floor (hitPhase); // keep the fraction so the grid does not drift
        const auto intervalMs = (float) (60000.0 / (hitsPerBar * 0.25 * bpm));
        const float decayMs = 400.0f * s.rateDecay * s.rateDecay + 20.0f;
        const float lengthMs = std::min (1.2f * intervalMs, decayMs);
        const float gain = 0.75f + 0.25f * random.nextFloat();
        const float noteHz = 440.0f * std::exp2 ((float) (note - 69) / 12.0f);
        voices[nextVoice].trigger (s.rateSource, noteHz, gain, lengthMs);
        nextVoice = (nextVoice + 1) % voices.size();
    }

    float sum = 0.0f;
    for (auto& voice : voices)
        if (voice.isActive())
            sum += voice.next (random);

    const float h = sum * s.mixRate * 0.5f;
    left += hitLowpass.processSample (0, h);
    right += hitLowpass.processSample (1, h);
}

// Renders the build's samples into mixBuffer until the block or the build ends.
RiserEngine::RenderedBuild RiserEngine::renderBuild (const RiserSettings& s, double bpm, int numSamples)
{
    const double lengthBeats = 4.0 * juce::jmax (s.bars, 1);
    const double beatsPerSample = timelineTempo (bpm) / 60.0 / sampleRate;
    const double dropBeats = lengthBeats - dropToleranceSamples * beatsPerSample;
    const double inverseLength = 1.0 / lengthBeats;
    const double inverseFadeBeats = 1.0 / (dropFadeSeconds * sampleRate * beatsPerSample);
    const double hitStep = 0.25 * bpm / 60.0 / sampleRate; // hit clock per sample at one hit a bar
    const float pitchCurve = curveExponent (s.pitchCurve), rateCurve = curveExponent (s.rateCurve);
    const float noiseCurve = curveExponent (s.noiseCurve);
    pitchOsc.setWidth (s.pitchWidth);
    auto* mixLeft = mixBuffer.getWritePointer (0);
    auto* mixRight = mixBuffer.getWritePointer (1);
    auto* fade = dropFade.getWritePointer (0);
    RenderedBuild result;
    result.fadeFrom = numSamples;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto p = (float) std::min (positionBeats * inverseLength, 1.0);
        // p raised to the curves' exponents and to 1.6 for the rise, as powers of two of one log
        const float log2p = std::log2 (p);
        result.progress = p;

        // Counted from the build's start, so a build sounds the same in any host block size.
        if (controlCountdown <= 0)
        {
            updateControls (s, p, noiseCurve);
            controlCountdown = controlInterval;
        }
        --controlCountdown;

        float left = 0.0f, right = 0.0f;
        if (s.pitchOn)
            renderPitch (s, p, std::exp2 (pitchCurve * log2p), left, right);
        if (s.noiseOn)
            renderNoise (s, left, right);
        if (s.rateOn)
            renderHits (s, std::exp2 (rateCurve * log2p), bpm, hitStep, left, right);

        positionBeats += beatsPerSample;
        const bool drop = positionBeats >= dropBeats;

        // A short linear fade ends on the drop sample itself, so the build never stops on a step.
        const float toDrop = drop ? 0.0f : (float) std::min ((lengthBeats - positionBeats) * inverseFadeBeats, 1.0);
        fade[i] = toDrop;
        if (toDrop < 1.0f)
            result.fadeFrom = std::min (result.fadeFrom, i);

        fadeIn = std::min (fadeIn + 1.0f / 256.0f, 1.0f);
        // In "Corte seco" the fade comes after the reverb, so the wet signal ends with the dry one.
        const float dropGain = s.dryCut ? 1.0f : toDrop;
        const float gain = ((1.0f - s.rise) + s.rise * std::exp2 (1.6f * log2p)) * fadeIn * dropGain;
        mixLeft[i] = left * gain;
        mixRight[i] = right * gain;

        if (drop)
        {
            building = false;
            result.cutAtDrop = s.dryCut;
            tailSamples = s.dryCut ? 0 : (int) (sampleRate * tailSeconds);
            result.samples = i + 1;
            return result;
        }
    }
    result.samples = numSamples;
    return result;
}

void RiserEngine::updateReverb (float amount)
{
    juce::Reverb::Parameters parameters;
    parameters.roomSize = 0.88f;
    parameters.damping = 0.4f;
    parameters.wetLevel = 0.55f * amount;
    parameters.dryLevel = 1.0f;
    parameters.width = 1.0f;
    parameters.freezeMode = 0.0f;
    reverbUnit.setParameters (parameters);
}

RiserStatus RiserEngine::process (juce::AudioBuffer<float>& output, const RiserSettings& s, double bpm)
{
    return process (output, 0, output.getNumSamples(), s, bpm);
}

RiserStatus RiserEngine::process (juce::AudioBuffer<float>& output, int startSample, int numSamples,
                                  const RiserSettings& s, double bpm)
{
    numSamples = juce::jlimit (0, juce::jmax (0, output.getNumSamples() - startSample), numSamples);
    if (! isSounding())
    {
        // Idle: the output is exact silence, so nothing is computed sample by sample.
        updateReverb (s.reverb);
        for (int c = 0; c < output.getNumChannels(); ++c)
            output.clear (c, startSample, numSamples);
        return {};
    }

    const float outGain = s.outDb > -100.0f ? std::pow (10.0f, 0.05f * s.outDb) : 0.0f;

    mixBuffer.setSize (2, numSamples, false, false, true);
    mixBuffer.clear();
    dropFade.setSize (1, numSamples, false, false, true);

    const auto rendered = building ? renderBuild (s, bpm, numSamples) : RenderedBuild {};

    updateReverb (s.reverb);
    if (building || tailSamples > 0)
        reverbUnit.processStereo (mixBuffer.getWritePointer (0), mixBuffer.getWritePointer (1), numSamples);
    else if (rendered.cutAtDrop)
        reverbUnit.processStereo (mixBuffer.getWritePointer (0), mixBuffer.getWritePointer (1), rendered.samples);

    if (s.dryCut && rendered.samples > rendered.fadeFrom)
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::multiply (mixBuffer.getWritePointer (c, rendered.fadeFrom),
                                                   dropFade.getReadPointer (0, rendered.fadeFrom),
                                                   rendered.samples - rendered.fadeFrom);
    if (rendered.cutAtDrop)
        reverbUnit.reset();
    if (! building)
        tailSamples = std::max (0, tailSamples - numSamples);

    // Channel 0 takes the left mix, every further channel the right one.
    RiserStatus status;
    for (int c = 0; c < output.getNumChannels(); ++c)
    {
        const auto* source = mixBuffer.getReadPointer (std::min (c, 1));
        auto* dest = output.getWritePointer (c, startSample);
        for (int i = 0; i < numSamples; ++i)
        {
            dest[i] = softClip (source[i] * outGain);
            status.peak = std::max (status.peak, std::abs (dest[i]));
        }
    }

    status.building = building;
    status.progress = building ? rendered.progress : 0.0f;
    return status;
}
} // namespace vorn
