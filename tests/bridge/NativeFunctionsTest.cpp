/*
 * Calls the page's native functions with arrays of juce::var, as the page would, and checks the
 * answer, the processor's state or the files on disk. Table tests cover how numbers are read and
 * limited; the status filter is fed a timeline in which each row depends on the rows before.
 * Preferences go through a store to an XML file, and presets travel from one processor through the
 * presets folder to another. Tests that write settings or presets use fixtures that delete the
 * real default folders before and after, so they cannot share a home folder with another run at
 * the same time.
 */
#include "bridge/EditorSize.h"
#include "bridge/NativeFunctions.h"
#include "shell/PluginProcessor.h"
#include "bridge/Preferences.h"
#include "shell/UserPresets.h"
#include "helpers/Parameters.h"

#include <gtest/gtest.h>

using Args = juce::Array<juce::var>;
namespace native = vorn::native;

namespace
{
// The arguments of one call from the page.
template <typename... Values>
Args argsOf (Values... values)
{
    // The fold over the comma adds the values from left to right, so argsOf ("help", false) is a
    // text followed by a boolean, and argsOf() is an empty list.
    Args args;
    (args.add (juce::var (values)), ...);
    return args;
}

// Asks the store's own options for the path, so the tests look at the very file the store writes.
juce::File settingsFile()
{
    return vorn::prefs::storeOptions().getDefaultFile();
}

// Each test starts as a new installation: no settings file.
struct PrefsFixture : testing::Test
{
    // Deletes the whole settings folder and not just the file. The presets folder lies two levels
    // below it, so saved presets go as well.
    PrefsFixture() { settingsFile().getParentDirectory().deleteRecursively(); }
    ~PrefsFixture() override { settingsFile().getParentDirectory().deleteRecursively(); }
};
} // namespace

