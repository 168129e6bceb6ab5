#pragma once

// The processes this one has started: a web view's helper among them.
#include <juce_core/juce_core.h>

#include <set>

#include <unistd.h>

namespace vorn::test
{
// Their ids; ended ones not yet reaped (zombies) only when asked for.
inline std::set<int> childProcesses (bool withZombies = false)
{
    std::set<int> children;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        // "pid (name) state ppid ...": the name may hold spaces and brackets, the last ')' ends it.
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
        if (fields.size() > 1 && (withZombies || fields[0] != "Z") && fields[1].getIntValue() == (int) getpid())
            children.insert (entry.getFile().getFileName().getIntValue());
    }
    return children;
}
} // namespace vorn::test
