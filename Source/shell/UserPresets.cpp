#include "UserPresets.h"

#include "Presets.h"
#include "SafeFile.h"
#include "SafeText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace vorn::userpresets
{
namespace
{
// A preset's file is a few hundred bytes; anything far larger is not one, and is not read whole.
constexpr juce::int64 maxFileSize = 64 * 1024;
// Files written by toText() nest two deep, the root object and its values, so this leaves room for
// extra fields.
constexpr int maxNesting = 8;

// Literals with accents or « » go through here because juce::String's plain constructor expects
// ASCII.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

using safetext::isControl;

// Characters that some file system or file manager will not take in a name, and the one that
// starts an escape.
bool needsEscape (juce::juce_wchar c)
{
    return juce::String ("%/\\:*?\"<>|").containsChar (c) || isControl (c);
}

// Case folding that does not hang on the host's locale: "Ácida" and "ácida" are one name
// everywhere, as they are one file on a case-insensitive disk.
juce::juce_wchar lower (juce::juce_wchar c)
{
    // Latin-1 capitals sit 32 below their small letters: Á is 0xc1 and á is 0xe1. 0xd7 is the
    // multiplication sign, inside the range but no letter, so it is left alone.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xc0 && c <= 0xde && c != 0xd7))
        return c + 32;
    return juce::CharacterFunctions::toLowerCase (c);
}

// Lower case by the rule names are compared with, for the listing's set of names.
juce::String caseFolded (const juce::String& name)
{
    // Uses lower() just as sameName() does, so the listing's duplicates and a search by name agree
    // on what counts as one name.
    juce::String result;
    result.preallocateBytes (name.getNumBytesAsUTF8());
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        result += juce::String::charToString (lower (*p));
    return result;
}

// Character by character, stopping at the first difference: a name from the page may be a
// megabyte long, and is compared with every preset in the folder.
bool sameName (const juce::String& a, const juce::String& b)
{
    auto p = a.getCharPointer(), q = b.getCharPointer();
    for (; ! p.isEmpty() && ! q.isEmpty(); ++p, ++q)
        if (lower (*p) != lower (*q))
            return false;
    // Both must have ended: "Riser" against "Riser 2" leaves the loop with no difference found,
    // yet one still has characters left.
    return p.isEmpty() && q.isEmpty();
}

// Gives -1 for anything that is not a hexadecimal digit, which is what nameFromFileName() tests
// for.
int hexValue (juce::juce_wchar c)
{
    return juce::CharacterFunctions::getHexDigitValue (c);
}

// How deeply arrays and objects nest, strings skipped: the reader recurses once per level, and a
// file of nothing but brackets must not take the thread's whole stack.
int nestingOf (const juce::String& text)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
            deepest = std::max (deepest, ++depth);
        else if (c == ']' || c == '}')
            --depth;
    }
    return deepest;
}

// Accepts booleans as 0 or 1 and numbers of any kind, but no strings, so "0.5" in quotes is
// refused. With whole set, 2.6 becomes 3.
std::optional<float> numberFrom (const juce::var& value, bool whole)
{
    double number = 0.0;
    if (value.isBool())
        number = (bool) value ? 1.0 : 0.0;
    else if (value.isInt() || value.isInt64() || value.isDouble())
        number = (double) value;
    else
        return std::nullopt;
    // NaN would pass through jlimit unchanged, since its comparisons are false, so it has to be
    // stopped before the callers clamp.
    if (! std::isfinite (number))
        return std::nullopt;
    return (float) (whole ? std::round (number) : number);
}

// Two spellings of a path can be one file on a case-insensitive disk, which the identifier
// reveals. The existence test comes first so that two missing files are not matched by their
// identifiers.
bool sameFile (const juce::File& a, const juce::File& b)
{
    return a == b || (a.exists() && a.getFileIdentifier() == b.getFileIdentifier());
}

// The name stays empty; callers reporting a name clash fill it in with the existing preset's
// spelling.
Outcome failure (juce::String error, bool exists = false)
{
    Outcome outcome;
    outcome.error = std::move (error);
    outcome.exists = exists;
    return outcome;
}

Outcome success (juce::String name)
{
    Outcome outcome;
    outcome.ok = true;
    outcome.name = std::move (name);
    return outcome;
}

juce::String quoted (const juce::String& text)
{
    return utf8 ("«") + text + utf8 ("»");
}

