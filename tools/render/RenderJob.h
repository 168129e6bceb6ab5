#pragma once

#include "Format.h"
#include "Loudness.h"
#include "export/WavExport.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

// One file of the renderer: a build rendered through the plug-in's export at the file's sample
// rate, optionally brought to a loudness and tagged with its tempo and key, written in the file's
// sample format (16-bit with dither) to a hidden temporary file and only then renamed to its final
// name, so that no half-written file ever carries a final name.
namespace vorn::render
{
// What every file of one run shares.
struct FileOptions
{
    std::optional<double> normalizeLufs; // empty: the export's level, untouched
    double truePeakCeiling = -1.0;       // dBTP, used only when normalising
    bool acid = false;                   // tempo, key and length in beats in an "acid" chunk
    bool measure = false;                // measure every written file (a batch's manifest)
    std::set<juce::File> plannedFiles;   // every file of the batch, in every part (see Publisher)
};

struct Job
{
    wav::Snapshot snapshot;
    Format format;        // the rate the build is rendered at, and the samples it is written as
    juce::int64 seed = 1; // the take: of the noise, the random hit levels and the 16-bit dither
    juce::File folder;    // created when missing
    juce::String base;    // the file name without ".wav"; when taken, a free one gets a number
};

struct Outcome
{
    juce::File file;                 // the written file; none after an error or a stop
    size_t frames = 0;               // its length
    std::optional<Loudness> loudness; // of the written file, when measured
    juce::String error;              // for the user, empty when all went well
    bool stopped = false;            // the run was interrupted before the file was complete
};

// Hands out folders and final names, one file at a time: a file takes its own name, or when that
// is taken (a re-run into the same folder) the first free numbered name of its base at the moment
// it is complete, so that threads never take the same name, and two threads never race to create
// the same folder (the loser's mkdir would fail). A numbered name that another file of the batch
// is planned to have is never taken: parts of one batch written into one folder at once (--shard)
// would otherwise take each other's names, depending on which finished first.
//
// It also makes the folders: each once, with a reason when it cannot, clearing the stale part
// files a killed run left there; at the end of a run it removes the folders it made that stayed
// empty (a failed or stopped run leaves no empty folders behind).
class Publisher
{
public:
    // Creates folder where missing and checks it can be written; an error for the user if not.
    std::optional<juce::String> prepareFolder (const juce::File& folder);
    void removeEmptyFoldersItMade();

    // Renames temporary to the first free name; the renamed file, or none if the rename failed.
    juce::File publish (const juce::File& temporary, const juce::File& folder, const juce::String& base,
                        const std::set<juce::File>& planned);

private:
    std::mutex lock;
    std::vector<juce::File> created;
    std::set<juce::File> ready;
};

// Creates folder and the folders above it that are missing, noting the folders it made; 0 or the
// errno of the failure. Parts of one batch in other processes may create the same folders at the
// same moment: a folder another one made meanwhile is no failure.
int createFolders (const juce::File& folder, std::vector<juce::File>& made);

// Why a file-system call failed (its errno), in words for the user.
juce::String reasonFor (int error);

// base numbered as the export numbers a taken name: "... compases2", "... toma 3_2".
juce::String numberedName (const juce::String& base, int number);

// The ACID chunk's values for a build: tempo, root note (the build's note) and length in beats.
juce::StringPairArray acidMetadata (double bpm, int rootNote, int beats);

// Renders, writes and publishes one file. Returns early, leaving nothing behind, once stop is set.
Outcome renderFile (const Job& job, const FileOptions& options, const std::atomic<bool>& stop, Publisher& publisher);
} // namespace vorn::render
