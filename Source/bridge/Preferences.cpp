/*
 * Sets up the settings store and converts between its texts and the flags and scale the editor
 * uses. Flags are written to disk at once, while a scale waits for the store's delayed save.
 */
#include "Preferences.h"

#include "EditorSize.h"

namespace vorn::prefs
{
juce::PropertiesFile::Options storeOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Vorn Riser";
    options.filenameSuffix = ".settings";
    options.folderName = "Vornfeld";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

std::unique_ptr<juce::PropertiesFile> openStore()
{
    return std::make_unique<juce::PropertiesFile> (storeOptions());
}

bool readFlag (juce::PropertiesFile& store, const juce::String& key, bool defaultValue)
{
    return store.getBoolValue (key, defaultValue);
}

void setAndSave (juce::PropertiesFile& store, const juce::String& key, const juce::String& text)
{
    if (key.isEmpty())
        return;
    store.setValue (key, text);
    // Writes the whole store, including a scale still waiting for its delayed save.
    store.saveIfNeeded();
}

double readScale (juce::PropertiesFile& store)
{
    const auto text = store.getValue ("scale").trim();
    // Refuses signs, exponents and decimal commas, so "-90" and "1e2" give 1. "90" gives 0.9, and
    // "500" is held to 2.
    if (text.isEmpty() || ! text.containsOnly ("0123456789."))
        return 1.0;
    return editorsize::clampScale (text.getDoubleValue() / 100.0);
}

void writeScale (juce::PropertiesFile& store, double scale)
{
    store.setValue ("scale", juce::String (editorsize::percentOf (scale)));
}
} // namespace vorn::prefs
