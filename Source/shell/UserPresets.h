#pragma once

#include "Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <optional>
#include <variant>
#include <vector>

// The user's own presets: one small JSON file per preset in a folder beside the preferences
// (~/Vornfeld/Vorn Riser/Presets on Linux, ~/Library/Application Support/Vornfeld/Vorn Riser/Presets
// on macOS), holding every parameter in its own unit and the format's version. A preset's name is
// its file's name, with the few characters a file name cannot hold written as %XX, so any name a
// person types maps to a file and back, and a file copied into the folder is a preset.
//
// Used on the message thread (the editor's native functions) and on the renderer's main thread;
// nothing here touches a file outside the folder.
namespace vorn::userpresets
{
inline constexpr int formatVersion = 1;
inline constexpr int maxNameLength = 60;
inline constexpr const char* extension = ".vrpreset";
inline constexpr const char* formatName = "Vorn Riser preset";
inline constexpr const char* category = "Mis presets";

// Every parameter in its own unit, in the order of params::ranges; the switches 0 (off) or 1 (on).
using Values = std::array<float, params::ranges.size()>;

struct Preset
{
    juce::String name;
    Values values {};
    juce::File file;
    int take = params::firstTake;
};

// What a preset file holds: the sound's values and its take (a file written before takes existed
// holds take 1; the version stays 1, as older readers skip the field).
struct Contents
{
    Values values {};
    int take = params::firstTake;
};

// Why a file in the folder is not a preset: it cannot be read as one (damaged: a FIFO, a device
// or a link to one among them), it is something else (foreign), a later version of the plug-in
// wrote it (future), or its name holds control characters (badName).
enum class Problem { damaged, foreign, future, badName };

struct Skipped
{
    juce::String file; // the file's name in the folder, control characters shown as U+FFFD
    Problem problem;
};

struct Listing
{
    std::vector<Preset> presets; // by name, ignoring case
    std::vector<Skipped> skipped;
};

// What a save, rename or delete did; error is a Spanish sentence for the user.
struct Outcome
{
    bool ok = false;
    juce::String name;
    bool exists = false; // the name is another preset's
    juce::String error;
};

juce::File defaultFolder();

// Why a name cannot be a preset's (Spanish), or nothing when it can. Names are trimmed first.
std::optional<juce::String> nameProblem (const juce::String& name);
juce::String fileNameFor (const juce::String& name);
juce::String nameFromFileName (const juce::String& fileName);

// The file's text, and its reading: values out of range are held to it, anything missing or of the
// wrong kind makes the whole file damaged (a preset is never loaded halfway).
juce::String toText (const Values& values, int take = params::firstTake);

// One value as the file holds it and the page gets it: a switch as true or false, a choice as a
// whole number, any other as the double nearest the float's shortest decimal (0.6, not
// 0.6000000238418579, which would also make a list of many presets three times as long).
juce::var valueAsVar (const Values& values, size_t index);
std::variant<Contents, Problem> fromText (const juce::String& text);
std::variant<Preset, Problem> read (const juce::File& file);

Listing list (const juce::File& folder);

// The preset with this name, ignoring case (an exact match first), if the folder has one.
std::optional<Preset> find (const juce::File& folder, const juce::String& name);

// Writes the preset under a name that is not taken, or over the preset of that name when asked
// to; the file is written whole under a hidden name first and then renamed, so a preset is never
// half written.
Outcome save (const juce::File& folder, const juce::String& name, const Values& values, bool overwrite,
             int take = params::firstTake);
Outcome rename (const juce::File& folder, const juce::String& from, const juce::String& to);
Outcome remove (const juce::File& folder, const juce::String& name);

// The processor's parameters as a preset's values, and back.
Values valuesOf (juce::AudioProcessorValueTreeState& state);
void apply (const Values& values, juce::AudioProcessorValueTreeState& state);

juce::String problemText (Problem problem);
} // namespace vorn::userpresets
