#include "NativeFunctions.h"

#include "shell/PluginProcessor.h"
#include "Preferences.h"
#include "export/WavExport.h"

#if JUCE_LINUX || JUCE_BSD
 #include <fcntl.h>
 #include <sys/wait.h>
 #include <unistd.h>
#endif

namespace vorn::native
{
namespace
{
// A file path from the page; only absolute paths name a file.
std::optional<juce::File> fileArgument (const juce::Array<juce::var>& args)
{
    if (args.isEmpty())
        return std::nullopt;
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
    const char* const utf8 = path.toRawUTF8();
    const pid_t child = fork();
    if (child == 0)
    {
        setsid();
        if (fork() == 0)
        {
            const int devNull = open ("/dev/null", O_RDWR);
            for (int fd : { 0, 1, 2 })
                dup2 (devNull, fd);
            execlp ("xdg-open", "xdg-open", utf8, static_cast<char*> (nullptr));
        }
        _exit (0);
    }
    if (child > 0)
        waitpid (child, nullptr, 0);
}
#endif
} // namespace

int initialHeight (bool helpOn)
{
    return helpOn ? pageHeightWithHelp : pageHeightWithoutHelp;
}

void resize (juce::Component& editor, const juce::Array<juce::var>& args)
{
    if (args.isEmpty())
        return;
    const double wanted = args[0];
    if (std::isnan (wanted))
        return;
    const auto height = (int) juce::jlimit ((double) minHeight, (double) maxHeight, wanted);
    if (height != editor.getHeight())
        editor.setSize (editorWidth, height);
}

juce::var getPrefs (juce::PropertiesFile& store)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("guideSeen", prefs::readFlag (store, "guideSeen", false));
    object->setProperty ("help", prefs::readFlag (store, "help", true));
    return object.release();
}

void setPref (juce::PropertiesFile& store, const juce::Array<juce::var>& args)
{
    if (args.size() >= 2 && args[0].isString())
        prefs::setAndSave (store, args[0].toString(), args[1].toString());
}

void preview (VornRiserProcessor& processor, const juce::Array<juce::var>& args)
{
    const bool play = ! args.isEmpty() && (bool) args[0];
    processor.previewCommand.store (play ? VornRiserProcessor::previewStart : VornRiserProcessor::previewStop);
}

juce::var exportWav (VornRiserProcessor& processor, const juce::Array<juce::var>& args)
{
    const auto name = args.isEmpty() ? juce::String() : args[0].toString();
    const auto snapshot = wav::snapshotOf (processor);
    return wav::exportBuild (snapshot, name, wav::defaultFolder()).toVar();
}

bool drag (juce::Component& source, const juce::Array<juce::var>& args)
{
    const auto file = fileArgument (args);
    if (! file || ! file->existsAsFile())
        return false;
    juce::DragAndDropContainer::performExternalDragDropOfFiles ({ file->getFullPathName() }, false, &source);
    return true;
}

bool reveal (const juce::Array<juce::var>& args)
{
    const auto file = fileArgument (args);
    if (! file)
        return false;
#if JUCE_LINUX || JUCE_BSD
    const auto folder = file->isDirectory() ? *file : file->getParentDirectory();
    if (! folder.isDirectory())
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

juce::var takeStatus (VornRiserProcessor& processor)
{
    const float progress = processor.progress.load();
    const float peak = processor.peak.exchange (0.0f);
    const bool building = processor.building.load();
    const double bpm = processor.bpm.load();

    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("progress", (double) progress);
    object->setProperty ("building", building);
    object->setProperty ("peak", (double) peak);
    object->setProperty ("bpm", bpm);
    return object.release();
}

bool StatusFilter::shouldSend (const juce::var& status, juce::uint32 nowMs)
{
    auto text = juce::JSON::toString (status, true);
    const auto sinceLast = nowMs - lastSentAt;
    const bool news = status["building"] != lastBuilding || status["bpm"] != lastBpm;
    const bool due = text == lastSent ? sinceLast >= heartbeatMs : news || sinceLast >= progressMs;
    if (! due && ! lastSent.isEmpty())
        return false;
    lastSent = std::move (text);
    lastSentAt = nowMs;
    lastBuilding = status["building"];
    lastBpm = status["bpm"];
    return true;
}
} // namespace vorn::native
