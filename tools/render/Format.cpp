/*
 * Turns a sample format into the bit count for the WAV and the texts a user sees, with 32-bit
 * float worded apart from the integer types.
 */
#include "Format.h"

namespace vorn::render
{
int bitsPerSample (Bits bits)
{
    switch (bits)
    {
        case Bits::int16: return 16;
        case Bits::int24: return 24;
        case Bits::float32: return 32;
    }
    return 24;
}

juce::String bitsText (Bits bits)
{
    return bits == Bits::float32 ? juce::String ("32f") : juce::String (bitsPerSample (bits));
}

juce::String folderName (const Format& format)
{
    // Whole kilohertz print without a decimal: 48000 gives "48", while 44100 leaves a remainder
    // and gives "44.1".
    const auto kilohertz = format.sampleRate % 1000 == 0 ? juce::String (format.sampleRate / 1000)
                                                         : juce::String (format.sampleRate / 1000.0, 1);
    const auto type = format.bits == Bits::float32 ? juce::String ("32 bits float")
                                                   : juce::String (bitsPerSample (format.bits)) + " bits";
    return kilohertz + " kHz " + type;
}
} // namespace vorn::render
