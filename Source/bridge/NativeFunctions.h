#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <optional>

class VornRiserProcessor;

// What the editor's native functions do, apart from the web view that calls them, so each can be
// called with the page's arguments directly. Arguments the page leaves out or gets wrong never
// fail a call: each function says what it does then.
namespace vorn::native
{
// The height the page asks for as soon as it has loaded, with the learn panel shown (help on) or
// not: the window opens at it, so the first frame is not cut off and does not jump. The page
// carries its own fonts, so these hold in every web view (the editor check measures them).
constexpr int pageHeightWithHelp = 762, pageHeightWithoutHelp = 675;
int initialHeight (bool helpOn);

// "vornResize": the page's own height in CSS pixels, truncated and held to 500..1000; nothing
// without a usable number. The window is that times the editor's scale.
std::optional<int> pageHeightOf (const juce::Array<juce::var>& args);

// "vornSetScale": a scale in percent, held to 50..200 %; nothing without a usable number.
std::optional<double> scaleOf (const juce::Array<juce::var>& args);

// "vornGetHost": where the page runs, so that its texts name only what is there:
// { format ("VST3", "LV2", "AU", "Standalone" or ""), platform ("linux", "mac", "windows"),
//   host (the host's name where JUCE knows it, else ""), ableton, version, scale (percent) }.
juce::var hostInfo (const juce::AudioProcessor& processor, double scale);
juce::String formatName (juce::AudioProcessor::WrapperType type);

// The "vornScale" event and the answer to "vornSetScale": { scale } in percent.
juce::var scaleObject (double scale);

// "vornSetTake": a take's number, rounded and held to the takes' range; builds from now on use it.
// Nothing changes without a usable number. Answers, as "vornGetTake" and the "vornTake" event do,
// { take }.
void setTake (VornRiserProcessor& processor, const juce::Array<juce::var>& args);
juce::var takeObject (int take);

// The "vornProgram" event: { program }, the index of the built-in preset the host chose, in the
// page's order.
juce::var programObject (int program);

// "vornGetPrefs": { guideSeen, help, keepKeyOut }, false, true and false when never stored.
juce::var getPrefs (juce::PropertiesFile& store);

// "vornSetPref": a text key and any value, stored as text (booleans as "1" / "0").
void setPref (juce::PropertiesFile& store, const juce::Array<juce::var>& args);

// "vornPreview": true starts a preview build, false or nothing stops it, at the next audio block.
void preview (VornRiserProcessor& processor, const juce::Array<juce::var>& args);

// "vornExport": renders the current build into the user's Music folder; { ok, path, name, error }.
juce::var exportWav (VornRiserProcessor& processor, const juce::Array<juce::var>& args);

// "vornDrag": drags an existing file (copy only) out of the source's window. True when the path
// named an existing file and the drag was handed to the window system.
bool drag (juce::Component& source, const juce::Array<juce::var>& args);

// "vornReveal": shows the file in its folder in the file manager. True when the folder exists and
// the file manager was asked to show it (on Linux: there is an xdg-open to ask).
bool reveal (const juce::Array<juce::var>& args);

// "vornListPresets": { ids, presets: [{ name, values, take }], skipped: [{ file, reason }] } from the
// user's preset folder; values hold every parameter in its own unit (the switches as booleans) in
// the order of ids, the parameter IDs (a thousand presets cross to the page in a third of the text
// they would take with every ID spelled out); reason is "damaged", "foreign" or "future".
juce::var listPresets();

// "vornSavePreset" (name, overwrite): saves the processor's current sound under the name; a name
// that is taken is written over only when overwrite is true itself. { ok, name, exists, error }.
juce::var savePreset (VornRiserProcessor& processor, const juce::Array<juce::var>& args);

// "vornRenamePreset" (from, to): { ok, name, exists, error }; never over another preset.
juce::var renamePreset (const juce::Array<juce::var>& args);

// "vornDeletePreset" (name): { ok, name, exists, error }.
juce::var deletePreset (const juce::Array<juce::var>& args);

// The "vornStatus" event: { progress, building, peak, bpm }; reading the peak resets it.
juce::var takeStatus (VornRiserProcessor& processor);

// What the page's first frame shows, handed to it with the page (window.__JUCE__.initialisationData
// .vornStart), so that it is drawn whole without waiting for an answer: { host (as "vornGetHost"),
// prefs (as "vornGetPrefs"), take (as "vornGetTake"), status (as "vornStatus", the peak left for
// the status events), values: { parameter ID: value in its own unit, the switches as booleans } }.
juce::var pageStart (VornRiserProcessor& processor, juce::PropertiesFile& store, double scale);

// Decides which status events go to the page: a build starting or ending and a new tempo at once;
// a build's progress about 15 times a second (every repaint of the web view costs, and the progress
// bar and playhead move smoothly at that rate); an unchanged status once a second, so that a page
// that (re)loaded after the last change still learns it. An idle editor sends next to nothing.
class StatusFilter
{
public:
    static constexpr juce::uint32 heartbeatMs = 1000, progressMs = 66;

    bool shouldSend (const juce::var& status, juce::uint32 nowMs);
    // A page that has just loaded hears the status at the next tick, not at the next heartbeat.
    void sendNextAnyway() { lastSent = {}; }

private:
    juce::String lastSent;
    juce::uint32 lastSentAt = 0;
    juce::var lastBuilding, lastBpm;
};
} // namespace vorn::native
