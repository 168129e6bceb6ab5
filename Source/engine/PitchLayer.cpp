#include "PitchLayer.h"

namespace vorn
{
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

//==============================================================================
void PitchLayer::prepare (double sampleRate)
{
    lowpass.prepare (sampleRate);
    lowpass.reset();
    lowpass.setType (TptFilter::Type::lowpass);
    oscillator.sampleRate = sampleRate;
    inverseSampleRate = (float) (1.0 / sampleRate);
    oscillator.resetPhases();
}

void PitchLayer::start() noexcept
{
    oscillator.resetPhases();
    lowpass.reset();
}

void PitchLayer::update (const RiserSettings& s, float p, int note, const CurveStretch& shape)
{
    oscillator.setWidth (s.pitchWidth);
    lowpass.setCutoffFrequency (limitCutoff (150.0f * std::pow (120.0f, (0.35f + 0.65f * p) * s.pitchFilter), 60.0f,
                                             oscillator.sampleRate));

    exactIncrement = shape.exact;
    if (! exactIncrement)
    {
        constexpr int last = CurveStretch::length - 1, middle = CurveStretch::length / 2;
        incrementStart = incrementAt (s, note, shape.start);
        incrementSlope = (incrementAt (s, note, shape.start + shape.slope * (float) last) - incrementStart) / (float) last;
        const float atMiddle = incrementAt (s, note, shape.start + shape.slope * (float) middle);
        exactIncrement = std::abs (atMiddle - (incrementStart + incrementSlope * (float) middle)) > atMiddle * 2.9e-5f;
    }
}

void PitchLayer::render (const RiserSettings& s, int note, int first, const float* p, const float* shape, int numSamples,
                         float* left, float* right) noexcept
{
    const float level = s.mixPitch * 0.5f;
    for (int i = 0; i < numSamples; ++i)
    {
        // never above 0.45 times the sample rate, so a high pitch stops rising instead of folding back
        const float dt = juce::jlimit (0.0f, 0.45f, increment (s, note, first + i, shape[i]));

        float l = 0.0f, r = 0.0f;
        oscillator.next (s.pitchWave, dt, p[i], l, r);
        left[i] = lowpass.processSample (0, l) * level;
        right[i] = lowpass.processSample (1, r) * level;
    }
}
} // namespace vorn
