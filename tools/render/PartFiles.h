#pragma once

#include <juce_core/juce_core.h>

// The renderer's hidden part files: a file is written whole under such a name, then renamed to
// its own. The name says which machine and process writes it, so that a later run can tell its
// own leftovers from a killed run (kill -9 leaves them) from the parts other runs are writing at
// that moment, on this machine or another one sharing the folder. Any thread.
namespace vorn::render::parts
{
// A new part file's name in folder, unique within this process.
juce::File newPartFile (const juce::File& folder);

// Removes the part files in folder that a renderer on this machine left when it was killed (its
// process is gone); nothing else. Returns how many went.
int removeStale (const juce::File& folder);
} // namespace vorn::render::parts
