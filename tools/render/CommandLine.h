#pragma once

#include "Format.h"
#include "shell/Presets.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <variant>
#include <vector>

// The renderer's options as the user typed them, checked but not yet applied to any sound.
namespace vorn::render
{
// The seed every render uses unless --seed gives another. A take's number is its seed: take 1 is
// seed 1.
constexpr juce::int64 defaultSeed = 1;

// The most takes of one sound --takes renders, and the most parts --shard splits a batch into.
constexpr int maxTakes = 1000;
constexpr int maxShards = 10000;

// Part index of count, both from 1, as --shard K/N gives them.
struct Shard
{
    int index = 1, count = 1;
};

// A sound to start from: a built-in preset (what sets it apart from the defaults) or one of the
// user's (every value).
struct StartingPreset
{
    juce::String name, category;
    std::vector<presets::Value> values;

    bool operator== (const StartingPreset& other) const { return name == other.name && category == other.category; }
};

struct Options
{
    // A change to the sound, applied in the order typed, after the preset. --key and --bars take
    // each of their values in turn, one combination at a time.
    struct Edit
    {
        enum class Kind { set, key, bars };
        Kind kind;
        juce::String id, value; // for --set
    };

    bool help = false, listPresets = false;
    std::vector<StartingPreset> presets; // empty: the default sound
    std::vector<int> keys;         // 0 = C .. 11 = B; empty: the sound's own
    std::vector<int> lengths;      // indices into vorn::params::lengthBars; empty: the sound's own
    std::vector<double> tempos;    // beats per minute
    int meterNumerator = 4, meterDenominator = 4; // --meter N/D
    std::vector<Edit> edits;
    juce::String name;             // --name: the name in the file names instead of the preset's
    std::optional<juce::File> folder;
    juce::int64 seed = defaultSeed; // the first take's; each further take the next one
    std::optional<int> takes;      // --takes: that many takes of each sound, named and listed by take
    std::optional<Shard> shard;    // --shard: only this part of the batch
    int jobs = 0;                  // 0: one per core
    std::optional<double> normalizeLufs;
    std::optional<double> truePeakCeiling;
    bool acid = false;
    std::vector<int> sampleRates;  // --rate, in Hz; empty: the export's
    std::vector<Bits> depths;      // --bits; empty: the export's

    // Every pair of sample rate and bit depth asked for, rate by rate; the export's alone by default.
    std::vector<Format> formats() const;

    // Files in the whole batch (every part of --shard together): sounds times formats times takes.
    size_t combinations() const;
};

// What went wrong, for the user (Spanish); the renderer prints it with the usage and exits with 2.
struct UsageError
{
    juce::String message;
};

// Reads the arguments after the program's name. Returns the options or the first error.
std::variant<Options, UsageError> parse (const juce::StringArray& arguments);

// "C", "C#", ... "B" for 0 to 11.
juce::String keyName (int index);

extern const char* const usage;
} // namespace vorn::render
