#include "PitchLayer.h"

namespace vorn
{
void PitchOscillator::resetPhases() noexcept
{
    oscPhases = { 0.000627069f, 0.117760f, 0.854820f, 0.568981f, 0.372520f, 0.00103691f, 0.616337f };
    fmPhase = 0.0f;
    delayLeft.fill (0.0f);
    delayRight.fill (0.0f);
    jumpsLeft.fill (0.0f);
    jumpsRight.fill (0.0f);
}

void PitchOscillator::setPhases (double cycles, int wave) noexcept
{
    const auto fraction = [] (double x)
    {
        const auto f = (float) (x - std::floor (x));
        return f < 1.0f ? f : 0.0f;
    };
    resetPhases();
    if (wave == supersaw)
        for (size_t k = 0; k < oscPhases.size(); ++k)
            oscPhases[k] = fraction ((double) oscPhases[k] + (double) detune[k] * cycles);
    else
        oscPhases[0] = fraction ((double) oscPhases[0] + cycles);
    if (wave == fmBell)
        fmPhase = fraction (3.5 * cycles);
}

void PitchOscillator::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    bell.prepare (sampleRate);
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

void PitchOscillator::planStretch (float indexStart, float indexEnd, float hzStart, float hzEnd) noexcept
{
    bellStretch = { indexStart, indexEnd, hzStart, hzEnd };
    bellPlanned = false;
    stretchPosition = 0;
}

void PitchOscillator::next (int wave, float dt, float& left, float& right) noexcept
{
    render (wave, &dt, 1, &left, &right);
}

// In parts of at most a stretch, so that the delay line holds every part.
void PitchOscillator::render (int wave, const float* dt, int numSamples, float* left, float* right) noexcept
{
    constexpr int most = CurveStretch::length;
    for (int done = 0; done < numSamples; done += most)
        renderPart (wave, dt + done, std::min (most, numSamples - done), left + done, right + done);
}

void PitchOscillator::addJump (int i, float fraction, float jumpLeft, float jumpRight) noexcept
{
    // the samples from latency - 1 before the jump to latency after it; the step is 0 or 1 beyond
    for (int j = 1 - latency; j <= latency; ++j)
    {
        const float r = step->residual ((float) j - fraction, j >= 1);
        const auto at = (size_t) (latency + i + j);
        jumpsLeft[at] += jumpLeft * r;
        jumpsRight[at] += jumpRight * r;
    }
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
// Drops a line's first n samples, moving the rest to the front and filling in zeros behind.
template <size_t length>
void moveForward (std::array<float, length>& line, int n) noexcept
{
    std::copy (line.begin() + n, line.end(), line.begin());
    std::fill (line.end() - n, line.end(), 0.0f);
}
} // namespace

// First the phases, one sample after the other (the supersaw's seven side by side), spreading each
// jump over the delay line as it passes; then the naive wave from the phases, which has no branch
// and vectorises. The jumps reach each sample of the line in the order they happen and the naive
// wave joins them as the sample leaves, so a build sounds the same to the last bit however the
// host's blocks cut it.
void PitchOscillator::renderPart (int wave, const float* dt, int n, float* left, float* right) noexcept
{
    std::array<float, CurveStretch::length> phases;
    float* const naiveLeft = delayLeft.data() + latency;
    float* const naiveRight = delayRight.data() + latency;
    switch (wave)
    {
        case saw:
        {
            float t = oscPhases[0];
            for (int i = 0; i < n; ++i)
            {
                phases[(size_t) i] = t;
                const float before = t;
                t += dt[i];
                if (t > 1.0f) // the saw falls from 1 to -1 when the phase wraps
                {
                    t -= 1.0f;
                    addJump (i, (1.0f - before) / dt[i], -2.0f, -2.0f);
                }
            }
            oscPhases[0] = t;
            for (int i = 0; i < n; ++i)
                naiveLeft[i] = naiveRight[i] = 2.0f * phases[(size_t) i] - 1.0f;
            break;
        }
        case supersaw: // seven detuned saws panned across the field, at 0.3 each
        {
            std::array<std::array<float, CurveStretch::length>, 7> sawPhases;
            std::array<float, 7> leftWeight, rightWeight;
            for (size_t k = 0; k < 7; ++k)
            {
                leftWeight[k] = 0.3f * leftGain[k];
                rightWeight[k] = 0.3f * rightGain[k];
            }
            for (int i = 0; i < n; ++i)
                for (size_t k = 0; k < 7; ++k)
                {
                    float& t = oscPhases[k];
                    sawPhases[k][(size_t) i] = t;
                    const float increment = dt[i] * detune[k];
                    const float before = t;
                    t += increment;
                    if (t > 1.0f)
                    {
                        t -= 1.0f;
                        addJump (i, (1.0f - before) / increment, -2.0f * leftWeight[k], -2.0f * rightWeight[k]);
                    }
                }
            std::fill (naiveLeft, naiveLeft + n, 0.0f);
            std::fill (naiveRight, naiveRight + n, 0.0f);
            for (size_t k = 0; k < 7; ++k)
                for (int i = 0; i < n; ++i)
                {
                    const float s = 2.0f * sawPhases[k][(size_t) i] - 1.0f;
                    naiveLeft[i] += leftWeight[k] * s;
                    naiveRight[i] += rightWeight[k] * s;
                }
            break;
        }
        case square: // +0.7 for the first half of the phase, -0.7 for the second; both edges band-limited
        {
            float t = oscPhases[0];
            for (int i = 0; i < n; ++i)
            {
                phases[(size_t) i] = t;
                const float before = t;
                t += dt[i];
                if (before < 0.5f && t >= 0.5f)
                    addJump (i, (0.5f - before) / dt[i], -1.4f, -1.4f);
                if (t > 1.0f)
                {
                    t -= 1.0f;
                    addJump (i, (1.0f - before) / dt[i], 1.4f, 1.4f);
                }
            }
            oscPhases[0] = t;
            for (int i = 0; i < n; ++i)
                naiveLeft[i] = naiveRight[i] = phases[(size_t) i] < 0.5f ? 0.7f : -0.7f;
            break;
        }
        case sine:
            trackPhase (oscPhases[0], dt, n, phases.data());
            for (int i = 0; i < n; ++i)
                naiveLeft[i] = naiveRight[i] = sinTwoPi (phases[(size_t) i]);
            break;
        case fmBell: // sidebands up to the top of the audible band; the index rises from 1 to 7 over the build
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
            if (! bellPlanned)
            {
                bell.plan (bellStretch[0], bellStretch[1], bellStretch[2], bellStretch[3], CurveStretch::length);
                bellPlanned = true;
            }
            bell.render (phases.data(), modulatorPhases.data(), n, stretchPosition, naiveLeft);
            std::copy (naiveLeft, naiveLeft + n, naiveRight);
            break;
        }
        default:
            std::fill (naiveLeft, naiveLeft + n, 0.0f);
            std::fill (naiveRight, naiveRight + n, 0.0f);
            break;
    }