Outcome takenByAnotherFile (const juce::File& file)
{
    return failure (utf8 ("En la carpeta de presets ya hay un archivo ") + quoted (file.getFileName())
                    + utf8 (" que no es un preset que se pueda abrir. Cámbiale el nombre o bórralo, o elige otro nombre."));
}

// rename() replaces an existing target in one step, so no moment exists without either file.
bool moveOver (const juce::File& from, const juce::File& to)
{
    return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}
} // namespace

// Only names the folder and does not create it; save() does that when there is something to write.
juce::File defaultFolder()
{
#if JUCE_MAC
    // JUCE gives ~/Library for this location on macOS, so Application Support has to be added by
    // hand.
    const auto library = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Application Support");
#else
    const auto library = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
#endif
    return library.getChildFile ("Vornfeld").getChildFile ("Vorn Riser").getChildFile ("Presets");
}

std::optional<juce::String> nameProblem (const juce::String& name)
{
    const auto trimmed = name.trim();
    if (trimmed.isEmpty())
        return utf8 ("Escribe un nombre.");
    // Counted in characters, not bytes: 60 accented letters pass and 61 are refused. Checking the
    // length first also keeps the loop below short, however long the text that came in.
    if (trimmed.length() > maxNameLength)
        return utf8 ("El nombre puede tener hasta ") + juce::String (maxNameLength) + " caracteres.";
    for (auto p = trimmed.getCharPointer(); ! p.isEmpty(); ++p)
    {
        if (*p == '/' || *p == '\\')
            return utf8 ("El nombre no puede llevar / ni \\.");
        if (isControl (*p))
            return utf8 ("El nombre no puede llevar tabulaciones ni saltos de línea.");
    }
    return std::nullopt;
}

// Writes the name so that nameFromFileName() can recover it: "A:B" becomes "A%3AB.vrpreset". The
// percent sign is escaped too, so "100%" becomes "100%25" and a name that already contains "%3A"
// is not read back as a colon.
juce::String fileNameFor (const juce::String& name)
{
    const auto trimmed = name.trim();
    juce::String result;
    const int last = trimmed.length() - 1;
    int index = 0;
    for (auto p = trimmed.getCharPointer(); ! p.isEmpty(); ++p, ++index)
    {
        const auto c = *p;
        // A leading dot would hide the file; a trailing dot or space is dropped by some systems.
        const bool edge = (index == 0 && c == '.') || (index == last && (c == '.' || c == ' '));
        // Only ASCII is escaped, as two hexadecimal digits hold the code; accented letters go into
        // the file name as they are.
        if (c < 0x80 && (needsEscape (c) || edge))
            result += "%" + juce::String::toHexString ((int) c).toUpperCase().paddedLeft ('0', 2);
        else
            result += juce::String::charToString (c);
    }
    return result + extension;
}

juce::String nameFromFileName (const juce::String& fileName)
{
    const auto stem = fileName.endsWithIgnoreCase (extension) ? fileName.dropLastCharacters ((int) std::strlen (extension)) : fileName;
    juce::String result;
    for (int i = 0; i < stem.length(); ++i)
    {
        const auto c = stem[i];
        // The bounds test needs two characters after the percent sign. In "a%3A" it sits at 1 and
        // the length is 4, so 3 < 4 holds; in "a%3" it stays plain text.
        if (c == '%' && i + 2 < stem.length() && hexValue (stem[i + 1]) >= 0 && hexValue (stem[i + 2]) >= 0)
        {
            const auto code = hexValue (stem[i + 1]) * 16 + hexValue (stem[i + 2]);
            // Codes that fileNameFor() would not write for an accepted name stay as literal text:
            // "%C3" and "%0A" appear in the name as typed, so a copied file cannot bring in a
            // control character.
            if (code < 0x80 && ! isControl ((juce::juce_wchar) code))
            {
                result += juce::String::charToString ((juce::juce_wchar) code);
                // Skips the two digits, so decoded text is not decoded again: "%253A" gives "%3A",
                // not a colon.
                i += 2;
                continue;
            }
        }
        result += juce::String::charToString (c);
    }
    return result;
}

juce::var valueAsVar (const Values& values, size_t index)
{
    const auto& range = params::ranges[index];
    const auto value = values[index];
    if (range.kind == params::Kind::toggle)
        return value >= 0.5f;
    if (range.whole())
        return juce::roundToInt (value);
    // to_chars writes the shortest decimal that reads back as the same float, whatever the locale,
    // and adds no terminator, hence the end pointer. 32 characters are ample for a float.
    char text[32];
    const auto end = std::to_chars (text, text + sizeof (text), value).ptr;
    // Starts from the plain conversion, which remains the answer if the parse fails.
    double shortest = value;
    std::from_chars (text, end, shortest);
    return shortest;
}

