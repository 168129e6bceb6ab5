#pragma once

#include <juce_core/juce_core.h>

// Text from outside (a file's name, a saved state, a command line) that ends up in a name, a file
// or a line of output: strict UTF-8, and no control characters, which would break a line-per-item
// output or reach a terminal as escape sequences. Any thread.
namespace vorn::safetext
{
// Every lead byte followed by the continuation bytes it announces, no overlong forms, no
// surrogates, nothing above U+10FFFF. (JUCE's own check lets a lead byte take any byte.)
bool isUtf8 (const char* text, size_t length);

// C0 and C1 controls, DEL, surrogates, the non-characters U+FFFE and U+FFFF, and anything
// above U+10FFFF (what JUCE makes of some invalid UTF-8 in a file's name).
bool isControl (juce::juce_wchar c);
bool hasControl (const juce::String& text);

// Each control character replaced by U+FFFD, to name a file whose name holds some.
juce::String printable (const juce::String& text);

// Bytes as text, each byte that is not part of a valid UTF-8 sequence as U+FFFD. JUCE keeps a
// file's name as the bytes the system gave, and steps past the end of a name that ends in a lead
// byte: such a name is looked at only as bytes, and shown only through this.
bool isUtf8 (const juce::String& text);
juce::String fromBytes (const char* bytes, size_t length);
} // namespace vorn::safetext
