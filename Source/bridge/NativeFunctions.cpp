/*
 * Serves the page's calls: reads the untyped argument array, acts on the processor, the preset
 * folder, the preferences or the desktop, and packs answers as JSON-like objects. Arguments pass
 * first through small readers that give nothing when the value is unusable, so a bad call ends in
 * false, an error outcome or no action. Preset calls answer with an outcome object that carries
 * the error text. pageStart gathers host, preferences, take, status and values in one answer,
 * while takeStatus and StatusFilter serve the repeated status updates; the filter remembers what
 * it last let through.
 */
#include "NativeFunctions.h"

#include "EditorSize.h"
#include "shell/PluginProcessor.h"
#include "Preferences.h"
#include "export/WavExport.h"
#include "shell/UserPresets.h"

#if JUCE_LINUX || JUCE_BSD
 #include <fcntl.h>
 #include <sys/wait.h>
 #include <unistd.h>
#endif

namespace vorn::native
{
namespace
{
// The status the page shows, with the peak given.
juce::var statusObject (VornRiserProcessor& processor, float peak)
{
    // The unique_ptr owns the object while it is filled; release() then hands the raw pointer to
    // the returned var, whose reference count takes over ownership. Deleting it here as well would
    // free it twice.
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("progress", (double) processor.progress.load());
    object->setProperty ("building", processor.building.load());
    // The caller supplies the peak because reading it may also clear it: takeStatus consumes the
    // processor's value, pageStart must not.
    object->setProperty ("peak", (double) peak);
    object->setProperty ("bpm", processor.bpm.load());
    return object.release();
}

// A file path from the page; only absolute paths name a file.
std::optional<juce::File> fileArgument (const juce::Array<juce::var>& args)
{
    if (args.isEmpty())
        return std::nullopt;
    // A value that is not text is converted first, so it is the absolute-path test that turns it
    // away. The test comes before the File is built, since juce::File expects a full path.
    const auto path = args[0].toString();
    if (! juce::File::isAbsolutePath (path))
        return std::nullopt;
    return juce::File (path);
}

#if JUCE_LINUX || JUCE_BSD
// Opens the folder with the desktop's opener, passing its path as one argument with no shell in
// between: folder names are data, never commands. The opener runs detached (a grandchild, so no
// zombie is left behind) with its output going nowhere.
void openFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    // Points into path's own storage, so path must stay alive until the fork. Taken before it, so
    // the child has no string work left to do.
    const char* const utf8 = path.toRawUTF8();
    const pid_t child = fork();
    if (child == 0)
    {
        // A session of its own detaches the opener from the host's terminal and process group, so
        // signals sent to that group do not reach it.
        setsid();
        // The middle process exits at once, which leaves the grandchild to be adopted and reaped
        // by the system instead of by the host.
        if (fork() == 0)
        {
            const int devNull = open ("/dev/null", O_RDWR);
            for (int fd : { 0, 1, 2 })
                dup2 (devNull, fd);
            // Returns only when the opener could not be started; the grandchild then falls through
            // to _exit below.
            execlp ("xdg-open", "xdg-open", utf8, static_cast<char*> (nullptr));
        }
        // _exit, not exit: the child is a copy of the host, and exit would run the host's exit
        // handlers and flush its buffered output a second time.
        _exit (0);
    }
    // Waits for the short-lived middle process, not for the opener. A negative child means the
    // fork failed and there is nothing to reap.
    if (child > 0)
        waitpid (child, nullptr, 0);
}

// Whether the desktop's opener is there to be asked.
bool canOpenFolders()
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/local/bin:/usr/bin:/bin");
    // Relative and empty PATH entries are skipped, as they would depend on the host's current
    // directory.
    for (const auto& dir : juce::StringArray::fromTokens (path, ":", {}))
        if (juce::File::isAbsolutePath (dir) && juce::File (dir).getChildFile ("xdg-open").existsAsFile())
            return true;
    return false;
}
#endif

