/*
 * Builds part-file names from a prefix, the machine's name, the process number and a counter, and
 * takes them apart again to find leftovers. Both directions must agree on the format, so change
 * them together.
 */
#include "PartFiles.h"

#include <atomic>
#include <cerrno>

#include <csignal>
#include <unistd.h>

namespace vorn::render::parts
{
namespace
{
constexpr const char* prefix = ".vorn-riser-";
constexpr const char* suffix = ".part";

// This machine's name as a file name can hold it.
juce::String machine()
{
    char name[256] {};
    if (gethostname (name, sizeof (name) - 1) != 0)
        return "local";
    const auto kept = juce::String::fromUTF8 (name).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-");
    return kept.isEmpty() ? juce::String ("local") : kept.substring (0, 64);
}

bool processIsGone (int pid)
{
    // Signal 0 delivers nothing and only checks that the process exists. EPERM means it is alive
    // under another user, so only ESRCH counts as gone. Zero and negative numbers would address
    // process groups.
    return pid > 0 && ::kill (pid, 0) != 0 && errno == ESRCH;
}
} // namespace

juce::File newPartFile (const juce::File& folder)
{
    static std::atomic<int> count { 0 };
    return folder.getChildFile (prefix + machine() + "-" + juce::String ((int) getpid()) + "-" + juce::String (++count) + suffix);
}

int removeStale (const juce::File& folder)
{
    // ".vorn-riser-<machine>-<process>-<number>.part"
    const auto ours = prefix + machine() + "-";
    int removed = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, juce::String (prefix) + "*" + suffix, juce::File::findFiles))
    {
        const auto name = entry.getFile().getFileName();
        // Another machine's process numbers mean nothing here.
        if (! name.startsWith (ours))
            continue;
        const auto rest = name.substring (ours.length()).dropLastCharacters ((int) std::strlen (suffix));
        const auto pid = rest.upToFirstOccurrenceOf ("-", false, false);
        const auto number = rest.fromFirstOccurrenceOf ("-", false, false);
        // Machine names may contain hyphens: on "mac", a part of "mac-2" leaves "2-123-1", whose
        // number "123-1" fails here, so it stays.
        if (! pid.containsOnly ("0123456789") || pid.isEmpty() || ! number.containsOnly ("0123456789") || number.isEmpty())
            continue;
        if (processIsGone (pid.getIntValue()) && entry.getFile().deleteFile())
            ++removed;
    }
    return removed;
}
} // namespace vorn::render::parts
