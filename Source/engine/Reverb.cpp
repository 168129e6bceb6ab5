/*
 * Adds reverb to a stereo block in place: the scaled mono sum runs through eight parallel combs
 * per channel, their sum through four all-passes in series, and both channels' results are mixed
 * with the dry signal. processStereo goes sample by sample while a gain still glides; after that,
 * SSE builds work in stretches that end at the nearest line wrap, and other builds stay with the
 * scalar step. Both paths share the delay lines and the combs' damping memory, so they can take
 * over from each other in mid-block.
 */
#include "Reverb.h"

#include <algorithm>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
 #include <xmmintrin.h>
 #define VORN_REVERB_SSE 1
#else
 // processStretch is then neither defined nor called; processStereo keeps to the scalar loop.
 #define VORN_REVERB_SSE 0
#endif

namespace vorn
{
namespace
{
// Pushes a value that might be denormal through zero's neighbourhood, as the library does on
// Intel: the values stay the library's to the last bit.
inline void undenormalise (float& x) noexcept
{
#if JUCE_INTEL
    // Floats near 0.1 lie about 7.5e-9 apart, so a value such as 1e-20 is rounded away and comes
    // back as exactly 0. The two steps must stay separate: folding them together would undo the
    // effect.
    x += 0.1f;
    x -= 0.1f;
#else
    juce::ignoreUnused (x);
#endif
}

// One comb step at slot: returns what the line held there and writes back the input with the
// damped feedback.
inline float combStep (float* slot, float& last, float input, float damping, float feedback) noexcept
{
    const float output = *slot;
    // A one-pole low-pass in the feedback path. With damping 0.2, feedback 0.84, no input and last
    // at 0, a stored 1 makes last 0.8 and writes back 0.672.
    last = (output * (1.0f - damping)) + (last * damping);
    undenormalise (last);
    float written = input + (last * feedback);
    undenormalise (written);
    *slot = written;
    return output;
}

// One all-pass step at slot.
inline float allPassStep (float* slot, float input) noexcept
{
    const float buffered = *slot;
    // An impulse of 1 into an empty line comes out as -1 at once, then as 1, 0.5, 0.25 and so on,
    // one line length apart.
    float written = input + (buffered * 0.5f);
    undenormalise (written);
    *slot = written;
    return buffered - input;
}

// A channel's output: its own reverb, the other channel's, and its dry signal.
inline float mixed (float own, float other, float dry, float wet1, float wet2, float dryGain) noexcept
{
    return own * wet1 + other * wet2 + dry * dryGain;
}
} // namespace

Reverb::Reverb()
{
    // The targets come first because setSampleRate ends by jumping each gain to its target, so the
    // first block starts on the default settings without a glide.
    setParameters ({});
    setSampleRate (44100.0);
}

void Reverb::DelayLine::setSize (int size)
{
    if (size != (int) buffer.size())
    {
        buffer.assign ((size_t) juce::jmax (1, size), 0.0f);
        index = 0;
    }
}

void Reverb::setParameters (const Parameters& p) noexcept
{
    const float wet = p.wetLevel * 3.0f;
    dryGain.setTargetValue (p.dryLevel * 2.0f);
    // Width splits the wet level between a channel's own reverb and the other's: 1 gives all of it
    // to its own, 0 gives half to each, which makes both sides' reverb equal.
    wetGain1.setTargetValue (0.5f * wet * (1.0f + p.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - p.width));

    const bool frozen = p.freezeMode >= 0.5f;
    inputGain = frozen ? 0.0f : 0.015f;
    damping.setTargetValue (frozen ? 0.0f : p.damping * 0.4f);
    // Room size 0 to 1 maps to 0.7 to 0.98, below 1 so that the tail dies away. Frozen, the combs
    // recirculate undamped at exactly 1 with no new input, so the tail holds.
    feedback.setTargetValue (frozen ? 1.0f : p.roomSize * 0.28f + 0.7f);
}

void Reverb::setSampleRate (double sampleRate)
{
    static constexpr int combTunings[] { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 }; // at 44100 Hz
    static constexpr int allPassTunings[] { 556, 441, 341, 225 };
    constexpr int stereoSpread = 23;
    const int rate = (int) sampleRate;

    for (int c = 0; c < 2; ++c)
    {
        const int spread = c == 0 ? 0 : stereoSpread;
        // Multiplying before the integer division keeps the precision: at 48 kHz the first comb
        // gets 48000 * 1116 / 44100 = 1214 samples on the left and 1239 on the right.
        for (int i = 0; i < numCombs; ++i)
            channels[(size_t) c].combs[(size_t) i].line.setSize (rate * (combTunings[i] + spread) / 44100);
        for (int i = 0; i < numAllPasses; ++i)
            channels[(size_t) c].allPasses[(size_t) i].setSize (rate * (allPassTunings[i] + spread) / 44100);
    }
    reset();

    for (auto* value : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        value->reset (sampleRate, 0.01);
}

void Reverb::reset() noexcept
{
    // The positions stay where they are, since in a line of zeros no position differs from
    // another. The gains and their glides are untouched too.
    for (auto& channel : channels)
    {
        for (auto& comb : channel.combs)
        {
            std::fill (comb.line.buffer.begin(), comb.line.buffer.end(), 0.0f);
            comb.last = 0.0f;
        }
        for (auto& allPass : channel.allPasses)
            std::fill (allPass.buffer.begin(), allPass.buffer.end(), 0.0f);
    }
}

bool Reverb::isGliding() const noexcept
{
    // One gliding gain is enough to keep the per-sample path; those that have arrived just return
    // their target from getNextValue.
    return damping.isSmoothing() || feedback.isSmoothing() || dryGain.isSmoothing() || wetGain1.isSmoothing()
        || wetGain2.isSmoothing();
}

Reverb::Gains Reverb::nextGains() noexcept
{
    // in the library's order: damping and feedback before the combs, the output gains after
    const float damp = damping.getNextValue();
    const float fb = feedback.getNextValue();
    const float dry = dryGain.getNextValue();
    const float wet1 = wetGain1.getNextValue();
    return { damp, fb, dry, wet1, wetGain2.getNextValue() };
}

inline void Reverb::processSample (float& left, float& right, const Gains& gains) noexcept
{
    const float input = (left + right) * inputGain;
    float out[2] {};
    // Both channels get the same input and differ only in line lengths. Both must be finished
    // before mixing, because each output needs the two of them.
    for (size_t c = 0; c < 2; ++c)
    {
        auto& channel = channels[c];
        for (auto& comb : channel.combs)
        {
            out[c] += combStep (comb.line.at(), comb.last, input, gains.damping, gains.feedback);
            comb.line.advance();
        }
        for (auto& allPass : channel.allPasses)
        {
            out[c] = allPassStep (allPass.at(), out[c]);
            allPass.advance();
        }
    }
    left = mixed (out[0], out[1], left, gains.wet1, gains.wet2, gains.dry);
    right = mixed (out[1], out[0], right, gains.wet1, gains.wet2, gains.dry);
}

void Reverb::processStereo (float* left, float* right, int numSamples) noexcept
{
    int i = 0;
    for (; i < numSamples && isGliding(); ++i)
    {
        const auto gains = nextGains();
        processSample (left[i], right[i], gains);
    }

    // Read after the glide loop: if samples are left, every gain has reached its target. If the
    // block ended in mid-glide, these values go unused and the next block resumes the glide.
    const Gains steady { damping.getCurrentValue(), feedback.getCurrentValue(), dryGain.getCurrentValue(),
                         wetGain1.getCurrentValue(), wetGain2.getCurrentValue() };
#if VORN_REVERB_SSE
    while (i < numSamples)
    {
        // At 44.1 kHz with all lines at their start, the first stretches are 225, 23 and 93
        // samples: the shortest left all-pass wraps, then its right twin at 248, then the left one
        // of 341.
        const int n = std::min ({ numSamples - i, samplesBeforeAWrap(), maxStretch });
        processStretch (left + i, right + i, n, steady);
        advanceLines (n);
        i += n;
    }
#else
    for (; i < numSamples; ++i)
        processSample (left[i], right[i], steady);
#endif
}

int Reverb::samplesBeforeAWrap() const noexcept
{
    int n = std::numeric_limits<int>::max();
    for (const auto& channel : channels)
    {
        for (const auto& comb : channel.combs)
            n = std::min (n, comb.line.samplesBeforeWrap());
        for (const auto& allPass : channel.allPasses)
            n = std::min (n, allPass.samplesBeforeWrap());
    }
    return n;
}

void Reverb::advanceLines (int numSamples) noexcept
{
    // Every line moves by the same count, which must not exceed samplesBeforeAWrap: advance
    // returns to 0 at the end and would drop any overshoot.
    for (auto& channel : channels)
    {
        for (auto& comb : channel.combs)
            comb.line.advance (numSamples);
        for (auto& allPass : channel.allPasses)
            allPass.advance (numSamples);
    }
}

#if VORN_REVERB_SSE
// A stretch in which no delay line wraps. Within it, a value read from a line was written before
// the stretch began, so everything but each comb's damping (a one-sample feedback) can be worked
// on four samples at a time; the damping runs in four combs at once instead, with the samples
// transposed between the two forms. Every operation is the library's, in its order.
void Reverb::processStretch (float* left, float* right, int n, const Gains& g) noexcept
{
    // The stack buffers hold maxStretch samples, so n may not be larger. They are aligned for the
    // aligned loads and stores below; the delay lines start at arbitrary positions and need the
    // unaligned ones.
    alignas (16) float input[maxStretch];
    alignas (16) float out[2][maxStretch];
    for (int k = 0; k < n; ++k)
        input[k] = (left[k] + right[k]) * inputGain;

    const __m128 damp = _mm_set1_ps (g.damping), undamp = _mm_set1_ps (1.0f - g.damping);
    const __m128 feedbackGain = _mm_set1_ps (g.feedback), tenth = _mm_set1_ps (0.1f);
    const auto undenormalised = [tenth] (__m128 x) { return _mm_sub_ps (_mm_add_ps (x, tenth), tenth); };

    float* lines[2][numCombs];
    __m128 last[2][2];
    for (size_t c = 0; c < 2; ++c)
    {
        auto& combs = channels[c].combs;
        for (size_t j = 0; j < numCombs; ++j)
            lines[c][j] = combs[j].line.at();
        for (size_t q = 0; q < 2; ++q)
            last[c][q] = _mm_setr_ps (combs[4 * q].last, combs[4 * q + 1].last, combs[4 * q + 2].last, combs[4 * q + 3].last);
    }

    // The largest multiple of four in n: 23 samples give 20 in vectors and 3 in the scalar tail.
    const int whole = n & ~3;
    for (int k = 0; k < whole; k += 4)
    {
        const __m128 in = _mm_load_ps (input + k);
        for (size_t c = 0; c < 2; ++c)
        {
            __m128 sum = _mm_setzero_ps();
            for (size_t q = 0; q < 2; ++q)
            {
                float* const* line = lines[c] + 4 * q;
                // v[j]: four samples of comb j
                __m128 v0 = _mm_loadu_ps (line[0] + k), v1 = _mm_loadu_ps (line[1] + k);
                __m128 v2 = _mm_loadu_ps (line[2] + k), v3 = _mm_loadu_ps (line[3] + k);
                // Added comb by comb, in the scalar loop's order, because float addition in
                // another order can round differently.
                sum = _mm_add_ps (_mm_add_ps (_mm_add_ps (_mm_add_ps (sum, v0), v1), v2), v3);

                // v[s]: sample s of the four combs; damped in turn, then turned back
                _MM_TRANSPOSE4_PS (v0, v1, v2, v3);
                __m128 l = last[c][q];
                // Each call leaves its result in l for the next one, so the four calls must run in
                // sample order.
                const auto damped = [&] (__m128 x) { return l = undenormalised (_mm_add_ps (_mm_mul_ps (x, undamp), _mm_mul_ps (l, damp))); };
                v0 = damped (v0);
                v1 = damped (v1);
                v2 = damped (v2);
                v3 = damped (v3);
                last[c][q] = l;
                _MM_TRANSPOSE4_PS (v0, v1, v2, v3);

                const auto written = [&] (__m128 lastOfComb) { return undenormalised (_mm_add_ps (in, _mm_mul_ps (lastOfComb, feedbackGain))); };
                // After the second transpose v0 holds comb 0's damped values for samples k to k +
                // 3, matching the four inputs in in.
                _mm_storeu_ps (line[0] + k, written (v0));
                _mm_storeu_ps (line[1] + k, written (v1));
                _mm_storeu_ps (line[2] + k, written (v2));
                _mm_storeu_ps (line[3] + k, written (v3));
            }
            _mm_store_ps (out[c] + k, sum);
        }
    }

    for (size_t c = 0; c < 2; ++c)
    {
        auto& combs = channels[c].combs;
        for (size_t q = 0; q < 2; ++q)
        {
            alignas (16) float lanes[4];
            // The damping memory goes back to the combs before the tail, where combStep carries on
            // from it.
            _mm_store_ps (lanes, last[c][q]);
            for (size_t j = 0; j < 4; ++j)
                combs[4 * q + j].last = lanes[j];
        }
        // the last few samples one at a time
        for (int k = whole; k < n; ++k)
        {
            float sum = 0.0f;
            for (size_t j = 0; j < numCombs; ++j)
                sum += combStep (lines[c][j] + k, combs[j].last, input[k], g.damping, g.feedback);
            out[c][k] = sum;
        }

        // the all-passes in series, each over the whole stretch
        const __m128 half = _mm_set1_ps (0.5f);
        // Each all-pass overwrites x with its output, which is the next one's input. Whole
        // stretches are possible because no line position is read again before the stretch ends.
        for (auto& allPass : channels[c].allPasses)
        {
            float* line = allPass.at();
            float* x = out[c];
            int k = 0;
            for (; k < whole; k += 4)
            {
                const __m128 buffered = _mm_loadu_ps (line + k), in = _mm_load_ps (x + k);
                _mm_storeu_ps (line + k, undenormalised (_mm_add_ps (in, _mm_mul_ps (buffered, half))));
                _mm_store_ps (x + k, _mm_sub_ps (buffered, in));
            }
            for (; k < n; ++k)
                x[k] = allPassStep (line + k, x[k]);
        }
    }

    // The block is overwritten only now, so left and right still hold the dry signal for the mix.
    for (int k = 0; k < n; ++k)
    {
        const float outL = out[0][k], outR = out[1][k];
        left[k] = mixed (outL, outR, left[k], g.wet1, g.wet2, g.dry);
        right[k] = mixed (outR, outL, right[k], g.wet1, g.wet2, g.dry);
    }
}
#endif
} // namespace vorn
