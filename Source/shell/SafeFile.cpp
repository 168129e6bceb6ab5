#include "SafeFile.h"

#include "SafeText.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::safefile
{
std::variant<juce::MemoryBlock, Refusal> readSmall (const juce::File& file, size_t maxBytes)
{
    const auto path = file.getFullPathName();
    struct stat info {};
    // Looked at before it is opened: opening a FIFO for reading may wait for a writer.
    if (::stat (path.toRawUTF8(), &info) != 0)
        return Refusal::missing;
    if (! S_ISREG (info.st_mode))
        return Refusal::notAFile;
    if ((unsigned long long) info.st_size > maxBytes)
        return Refusal::tooLarge;

    // Non-blocking, and looked at again once open, in case the name was swapped in between.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Refusal::missing;
    const auto closeFile = juce::ScopeGuard { [fd] { ::close (fd); } };
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
        return Refusal::notAFile;

    // One byte more than allowed tells a file that grew since it was looked at.
    juce::MemoryBlock bytes (maxBytes + 1);
    size_t filled = 0;
    while (filled < bytes.getSize())
    {
        const auto got = ::read (fd, static_cast<char*> (bytes.getData()) + filled, bytes.getSize() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Refusal::missing;
        if (got == 0)
            break;
        filled += (size_t) got;
    }
    if (filled > maxBytes)
        return Refusal::tooLarge;
    bytes.setSize (filled);
    return bytes;
}

std::variant<juce::String, Refusal> textOf (const juce::MemoryBlock& bytes)
{
    auto* text = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();
    if (size >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0)
    {
        text += 3;
        size -= 3;
    }
    if (! safetext::isUtf8 (text, size))
        return Refusal::notText;
    return juce::String::fromUTF8 (text, (int) size);
}

std::variant<juce::String, Refusal> readSmallText (const juce::File& file, size_t maxBytes)
{
    auto read = readSmall (file, maxBytes);
    if (const auto* refusal = std::get_if<Refusal> (&read))
        return *refusal;
    return textOf (std::get<juce::MemoryBlock> (read));
}
} // namespace vorn::safefile