juce::var toVar (const userpresets::Outcome& outcome)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("ok", outcome.ok);
    object->setProperty ("name", outcome.name);
    object->setProperty ("exists", outcome.exists);
    object->setProperty ("error", outcome.error);
    return object.release();
}

// A preset's values in the order of the list's "ids".
juce::var toVar (const userpresets::Preset& preset)
{
    juce::Array<juce::var> values;
    values.ensureStorageAllocated ((int) preset.values.size());
    for (size_t i = 0; i < preset.values.size(); ++i)
        values.add (userpresets::valueAsVar (preset.values, i));
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("name", preset.name);
    object->setProperty ("values", values);
    object->setProperty ("take", preset.take);
    return object.release();
}

const char* reasonOf (userpresets::Problem problem)
{
    // No default label, so a compiler can warn when a new Problem has no word here. The return
    // below covers a value outside the enum.
    switch (problem)
    {
        case userpresets::Problem::damaged: return "damaged";
        case userpresets::Problem::foreign: return "foreign";
        case userpresets::Problem::future: return "future";
        case userpresets::Problem::badName: return "badName";
    }
    return "damaged";
}

// A name from the page: only text is a name; anything else is reported, never turned into one.
std::optional<juce::String> textArgument (const juce::Array<juce::var>& args, int index)
{
    // Text is required rather than converted: toString would turn the number 5 into a preset
    // called "5".
    if (index >= args.size() || ! args[index].isString())
        return std::nullopt;
    return args[index].toString();
}

// The first argument as a number (texts that read as one count); nothing without one.
std::optional<double> firstNumber (const juce::Array<juce::var>& args)
{
    if (args.isEmpty())
        return std::nullopt;
    // Text that does not read as a number converts to 0 and is passed on as 0. NaN is dropped
    // here, while infinities go on to the caller's clamp.
    const double value = args[0];
    if (std::isnan (value))
        return std::nullopt;
    return value;
}

juce::var missingName()
{
    // Shaped like the answer of a real preset operation, so the page can handle a missing name the
    // same way as a failed save.
    userpresets::Outcome outcome;
    outcome.error = juce::String::fromUTF8 ("Falta el nombre del preset.");
    return toVar (outcome);
}
} // namespace

int initialHeight (bool helpOn)
{
    return helpOn ? pageHeightWithHelp : pageHeightWithoutHelp;
}

std::optional<int> pageHeightOf (const juce::Array<juce::var>& args)
{
    // Clamped after truncation: 640.9 gives 640, 1200 gives 1000. No number gives nothing, which
    // differs from a height of 0, held to 500.
    if (const auto height = firstNumber (args))
        return editorsize::clampPageHeight (*height);
    return std::nullopt;
}

std::optional<double> scaleOf (const juce::Array<juce::var>& args)
{
    // The page speaks in percent: 90 becomes 0.9, and 300 becomes 3.0, held to 2.0.
    if (const auto percent = firstNumber (args))
        return editorsize::clampScale (*percent / 100.0);
    return std::nullopt;
}

void setTake (VornRiserProcessor& processor, const juce::Array<juce::var>& args)
{
    // Stricter than firstNumber: texts and booleans would convert to a number, so they are ignored
    // instead of changing the take.
    if (args.isEmpty() || ! (args[0].isInt() || args[0].isInt64() || args[0].isDouble()))
        return;
    const double take = args[0];
    // Rounded and limited while still a double, so the cast to int cannot overflow; 2.6 becomes 3
    // before the limits apply. NaN and infinities leave the take as it is.
    if (std::isfinite (take))
        processor.setTake ((int) juce::jlimit<double> (params::firstTake, params::lastTake, std::round (take)));
}

juce::var programObject (int program)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("program", program);
    return object.release();
}

juce::var takeObject (int take)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("take", take);
    return object.release();
}

