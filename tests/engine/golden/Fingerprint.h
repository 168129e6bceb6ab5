#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

// A compact description of a render, kept in the repository so that a changed sound shows in
// review: the render cut into a fixed number of frames, each described by its level per channel,
// its peak per channel and its energy in four frequency bands.
namespace vorn::golden
{
constexpr int framesPerRender = 48;
constexpr float floorDb = -100.0f; // anything quieter counts as silence

enum Measure { rmsLeft, rmsRight, peakLeft, peakRight, bandLow, bandLowMid, bandHighMid, bandHigh, measureCount };

const char* measureName (int measure);

using Frame = std::array<float, measureCount>;

struct Fingerprint
{
    double seconds = 0.0; // the render's length
    std::vector<Frame> frames;
};

Fingerprint fingerprintOf (const std::vector<float>& left, const std::vector<float>& right, double sampleRate);

juce::String toText (const juce::String& title, const Fingerprint& fingerprint);
// Nothing when the text is not a fingerprint.
std::optional<Fingerprint> fromText (const juce::String& text);

// How far a measure may move before it counts as a change: levels and bands 0.5 dB, peaks 1 dB.
float toleranceDb (int measure);

// One line per measure that moved beyond its tolerance, naming the frame, its time and the
// measure; empty when the two agree.
juce::StringArray differences (const Fingerprint& expected, const Fingerprint& actual);
} // namespace vorn::golden
