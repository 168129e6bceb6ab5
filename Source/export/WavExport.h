#pragma once

#include "engine/RiserEngine.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <optional>

class VornRiserProcessor;

// Renders one whole build, drop and tail included, offline and writes it as a stereo WAV file: the
// plug-in's export always at 48 kHz and 24 bits, the renderer's files also at other rates and bit
// depths. Runs on the calling thread with an engine of its own.
namespace vorn::wav
{
constexpr double sampleRate = 48000.0;
constexpr int bitDepth = 24;
constexpr int blockSize = 512;

// What an export renders, taken once at its start.
struct Snapshot
{
    RiserSettings settings;
    double bpm = 120.0;
    int note = 60;
    int take = 1; // the seed of the build's noise and random hit levels
    // The song's meter: a bar lasts numerator notes of 1/denominator.
    int meterNumerator = 4, meterDenominator = 4;
    double beatsPerBar() const noexcept { return 4.0 * meterNumerator / meterDenominator; }
};

Snapshot snapshotOf (const VornRiserProcessor& processor);

struct Result
{
    bool ok = false;
    juce::String path, name, error;

    // The object the page receives: ok, path, name and error, in that order.
    juce::var toVar() const;
};

// The "Vorn Riser" folder of the user's Music folder.
juce::File defaultFolder();

// The name without the characters file systems refuse, trimmed; "Riser" when nothing is left.
juce::String titleFrom (const juce::String& name);

// "Vorn Riser - <title> - <tempo> BPM - <bars> compas(es)", the tempo rounded halves to even.
juce::String baseName (const juce::String& title, double bpm, int bars);

// Renders the build at rate block by block, from the trigger to the end of its tail, handing each
// block of blockSize frames to consume; stops early and returns false as soon as consume does. With
// a seed (a take's number) the noise and the random hit levels repeat from render to render;
// without one they never do.
bool renderBlocks (const Snapshot& snapshot, double rate, std::optional<juce::int64> seed,
                   const std::function<bool (const juce::AudioBuffer<float>&)>& consume);

// A stereo WAV writer that takes over the stream, by default in the export's format (48 kHz,
// 24-bit integer PCM); 16 bits per sample is integer PCM too, 32 is floating point. metadata goes
// to JUCE's WAV writer as it is. Null if none can be made, and the stream then stays with the
// caller.
std::unique_ptr<juce::AudioFormatWriter> createWriter (std::unique_ptr<juce::OutputStream>& stream,
                                                       const juce::StringPairArray& metadata = {},
                                                       double rate = sampleRate, int bitsPerSample = bitDepth);

// Writes the build into folder under the first free name; files are never deleted, not even after
// a failure. Errors come back as Spanish texts for the user.
Result exportBuild (const Snapshot& snapshot, const juce::String& name, const juce::File& folder);
} // namespace vorn::wav
