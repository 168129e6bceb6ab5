#pragma once

#include "Dsp.h"
#include "RiserSettings.h"
#include "TptFilter.h"

#include <array>

namespace vorn
{
// The pitch layer's oscillators: seven saw phases, the first of which drives every other wave,
// and the FM bell's modulator.
struct PitchOscillator
{
    enum Wave { saw, supersaw, square, sine, fmBell };

    double sampleRate = 44100.0;
    std::array<float, 7> oscPhases {};
    float fmPhase = 0.0f;

    // Every build starts from the same supersaw waveform.
    void resetPhases() noexcept;

    // Spreads the supersaw: detune and panning of its seven saws.
    void setWidth (float newWidth) noexcept;

    // One raw stereo sample of the wave at phase increment dt; advances the phases the wave uses.
    // progress brightens the FM bell.
    void next (int wave, float dt, float progress, float& left, float& right) noexcept;
    // The same for numSamples samples.
    void render (int wave, const float* dt, const float* progress, int numSamples, float* left, float* right) noexcept;

private:
    void renderPart (int wave, const float* dt, const float* progress, int numSamples, float* left, float* right) noexcept;

    float width = 0.0f;
    std::array<float, 7> detune { 1, 1, 1, 1, 1, 1, 1 };
    std::array<float, 7> leftGain { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
    std::array<float, 7> rightGain { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
};

// The pitch layer ("Tono"): a voice that glides around the played note through a low-pass that
// opens as the build advances.
class PitchLayer
{
public:
    void prepare (double sampleRate);
    // A new build: the same waveform phases, no filter memory.
    void start() noexcept;
    // At a control point: the low-pass follows the progress p; the phase increment over the
    // stretch that follows is planned from the pitch curve's.
    void update (const RiserSettings& s, float p, int note, const CurveStretch& shape);
    // Writes numSamples stereo samples of the raw wave (at most the rest of the stretch) from
    // sample first of the stretch; p and shape (the pitch curve at p) per sample.
    void render (const RiserSettings& s, int note, int first, const float* p, const float* shape, int numSamples,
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
        return exactIncrement ? incrementAt (s, note, shape) : incrementStart + incrementSlope * (float) k;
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
    // the increment as a line over the stretch, when that stays within 0.05 cent of the curve
    bool exactIncrement = true;
    float incrementStart = 0.0f, incrementSlope = 0.0f;
};
} // namespace vorn
