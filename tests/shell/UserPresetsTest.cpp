/*
 * Checks user presets, which are JSON text files in a folder: how names become file names, how
 * presets are saved, listed, renamed and removed, and how their text is read back. The file tests
 * work in a temporary folder made afresh for each test, and often compare its contents before and
 * after a call to show what was left alone. Reading sorts a bad file into damaged, foreign, future
 * or badly named, and takes nothing from it. The last tests carry values through a processor and
 * feed the reader extreme and random text.
 */
#include "shell/PluginProcessor.h"
#include "shell/SafeFile.h"
#include "shell/SafeText.h"
#include "shell/UserPresets.h"

#include <gtest/gtest.h>

#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace up = vorn::userpresets;

namespace
{
// A juce::String made straight from a char pointer expects plain ASCII, so literals with accents
// or emoji have to come through here.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// A fresh presets folder inside a fresh parent, so a test can also look at what lies beside it.
struct UserPresetFolder : testing::Test
{
    // The temporary file call only picks an unused name. Creating the inner folder in the
    // constructor creates the parent too, and the destructor removes both with whatever a test
    // left there. The parent must stay declared first, because the folder is initialised from it.
    juce::File parent = juce::File::createTempFile ("presets");
    juce::File folder = parent.getChildFile ("Presets");

    UserPresetFolder() { folder.createDirectory(); }
    ~UserPresetFolder() override { parent.deleteRecursively(); }

    // Every file under the parent, with its contents: what a call may not have changed.
    std::map<juce::String, juce::String> everything() const
    {
        // Folders get a marker as their contents, so a folder that appears or vanishes shows up in
        // a comparison even when it is empty. Links are not followed, which keeps the walk inside
        // the parent.
        std::map<juce::String, juce::String> files;
        for (const auto& file : parent.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            files[file.getRelativePathFrom (parent)] = file.isDirectory() ? "<folder>" : file.loadFileAsString();
        return files;
    }
};

up::Values someValues (float seed)
{
    // Spreads the values over their ranges in a repeatable way. With seed 0.3, index 5 gives 0.111
    // + 0.65 = 0.761 of its range, and index 7 gives 1.021, which wraps to 0.021. The fraction
    // stays below 1 for seeds that are not negative, so each value lies within its range.
    up::Values values {};
    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto& range = vorn::params::ranges[i];
        const auto t = std::fmod (seed * 0.37f + (float) i * 0.13f, 1.0f);
        values[i] = range.min + (range.max - range.min) * t;
        // Parameters that take whole numbers are rounded, so that the values can be expected back
        // exactly.
        if (range.whole())
            values[i] = std::round (values[i]);
    }
    return values;
}

// Keeps the order of the listing, so the comparisons in the tests check the sorting as well as the
// names.
std::vector<juce::String> namesOf (const up::Listing& listing)
{
    std::vector<juce::String> names;
    for (const auto& preset : listing.presets)
        names.push_back (preset.name);
    return names;
}
} // namespace

