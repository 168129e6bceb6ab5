#pragma once

#include "Dsp.h"
#include "RiserSettings.h"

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

private:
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
    void prepare (double sampleRate, int maximumBlockSize);
    // A new build: the same waveform phases, no filter memory.
    void start() noexcept;
    // At a control point: the low-pass follows the progress p.
    void update (const RiserSettings& s, float p);
    // Writes numSamples stereo samples; p and shape (the pitch curve at p) per sample.
    void render (const RiserSettings& s, int note, const float* p, const float* shape, int numSamples,
                 float* left, float* right) noexcept;

    PitchOscillator oscillator;

private:
    juce::dsp::StateVariableTPTFilter<float> lowpass;
    float inverseSampleRate = 1.0f / 44100.0f;
};
} // namespace vorn
