#pragma once

#include <juce_core/juce_core.h>

#include <variant>

// Reading a small file that anyone may have put in a folder of ours: only a regular file (a link
// only when it names one), read within a bound, never blocking. A FIFO would block the reading
// thread for ever, a link to a device would be read without end; both are refused unopened.
// Any thread.
namespace vorn::safefile
{
enum class Refusal
{
    missing,     // nothing there, or it cannot be read
    notAFile,    // a folder, FIFO, device or socket, or a link to one
    tooLarge,
    notText      // not UTF-8 (readSmallText)
};

std::variant<juce::MemoryBlock, Refusal> readSmall (const juce::File& file, size_t maxBytes);

// The same, as text: strict UTF-8, perhaps after a byte order mark. JUCE takes any bytes for
// UTF-8 and then reads a cut-off sequence past the end of the text, so other bytes are refused.
std::variant<juce::String, Refusal> readSmallText (const juce::File& file, size_t maxBytes);
std::variant<juce::String, Refusal> textOf (const juce::MemoryBlock& bytes);
} // namespace vorn::safefile