// Built by hand to keep the fields in the order of params::ranges, one per line. The take is
// clamped here as well as on reading, so the file holds one within range.
juce::String toText (const Values& values, int take)
{
    juce::String text;
    text << "{\n  \"type\": \"" << formatName << "\",\n  \"version\": " << formatVersion << ",\n  \"take\": "
         << juce::jlimit (params::firstTake, params::lastTake, take) << ",\n  \"values\": {\n";
    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto& range = params::ranges[i];
        text << "    \"" << range.id << "\": " << juce::JSON::toString (valueAsVar (values, i))
             << (i + 1 < values.size() ? ",\n" : "\n");
    }
    text << "  }\n}\n";
    return text;
}

std::variant<Contents, Problem> fromText (const juce::String& text)
{
    // Has to come before the parser, whose recursion it limits.
    if (nestingOf (text) > maxNesting)
        return Problem::damaged;
    juce::var root;
    if (juce::JSON::parse (text, root).failed() || root.isVoid())
        return Problem::damaged;
    // Settled before the version, so that some other program's JSON is called foreign rather than
    // damaged. isString() is needed because toString() turns other kinds of value into text.
    if (root.getDynamicObject() == nullptr || root["type"].toString() != formatName || ! root["type"].isString())
        return Problem::foreign;

    const auto& version = root["version"];
    // 1.0, true and "1" are refused here, as is a missing version: only an integer counts.
    if (! (version.isInt() || version.isInt64()))
        return Problem::damaged;
    // Tested before the values are looked at, since a later format may store them differently and
    // would otherwise be reported as damaged.
    if ((juce::int64) version > formatVersion)
        return Problem::future;
    if ((juce::int64) version < 1)
        return Problem::damaged;

    Contents contents;
    if (root.getDynamicObject()->hasProperty ("take"))
    {
        const auto take = numberFrom (root["take"], true);
        // numberFrom() would take true as 1, which suits a switch but not a take.
        if (! take || root["take"].isBool())
            return Problem::damaged;
        // Clamped while still a float, so a huge number in the file cannot overflow the conversion
        // to int.
        contents.take = (int) juce::jlimit ((float) params::firstTake, (float) params::lastTake, *take);
    }

    const auto& stored = root["values"];
    if (stored.getDynamicObject() == nullptr)
        return Problem::damaged;
    auto& values = contents.values;
    // Goes by the parameters, not by what the file holds: properties with unknown names are
    // ignored, while adding an entry to params::ranges makes older files without it damaged.
    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto& range = params::ranges[i];
        const auto& property = juce::Identifier (range.id);
        if (! stored.getDynamicObject()->hasProperty (property))
            return Problem::damaged;
        const auto number = numberFrom (stored[property], range.whole());
        if (! number)
            return Problem::damaged;
        values[i] = juce::jlimit (range.min, range.max, *number);
    }
    return contents;
}

std::variant<Preset, Problem> read (const juce::File& file)
{
    if (! file.getFileName().endsWithIgnoreCase (extension))
        return Problem::foreign;
    // A FIFO, a device or a link to one is damaged too, and is never opened.
    const auto text = safefile::readSmallText (file, maxFileSize);
    if (std::holds_alternative<safefile::Refusal> (text))
        return Problem::damaged;
    const auto read = fromText (std::get<juce::String> (text));
    if (const auto* problem = std::get_if<Problem> (&read))
        return *problem;
    const auto& contents = std::get<Contents> (read);
    return Preset { nameFromFileName (file.getFileName()).trim(), contents.values, file, contents.take };
}

namespace
{
// The last listing's files as they were read, so that opening the browser again reads only the
// files that changed: a thousand presets take ~50 ms to read and parse, ~3 ms to look at.
class ReadCache
{
public:
    // Starts a listing; only the files it looks at are kept for the next.
    void begin() { seen.clear(); }
    // Replaces the old entries with those just seen, which forgets deleted files. Listing a
    // different folder likewise drops the entries of the previous one.
    void end() { entries = std::move (seen); }

    // The stamp is the file's size and time of change, from the folder's own listing.
    using Stamp = std::pair<juce::int64, juce::int64>;

