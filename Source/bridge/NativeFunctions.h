#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

class VornRiserProcessor;

// What the editor's native functions do, apart from the web view that calls them, so each can be
// called with the page's arguments directly. Arguments the page leaves out or gets wrong never
// fail a call: each function says what it does then.
namespace vorn::native
{
constexpr int editorWidth = 1000;
constexpr int minHeight = 500, maxHeight = 1000;

// "vornResize": the height, truncated and held to 500..1000; nothing without a usable number.
void resize (juce::Component& editor, const juce::Array<juce::var>& args);

// "vornGetPrefs": { guideSeen, help }, false and true when never stored.
juce::var getPrefs (juce::PropertiesFile& store);

// "vornSetPref": a text key and any value, stored as text (booleans as "1" / "0").
void setPref (juce::PropertiesFile& store, const juce::Array<juce::var>& args);

// "vornPreview": true starts a preview build, false or nothing stops it, at the next audio block.
void preview (VornRiserProcessor& processor, const juce::Array<juce::var>& args);

// "vornExport": renders the current build into the user's Music folder; { ok, path, name, error }.
juce::var exportWav (VornRiserProcessor& processor, const juce::Array<juce::var>& args);

// "vornDrag": drags an existing file (copy only) out of the source's window.
void drag (juce::Component& source, const juce::Array<juce::var>& args);

// "vornReveal": shows the file in its folder in the file manager.
void reveal (const juce::Array<juce::var>& args);

// The "vornStatus" event: { progress, building, peak, bpm }; reading the peak resets it.
juce::var takeStatus (VornRiserProcessor& processor);
} // namespace vorn::native
