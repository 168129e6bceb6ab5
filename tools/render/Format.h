#pragma once

#include <juce_core/juce_core.h>

// The sample formats the renderer writes: a sample rate and a sample type. The default is the
// plug-in's own export, 48 kHz and 24-bit integer PCM.
namespace vorn::render
{
enum class Bits { int16, int24, float32 };

// What --bits and --rate accept.
inline constexpr Bits allBits[] { Bits::int16, Bits::int24, Bits::float32 };
inline constexpr int allSampleRates[] { 44100, 48000, 96000 };

struct Format
{
    int sampleRate = 48000;
    Bits bits = Bits::int24;
};

// The WAV's bits per sample: 16, 24, or 32 (floating point).
int bitsPerSample (Bits bits);

// "16", "24" or "32f", as --bits takes it and the manifest shows it.
juce::String bitsText (Bits bits);

// A format's own folder when a run writes several: "44.1 kHz 16 bits", "96 kHz 32 bits float".
juce::String folderName (const Format& format);
} // namespace vorn::render