    // A file counts as unchanged while its path, size and time all agree. Problems are kept like
    // presets, so a damaged file is not parsed again at each listing.
    std::variant<Preset, Problem> read (const juce::File& file, Stamp stamp)
    {
        const auto path = file.getFullPathName();
        const auto found = entries.find (path);
        auto result = found != entries.end() && found->second.first == stamp ? found->second.second : userpresets::read (file);
        seen.insert_or_assign (path, std::pair { stamp, result });
        return result;
    }

    // Not taken by the methods here: the caller must hold it from begin() to end(), or two
    // listings would mix their seen files.
    std::mutex lock;

private:
    std::map<juce::String, std::pair<Stamp, std::variant<Preset, Problem>>> entries, seen;
};

ReadCache& readCache()
{
    static ReadCache cache;
    return cache;
}
} // namespace

Listing list (const juce::File& folder)
{
    Listing listing;
    // The directory listing's own size and time, not a second look at every file.
    std::vector<std::pair<juce::File, ReadCache::Stamp>> files;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles | juce::File::ignoreHiddenFiles))
        files.emplace_back (entry.getFile(), ReadCache::Stamp { entry.getFileSize(), entry.getModificationTime().toMilliseconds() });
    std::sort (files.begin(), files.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

    std::set<juce::String> names;
    auto& cache = readCache();
    const std::scoped_lock hold (cache.lock);
    cache.begin();
    for (const auto& [file, stamp] : files)
    {
        // A name that is not UTF-8 or holds control characters would reach the page's lists and
        // the renderer's one-per-line output as it is: such a file is no preset, and is named
        // printably. (The name is looked at as bytes first: see safetext::fromBytes.)
        const auto fileName = file.getFileName();
        const bool utf8 = safetext::isUtf8 (fileName);
        const auto name = utf8 ? fileName : safetext::fromBytes (fileName.toRawUTF8(), std::strlen (fileName.toRawUTF8()));
        auto preset = ! utf8 || safetext::hasControl (name) ? std::variant<Preset, Problem> (Problem::badName)
                                                            : cache.read (file, stamp);
        if (const auto* problem = std::get_if<Problem> (&preset))
        {
            listing.skipped.push_back ({ safetext::printable (name), *problem });
            continue;
        }
        auto& found = std::get<Preset> (preset);
        // Two files can spell one name (a copy named with ':' beside ours with "%3A"); the first counts.
        if (! found.name.isEmpty() && names.insert (caseFolded (found.name)).second)
            listing.presets.push_back (std::move (found));
    }

    cache.end();

    // By name as a reader sorts them: accents and case aside first.
    std::vector<std::pair<juce::String, size_t>> order;
    for (size_t i = 0; i < listing.presets.size(); ++i)
        order.emplace_back (presets::folded (listing.presets[i].name), i);
    std::sort (order.begin(), order.end(), [&] (const auto& a, const auto& b)
    {
        const auto byKey = a.first.compare (b.first);
        return byKey != 0 ? byKey < 0 : listing.presets[a.second].name < listing.presets[b.second].name;
    });
    std::vector<Preset> sorted;
    for (const auto& [key, index] : order)
        sorted.push_back (std::move (listing.presets[index]));
    listing.presets = std::move (sorted);
    return listing;
}

namespace
{
// Returns a copy, so the result outlives the listing it came from; find() relies on this, as its
// list is a temporary.
std::optional<Preset> findIn (const std::vector<Preset>& presets, const juce::String& name)
{
    const auto wanted = name.trim();
    for (const auto& preset : presets)
        if (preset.name == wanted)
            return preset;
    for (const auto& preset : presets)
        if (sameName (preset.name, wanted))
            return preset;
    return std::nullopt;
}
} // namespace

std::optional<Preset> find (const juce::File& folder, const juce::String& name)
{
    return findIn (list (folder).presets, name);
}

