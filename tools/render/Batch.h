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

// The manifest: a header, then one row per combination: preset, key, bpm, bars, the file relative
// to folder, sample peak (dBFS), true peak (dBTP), integrated loudness (LUFS), sample rate (Hz) and
// bits ("16", "24" or "32f").
juce::String manifestText (const std::vector<Combination>& combinations, const std::vector<Outcome>& outcomes,
                           const juce::File& folder);

// Writes text to folder/manifest.csv (manifest2.csv and so on when taken) through a temporary
// file. The written file, or an error for the user.
std::variant<juce::File, juce::String> writeManifest (const juce::File& folder, const juce::String& text);
} // namespace vorn::render
