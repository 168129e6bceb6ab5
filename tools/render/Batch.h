#pragma once

#include "Plan.h"

#include <functional>

// Renders the planned files on several threads, each with an engine of its own (one export at a
// time per thread), and writes a batch's manifest.
namespace vorn::render
{
// Renders every job on up to threads threads and returns their outcomes in the jobs' order. report
// is called once per finished, failed or stopped file, one call at a time. The first failure sets
// stop, as Ctrl-C does: no new file is started, files in progress are dropped.
std::vector<Outcome> renderAll (const std::vector<Combination>& combinations, const FileOptions& options,
                                int threads, std::atomic<bool>& stop,
                                const std::function<void (size_t index, const Outcome&)>& report);

// The manifest's header line: preset, key, bpm, bars, file, sample peak (dBFS), true peak (dBTP),
// integrated loudness (LUFS), sample rate (Hz), bits ("16", "24" or "32f") and, with takes, the
// take.
juce::String manifestHeader (bool takes);

// One manifest line per combination, in the header's columns; each file relative to folder.
juce::String manifestRows (const std::vector<Combination>& combinations, const std::vector<Outcome>& outcomes,
                           const juce::File& folder);

// The manifest's name without ".csv": "manifest", or for part K of N "manifest-K-de-N", K with as
// many digits as N so that the parts' names sort in order ("manifest-03-de-12").
juce::String manifestName (const std::optional<Shard>& shard);

// Writes text to folder/<name>.csv (numbered when taken: manifest2.csv) through a temporary file.
// The written file, or an error for the user.
std::variant<juce::File, juce::String> writeManifest (const juce::File& folder, const juce::String& name,
                                                      const juce::String& text);
} // namespace vorn::render
