#pragma once

#include "BandLimitedStep.h"
#include "Dsp.h"
#include "FmBell.h"
#include "RiserSettings.h"
#include "TptFilter.h"

#include <array>

namespace vorn
{
// The pitch layer's oscillators: seven saw phases, the first of which drives every other wave,
// and the FM bell's modulator. The saws and the square jump; each jump is drawn as a band-limited
// step, whose ringing starts before the jump, so every wave comes out latency samples late
// (0.17 ms at 48 kHz), through one delay line, so a change of wave in mid-build joins up.
struct PitchOscillator
{
    enum Wave { saw, supersaw, square, sine, fmBell };
    static constexpr int latency = BandLimitedStep::halfWidth;

    double sampleRate = 44100.0;
    std::array<float, 7> oscPhases {};
    float fmPhase = 0.0f;

    void prepare (double newSampleRate) noexcept;

    // Every build starts from the same supersaw waveform, with nothing in the delay line.
    void resetPhases() noexcept;
    // The phases of a build whose first saw has moved by cycles since its start (wave held
    // throughout), as the phases' own steps would have left them but for their rounding.
    void setPhases (double cycles, int wave) noexcept;

    // Spreads the supersaw: detune and panning of its seven saws.
    void setWidth (float newWidth) noexcept;

    // At a control point: the FM bell's index and pitch at both ends of the stretch that follows.
    // The bell's levels are worked out only if the bell plays in the stretch.
    void planStretch (float indexStart, float indexEnd, float hzStart, float hzEnd) noexcept;

    // One raw stereo sample of the wave at phase increment dt; advances the phases the wave uses.
    void next (int wave, float dt, float& left, float& right) noexcept;
    // The same for numSamples samples.
    void render (int wave, const float* dt, int numSamples, float* left, float* right) noexcept;

private:
    void renderPart (int wave, const float* dt, int numSamples, float* left, float* right) noexcept;
    // Spreads a jump between sample i and the next (after fraction of the sample) over the delay line.
    void addJump (int i, float fraction, float jumpLeft, float jumpRight) noexcept;

    float width = 0.0f;
    std::array<float, 7> detune { 1, 1, 1, 1, 1, 1, 1 };
    std::array<float, 7> leftGain { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
    std::array<float, 7> rightGain { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };

    // delayLeft[latency + i] holds the naive wave of sample i of the part being rendered, and
    // jumpsLeft[latency + i] the ringing of every jump near it; the part's output is the sum of
    // both lines' first numSamples samples.
    static constexpr size_t partLength = CurveStretch::length;
    std::array<float, partLength + latency> delayLeft {}, delayRight {};
    std::array<float, partLength + 2 * latency + 2> jumpsLeft {}, jumpsRight {};
    const BandLimitedStep* step = &BandLimitedStep::get();

    FmBell bell;
    std::array<float, 4> bellStretch {}; // index and Hz at the stretch's start and end
    bool bellPlanned = false;
    int stretchPosition = 0; // samples rendered since the control point
};

// The pitch layer ("Tono"): a voice that glides around the played note through a low-pass that
// opens as the build advances.
class PitchLayer
{
public:
    void prepare (double sampleRate);
    // A new build: the same waveform phases, no filter memory.
    void start() noexcept;
    // The phase increment over a stretch: a line, when that stays within 0.05 cent of the curve,
    // or else worked out sample by sample.
    struct IncrementLine
    {
        bool exact = true;
        float start = 0.0f, slope = 0.0f;
    };
    IncrementLine planIncrement (const RiserSettings& s, int note, const CurveStretch& shape) const noexcept;

    // At a control point: the low-pass follows the progress p; the phase increment over the
    // stretch that follows is newLine (planned from the pitch curve's shape), and the FM bell's
    // brightness follows from the progress at its end (p + step per sample).
    void update (const RiserSettings& s, float p, float step, int note, const CurveStretch& shape,
                 const IncrementLine& newLine);
    // How far the first saw's phase moves over a whole stretch planned from shape and line;
    // progress (the stretch's progress per sample) is read only where the increment is worked out
    // sample by sample.
    double stretchAdvance (const RiserSettings& s, int note, const CurveStretch& shape, const IncrementLine& line,
                           const float* progress) const noexcept;
    // Writes numSamples stereo samples of the raw wave (at most the rest of the stretch) from
    // sample first of the stretch; shape (the pitch curve) per sample.
    void render (const RiserSettings& s, int note, int first, const float* shape, int numSamples,
                 float* left, float* right) noexcept;
    // Low-passes one rendered sample and sets its level. Its own pass would wait on the filter's
    // feedback at every sample; sample by sample it overlaps the other layers' work.
    void filter (const RiserSettings& s, float& left, float& right) noexcept
    {
        const float level = s.mixPitch * 0.5f;
        left = lowpass.processSample (0, left) * level;
        right = lowpass.processSample (1, right) * level;
    }

    // The phase increment at sample k of the stretch, where the pitch curve is shape; not yet
    // held to 0.45.
    float increment (const RiserSettings& s, int note, int k, float shape) const noexcept
    {
        return line.exact ? incrementAt (s, note, shape) : line.start + line.slope * (float) k;
    }

    PitchOscillator oscillator;

private:
    float incrementAt (const RiserSettings& s, int note, float shape) const noexcept
    {
        const float semitones = s.pitchStart + (s.pitchEnd - s.pitchStart) * shape + (float) (note - 69);
        return 440.0f * std::exp2 (semitones * (1.0f / 12.0f)) * inverseSampleRate;
    }

    TptFilter lowpass;
    float inverseSampleRate = 1.0f / 44100.0f;
    IncrementLine line; // of the stretch being rendered
};
} // namespace vorn
