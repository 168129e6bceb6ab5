#pragma once

#include "Format.h"
#include "Loudness.h"
#include "export/WavExport.h"

#include <atomic>
#include <mutex>
#include <optional>

// One file of the renderer: a build rendered through the plug-in's export at the file's sample
// rate, optionally brought to a loudness and tagged with its tempo and key, written in the file's
// sample format (16-bit with dither) to a hidden temporary file and only then renamed to its final
// name, so that no half-written file ever carries a final name.
namespace vorn::render
{
// What every file of one run shares.
struct FileOptions
{
    juce::int64 seed = 1;                // of the noise, the random hit levels and the 16-bit dither
    std::optional<double> normalizeLufs; // empty: the export's level, untouched
    double truePeakCeiling = -1.0;       // dBTP, used only when normalising
    bool acid = false;                   // tempo, key and length in beats in an "acid" chunk
    bool measure = false;                // measure every written file (a batch's manifest)
};

struct Job
{
    wav::Snapshot snapshot;
    Format format;      // the rate the build is rendered at, and the samples it is written as
    juce::File folder;  // created when missing
    juce::String base;  // the file name without ".wav"; a free one gets a number, as in the export
};

struct Outcome
{
    juce::File file;                 // the written file; none after an error or a stop
    size_t frames = 0;               // its length
    std::optional<Loudness> loudness; // of the written file, when measured
    juce::String error;              // for the user, empty when all went well
    bool stopped = false;            // the run was interrupted before the file was complete
};

// Hands out folders and final names, one file at a time: a file takes the first free name of its
// base in its folder at the moment it is complete, so that threads never take the same name, and
// two threads never race to create the same folder (the loser's mkdir would fail).
class Publisher
{
public:
    bool createFolder (const juce::File& folder);

    // Renames temporary to the first free name; the renamed file, or none if the rename failed.
    juce::File publish (const juce::File& temporary, const juce::File& folder, const juce::String& base);

private:
    std::mutex lock;
};

// The ACID chunk's values for a build: tempo, root note (the build's note) and length in beats.
juce::StringPairArray acidMetadata (double bpm, int rootNote, int beats);

// Renders, writes and publishes one file. Returns early, leaving nothing behind, once stop is set.
Outcome renderFile (const Job& job, const FileOptions& options, const std::atomic<bool>& stop, Publisher& publisher);
} // namespace vorn::render