juce::String formatName (juce::AudioProcessor::WrapperType type)
{
    using Processor = juce::AudioProcessor;
    if (type == Processor::wrapperType_VST3) return "VST3";
    if (type == Processor::wrapperType_LV2) return "LV2";
    if (type == Processor::wrapperType_AudioUnit || type == Processor::wrapperType_AudioUnitv3) return "AU";
    if (type == Processor::wrapperType_Standalone) return "Standalone";
    return {};
}

juce::var hostInfo (const juce::AudioProcessor& processor, double scale)
{
#if JUCE_MAC
    const juce::String platform = "mac";
#elif JUCE_WINDOWS
    const juce::String platform = "windows";
#else
    const juce::String platform = "linux";
#endif
    const juce::PluginHostType hostType;
    // The standalone app has no host, so whatever the detection finds is discarded: "host" is then
    // empty and "ableton" false.
    const bool knownHost = hostType.type != juce::PluginHostType::UnknownHost
                           && processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone;

    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("format", formatName (processor.wrapperType));
    object->setProperty ("platform", platform);
    object->setProperty ("host", knownHost ? juce::String (hostType.getHostDescription()) : juce::String());
    object->setProperty ("ableton", knownHost && hostType.isAbletonLive());
    object->setProperty ("version", JucePlugin_VersionString);
    object->setProperty ("scale", editorsize::percentOf (scale));
    return object.release();
}

juce::var scaleObject (double scale)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("scale", editorsize::percentOf (scale));
    return object.release();
}

juce::var getPrefs (juce::PropertiesFile& store)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("guideSeen", prefs::readFlag (store, "guideSeen", false));
    object->setProperty ("help", prefs::readFlag (store, "help", true));
    object->setProperty ("keepKeyOut", prefs::readFlag (store, "keepKeyOut", false));
    return object.release();
}

void setPref (juce::PropertiesFile& store, const juce::Array<juce::var>& args)
{
    // The value is stored as text whatever its type; a JUCE boolean becomes "1" or "0". A call
    // without a text key and a value changes nothing.
    if (args.size() >= 2 && args[0].isString())
        prefs::setAndSave (store, args[0].toString(), args[1].toString());
}

void preview (VornRiserProcessor& processor, const juce::Array<juce::var>& args)
{
    const bool play = ! args.isEmpty() && (bool) args[0];
    // Only leaves a command for the processor to pick up; a later call replaces one not yet read.
    // A call without an argument means stop.
    processor.previewCommand.store (play ? VornRiserProcessor::previewStart : VornRiserProcessor::previewStop);
}

juce::var exportWav (VornRiserProcessor& processor, const juce::Array<juce::var>& args)
{
    const auto name = args.isEmpty() ? juce::String() : args[0].toString();
    // The export works from this snapshot and is not given the processor itself.
    const auto snapshot = wav::snapshotOf (processor);
    return wav::exportBuild (snapshot, name, wav::defaultFolder()).toVar();
}

bool drag (juce::Component& source, const juce::Array<juce::var>& args)
{
    const auto file = fileArgument (args);
    if (! file || ! file->existsAsFile())
        return false;
    // The false forbids moving, so the drop target may copy the file but not take it away. True is
    // returned once the drag has been requested, whether or not it ends in a drop.
    juce::DragAndDropContainer::performExternalDragDropOfFiles ({ file->getFullPathName() }, false, &source);
    return true;
}

bool reveal (const juce::Array<juce::var>& args)
{
    const auto file = fileArgument (args);
    if (! file)
        return false;
#if JUCE_LINUX || JUCE_BSD
    // The file itself may be gone, as its folder is what gets opened: "/a/b.wav" opens "/a".
    const auto folder = file->isDirectory() ? *file : file->getParentDirectory();
    // The opener is looked for beforehand because openFolder reports nothing back, and the page
    // needs a false when it cannot work.
    if (! folder.isDirectory() || ! canOpenFolders())
        return false;
    openFolder (folder);
    return true;
#else
    if (! file->exists())
        return false;
    file->revealToUser();
    return true;
#endif
}

