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
    render (wave, &dt, &progress, 1, &left, &right);
}

// One loop per wave, in two passes over at most a stretch: first the phases, one sample after the
// other, then the wave from them, which has no branch and vectorises.
void PitchOscillator::render (int wave, const float* dt, const float* progress, int numSamples,
                              float* left, float* right) noexcept
{
    constexpr int most = CurveStretch::length;
    for (int done = 0; done < numSamples; done += most)
        renderPart (wave, dt + done, progress + done, std::min (most, numSamples - done), left + done, right + done);
}

namespace
{
// The phase before each sample, advancing by increments; the phase after the last is kept.
void trackPhase (float& phase, const float* increments, int numSamples, float* phases) noexcept
{
    float t = phase;
    for (int i = 0; i < numSamples; ++i)
    {
        phases[i] = t;
        advancePhase (t, increments[i]);
    }
    phase = t;
}
} // namespace

void PitchOscillator::renderPart (int wave, const float* dt, const float* progress, int n, float* left,
                                  float* right) noexcept
{
    std::array<float, CurveStretch::length> phases;
    switch (wave)
    {
        case saw:
            trackPhase (oscPhases[0], dt, n, phases.data());
            for (int i = 0; i < n; ++i)
                left[i] = right[i] = blepSaw (phases[(size_t) i], dt[i]);
            break;
        case supersaw: // seven detuned saws panned across the field, one after the other
        {
            // the seven phases advance side by side, so that their running sums overlap
            std::array<std::array<float, CurveStretch::length>, 7> sawPhases, sawIncrements;
            auto running = oscPhases;
            for (int i = 0; i < n; ++i)
                for (size_t k = 0; k < 7; ++k)
                {
                    const float increment = dt[i] * detune[k];
                    sawIncrements[k][(size_t) i] = increment;
                    sawPhases[k][(size_t) i] = running[k];
                    advancePhase (running[k], increment);
                }
            oscPhases = running;

            std::fill (left, left + n, 0.0f);
            std::fill (right, right + n, 0.0f);
            for (size_t k = 0; k < 7; ++k)
            {
                const float leftWeight = leftGain[k], rightWeight = rightGain[k];
                for (int i = 0; i < n; ++i)
                {
                    const float s = blepSaw (sawPhases[k][(size_t) i], sawIncrements[k][(size_t) i]);
                    left[i] += leftWeight * s;
                    right[i] += rightWeight * s;
                }
            }
            for (int i = 0; i < n; ++i)
            {
                left[i] *= 0.3f;
                right[i] *= 0.3f;
            }
            break;
        }
        case square: // both edges corrected
            trackPhase (oscPhases[0], dt, n, phases.data());
            for (int i = 0; i < n; ++i)
            {
                const float t = phases[(size_t) i];
                float u = t + 0.5f;
                u -= u >= 1.0f ? 1.0f : 0.0f; // the fraction of u: t is within 0..1
                left[i] = right[i] = 0.7f * ((t < 0.5f ? 1.0f : -1.0f) + polyBlep (t, dt[i]) - polyBlep (u, dt[i]));
            }
            break;
        case sine:
            trackPhase (oscPhases[0], dt, n, phases.data());
            for (int i = 0; i < n; ++i)
                left[i] = right[i] = sinTwoPi (phases[(size_t) i]);
            break;
        case fmBell: // the modulation index rises from 1 to 7 over the build
        {
            std::array<float, CurveStretch::length> modulatorPhases;
            trackPhase (oscPhases[0], dt, n, phases.data());
            for (int i = 0; i < n; ++i)
            {
                modulatorPhases[(size_t) i] = fmPhase;
                advancePhase (fmPhase, 3.5f * dt[i]);
                if (fmPhase > 1.0f) // 3.5 * dt can pass a whole cycle near the top
                    fmPhase -= std::floor (fmPhase);
            }
            for (int i = 0; i < n; ++i)
            {
                constexpr float turnsPerRadian = 1.0f / juce::MathConstants<float>::twoPi;
                const float index = fmIndex (1.0f + 6.0f * progress[i], dt[i]);
                left[i] = right[i] = sinTwoPi (phases[(size_t) i] + index * sinTwoPi (modulatorPhases[(size_t) i]) * turnsPerRadian);
            }
            break;
        }
        default:
            std::fill (left, left + n, 0.0f);
            std::fill (right, right + n, 0.0f);
            break;
    }
}

//==============================================================================
void PitchLayer::prepare (double sampleRate)
{
    lowpass.prepare (sampleRate);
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
    // never above 0.45 times the sample rate, so a high pitch stops rising instead of folding back
    std::array<float, CurveStretch::length> dt;
    for (int i = 0; i < numSamples; ++i)
        dt[(size_t) i] = juce::jlimit (0.0f, 0.45f, increment (s, note, first + i, shape[i]));
    oscillator.render (s.pitchWave, dt.data(), p, numSamples, left, right);

}

} // namespace vorn