    for (int i = 0; i < n; ++i)
    {
        left[i] = delayLeft[(size_t) i] + jumpsLeft[(size_t) i];
        right[i] = delayRight[(size_t) i] + jumpsRight[(size_t) i];
    }
    // what lies beyond this part moves to the front of the lines
    for (auto* line : { &delayLeft, &delayRight })
        moveForward (*line, n);
    for (auto* line : { &jumpsLeft, &jumpsRight })
        moveForward (*line, n);
    stretchPosition += n;
}

//==============================================================================
void PitchLayer::prepare (double sampleRate)
{
    lowpass.prepare (sampleRate);
    lowpass.setType (TptFilter::Type::lowpass);
    oscillator.prepare (sampleRate);
    inverseSampleRate = (float) (1.0 / sampleRate);
    oscillator.resetPhases();
}

void PitchLayer::start() noexcept
{
    oscillator.resetPhases();
    lowpass.reset();
}

PitchLayer::IncrementLine PitchLayer::planIncrement (const RiserSettings& s, int note, const CurveStretch& shape) const noexcept
{
    IncrementLine result;
    result.exact = shape.exact;
    if (! result.exact)
    {
        constexpr int last = CurveStretch::length - 1, middle = CurveStretch::length / 2;
        result.start = incrementAt (s, note, shape.start);
        result.slope = (incrementAt (s, note, shape.start + shape.slope * (float) last) - result.start) / (float) last;
        const float atMiddle = incrementAt (s, note, shape.start + shape.slope * (float) middle);
        result.exact = std::abs (atMiddle - (result.start + result.slope * (float) middle)) > atMiddle * 2.9e-5f;
    }
    return result;
}

void PitchLayer::update (const RiserSettings& s, float p, float step, int note, const CurveStretch& shape,
                         const IncrementLine& newLine)
{
    oscillator.setWidth (s.pitchWidth);
    lowpass.setCutoffFrequency (limitCutoff (150.0f * std::pow (120.0f, (0.35f + 0.65f * p) * s.pitchFilter), 60.0f,
                                             oscillator.sampleRate));
    line = newLine;

    // the bell brightens from index 1 to 7 over the build
    constexpr auto length = (float) CurveStretch::length;
    const float pEnd = std::min (p + step * length, 1.0f);
    const auto hz = [this, &s, note] (float curve)
    { return juce::jlimit (0.0f, 0.45f, incrementAt (s, note, curve)) * (float) oscillator.sampleRate; };
    oscillator.planStretch (1.0f + 6.0f * p, 1.0f + 6.0f * pEnd, hz (shape.start), hz (shape.start + shape.slope * length));
}

double PitchLayer::stretchAdvance (const RiserSettings& s, int note, const CurveStretch& shape,
                                   const IncrementLine& plan, const float* progress) const noexcept
{
    constexpr int length = CurveStretch::length;
    const auto held = [] (float dt) { return juce::jlimit (0.0f, 0.45f, dt); };
    if (plan.exact)
    {
        double sum = 0.0;
        for (int k = 0; k < length; ++k)
            sum += held (incrementAt (s, note, shape.at (k, progress[k])));
        return sum;
    }
    const float last = plan.start + plan.slope * (float) (length - 1);
    if (plan.start >= 0.0f && plan.start <= 0.45f && last >= 0.0f && last <= 0.45f)
        return (double) length * plan.start + (double) plan.slope * ((length - 1) * length / 2.0);
    double sum = 0.0;
    for (int k = 0; k < length; ++k)
        sum += held (plan.start + plan.slope * (float) k);
    return sum;
}

void PitchLayer::render (const RiserSettings& s, int note, int first, const float* shape, int numSamples,
                         float* left, float* right) noexcept
{
    // never above 0.45 times the sample rate, so a high pitch stops rising instead of folding back
    std::array<float, CurveStretch::length> dt;
    for (int i = 0; i < numSamples; ++i)
        dt[(size_t) i] = juce::jlimit (0.0f, 0.45f, increment (s, note, first + i, shape[i]));
    oscillator.render (s.pitchWave, dt.data(), numSamples, left, right);
}

} // namespace vorn
