/*
 * Tests text at two levels: isUtf8 works on raw bytes, isControl on decoded characters. hasControl
 * and printable step through text with JUCE's decoder, so bytes of unknown origin go through
 * isUtf8 or fromBytes first. fromBytes itself uses isUtf8 to find each valid sequence. No state is
 * kept between calls.
 */
#include "SafeText.h"

#include <cstring>

namespace vorn::safetext
{
bool isUtf8 (const char* text, size_t length)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    for (size_t i = 0; i < length;)
    {
        const unsigned lead = bytes[i];
        // Leads 0x80 to 0xc1 and above 0xf4 get -1: stray continuation bytes, overlong forms and
        // values past the limit.
        const int extra = lead < 0x80 ? 0 : lead >= 0xc2 && lead <= 0xdf ? 1 : lead >= 0xe0 && lead <= 0xef ? 2
                        : lead >= 0xf0 && lead <= 0xf4 ? 3 : -1;
        if (extra < 0 || i + (size_t) extra >= length)
            return false;
        // The mask keeps the lead's payload bits: c3 a1 gives 3, then 3 * 64 + 0x21 = 0xe1.
        unsigned codePoint = extra == 0 ? lead : lead & (0x3fu >> extra);
        for (int k = 1; k <= extra; ++k)
        {
            if ((bytes[i + (size_t) k] & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (bytes[i + (size_t) k] & 0x3fu);
        }
        // Indexed by extra: e0 80 80 decodes to 0, below 0x800, so it is refused as overlong.
        const unsigned smallest[] { 0, 0x80, 0x800, 0x10000 };
        if (codePoint < smallest[extra] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
        i += (size_t) extra + 1;
    }
    return true;
}

bool isUtf8 (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    return isUtf8 (bytes, std::strlen (bytes));
}

juce::String fromBytes (const char* bytes, size_t length)
{
    juce::String result;
    for (size_t i = 0; i < length;)
    {
        // the longest valid sequence from here, if any
        size_t size = 0;
        for (size_t n = 1; n <= 4 && i + n <= length && size == 0; ++n)
            if (isUtf8 (bytes + i, n))
                size = n;
        if (size == 0)
        {
            result += juce::String::charToString ((juce::juce_wchar) 0xfffd);
            // One byte only, so a valid sequence starting at the next byte is still found: c3 41
            // gives U+FFFD, then "A".
            ++i;
            continue;
        }
        result += juce::String::fromUTF8 (bytes + i, (int) size);
        i += size;
    }
    return result;
}

bool isControl (juce::juce_wchar c)
{
    return c < 0x20 || (c >= 0x7f && c < 0xa0) || (c >= 0xd800 && c < 0xe000) || c == 0xfffe || c == 0xffff || c > 0x10ffff;
}

bool hasControl (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (isControl (*p))
            return true;
    return false;
}

juce::String printable (const juce::String& text)
{
    if (! hasControl (text))
        return text;
    juce::String result;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        result += juce::String::charToString (isControl (*p) ? (juce::juce_wchar) 0xfffd : *p);
    return result;
}
} // namespace vorn::safetext
