#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// The 30 host parameters: IDs, names, ranges, defaults and the texts a host shows for them.
namespace vorn::params
{
// Every float and choice parameter, in host order (the toggles left out): one slider relay each.
inline constexpr std::array<const char*, 27> sliderIds {
    "length",     "key",        "rise",       "reverb",      "tail",       "out",        "rateSource",
    "rateStart",  "rateEnd",    "rateCurve",  "rateDecay",   "rateTone",   "mixRate",    "pitchWave",
    "pitchStart", "pitchEnd",   "pitchCurve", "pitchWidth",  "pitchFilter", "mixPitch",  "noiseType",
    "noiseStart", "noiseEnd",   "noiseCurve", "noiseRes",    "noiseWidth", "mixNoise"
};

// The three layer switches: one toggle relay each.
inline constexpr std::array<const char*, 3> toggleIds { "rateOn", "pitchOn", "noiseOn" };

// Build length in bars, indexed by the value of "length".
inline constexpr std::array<int, 6> lengthBars { 1, 2, 4, 8, 16, 32 };

juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

// Value texts as a host shows them, from a value in the parameter's own unit. The length argument
// is ignored.
juce::String percent (float value, int maximumLength);
juce::String rateText (float value, int maximumLength);
juce::String curveText (float value, int maximumLength);
juce::String semitones (float value, int maximumLength);
juce::String hzText (float value, int maximumLength);
} // namespace vorn::params
