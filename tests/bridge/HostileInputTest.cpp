// Whatever the page sends, each native function does what it promises or nothing, and never
// changes a parameter it has no business with.
#include "bridge/NativeFunctions.h"
#include "shell/PluginProcessor.h"
#include "bridge/Preferences.h"
#include "export/WavExport.h"
#include "shell/UserPresets.h"
#include "helpers/Parameters.h"

#include <gtest/gtest.h>

#include <limits>

#include <sys/stat.h>

namespace native = vorn::native;
using Args = juce::Array<juce::var>;
using vorn::test::parameterValues;

namespace
{
// Objects are nested one inside the other under "a", and the innermost holds an array of a number,
// a text and an undefined value. nested (200) makes 201 objects, depths 200 down to 0, with the
// array at depth 0.
juce::var nested (int depth)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("a", depth > 0 ? nested (depth - 1) : juce::var (juce::Array<juce::var> { 1, "x", juce::var() }));
    return juce::var (object);
}

// One odd value for every kind of mistake a page, or a hostile page, could make.
std::vector<std::pair<const char*, juce::var>> oddValues()
{
    // 0xc3 opens a two-byte sequence that 0x28 does not continue, and 0xff and 0xfe occur in no
    // UTF-8 text. The closing 0 is needed because CharPointer_UTF8 carries no length.
    const char invalidUtf8[] = { 'a', (char) 0xc3, (char) 0x28, (char) 0xff, (char) 0xfe, 'b', 0 };
    return {
        { "undefined", juce::var() },
        { "NaN", std::numeric_limits<double>::quiet_NaN() },
        { "+infinity", std::numeric_limits<double>::infinity() },
        { "-infinity", -std::numeric_limits<double>::infinity() },
        { "huge number", 1.0e308 },
        { "negative", -640 },
        { "number as text", "640" },
        { "text", "abc" },
        { "empty text", "" },
        { "huge text", juce::String::repeatedString ("x", 1 << 20) },
        { "nested object", nested (200) },
        { "array", juce::Array<juce::var> { 1, 2, 3 } },
        { "invalid UTF-8", juce::String (juce::CharPointer_UTF8 (invalidUtf8)) },
        { "path outside", "../../../../etc/passwd" },
        { "control characters", juce::String ("a\nb\tc\r") + juce::String::charToString (1) },
    };
}

// One empty list, then three lists for each odd value: 15 values give 1 + 15 * 3 = 46 lists.
std::vector<Args> oddArgumentLists()
{
    std::vector<Args> lists { Args {} };
    for (const auto& [name, value] : oddValues())
    {
        lists.push_back (Args { value });
        lists.push_back (Args { value, value, value }); // extra arguments
        // "help" is the name of a real preference, so the odd value gets past the first argument
        // and is tried as the second.
        lists.push_back (Args { juce::var ("help"), value });
    }
    return lists;
}

} // namespace

TEST (HostileInput, NativeFunctionsTakeAnyArgumentsWithoutHarm)
{
    VornRiserProcessor processor;
    auto* length = processor.apvts.getParameter ("length");
    length->setValueNotifyingHost (0.0f); // one-bar exports keep the test quick
    // Taken after the length is set, so the comparisons below see only what the native functions
    // changed.
    const auto before = parameterValues (processor);
    juce::Component editor;
    editor.setSize (1000, 760);
    auto store = vorn::prefs::openStore();
    const auto musicFolder = vorn::wav::defaultFolder();

    for (const auto& args : oddArgumentLists())
    {
        SCOPED_TRACE (juce::JSON::toString (args, true).substring (0, 120).toStdString());

        // An empty optional means the arguments were turned down, which is as good as a height in
        // range: for -640 either answer passes, but -640 itself does not.
        if (const auto height = native::pageHeightOf (args))
            EXPECT_TRUE (*height >= 500 && *height <= 1000) << *height;
        if (const auto scale = native::scaleOf (args))
            EXPECT_TRUE (*scale >= 0.5 && *scale <= 2.0) << *scale;
        const auto host = native::hostInfo (processor, 1.0);
        EXPECT_TRUE (host["format"].isString() && host["version"].isString());

        // Written first and read back at once: whatever value was offered under "help", both flags
        // must still come back as booleans.
        native::setPref (*store, args);
        const auto prefs = native::getPrefs (*store);
        EXPECT_TRUE (prefs["guideSeen"].isBool() && prefs["help"].isBool());

        native::preview (processor, args);
        const auto command = processor.previewCommand.load();
        EXPECT_TRUE (command == VornRiserProcessor::previewStart || command == VornRiserProcessor::previewStop);

        native::drag (editor, args);
        native::reveal (args); // nothing here names an existing file, so nothing is opened
        EXPECT_EQ (parameterValues (processor), before);
    }

    // An export takes any name; what it writes stays inside the export folder.
    for (const auto& [what, value] : oddValues())
    {
        SCOPED_TRACE (what);
        const auto result = native::exportWav (processor, Args { value });
        // A name such as "../../../../etc/passwd" may become a file name or be refused with a
        // text, but a success must name a file directly in the export folder, not in one below it.
        if ((bool) result["ok"])
            EXPECT_EQ (juce::File (result["path"].toString()).getParentDirectory(), musicFolder);
        else
            EXPECT_TRUE (result["error"].toString().isNotEmpty());
    }
    EXPECT_EQ (parameterValues (processor), before);
    // Removes the whole default export folder, not just the files written above, so the test
    // expects a home of its own.
    musicFolder.deleteRecursively();
}