Outcome save (const juce::File& folder, const juce::String& name, const Values& values, bool overwrite, int take)
{
    if (auto problem = nameProblem (name))
        return failure (*problem);
    const auto trimmed = name.trim();
    const auto existing = find (folder, trimmed);
    if (existing && ! overwrite)
    {
        // Reports the clash with the existing spelling: saving "mi riser" over "Mi Riser" names
        // the latter, and exists tells the caller that overwriting is the open question.
        auto outcome = failure (utf8 ("Ya tienes un preset ") + quoted (existing->name) + ".", true);
        outcome.name = existing->name;
        return outcome;
    }

    const auto target = folder.getChildFile (fileNameFor (trimmed));
    // The path can be occupied by something the listing did not offer as this preset, such as a
    // damaged file or a directory. Even with overwrite set, that is not replaced.
    if (target.exists() && ! (existing && sameFile (existing->file, target)))
        return takenByAnotherFile (target);
    if (! folder.createDirectory())
        return failure (utf8 ("No se pudo crear la carpeta de presets ") + folder.getFullPathName() + ".");

    // In the same folder as the target because rename() works only within one file system. The
    // random part keeps two saves at once from sharing a file.
    const auto temporary = folder.getChildFile (".guardando-" + juce::String::toHexString (juce::Random().nextInt64()) + ".tmp");
    if (! temporary.replaceWithText (toText (values, take), false, false, "\n") || ! moveOver (temporary, target))
    {
        temporary.deleteFile();
        return failure (utf8 ("No se pudo guardar el preset en ") + folder.getFullPathName()
                        + utf8 (". Revisa que haya espacio y que la carpeta se pueda escribir."));
    }
    // Saved over a preset whose file is spelled differently ("mi riser" over "Mi Riser"): the old file goes.
    if (existing && ! sameFile (existing->file, target))
        existing->file.deleteFile();
    return success (trimmed);
}

Outcome rename (const juce::File& folder, const juce::String& from, const juce::String& to)
{
    if (auto problem = nameProblem (to))
        return failure (*problem);
    // Listed once, so the source and a possible clash are looked up in the same state of the
    // folder.
    const auto presets = list (folder).presets;
    const auto source = findIn (presets, from);
    if (! source)
        return failure (utf8 ("No encontré el preset ") + quoted (from.trim()) + utf8 (" en la carpeta de presets."));
    const auto trimmed = to.trim();
    const auto other = findIn (presets, trimmed);
    // Finding the source itself is no clash: changing "mi riser" to "Mi Riser" matches it when
    // case is ignored.
    if (other && ! sameFile (other->file, source->file))
    {
        auto outcome = failure (utf8 ("Ya tienes un preset ") + quoted (other->name) + ".", true);
        outcome.name = other->name;
        return outcome;
    }

    const auto target = folder.getChildFile (fileNameFor (trimmed));
    // Compares the paths as text, since File's own comparison ignores case on some systems and
    // would take a change of case for nothing to do.
    if (target.getFullPathName() == source->file.getFullPathName())
        return success (trimmed);
    if (target.exists() && ! sameFile (target, source->file))
        return takenByAnotherFile (target);
    // Moving the file is the whole job, as the name is not written in its contents.
    if (! moveOver (source->file, target))
        return failure (utf8 ("No se pudo cambiar el nombre de ") + quoted (source->name)
                        + utf8 (". Revisa que la carpeta de presets se pueda escribir."));
    return success (trimmed);
}

Outcome remove (const juce::File& folder, const juce::String& name)
{
    const auto preset = find (folder, name);
    if (! preset)
        return failure (utf8 ("No encontré el preset ") + quoted (name.trim()) + utf8 (" en la carpeta de presets."));
    // JUCE also reports success when the file is already gone, so a preset removed elsewhere in
    // the meantime counts as deleted.
    if (! preset->file.deleteFile())
        return failure (utf8 ("No se pudo borrar ") + quoted (preset->name)
                        + utf8 (". Revisa que la carpeta de presets se pueda escribir."));
    return success (preset->name);
}

// Parameters hold 0 to 1 inside, and a preset holds their own units, hence the conversion. An id
// the state does not know leaves 0 in its place.
Values valuesOf (juce::AudioProcessorValueTreeState& state)
{
    Values values {};
    for (size_t i = 0; i < values.size(); ++i)
        if (auto* parameter = state.getParameter (params::ranges[i].id))
            values[i] = parameter->convertFrom0to1 (parameter->getValue());
    return values;
}

// Goes through the host notification so that automation and listeners see the change. Values
// carries no take, so a caller restoring a whole preset has to handle that separately.
void apply (const Values& values, juce::AudioProcessorValueTreeState& state)
{
    for (size_t i = 0; i < values.size(); ++i)
        if (auto* parameter = state.getParameter (params::ranges[i].id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (values[i]));
}

juce::String problemText (Problem problem)
{
    switch (problem)
    {
        case Problem::damaged: return utf8 ("el archivo está dañado");
        case Problem::foreign: return utf8 ("no es un preset de Vorn Riser");
        case Problem::future: return utf8 ("es de una versión más nueva de Vorn Riser");
        case Problem::badName: return utf8 ("su nombre lleva caracteres de control");
    }
    return {};
}
} // namespace vorn::userpresets
