#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The page's per-user preferences ("guideSeen", "help", "keepKeyOut") and the editor's scale
// ("scale"), kept in a small XML settings file shared by every instance: ~/Library/Application Support/Vornfeld/Vorn Riser.settings on macOS,
// ~/Vornfeld/Vorn Riser.settings on Linux.
namespace vorn::prefs
{
juce::PropertiesFile::Options storeOptions();

// Reads the file if there is one; a missing or damaged file leaves the store empty.
std::unique_ptr<juce::PropertiesFile> openStore();

// A key's value is true when its text reads as a non-zero integer ("1"; not "0", "" or "true").
bool readFlag (juce::PropertiesFile& store, const juce::String& key, bool defaultValue);

// Stores the text under a non-empty key and saves at once when that changed anything.
void setAndSave (juce::PropertiesFile& store, const juce::String& key, const juce::String& text);

// The editor's scale, kept in percent ("90"); 1 when it was never stored or does not read as a
// number. Held to the scales the editor offers.
double readScale (juce::PropertiesFile& store);

// Stores the scale; the store saves it within a few seconds, so dragging a window's corner does
// not write the file at every step.
void writeScale (juce::PropertiesFile& store, double scale);
} // namespace vorn::prefs