// Whatever names the page sends, a preset function answers with a result or a clear error, and
// writes and deletes only inside the presets folder.
TEST (HostileInput, PresetFunctionsAnswerAnyArgumentsAndStayInsideTheirFolder)
{
    VornRiserProcessor processor;
    const auto before = parameterValues (processor);
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto folder = vorn::userpresets::defaultFolder();
    // Something to hit: a rename or delete that climbed out of the folder would change a file that
    // is really there, and the listing below would show it.
    const auto outside = home.getChildFile ("fuera.vrpreset");
    outside.replaceWithText ("{}");
    folder.getParentDirectory().getChildFile ("passwd").replaceWithText ("x");

    // One line for each file or folder outside the presets folder, with its size, so that anything
    // added, removed or resized makes two listings differ. Sorted because a directory scan has no
    // fixed order.
    const auto filesOutsideTheFolder = [&]
    {
        juce::StringArray files;
        for (const auto& file : home.findChildFiles (juce::File::findFilesAndDirectories, true))
            if (! file.isAChildOf (folder) && file != folder && ! folder.isAChildOf (file)) // a save makes the folder's parents
                files.add (file.getRelativePathFrom (home) + " " + juce::String (file.getSize()));
        files.sort (false);
        return files;
    };
    const auto untouched = filesOutsideTheFolder();

    // A failed ASSERT returns from this lambda alone; the loop below goes on with the next call.
    const auto check = [] (const juce::var& result)
    {
        ASSERT_TRUE (result["ok"].isBool());
        if ((bool) result["ok"])
            EXPECT_TRUE (result["name"].toString().isNotEmpty());
        else
            EXPECT_TRUE (result["error"].toString().isNotEmpty());
    };
    auto lists = oddArgumentLists();
    // Relative, absolute and home paths, each as the first name and as the second, where a rename
    // takes its new name. They bring the 46 lists to 58.
    for (const auto* path : { "../fuera", "../../fuera.vrpreset", "/tmp/x", "..", ".", "~/fuera" })
    {
        lists.push_back (Args { juce::var (path) });
        lists.push_back (Args { juce::var ("help"), juce::var (path) });
    }
    for (const auto& args : lists)
    {
        SCOPED_TRACE (juce::JSON::toString (args, true).substring (0, 120).toStdString());
        check (native::savePreset (processor, args));
        // The same first argument again, now with true after it, so this call meets the preset the
        // line above may have left. An empty list has no first argument and goes as it is.
        check (native::savePreset (processor, args.isEmpty() ? args : Args { args[0], juce::var (true) }));
        // With { "help", "../fuera" } the calls above save "help", this one asks to give it the
        // path as its name, and the next one deletes "help".
        check (native::renamePreset (args));
        check (native::deletePreset (args));
        const auto listing = native::listPresets();
        ASSERT_TRUE (listing["presets"].isArray() && listing["skipped"].isArray());
    }
    EXPECT_EQ (filesOutsideTheFolder().joinIntoString ("\n"), untouched.joinIntoString ("\n"));
    // Folders are listed too, so a name with a slash that made a subfolder fails here on its
    // missing extension, and a preset inside one on its parent.
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, true))
    {
        EXPECT_EQ (file.getParentDirectory(), folder) << file.getFullPathName();
        EXPECT_TRUE (file.getFileName().endsWith (".vrpreset")) << file.getFullPathName();
    }
    EXPECT_EQ (parameterValues (processor), before);
    folder.deleteRecursively();
    outside.deleteFile();
}

