#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <vector>

// The 30 built-in presets, the same table as the page's, in the page's order. Each preset lists
// only the values that set it apart from the parameters' defaults.
namespace vorn::presets
{
// A parameter by its ID and a value in its own unit; the layer switches take 1 (on) or 0 (off).
struct Value
{
    const char* id;
    float value;
};

struct Preset
{
    const char* name;     // UTF-8, as the page shows it
    const char* category; // "Subidas", "Redobles", "Bajadas" or "FX"
    std::vector<Value> overrides;
};

const std::array<Preset, 30>& all();

// Sets every parameter of state once: to its value in values, or to its default where values does
// not name it, as loading a preset does.
void apply (const std::vector<Value>& values, juce::AudioProcessorValueTreeState& state);

// Lower case without accents and without the spaces around, so that a name typed on any keyboard
// finds its preset ("respiracion" finds "Respiración").
juce::String folded (const juce::String& text);

// Finds a preset by its number (1 to 30, in the page's order) or by its name, ignoring case and
// accents ("respiracion" finds "Respiración"). -1 when nothing matches.
int find (const juce::String& numberOrName);
} // namespace vorn::presets