// Fractions are cut off and the result is held to 500 to 1000: 640.99 gives 640, 499.9 gives 500.
// Text that reads as a number counts; no argument or NaN gives no height. 1e30 does not fit an
// int, so the limit has to apply before the conversion.
TEST (NativeFunctions, PageHeightIsTruncatedAndHeld)
{
    struct Case
    {
        Args args;
        std::optional<int> height;
    };
    const Case cases[] {
        { { 499.9 }, 500 },  { { 1000.7 }, 1000 }, { { 640 }, 640 },  { { 640.99 }, 640 },
        { { -5 }, 500 },     { { 1e30 }, 1000 },   { { "700" }, 700 }, { {}, std::nullopt },
        { { std::numeric_limits<double>::quiet_NaN() }, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (native::pageHeightOf (c.args), c.height) << juce::JSON::toString (c.args, true);
}

// The page sends percent and gets a factor between 0.5 and 2.0: 125 gives 1.25, while 10 would be
// 0.1 and is held at 0.5. Infinity is held at the upper end, but NaN has no order and gives no
// value.
TEST (NativeFunctions, ScaleComesInPercentAndIsHeld)
{
    struct Case
    {
        Args args;
        std::optional<double> scale;
    };
    const Case cases[] {
        { { 90 }, 0.9 },    { { 125 }, 1.25 },  { { 10 }, 0.5 },   { { 1000 }, 2.0 }, { { "150" }, 1.5 },
        { { -3 }, 0.5 },    { {}, std::nullopt }, { { std::numeric_limits<double>::quiet_NaN() }, std::nullopt },
        { { std::numeric_limits<double>::infinity() }, 2.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (native::scaleOf (c.args), c.scale) << juce::JSON::toString (c.args, true);
}

TEST (NativeFunctions, WindowIsThePageAtItsScale)
{
    namespace size = vorn::editorsize;
    EXPECT_EQ (size::windowSize (762, 1.0), juce::Point<int> (1000, 762));
    // 762 * 0.75 is 571.5 and comes out as 572, so heights are rounded here, not cut off as in
    // pageHeightOf.
    EXPECT_EQ (size::windowSize (762, 0.75), juce::Point<int> (750, 572));
    EXPECT_EQ (size::windowSize (675, 1.2), juce::Point<int> (1200, 810));
    EXPECT_EQ (size::percentOf (1.137), 113.7);
}

// The wanted scale is an upper limit that shrinks until the window and the host's frame fit the
// work area's height. For 762 on a 768 screen 0.88 gives a window 671 high, which leaves 97 for
// the frame.
TEST (NativeFunctions, OpeningScaleFitsTheScreen)
{
    namespace size = vorn::editorsize;
    struct Case
    {
        double wanted;
        int pageHeight;
        juce::Rectangle<int> workArea;
        double scale;
    };
    const Case cases[] {
        { 1.0, 762, { 0, 0, 1920, 1050 }, 1.0 },  // room to spare: as chosen
        { 2.0, 762, { 0, 0, 3840, 2110 }, 2.0 },
        { 1.0, 762, { 0, 0, 1366, 768 }, 0.88 },  // a laptop: never taller than the screen with the host's frame
        { 1.0, 762, { 0, 0, 1366, 741 }, 0.84 },  // ... less its panel
        { 1.0, 675, { 0, 0, 1366, 768 }, 0.99 },
        { 1.5, 762, { 0, 0, 1366, 768 }, 0.88 },
        { 0.75, 762, { 0, 0, 1366, 768 }, 0.75 }, // a smaller choice stays
        { 1.0, 762, { 0, 0, 1024, 400 }, 0.5 },   // never below the smallest scale
        { 1.25, 762, {}, 1.25 },                  // no screen known
    };
    for (const auto& c : cases)
    {
        const auto scale = size::fittingScale (c.wanted, c.pageHeight, c.workArea);
        EXPECT_DOUBLE_EQ (scale, c.scale) << c.wanted << " " << c.workArea.toString();
        // Lower areas are left out: at 400 the scale stops at 0.5, and 381 plus the frame need not
        // fit. An empty area has no height to compare with.
        if (c.workArea.getHeight() >= 500)
            EXPECT_LE (size::windowSize (c.pageHeight, scale).y + size::hostFrameHeight, c.workArea.getHeight());
    }
}

// The expected platform is "linux", so this test holds only for a build running there. The scale
// goes in as a factor and comes out in percent, 0.9 as 90.
TEST (NativeFunctions, HostInfoNamesWhereThePageRuns)
{
    VornRiserProcessor processor;
    const auto info = native::hostInfo (processor, 0.9);
    EXPECT_EQ (info["format"].toString(), ""); // not loaded by a plug-in wrapper here
    EXPECT_EQ (info["platform"].toString(), "linux");
    EXPECT_EQ (info["host"].toString(), "");
    EXPECT_FALSE ((bool) info["ableton"]);
    // Compares with the version file itself, so a new version needs no change here; trim drops a
    // line break at its end.
    EXPECT_EQ (info["version"].toString(), juce::File (VORN_VERSION_FILE).loadFileAsString().trim());
    EXPECT_EQ ((double) info["scale"], 90.0);

    using Processor = juce::AudioProcessor;
    // Both Audio Unit types share one name, and a type without a name of its own gives empty text.
    const std::pair<Processor::WrapperType, const char*> formats[] {
        { Processor::wrapperType_VST3, "VST3" },     { Processor::wrapperType_LV2, "LV2" },
        { Processor::wrapperType_AudioUnit, "AU" },  { Processor::wrapperType_AudioUnitv3, "AU" },
        { Processor::wrapperType_Standalone, "Standalone" }, { Processor::wrapperType_VST, "" },
        { Processor::wrapperType_Undefined, "" },
    };
    for (const auto& [type, name] : formats)
        EXPECT_EQ (native::formatName (type), name);
}

// Opening the store and reading from it must not create the file; only a write does.
TEST_F (PrefsFixture, NewInstallationHasTheDefaultsAndNoFile)
{
    auto store = vorn::prefs::openStore();
    const auto prefs = native::getPrefs (*store);
    EXPECT_EQ (juce::JSON::toString (prefs, true), R"({"guideSeen": false, "help": true, "keepKeyOut": false})");
    EXPECT_FALSE (settingsFile().exists());
}

// The inner block closes the first store, so the second one can only know the values from the
// file.
TEST_F (PrefsFixture, FirstWriteCreatesTheFileAndValuesSurviveReopening)
{
    {
        auto store = vorn::prefs::openStore();
        native::setPref (*store, argsOf ("guideSeen", true));
        // Read while the store is still open, so setPref has to save at once and not wait for the
        // store to close.
        const auto xml = juce::parseXML (settingsFile());
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
        auto* value = xml->getChildByAttribute ("name", "guideSeen");
        ASSERT_NE (value, nullptr);
        EXPECT_TRUE (value->hasTagName ("VALUE"));
        // A true is stored as "1"; the reader goes by numbers, as the hand-edited file below
        // shows.
        EXPECT_EQ (value->getStringAttribute ("val"), "1");

        native::setPref (*store, argsOf ("help", false));
        native::setPref (*store, argsOf ("keepKeyOut", true));
    }
    auto reopened = vorn::prefs::openStore();
    EXPECT_EQ (juce::JSON::toString (native::getPrefs (*reopened), true), R"({"guideSeen": true, "help": false, "keepKeyOut": true})");
}

TEST_F (PrefsFixture, OddArgumentsChangeNothing)
{
    auto store = vorn::prefs::openStore();
    // In turn: no arguments, a name without a value, a number as the name, a boolean as the name,
    // and an empty name. None may create the file.
    const Args cases[] { argsOf(), argsOf ("help"), argsOf (7, false), argsOf (true, false), argsOf ("", false) };
    for (const auto& args : cases)
        native::setPref (*store, args);
    EXPECT_FALSE (settingsFile().exists());
    EXPECT_EQ (juce::JSON::toString (native::getPrefs (*store), true), R"({"guideSeen": false, "help": true, "keepKeyOut": false})");
}

// Stored text is read as a whole number and anything but 0 is true: "true" has no digits and gives
// false, "2" gives true. An entry that exists wins over the default, so help is false here
// although it defaults to true.
TEST_F (PrefsFixture, HandEditedTrueReadsAsFalse)
{
    settingsFile().getParentDirectory().createDirectory();
    settingsFile().replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES><VALUE name="help" val="true"/><VALUE name="guideSeen" val="2"/></PROPERTIES>)");
    auto store = vorn::prefs::openStore();
    EXPECT_EQ (juce::JSON::toString (native::getPrefs (*store), true), R"({"guideSeen": true, "help": false, "keepKeyOut": false})");
}

// A file that cannot be parsed must not block later saves: the defaults are read, and the next
// setPref puts well-formed XML in its place.
TEST_F (PrefsFixture, DamagedFileReadsAsEmptyAndIsReplacedOnTheNextSave)
{
    settingsFile().getParentDirectory().createDirectory();
    settingsFile().replaceWithText ("<PROPERTIES><VALUE name=");
    auto store = vorn::prefs::openStore();
    EXPECT_EQ (juce::JSON::toString (native::getPrefs (*store), true), R"({"guideSeen": false, "help": true, "keepKeyOut": false})");
    native::setPref (*store, argsOf ("help", false));
    EXPECT_NE (juce::parseXML (settingsFile()), nullptr);
}

TEST_F (PrefsFixture, WritingTheSameValueTwiceWritesTheFileOnce)
{
    auto store = vorn::prefs::openStore();
    native::setPref (*store, argsOf ("help", false));
    const auto written = settingsFile().getLastModificationTime();
    // Moves the file's time back a minute, so a second write shows even if it falls within the
    // file system's time resolution.
    settingsFile().setLastModificationTime (written - juce::RelativeTime::seconds (60));
    native::setPref (*store, argsOf ("help", false));
    // 0 means the same as the stored false, so it counts as no change and leaves the file alone.
    native::setPref (*store, argsOf ("help", 0));
    EXPECT_EQ (settingsFile().getLastModificationTime(), written - juce::RelativeTime::seconds (60));
    native::setPref (*store, argsOf ("help", true));
    EXPECT_GT (settingsFile().getLastModificationTime(), written - juce::RelativeTime::seconds (60));
}

// The page sets the take with a number; anything else leaves it as it was.
TEST (NativeFunctions, TakeIsAWholeNumberHeldToItsRange)
{
    VornRiserProcessor processor;
    struct Case
    {
        Args args;
        int take;
    };
    const Case cases[] {
        { { 7 }, 7 },         { { 2.6 }, 3 },        { { -4 }, 1 },           { { 1.0e12 }, vorn::params::lastTake },
        { {}, 5 },            { { "9" }, 5 },        { { true }, 5 },         { { std::numeric_limits<double>::quiet_NaN() }, 5 },
        { { juce::var() }, 5 },
    };
    for (const auto& c : cases)
    {
        // Starts every case from 5, so a refused argument shows as 5 and not as the result of the
        // case before.
        processor.setTake (5);
        native::setTake (processor, c.args);
        EXPECT_EQ (processor.getTake(), c.take) << juce::JSON::toString (juce::var (c.args));
        EXPECT_EQ (native::takeObject (processor.getTake())["take"], juce::var (c.take));
    }
}

// 1 is start and 2 is stop. A missing argument means stop, and numbers count by being zero or not.
// Each call overwrites the one before, so true followed by false leaves only the stop.
TEST (NativeFunctions, PreviewPostsStartOrStopAndKeepsOnlyTheLast)
{
    VornRiserProcessor processor;
    struct Case
    {
        std::vector<Args> calls;
        int command;
    };
    const Case cases[] {
        { { { true } }, 1 },
        { { { false } }, 2 },
        { { {} }, 2 },
        { { { true }, { false } }, 2 },
        { { { 1 } }, 1 },
        { { { 0 } }, 2 },
    };
    for (const auto& c : cases)
    {
        // 0 is neither command, so a call that posted nothing would fail the check.
        processor.previewCommand = 0;
        for (const auto& args : c.calls)
            native::preview (processor, args);
        EXPECT_EQ (processor.previewCommand.load(), c.command);
    }
}

TEST (NativeFunctions, DragOfAnythingButAnExistingFileDoesNothing)
{
    // createTempFile only picks an unused name; the folder exists once createDirectory has run.
    const auto folder = juce::File::createTempFile ("folder");
    folder.createDirectory();
    juce::Component source;
    // For the empty list args[0] is an undefined var, because juce::Array gives a default value
    // for an index past its end.
    for (const Args& args : { Args {}, Args { "" }, Args { folder.getFullPathName() },
                              Args { folder.getChildFile ("missing.wav").getFullPathName() }, Args { "relative.wav" } })
        EXPECT_FALSE (native::drag (source, args)) << args[0].toString(); // returns without starting a drag
    folder.deleteRecursively();
}

// No argument, a relative path and a path in a missing folder all have to answer false.
TEST (NativeFunctions, RevealAnswersWhetherThereWasAFolderToShow)
{
    EXPECT_FALSE (native::reveal ({}));
    EXPECT_FALSE (native::reveal ({ "relative/x.wav" }));
    EXPECT_FALSE (native::reveal ({ "/no/such/folder/x.wav" }));
}

// Folder names come from outside: revealing must never hand them to a shell.
TEST (NativeFunctions, RevealNeverRunsAFolderNameAsACommand)
{
    const auto base = juce::File::createTempFile ("reveal");
    const auto marker = base.getChildFile ("ran");
    // A shell given this path would run the touch and create the marker. The marker's own path
    // contains slashes, so createDirectory makes a chain of folders whose joined path spells the
    // command.
    const auto folder = base.getChildFile ("$(touch '" + marker.getFullPathName() + "')");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("x.wav");
    file.replaceWithText ("x");

    native::reveal ({ file.getFullPathName() });
    native::reveal ({ folder.getFullPathName() });
    // Whatever reveal starts may run on its own after the call returns; checked at once, the
    // marker could still be missing and the test would pass too early.
    juce::Thread::sleep (1500);
    EXPECT_FALSE (marker.exists());
    base.deleteRecursively();
}

// Reading the status also sets the peak back to 0, so each peak is reported once and a second
// reader would miss it. The sample values are exact in binary, so they print without stray digits.
TEST (NativeFunctions, StatusCarriesFourValuesInOrderAndTakesThePeak)
{
    VornRiserProcessor processor;
    processor.progress = 0.25f;
    processor.building = true;
    processor.peak = 0.5f;
    processor.bpm = 128.0;
    EXPECT_EQ (juce::JSON::toString (native::takeStatus (processor), true),
               R"({"progress": 0.25, "building": true, "peak": 0.5, "bpm": 128.0})");
    EXPECT_EQ (processor.peak.load(), 0.0f);
    EXPECT_EQ ((double) native::takeStatus (processor)["peak"], 0.0);
}

// The page hears at once of a build starting or ending and of a new tempo, of a build's progress
// about 15 times a second, and of an unchanged status once a second (a page that loaded after the
// last change still learns the tempo); an idle editor sends nothing in between. A page that has
// just asked for its preferences (it has loaded) hears the status at once.
TEST (NativeFunctions, StatusGoesToThePageWhenItChangesAndOnceASecond)
{
    // Builds a status without a peak, so the filter has to decide from the other three values.
    const auto status = [] (bool building, double progress, double bpm)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("progress", progress);
        object->setProperty ("building", building);
        object->setProperty ("bpm", bpm);
        return juce::var (object.release());
    };
    struct Case
    {
        juce::uint32 at;
        bool building;
        double progress, bpm;
        // False unless a row says otherwise, so only the row for a reloaded page names it.
        bool sent, pageLoaded = false;
    };
    // Times count from the last status sent, not the last one offered. 5966 is 33 ms after 5933
    // and waits, 6000 is 67 ms after it and goes. 7066 is exactly 1000 ms after 6066 and goes,
    // while 5900 is only 900 ms after 5000.
    const Case cases[] = {
        { 5000, false, 0.0, 120.0, true },   // the first one
        { 5033, false, 0.0, 120.0, false },  // nothing changed
        { 5900, false, 0.0, 120.0, false },
        { 5933, true, 0.01, 120.0, true },   // a build starts
        { 5966, true, 0.02, 120.0, false },  // its progress: not yet
        { 6000, true, 0.03, 120.0, true },   // 67 ms after the last one
        { 6033, true, 0.03, 128.0, true },   // a new tempo
        { 6066, false, 0.0, 128.0, true },   // the build ends
        { 6099, false, 0.0, 128.0, false },
        { 7066, false, 0.0, 128.0, true },   // a second after the last one sent
        { 7099, false, 0.0, 128.0, false },
        { 7132, false, 0.0, 128.0, true, true },   // the page loaded again
        { 7165, false, 0.0, 128.0, false },
    };
    // One filter serves all rows, so their order matters and a row cannot be moved or removed
    // alone.
    native::StatusFilter filter;
    for (const auto& c : cases)
    {
        // Has to come before shouldSend and counts for one status only: 7132 is sent 66 ms after
        // the last one, 7165 is held back again.
        if (c.pageLoaded)
            filter.sendNextAnyway();
        EXPECT_EQ (filter.shouldSend (status (c.building, c.progress, c.bpm), c.at), c.sent) << "at " << c.at;
    }
}

namespace
{
// Each test starts with no presets folder.
struct PresetsFixture : testing::Test
{
    // Removes only the presets folder; the settings file above it stays.
    PresetsFixture() { vorn::userpresets::defaultFolder().deleteRecursively(); }
    ~PresetsFixture() override { vorn::userpresets::defaultFolder().deleteRecursively(); }
};

// A listed preset's value, found by its parameter's ID.
juce::var listedValue (const juce::var& listing, const juce::var& preset, const juce::String& id)
{
    // The IDs are listed once for all presets, and each preset's values follow the same order, so
    // a position in one is the position in the other.
    return preset["values"][listing["ids"].indexOf (id)];
}

// What the page does with a listed preset: every value through the parameter's relay.
void loadListed (const juce::var& listing, const juce::var& preset, VornRiserProcessor& processor)
{
    // Goes through every parameter range, so a value missing from the listing would show when the
    // two processors are compared.
    for (const auto& range : vorn::params::ranges)
    {
        const auto value = listedValue (listing, preset, range.id);
        vorn::test::setRaw (processor, range.id, value.isBool() ? ((bool) value ? 1.0f : 0.0f) : (float) value);
    }
}
} // namespace

// A preset saved in one instance is in every other's list, with the same sound, under the user's
// folder beside the preferences; it survives a rename and a new session.
TEST_F (PresetsFixture, ASavedPresetReachesAnotherInstanceWithTheSameSound)
{
    EXPECT_EQ (vorn::userpresets::defaultFolder().getParentDirectory().getParentDirectory(),
               vorn::prefs::storeOptions().getDefaultFile().getParentDirectory());
    // Cuts the text after the first "], ", the end of the ID list, so only the two empty lists are
    // compared.
    EXPECT_EQ (juce::JSON::toString (native::listPresets(), true).fromFirstOccurrenceOf ("], ", false, false), R"("presets": [], "skipped": []})");

    VornRiserProcessor first;
    for (const auto& [id, value] : { std::pair { "key", 9.0f }, { "out", -2.5f }, { "pitchEnd", 31.0f }, { "noiseOn", 0.0f }, { "rise", 0.123f } })
        vorn::test::setRaw (first, id, value);
    const auto name = juce::String::fromUTF8 ("Mi Subida Ácida");
    first.setTake (77);
    const auto saved = native::savePreset (first, argsOf (name));
    ASSERT_TRUE ((bool) saved["ok"]) << saved["error"].toString();
    EXPECT_EQ (saved["name"].toString(), name);

    const auto renamed = native::renamePreset (argsOf (name, juce::String::fromUTF8 ("Ácida final")));
    ASSERT_TRUE ((bool) renamed["ok"]) << renamed["error"].toString();

    VornRiserProcessor second;
    const auto listing = native::listPresets();
    const auto listed = listing["presets"];
    ASSERT_EQ (listed.size(), 1);
    EXPECT_EQ (listed[0]["name"].toString(), juce::String::fromUTF8 ("Ácida final"));
    EXPECT_EQ (listed[0]["take"], juce::var (77)) << "the take it was saved with";
    EXPECT_EQ (listedValue (listing, listed[0], "noiseOn"), juce::var (false));
    EXPECT_EQ (listedValue (listing, listed[0], "key"), juce::var (9));
    // 0.123f turned straight into a double would print as about 0.123000003.
    EXPECT_EQ (juce::JSON::toString (listedValue (listing, listed[0], "rise")), "0.123") << "the float's shortest decimal";
    EXPECT_EQ (listing["ids"].size(), 30);
    loadListed (listing, listed[0], second);
    EXPECT_EQ (vorn::test::parameterValues (second), vorn::test::parameterValues (first));

    // Written in other capitals than the saved name, accented letter included, and must still find
    // the preset.
    const auto deleted = native::deletePreset (argsOf (juce::String::fromUTF8 ("ácida FINAL")));
    EXPECT_TRUE ((bool) deleted["ok"]) << deleted["error"].toString();
    EXPECT_EQ (native::listPresets()["presets"].size(), 0);
}

// Only a real boolean true overwrites; 1 and "true" are refused, although preview takes 1 as true.
// The names match without regard to case, and the refusal gives the name as it was saved, "Uno"
// for "uno".
TEST_F (PresetsFixture, ATakenNameIsOverwrittenOnlyWithATrueOverwrite)
{
    VornRiserProcessor processor;
    ASSERT_TRUE ((bool) native::savePreset (processor, argsOf ("Uno"))["ok"]);
    // Changes the sound after the first save, so the stored rise tells whether a later save
    // replaced the file.
    processor.apvts.getParameter ("rise")->setValueNotifyingHost (0.0f);
    for (const auto& args : { argsOf ("uno"), argsOf ("uno", 1), argsOf ("uno", "true"), argsOf ("uno", false) })
    {
        const auto result = native::savePreset (processor, args);
        EXPECT_FALSE ((bool) result["ok"]);
        EXPECT_TRUE ((bool) result["exists"]);
        EXPECT_EQ (result["name"].toString(), "Uno");
    }
    const auto rise = [] { const auto listing = native::listPresets(); return (double) listedValue (listing, listing["presets"][0], "rise"); };
    EXPECT_NE (rise(), 0.0);
    EXPECT_TRUE ((bool) native::savePreset (processor, argsOf ("uno", true))["ok"]);
    EXPECT_EQ (rise(), 0.0);
}

// The file with version 7 holds no values at all and still counts as "future", not "damaged", so
// the version decides first. The answer is sorted by file name and not by the order of creation.
TEST_F (PresetsFixture, SkippedFilesAreNamedWithTheirReason)
{
    const auto folder = vorn::userpresets::defaultFolder();
    folder.createDirectory();
    folder.getChildFile ("roto.vrpreset").replaceWithText ("{");
    folder.getChildFile ("leeme.txt").replaceWithText ("hola");
    folder.getChildFile ("nuevo.vrpreset").replaceWithText (R"({ "type": "Vorn Riser preset", "version": 7 })");
    EXPECT_EQ (juce::JSON::toString (native::listPresets()["skipped"], true),
               R"([{"file": "leeme.txt", "reason": "foreign"}, {"file": "nuevo.vrpreset", "reason": "future"}, {"file": "roto.vrpreset", "reason": "damaged"}])");
}

TEST_F (PrefsFixture, ScaleIsKeptInPercentAndReadBackHeld)
{
    {
        auto store = vorn::prefs::openStore();
        EXPECT_EQ (vorn::prefs::readScale (*store), 1.0);
        vorn::prefs::writeScale (*store, 1.137);
        EXPECT_EQ (store->getValue ("scale"), "113.7");
    } // saved when the store goes
    auto reopened = vorn::prefs::openStore();
    EXPECT_DOUBLE_EQ (vorn::prefs::readScale (*reopened), 1.137);

    // Text without a usable positive number gives the default 1.0; 1e400 is too large for a
    // double. -50 is not held to 0.5 as scaleOf does with -3, but 900 below is held to 2.0.
    for (const auto* text : { "", "abc", "-50", "1e400", "nan" })
    {
        reopened->setValue ("scale", text);
        EXPECT_EQ (vorn::prefs::readScale (*reopened), 1.0) << text;
    }
    reopened->setValue ("scale", "900");
    EXPECT_EQ (vorn::prefs::readScale (*reopened), 2.0);
}
