#pragma once

#include "CommandLine.h"
#include "RenderJob.h"

#include <set>

class VornRiserProcessor;

// Turns the options into the files to render: one per combination of preset, key, tempo, length,
// format and take, each with the sound settings taken from a processor set up as the user asked,
// and splits a batch into the parts of --shard.
namespace vorn::render
{
struct Combination
{
    Job job;
    juce::String preset; // the preset's name, or "Personalizado" for the default sound
    juce::String key;    // "C" .. "B"
    double bpm = 120.0;
    int bars = 8;
    std::optional<juce::int64> take; // with --takes: the take (job.seed), in the name and the manifest
};

// Every file of the whole batch, each under a name of its own that follows from the options alone,
// whichever part of --shard renders it.
struct Plan
{
    std::vector<Combination> combinations; // by format, preset, key, tempo, length, then take
    juce::File folder; // the output folder; a batch writes its manifest there
    bool batch = false;
    bool takes = false; // --takes: the manifest has a take column
};

// The combinations [begin, end) that a part renders.
struct Part
{
    size_t begin = 0, end = 0;
};

// Fails with a usage error on a --set the parameters refuse. Uses processor's parameters, which it
// leaves as the last combination set them.
std::variant<Plan, UsageError> makePlan (const Options& options, VornRiserProcessor& processor);

// The part of count combinations that --shard K/N renders (everything without --shard): the K-th
// of N runs of consecutive combinations, whose sizes differ by one at most. Consecutive, so that
// the parts' manifests joined in order are the whole batch's.
Part partOf (size_t count, const std::optional<Shard>& shard);

// Where every combination's file goes unless its name is taken.
std::set<juce::File> plannedFiles (const std::vector<Combination>& combinations);

// A tempo as the manifest shows it: "128", "127.5".
juce::String tempoText (double bpm);
} // namespace vorn::render