TEST (UserPresets, NamesMapToSafeFileNamesAndBack)
{
    struct Case
    {
        const char* name;
        const char* file;
    };
    // Reserved characters become a percent sign and two hex digits. The percent sign is escaped as
    // well, or the name %2E would come back as a dot; it is stored as %252E. Dots are escaped only
    // at the very start and the very end: three leading dots turn into %2E and two plain ones.
    const Case cases[] {
        { "Mi riser", "Mi riser.vrpreset" },
        { "Subida Ácida ñandú", "Subida Ácida ñandú.vrpreset" },
        { "  espacios  ", "espacios.vrpreset" },
        { "50% más", "50%25 más.vrpreset" },
        { "a:b*c?d\"e<f>g|h", "a%3Ab%2Ac%3Fd%22e%3Cf%3Eg%7Ch.vrpreset" },
        { ".oculto", "%2Eoculto.vrpreset" },
        { "fin.", "fin%2E.vrpreset" },
        { "...y sube", "%2E..y sube.vrpreset" },
        { "%2E", "%252E.vrpreset" },
        { "🚀 despegue", "🚀 despegue.vrpreset" },
    };
    for (const auto& c : cases)
    {
        const auto name = utf8 (c.name);
        SCOPED_TRACE (c.name);
        EXPECT_FALSE (up::nameProblem (name).has_value());
        EXPECT_EQ (up::fileNameFor (name), utf8 (c.file));
        // Outer spaces are dropped on the way out, so the name that comes back is the trimmed one.
        EXPECT_EQ (up::nameFromFileName (up::fileNameFor (name)), name.trim());
    }
    // A file named by hand with characters we would have escaped keeps them in its name.
    EXPECT_EQ (up::nameFromFileName ("Build: 1.vrpreset"), "Build: 1");
    // A percent sign without two hex digits after it is taken literally. One that would decode to
    // a control character, such as %0A for a line break, is left undecoded.
    EXPECT_EQ (up::nameFromFileName ("100%.vrpreset"), "100%");
    EXPECT_EQ (up::nameFromFileName ("a%0Ab.vrpreset"), "a%0Ab") << "no control character comes out of a file name";
}

TEST (UserPresets, NamesThatCannotBePresetsSayWhy)
{
    // Unlike the colon or the asterisk, slashes and backslashes are refused rather than escaped,
    // and so are control characters. Names that are empty or just spaces have nothing left once
    // trimmed.
    const juce::String cases[] {
        "", "   ", juce::String::repeatedString ("x", up::maxNameLength + 1), "../../etc/passwd", "a\\b",
        "dos\nlíneas", juce::String ("a") + juce::String::charToString (1),
    };
    for (const auto& name : cases)
    {
        SCOPED_TRACE (name.toStdString());
        const auto problem = up::nameProblem (name);
        ASSERT_TRUE (problem.has_value());
        EXPECT_TRUE (problem->isNotEmpty());
    }
    // The limit counts characters, not bytes: each of these letters takes two bytes in UTF-8, so a
    // name of full length has twice as many bytes and is still accepted.
    EXPECT_FALSE (up::nameProblem (juce::String::repeatedString (utf8 ("á"), up::maxNameLength)).has_value());
}

