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

// Every parameter's range in its own unit, in host order. Choices and switches (0 off, 1 on) take
// whole numbers only. Held equal to the parameters themselves by a test.
enum class Kind { number, choice, toggle };

struct Range
{
    const char* id;
    float min, max;
    Kind kind;

    constexpr bool whole() const { return kind != Kind::number; }
};

inline constexpr std::array<Range, 30> ranges { {
    { "length", 0, 5, Kind::choice },         { "key", 0, 11, Kind::choice },
    { "rise", 0, 1, Kind::number },           { "reverb", 0, 1, Kind::number },
    { "tail", 0, 1, Kind::choice },           { "out", -24, 6, Kind::number },
    { "rateOn", 0, 1, Kind::toggle },         { "rateSource", 0, 4, Kind::choice },
    { "rateStart", 0, 6, Kind::number },      { "rateEnd", 0, 6, Kind::number },
    { "rateCurve", -1, 1, Kind::number },     { "rateDecay", 0, 1, Kind::number },
    { "rateTone", 0, 1, Kind::number },       { "mixRate", 0, 1, Kind::number },
    { "pitchOn", 0, 1, Kind::toggle },        { "pitchWave", 0, 4, Kind::choice },
    { "pitchStart", -36, 36, Kind::number },  { "pitchEnd", -36, 36, Kind::number },
    { "pitchCurve", -1, 1, Kind::number },    { "pitchWidth", 0, 1, Kind::number },
    { "pitchFilter", 0, 1, Kind::number },    { "mixPitch", 0, 1, Kind::number },
    { "noiseOn", 0, 1, Kind::toggle },        { "noiseType", 0, 2, Kind::choice },
    { "noiseStart", 0, 1, Kind::number },     { "noiseEnd", 0, 1, Kind::number },
    { "noiseCurve", -1, 1, Kind::number },    { "noiseRes", 0, 1, Kind::number },
    { "noiseWidth", 0, 1, Kind::number },     { "mixNoise", 0, 1, Kind::number },
} };

// A take is the number that fixes a build's noise and random hit levels (the seed of its random
// numbers); it is kept with a project and a user preset, not a host parameter.
inline constexpr int firstTake = 1, lastTake = 999999;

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
