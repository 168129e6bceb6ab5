#include "RiserEngine.h"

#include <cmath>

namespace vorn
{
namespace
{
constexpr int controlInterval = 32;      // samples between filter coefficient updates
constexpr double tailSeconds = 4.0;
constexpr double minTempo = 30.0, maxTempo = 300.0;

// Summing the per-sample step leaves rounding error in the position; a position within a
// thousandth of a sample of the end counts as the drop, so a build lasts exactly its samples.
constexpr double dropToleranceSamples = 1.0e-3;

// NaN falls to the slowest tempo, so a build always ends.
double timelineTempo (double bpm) noexcept
{
    if (! (bpm >= minTempo))
        return minTempo;
    return std::min (bpm, maxTempo);
}
} // namespace

//==============================================================================
float shapeCurve (float p, float c) noexcept
{
    const float exponent = std::pow (2.0f, 2.0f * c);
    return std::pow (juce::jlimit (0.0f, 1.0f, p), exponent);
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
}

void HitVoice::trigger (int, float, float, float)
{
}

float HitVoice::next (juce::Random&) noexcept
{
    return 0.0f;
}

//==============================================================================
void RiserEngine::Oscillators::resetPhases() noexcept
{
    oscPhases = { 0.000627069f, 0.117760f, 0.854820f, 0.568981f, 0.372520f, 0.00103691f, 0.616337f };
    fmPhase = 0.0f;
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
    pitchOsc.resetPhases();

    reverbUnit.setSampleRate (sampleRate);
    reverbUnit.reset();

    mixBuffer.setSize (2, juce::jmax (1, maximumBlockSize));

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
void RiserEngine::updateControls (const RiserSettings&, float)
{
}

void RiserEngine::renderPitch (const RiserSettings&, float, float& left, float& right)
{
    left = 0.0f;
    right = 0.0f;
}

void RiserEngine::renderNoise (const RiserSettings&, float&, float&)
{
}

void RiserEngine::renderHits (const RiserSettings&, float, double, float&, float&)
{
}

// Renders the build's samples into mixBuffer until the block or the build ends. Returns the
// number of samples rendered and leaves the progress of the last one in lastProgress.
int RiserEngine::renderBuild (const RiserSettings& s, double bpm, int numSamples, float& lastProgress)
{
    const double lengthBeats = 4.0 * juce::jmax (s.bars, 1);
    const double beatsPerSample = timelineTempo (bpm) / 60.0 / sampleRate;
    const double dropBeats = lengthBeats - dropToleranceSamples * beatsPerSample;
    auto* mixLeft = mixBuffer.getWritePointer (0);
    auto* mixRight = mixBuffer.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto p = (float) std::min (positionBeats / lengthBeats, 1.0);
        lastProgress = p;

        if (i % controlInterval == 0)
            updateControls (s, p);

        float left = 0.0f, right = 0.0f;
        if (s.pitchOn)
            renderPitch (s, p, left, right);
        if (s.noiseOn)
            renderNoise (s, left, right);
        if (s.rateOn)
            renderHits (s, p, bpm, left, right);

        mixLeft[i] = left;
        mixRight[i] = right;

        positionBeats += beatsPerSample;
        if (positionBeats >= dropBeats)
        {
            building = false;
            if (s.dryCut)
            {
                tailSamples = 0;
                reverbUnit.reset();
            }
            else
            {
                tailSamples = (int) (sampleRate * tailSeconds);
            }
            return i + 1;
        }
    }
    return numSamples;
}

RiserStatus RiserEngine::process (juce::AudioBuffer<float>& output, const RiserSettings& s, double bpm)
{
    const int numSamples = output.getNumSamples();
    const float outGain = s.outDb > -100.0f ? std::pow (10.0f, 0.05f * s.outDb) : 0.0f;

    mixBuffer.setSize (2, numSamples, false, false, true);
    mixBuffer.clear();

    float lastProgress = 0.0f;
    if (building)
        renderBuild (s, bpm, numSamples, lastProgress);

    if (! building)
        tailSamples = std::max (0, tailSamples - numSamples);

    RiserStatus status;
    for (int c = 0; c < output.getNumChannels(); ++c)
    {
        const auto* source = mixBuffer.getReadPointer (std::min (c, 1));
        auto* dest = output.getWritePointer (c);
        for (int i = 0; i < numSamples; ++i)
        {
            dest[i] = std::tanh (source[i] * outGain);
            status.peak = std::max (status.peak, std::abs (dest[i]));
        }
    }

    status.building = building;
    status.progress = building ? lastProgress : 0.0f;
    return status;
}
} // namespace vorn