TEST_F (UserPresetFolder, ASavedPresetReadsBackExactlyAsAReadableFile)
{
    const auto values = someValues (0.3f);
    // The last argument says whether a preset of the same name may be written over. No take is
    // given, which is why the file is expected to hold take 1.
    const auto outcome = up::save (folder, utf8 ("Mi Subida Ácida"), values, false);
    ASSERT_TRUE (outcome.ok) << outcome.error;
    EXPECT_EQ (outcome.name, utf8 ("Mi Subida Ácida"));

    const auto listing = up::list (folder);
    ASSERT_EQ (listing.presets.size(), 1u);
    EXPECT_TRUE (listing.skipped.empty());
    EXPECT_EQ (listing.presets[0].name, utf8 ("Mi Subida Ácida"));
    // Compared without tolerance, so the text must carry enough digits to give back the same
    // floats.
    EXPECT_EQ (listing.presets[0].values, values);

    const auto text = folder.getChildFile (utf8 ("Mi Subida Ácida.vrpreset")).loadFileAsString();
    EXPECT_TRUE (text.contains ("\"type\": \"Vorn Riser preset\"")) << text;
    EXPECT_TRUE (text.contains ("\"version\": 1")) << text;
    EXPECT_TRUE (text.contains ("\"rateOn\": ")) << text;
    EXPECT_TRUE (text.contains ("\"take\": 1,")) << text;
    // Since each value has a line of its own, adding a parameter to the presets changes this
    // number.
    EXPECT_EQ (juce::StringArray::fromLines (text.trim()).size(), 37) << "one line per value";
    // No hidden file is left behind by the write.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

// A preset keeps its take; one written before takes existed plays take 1; a take out of range is
// held to the range.
TEST_F (UserPresetFolder, APresetKeepsItsTake)
{
    ASSERT_TRUE (up::save (folder, "Con toma", someValues (0.3f), false, 4242).ok);
    // Serves as the template for the files below, which are written by hand because saving is not
    // the way to get a missing or impossible take. Taking out the whole line, with its line break,
    // gives the form without a take.
    const auto good = up::toText (someValues (0.3f));
    folder.getChildFile ("antiguo.vrpreset").replaceWithText (good.replace ("  \"take\": 1,\n", ""));
    // 1e12 does not fit into a 32-bit integer, so it has to be held to the last take before it is
    // converted.
    folder.getChildFile ("enorme.vrpreset").replaceWithText (good.replace ("\"take\": 1", "\"take\": 1e12"));
    folder.getChildFile ("cero.vrpreset").replaceWithText (good.replace ("\"take\": 1", "\"take\": 0"));

    std::map<juce::String, int> takes;
    for (const auto& preset : up::list (folder).presets)
        takes[preset.name] = preset.take;
    EXPECT_EQ (takes, (std::map<juce::String, int> { { "Con toma", 4242 }, { "antiguo", 1 }, { "cero", 1 },
                                                      { "enorme", vorn::params::lastTake } }));
    // Listing fills in take 1 in memory and does not write it back to the older file.
    EXPECT_FALSE (folder.getChildFile ("antiguo.vrpreset").loadFileAsString().contains ("take"));
}

// What a person might find in the folder: each bad file is skipped whole, named, and left as it was.
TEST_F (UserPresetFolder, DamagedForeignAndFutureFilesAreSkippedAndLeftAlone)
{
    const auto good = up::toText (someValues (0.1f));
    // Renames a key instead of deleting its line: pitchEnd becomes xpitchEnd, so the text stays
    // valid JSON and the only thing wrong is the missing value.
    const auto without = [&] (const char* id) {
        return good.replace ("    \"" + juce::String (id) + "\"", "    \"x" + juce::String (id) + "\"");
    };
    struct Case
    {
        const char* file;
        juce::String text;
        up::Problem problem;
    };
    // Several replacements put a bad value under the real key and move the old number to an unused
    // one, such as k or r, which keeps the JSON well-formed. The file with 100,000 trailing spaces
    // holds a complete preset, so its size alone is what rules it out. Version 0 counts as
    // damaged, while version 2 counts as future.
    const Case cases[] {
        { "vacío.vrpreset", "", up::Problem::damaged },
        { "cortado.vrpreset", good.substring (0, good.length() / 2), up::Problem::damaged },
        { "sin valor.vrpreset", without ("pitchEnd"), up::Problem::damaged },
        { "texto.vrpreset", good.replace ("\"key\": ", "\"key\": \"A\", \"k\": "), up::Problem::damaged },
        { "infinito.vrpreset", good.replace ("\"rise\": ", "\"rise\": 1e999, \"r\": "), up::Problem::damaged },
        { "versión cero.vrpreset", good.replace ("\"version\": 1", "\"version\": 0"), up::Problem::damaged },
        { "versión texto.vrpreset", good.replace ("\"version\": 1", "\"version\": \"1\""), up::Problem::damaged },
        { "toma texto.vrpreset", good.replace ("\"take\": 1", "\"take\": \"3\""), up::Problem::damaged },
        { "toma sí.vrpreset", good.replace ("\"take\": 1", "\"take\": true"), up::Problem::damaged },
        { "anidado.vrpreset", juce::String::repeatedString ("[", 100000), up::Problem::damaged },
        { "enorme.vrpreset", good + juce::String::repeatedString (" ", 100000), up::Problem::damaged },
        { "otro.vrpreset", R"({ "type": "synth patch", "version": 1, "values": {} })", up::Problem::foreign },
        { "lista.vrpreset", "[1, 2, 3]", up::Problem::foreign },
        { "notas.txt", "hola", up::Problem::foreign },
        { "nuevo.vrpreset", good.replace ("\"version\": 1", "\"version\": 2"), up::Problem::future },
    };
    for (const auto& c : cases)
        folder.getChildFile (utf8 (c.file)).replaceWithText (c.text);
    folder.getChildFile ("bueno.vrpreset").replaceWithText (good);
    // Out of range values are held to the range; values of a later, compatible writer are ignored.
    folder.getChildFile ("fuera.vrpreset").replaceWithText (good.replace ("\"out\": ", "\"sparkle\": 3, \"out\": 99, \"o\": "));
    // A hidden file and a subfolder belong to neither list: the number of skipped files below has
    // to match the cases alone.
    folder.getChildFile (".oculto").replaceWithText ("x");
    folder.getChildFile ("subcarpeta").createDirectory();
    const auto before = everything();

    const auto listing = up::list (folder);
    EXPECT_EQ (namesOf (listing), (std::vector<juce::String> { "bueno", "fuera" }));
    // Index 5 is the position of out among the values, so inserting a parameter before it shifts
    // this check.
    EXPECT_EQ (listing.presets[1].values[5], 6.0f) << "out held to +6 dB";
    std::map<juce::String, up::Problem> skipped;
    for (const auto& s : listing.skipped)
        skipped[s.file] = s.problem;
    // Must come before the loop, because looking up an absent name there adds an entry with a zero
    // problem. The comparison of sizes is what reveals a file missing from the list.
    EXPECT_EQ (skipped.size(), std::size (cases));
    for (const auto& c : cases)
        EXPECT_EQ ((int) skipped[utf8 (c.file)], (int) c.problem) << c.file;
    EXPECT_EQ (everything(), before);
}

// What would block the reader for ever or feed it without end is skipped unopened, named, and
// the good preset beside it still lists and loads; a name with control characters is no preset.
TEST_F (UserPresetFolder, SpecialFilesAndControlCharactersInNamesAreSkipped)
{
    const auto good = up::toText (someValues (0.3f));
    folder.getChildFile ("bueno.vrpreset").replaceWithText (good);
    const auto pathOf = [&] (const char* name) { return folder.getChildFile (utf8 (name)).getFullPathName().toStdString(); };
    // Opening a pipe for reading waits until someone writes to it, and nobody does here, so a
    // reader that merely opened it would hang the test.
    ASSERT_EQ (::mkfifo (pathOf ("tubería.vrpreset").c_str(), 0644), 0);
    // Reading these devices never comes to an end, and the links to them have ordinary preset
    // names. The reader has to look at what a link leads to before it opens it.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (folder.getChildFile ("ceros.vrpreset"), true));
    ASSERT_TRUE (juce::File ("/dev/urandom").createSymbolicLink (folder.getChildFile ("azar.vrpreset"), true));
    ASSERT_TRUE (folder.getChildFile ("nada.vrpreset").getNonexistentSibling().createSymbolicLink (folder.getChildFile ("roto.vrpreset"), true));
    folder.getChildFile ("carpeta.vrpreset").createDirectory();
    // a damaged disk: a sequence cut off at the end, which JUCE's text would read past
    const auto cutOff = good.toStdString() + "\xf0";
    // Written as raw bytes, since a trip through a juce::String would not keep the lone lead byte.
    folder.getChildFile ("bytes.vrpreset").replaceWithData (cutOff.data(), cutOff.size());
    folder.getChildFile ("linea\nnueva.vrpreset").replaceWithText (good);
    folder.getChildFile (juce::String ("escape") + juce::String::charToString (0x1b) + "[31m.vrpreset").replaceWithText (good);
    // names that are not UTF-8, one of them ending in a lead byte, made byte by byte
    for (const auto* raw : { "a\xc3\x28" "b.vrpreset", "z\xc3" })
    {
        // Uses the system calls because a juce::File keeps its path as a String, which cannot
        // carry these bytes. The first literal is split in two so that the b is not read as
        // another hex digit of the escape before it.
        const auto path = folder.getFullPathName().toStdString() + "/" + raw;
        const int fd = ::open (path.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE (fd, 0);
        const auto text = good.toStdString();
        ASSERT_EQ (::write (fd, text.data(), text.size()), (ssize_t) text.size());
        ::close (fd);
    }

    const auto listing = up::list (folder);
    EXPECT_EQ (namesOf (listing), (std::vector<juce::String> { "bueno" }));
    std::map<juce::String, up::Problem> skipped;
    for (const auto& s : listing.skipped)
    {
        skipped[s.file] = s.problem;
        // Names are passed on for display, so even those of bad files must come out as valid UTF-8
        // without control characters.
        EXPECT_TRUE (vorn::safetext::isUtf8 (s.file) && ! vorn::safetext::hasControl (s.file)) << s.file;
    }
    for (const auto* name : { "tubería.vrpreset", "ceros.vrpreset", "azar.vrpreset", "bytes.vrpreset" })
        EXPECT_EQ ((int) skipped[utf8 (name)], (int) up::Problem::damaged) << name;
    // The bytes ef bf bd are the replacement character U+FFFD, which takes the place of the line
    // break here and of the escape character in the next name. Those two and the two names that
    // are not UTF-8 make up the four counted below.
    EXPECT_EQ ((int) skipped[utf8 ("linea\xef\xbf\xbdnueva.vrpreset")], (int) up::Problem::badName);
    EXPECT_EQ ((int) skipped[utf8 ("escape\xef\xbf\xbd[31m.vrpreset")], (int) up::Problem::badName);
    // the two names that are not UTF-8 (JUCE drops what it cannot read of them)
    EXPECT_EQ (std::count_if (listing.skipped.begin(), listing.skipped.end(), [] (const auto& s) { return s.problem == up::Problem::badName; }), 4);
    // Counts instead of looking the name up with brackets, which would add it to the map.
    EXPECT_EQ (skipped.count ("carpeta.vrpreset"), 0u) << "a folder is not a file of the folder";

    // Reads the files directly, without the listing in front, so the reader itself must refuse
    // them without blocking.
    for (const auto* name : { "ceros.vrpreset", "tubería.vrpreset" })
        EXPECT_TRUE (std::holds_alternative<up::Problem> (up::read (folder.getChildFile (utf8 (name))))) << name;
    const auto found = up::find (folder, "bueno");
    ASSERT_TRUE (found.has_value());
    EXPECT_EQ (found->values, someValues (0.3f));
}

TEST_F (UserPresetFolder, ATakenNameIsWrittenOverOnlyWhenAsked)
{
    ASSERT_TRUE (up::save (folder, "Mi Riser", someValues (0.1f), false).ok);
    const auto file = folder.getChildFile ("Mi Riser.vrpreset");
    const auto first = file.loadFileAsString();

    // Names match regardless of letter case. The refusal carries the spelling already on disk, not
    // the one asked for, so a caller can say which preset is in the way.
    const auto refused = up::save (folder, "mi riser", someValues (0.2f), false);
    EXPECT_FALSE (refused.ok);
    EXPECT_TRUE (refused.exists);
    EXPECT_EQ (refused.name, "Mi Riser");
    EXPECT_EQ (file.loadFileAsString(), first);

    const auto replaced = up::save (folder, "mi riser", someValues (0.2f), true);
    ASSERT_TRUE (replaced.ok) << replaced.error;
    const auto listing = up::list (folder);
    // Replacing must also get rid of the file with the old spelling, or on a file system that
    // tells case apart two presets would differ in capitals alone.
    EXPECT_EQ (namesOf (listing), (std::vector<juce::String> { "mi riser" })) << "one preset, under the new spelling";
    EXPECT_EQ (listing.presets[0].values, someValues (0.2f));
}

TEST_F (UserPresetFolder, RenameAndDeleteTouchOnlyTheirPreset)
{
    for (const auto* name : { "Uno", "Dos" })
        ASSERT_TRUE (up::save (folder, name, someValues (0.5f), false).ok);
    folder.getChildFile ("Roto.vrpreset").replaceWithText ("{");

    // The name is taken by a valid preset here, so the outcome says it exists. The failures that
    // follow have other causes: a damaged file in the way, a source that is not there, and a name
    // that is not allowed.
    EXPECT_TRUE (up::rename (folder, "Uno", "Dos").exists);
    EXPECT_FALSE (up::rename (folder, "Uno", "Roto").ok) << "a damaged file is not written over";
    EXPECT_EQ (folder.getChildFile ("Roto.vrpreset").loadFileAsString(), "{");
    EXPECT_FALSE (up::rename (folder, "Nadie", "Tres").ok);
    EXPECT_FALSE (up::rename (folder, "Uno", "a/b").ok);

    const auto renamed = up::rename (folder, "Uno", utf8 ("Único"));
    ASSERT_TRUE (renamed.ok) << renamed.error;
    // The new name matches the preset's own present name when case is ignored, accents included.
    // The rename must not take the preset for an obstacle to itself.
    EXPECT_TRUE (up::rename (folder, utf8 ("Único"), utf8 ("ÚNICO")).ok) << "a change of case only";
    EXPECT_EQ (namesOf (up::list (folder)), (std::vector<juce::String> { "Dos", utf8 ("ÚNICO") }));
    EXPECT_EQ (up::list (folder).presets[1].values, someValues (0.5f));

    // The path would lead to a preset that exists at this point, so the refusal has to come from
    // the name and not from a missing file.
    EXPECT_FALSE (up::remove (folder, "../Presets/Dos").ok);
    EXPECT_FALSE (up::remove (folder, "Roto").ok) << "only presets are deleted";
    // Deleting finds a preset regardless of letter case too, as saving does.
    ASSERT_TRUE (up::remove (folder, "dos").ok);
    EXPECT_EQ (namesOf (up::list (folder)), (std::vector<juce::String> { utf8 ("ÚNICO") }));
    EXPECT_TRUE (folder.getChildFile ("Roto.vrpreset").existsAsFile());
}

// A preset file may be a link to a file elsewhere (a shared folder); deleting or replacing the
// preset touches the link, never the file it points to.
TEST_F (UserPresetFolder, LinksArePresetsButWhatTheyPointToIsNeverWritten)
{
    // Lies beside the presets folder but under the temporary parent, so it is never listed itself
    // and is still removed at the end.
    const auto outside = parent.getChildFile ("compartido.vrpreset");
    outside.replaceWithText (up::toText (someValues (0.7f)));
    const auto link = folder.getChildFile ("Compartido.vrpreset");
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    const auto original = outside.loadFileAsString();

    EXPECT_EQ (namesOf (up::list (folder)), (std::vector<juce::String> { "Compartido" }));
    ASSERT_TRUE (up::save (folder, "Compartido", someValues (0.1f), true).ok);
    EXPECT_EQ (outside.loadFileAsString(), original);
    // Writing over the preset puts an ordinary file in place of the link. Writing through the link
    // would have changed the shared file instead.
    EXPECT_FALSE (link.isSymbolicLink());
    EXPECT_EQ (up::list (folder).presets[0].values, someValues (0.1f));

    // The entry is a regular file by now and has to go first, because a symbolic link cannot be
    // created over an existing name.
    link.deleteFile();
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (up::remove (folder, "Compartido").ok);
    EXPECT_EQ (outside.loadFileAsString(), original);
}

TEST_F (UserPresetFolder, AFolderThatCannotBeMadeGivesAnErrorAndWritesNothing)
{
    // A regular file stands where a folder would be needed, so the presets folder below it cannot
    // be created.
    const auto blocked = parent.getChildFile ("bloqueado");
    blocked.replaceWithText ("un archivo donde iría la carpeta");
    const auto before = everything();
    const auto outcome = up::save (blocked.getChildFile ("Presets"), "Mi Riser", someValues (0.1f), false);
    EXPECT_FALSE (outcome.ok);
    EXPECT_TRUE (outcome.error.contains ("carpeta")) << outcome.error;
    EXPECT_EQ (everything(), before);
    // Listing a folder that does not exist gives an empty result rather than an error.
    EXPECT_TRUE (up::list (blocked.getChildFile ("Presets")).presets.empty());
}

// The sound a preset holds is the processor's, and loading it in another processor gives the same.
TEST (UserPresets, ValuesComeFromAndGoBackToTheProcessor)
{
    VornRiserProcessor first, second;
    const auto values = someValues (0.9f);
    up::apply (values, first.apvts);
    const auto read = up::valuesOf (first.apvts);
    // A small tolerance is needed because each value is turned into the parameter's 0 to 1 form
    // and back, which can round the last digits.
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR (read[i], values[i], 1e-5f) << vorn::params::ranges[i].id;

    // Writes out the values as read from the first processor, already rounded by that trip. The
    // second processor can then be expected to match exactly, compared in the normalised form.
    const auto parsed = up::fromText (up::toText (read));
    ASSERT_TRUE (std::holds_alternative<up::Contents> (parsed));
    up::apply (std::get<up::Contents> (parsed).values, second.apvts);
    for (auto* parameter : first.getParameters())
        EXPECT_EQ (parameter->getValue(), second.getParameters()[parameter->getParameterIndex()]->getValue());
}

// Numbers far beyond any range are read without overflow (JUCE's readers overflowed on them, which
// the sanitizers report): a finite one is held to the parameter's range like any value out of it;
// one beyond a double's range is infinite, and makes the file damaged as 1e999 does.
TEST (UserPresets, NumbersBeyondAnyRangeAreHeldToTheRangeOrDamageTheFile)
{
    const auto good = up::toText (someValues (0.6f));
    // The flag says whether the number makes the file damaged. A tiny number is no error:
    // 1e-100000000014 is simply read as 0.
    const std::pair<juce::String, bool> cases[] {
        { "9999999999999999999999", false }, { "-9999999999999999999999", false }, { "1e-100000000014", false },
        { "1e100000000014", true }, { "-1e100000000014", true }, { juce::String::repeatedString ("9", 1200), true },
    };
    for (const auto& [number, damaged] : cases)
    {
        // The new number goes under rise and the old one under r, an unknown key that is ignored,
        // so the text stays valid JSON.
        const auto read = up::fromText (good.replace ("\"rise\": ", "\"rise\": " + number + ", \"r\": "));
        const auto* contents = std::get_if<up::Contents> (&read);
        ASSERT_EQ (contents == nullptr, damaged) << number;
        if (contents != nullptr)
        {
            // Index 2 is rise, whose range is 0 to 1.
            EXPECT_GE (contents->values[2], 0.0f) << number;
            EXPECT_LE (contents->values[2], 1.0f) << number;
        }
    }
    // Asks the JSON reader directly, before any range is applied. The number is wrapped in an
    // array because the parser expects an object or an array at the top.
    const auto number = [] (const juce::String& text) { return (double) juce::JSON::parse ("[" + text + "]")[0]; };
    // Twenty-two nines are one short of 1e22, far less than the spacing of doubles at that size,
    // so the nearest double is 1e22 itself. The 1200 nines are beyond the largest double, about
    // 1.8e308, and become infinite.
    EXPECT_DOUBLE_EQ (number ("9999999999999999999999"), 1.0e22);
    EXPECT_TRUE (std::isinf (number ("1e100000000014")));
    EXPECT_EQ (number ("1e-100000000014"), 0.0);
    EXPECT_TRUE (std::isinf (number (juce::String::repeatedString ("9", 1200))));
}

// Mutated, truncated, deeply nested, wide and huge preset texts: each reads as a preset with every
// value in its range or as a problem, never halfway, and never crashes the reader.
TEST (UserPresets, FuzzedFilesReadWholeOrNotAtAll)
{
    const auto good = up::toText (someValues (0.6f));
    juce::Random random (20270105);
    // Divided by 50 because these texts are larger: 100000 gives 2000 rounds, shared equally among
    // the four kinds of text below. The result is never less than 1.
    const int rounds = juce::jmax (1, juce::SystemStats::getEnvironmentVariable ("VORN_FUZZ_ROUNDS", "100000").getIntValue() / 50);
    const char* const pieces[] { "[", "]", "{", "}", "\"", ",", ":", "1e999", "-0", "true", "null", "\\u0000", "\"values\"",
                                 "\"take\"", "\"version\": 2", "\xc3\xa9", "\xf0\x9f\x98\x80", "9999999999999999999999" };
    for (int round = 0; round < rounds; ++round)
    {
        juce::String text;
        switch (round % 4)
        {
            case 0: // a few bytes changed, perhaps cut short
            {
                // Works on the bytes and not on the text, so that invalid UTF-8 can arise. The new
                // length is drawn from 0 up to the full size, so most of these texts end early and
                // some are empty.
                auto bytes = good.toStdString();
                for (int flips = 1 + random.nextInt (4); --flips >= 0;)
                    bytes[(size_t) random.nextInt ((int) bytes.size())] = (char) random.nextInt (256);
                bytes.resize ((size_t) random.nextInt ((int) bytes.size() + 1));
                // as the file reader makes text of a file's bytes: what is not UTF-8 never becomes one
                const auto read = vorn::safefile::textOf (juce::MemoryBlock (bytes.data(), bytes.size()));
                // Bytes that are not UTF-8 must be refused for that very reason. The round ends
                // there, as there is no text to parse.
                if (const auto* refusal = std::get_if<vorn::safefile::Refusal> (&read))
                {
                    ASSERT_EQ ((int) *refusal, (int) vorn::safefile::Refusal::notText);
                    continue;
                }
                text = std::get<juce::String> (read);
                break;
            }
            case 1: // pieces of JSON inserted
                text = good;
                // Inserts 1 to 6 pieces, each taking the place of 0 to 2 characters. The good text
                // is long and the pieces are not empty, so the text never runs out and the random
                // position always has a valid range.
                for (int n = 1 + random.nextInt (6); --n >= 0;)
                    text = text.replaceSection (random.nextInt (text.length()), random.nextInt (3), juce::String::fromUTF8 (pieces[random.nextInt ((int) std::size (pieces))]));
                break;
            case 2: // nested or wide
                // The brackets are drawn separately, 1 to 2000 opening and 0 to 1999 closing, and
                // seldom balance. The wide form repeats the same key up to 19,999 times.
                text = random.nextBool() ? juce::String::repeatedString ("[", 1 + random.nextInt (2000)) + juce::String::repeatedString ("]", random.nextInt (2000))
                                         : "{\"values\": {" + juce::String::repeatedString ("\"a\": 1, ", random.nextInt (20000)) + "\"b\": 2}}";
                break;
            default: // the real thing with a huge or odd value
                // Some pieces, such as true or an exponent too large for a double, are well-formed
                // JSON in this place, so the check of the value itself is reached and not just the
                // parser.
                text = good.replace ("\"out\": ", "\"out\": " + juce::String::fromUTF8 (pieces[random.nextInt ((int) std::size (pieces))]) + ", \"o\": ");
                break;
        }
        const auto read = up::fromText (text);
        if (const auto* contents = std::get_if<up::Contents> (&read))
        {
            for (size_t i = 0; i < contents->values.size(); ++i)
            {
                // Values and ranges share the same index. A value that is not a number fails both
                // comparisons, so it cannot slip through.
                const auto& range = vorn::params::ranges[i];
                ASSERT_TRUE (contents->values[i] >= range.min && contents->values[i] <= range.max) << range.id << " round " << round;
            }
            ASSERT_GE (contents->take, vorn::params::firstTake);
            ASSERT_LE (contents->take, vorn::params::lastTake);
        }
    }
}