juce::var listPresets()
{
    const auto listing = userpresets::list (userpresets::defaultFolder());
    juce::Array<juce::var> ids, presets, skipped;
    // Position links the lists: value k of a preset belongs to id k, so both must follow the order
    // of params::ranges.
    for (const auto& range : params::ranges)
        ids.add (range.id);
    for (const auto& preset : listing.presets)
        presets.add (toVar (preset));
    for (const auto& file : listing.skipped)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("file", file.file);
        object->setProperty ("reason", reasonOf (file.problem));
        skipped.add (object.release());
    }
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("ids", ids);
    object->setProperty ("presets", presets);
    object->setProperty ("skipped", skipped);
    return object.release();
}

juce::var savePreset (VornRiserProcessor& processor, const juce::Array<juce::var>& args)
{
    const auto name = textArgument (args, 0);
    if (! name)
        return missingName();
    // Only a real boolean true allows replacing a preset; the text "true" or the number 1 does
    // not.
    const bool overwrite = args.size() > 1 && args[1].isBool() && (bool) args[1];
    return toVar (userpresets::save (userpresets::defaultFolder(), *name, userpresets::valuesOf (processor.apvts), overwrite,
                                     processor.getTake()));
}

juce::var renamePreset (const juce::Array<juce::var>& args)
{
    const auto from = textArgument (args, 0), to = textArgument (args, 1);
    if (! from || ! to)
        return missingName();
    return toVar (userpresets::rename (userpresets::defaultFolder(), *from, *to));
}

juce::var deletePreset (const juce::Array<juce::var>& args)
{
    const auto name = textArgument (args, 0);
    if (! name)
        return missingName();
    return toVar (userpresets::remove (userpresets::defaultFolder(), *name));
}

juce::var takeStatus (VornRiserProcessor& processor)
{
    // Reads and clears in one step, so a peak written in between is not lost. A second caller
    // would take peaks away from the first.
    return statusObject (processor, processor.peak.exchange (0.0f));
}

juce::var pageStart (VornRiserProcessor& processor, juce::PropertiesFile& store, double scale)
{
    const auto current = userpresets::valuesOf (processor.apvts);
    auto values = std::make_unique<juce::DynamicObject>();
    for (size_t i = 0; i < params::ranges.size(); ++i)
        values->setProperty (params::ranges[i].id, userpresets::valueAsVar (current, i));

    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("host", hostInfo (processor, scale));
    object->setProperty ("prefs", getPrefs (store));
    object->setProperty ("take", takeObject (processor.getTake()));
    // Sends 0 and leaves the processor's stored peak for the next takeStatus.
    object->setProperty ("status", statusObject (processor, 0.0f));
    object->setProperty ("values", values.release());
    return object.release();
}

bool StatusFilter::shouldSend (const juce::var& status, juce::uint32 nowMs)
{
    auto text = juce::JSON::toString (status, true);
    // Unsigned subtraction stays right when the millisecond counter wraps: from 4294967290 to 10
    // gives 16.
    const auto sinceLast = nowMs - lastSentAt;
    const bool news = status["building"] != lastBuilding || status["bpm"] != lastBpm;
    // An unchanged status waits for the heartbeat. A changed one goes out at once if building or
    // tempo differ; otherwise, as when only progress or peak moved, it waits for progressMs.
    const bool due = text == lastSent ? sinceLast >= heartbeatMs : news || sinceLast >= progressMs;
    // An empty lastSent means nothing has gone out yet, so the first status passes whatever the
    // clock says.
    if (! due && ! lastSent.isEmpty())
        return false;
    // Updated only on sending, so comparisons are against what was last let through and the
    // elapsed time keeps growing over refused calls.
    lastSent = std::move (text);
    lastSentAt = nowMs;
    lastBuilding = status["building"];
    lastBpm = status["bpm"];
    return true;
}
} // namespace vorn::native