TEST (HostileInput, PreferencesFileInAnyStateReadsAsDefaultsAndNeverCrashes)
{
    const auto file = vorn::prefs::storeOptions().getDefaultFile();
    const auto path = file.getFullPathName().toStdString();
    // 100,000 levels make about 700 kB, far less than the 17 MB case, so this state tests depth
    // and not size.
    const auto nested = [] (int levels)
    {
        return "<PROPERTIES>" + juce::String::repeatedString ("<a>", levels) + juce::String::repeatedString ("</a>", levels) + "</PROPERTIES>";
    };
    struct Case
    {
        const char* name;
        std::function<void()> make;
        bool replacedBySave = true; // the next save leaves a good file
    };
    const Case states[] {
        { "empty", [&] { file.replaceWithText (""); } },
        { "binary", [&] { juce::MemoryBlock bytes (4096); juce::Random (3).fillBitsRandomly (bytes.getData(), bytes.getSize()); file.replaceWithData (bytes.getData(), bytes.getSize()); } },
        { "truncated", [&] { file.replaceWithText ("<PROPERTIES><VALUE name=\"help\" val="); } },
        { "not UTF-8", [&] { const char bytes[] = "<PROPERTIES><VALUE name=\"help\" val=\"0\"/>\xf0"; file.replaceWithData (bytes, sizeof (bytes) - 1); } },
        { "a folder", [&] { file.createDirectory(); }, false },
        { "unreadable", [&] { file.replaceWithText (R"(<PROPERTIES><VALUE name="help" val="0"/></PROPERTIES>)"); file.setReadOnly (true); ::chmod (file.getFullPathName().toRawUTF8(), 0); }, false },
        // what would read without end, block for ever or take the stack
        { "a FIFO", [&] { ::mkfifo (path.c_str(), 0644); } },
        { "a link to /dev/zero", [&] { juce::File ("/dev/zero").createSymbolicLink (file, true); } },
        { "17 MB", [&] { file.replaceWithText ("<PROPERTIES>" + juce::String::repeatedString (" ", 17 << 20) + "</PROPERTIES>"); } },
        { "nested 100,000 levels", [&] { file.replaceWithText (nested (100000)); } },
        { "an entity that names /dev/zero", [&] { file.replaceWithText (R"(<?xml version="1.0"?><!DOCTYPE PROPERTIES [<!ENTITY z SYSTEM "/dev/zero">]><PROPERTIES><VALUE name="help" val="&z;"/></PROPERTIES>)"); } },
    };
    for (const auto& [name, makeState, replacedBySave] : states)
    {
        SCOPED_TRACE (name);
        // Every state starts from an empty folder: a folder, FIFO or link left under the file's
        // name would get in the way of the next one.
        file.getParentDirectory().deleteRecursively();
        file.getParentDirectory().createDirectory();
        makeState();
        // With the FIFO or /dev/zero in place, a store that read the file blindly would hang here,
        // and the test would not end.
        auto store = vorn::prefs::openStore();
        const auto prefs = native::getPrefs (*store);
        EXPECT_TRUE (prefs["guideSeen"].isBool() && prefs["help"].isBool());
        // No state holds guideSeen, so it must read as false. Two hold help as 0, which is why
        // help is checked just for its type.
        EXPECT_FALSE ((bool) prefs["guideSeen"]);
        native::setPref (*store, Args { juce::var ("guideSeen"), juce::var (true) }); // may fail to save, must not crash
        EXPECT_TRUE ((bool) native::getPrefs (*store)["guideSeen"]) << "kept for this session at least";
        ::chmod (file.getFullPathName().toRawUTF8(), 0644);
        if (replacedBySave)
        {
            // Closed before the store is opened again, so the value read next comes from the file
            // and not from this store's memory.
            store.reset();
            EXPECT_TRUE ((bool) native::getPrefs (*vorn::prefs::openStore())["guideSeen"]) << "a good file now";
        }
    }
    file.getParentDirectory().deleteRecursively();
}

// The page's messages are JSON: one whose string holds an escaped NUL (JSON.stringify writes a NUL
// so) is read, with U+FFFD in its place, instead of failing whole and leaving the page's call
// without an answer.
TEST (HostileInput, MessagesWithAnEscapedNulAreRead)
{
    const auto parsed = juce::JSON::fromString (R"({"name": "vornSetPref", "params": ["a\u0000b", 1]})");
    ASSERT_TRUE (parsed.isObject());
    // Split before the b, which would otherwise be read as another hex digit of \xbd.
    EXPECT_EQ (parsed["params"][0].toString(), juce::String::fromUTF8 ("a\xef\xbf\xbd" "b"));
    EXPECT_EQ ((int) parsed["params"][1], 1);
}
