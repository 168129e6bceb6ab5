/*
 * Turns the program's arguments into an Options value, or into one UsageError with a message for
 * the user. parse walks the arguments from left to right and passes each option that takes a value
 * to readOption, which checks it and stores it, through a reader of its own for the comma lists. A
 * list that stays empty means the option was not given; formats and combinations put the default
 * in its place. Rules that involve two options are checked after the walk, when their order no
 * longer matters.
 */
#include "CommandLine.h"

#include "shell/Parameters.h"
#include "shell/Presets.h"
#include "shell/SafeText.h"
#include "shell/UserPresets.h"

#include <algorithm>
#include <cmath>

namespace vorn::render
{
// The limits in this text are typed by hand, while the checks sit in the readers below and in
// constants such as maxTakes and maxShards. Change both together. The text holds UTF-8 bytes, so a
// juce::String made from it needs fromUTF8.
const char* const usage =
    "uso: vorn-riser-render [opciones]\n"
    "Renderiza builds de Vorn Riser en archivos WAV estéreo con la exportación del plug-in, sin host;\n"
    "por defecto en el mismo formato que su \"Exportar WAV\" (48 kHz, 24 bits). Escribe la ruta de\n"
    "cada archivo (o del manifiesto de un lote) en la salida.\n"
    "\n"
    "Sonido:\n"
    "  --preset P[,P...]  parte de un preset, por nombre o por número (1 a 30; los tuyos siguen desde\n"
    "                     31), o de un archivo .vrpreset por su ruta; all: los 30 de fábrica\n"
    "  --list-presets     lista los presets, uno por línea: NÚMERO<TAB>CATEGORÍA<TAB>NOMBRE; los tuyos\n"
    "                     (de ~/Vornfeld/Vorn Riser/Presets) van al final, en \"Mis presets\"\n"
    "  --set ID=VALOR     cualquier parámetro por su ID, en su propia unidad (por ejemplo --set rateEnd=5);\n"
    "                     se aplica sobre el preset\n"
    "  --key K[,K...]     tonalidad: C C# D D# E F F# G G# A A# B; all: las 12 (por defecto C)\n"
    "  --bars N[,N...]    largo: 1, 2, 4, 8, 16 o 32 compases (por defecto el del preset, o 8)\n"
    "  --bpm N[,N...]     tempo, de 30 a 300 (por defecto 120)\n"
    "  --meter N/D        compás: cada compás del build dura N notas de 1/D, N de 1 a 64, D 1, 2, 4,\n"
    "                     8, 16, 32 o 64 (por defecto 4/4; 3/4 y 6/8 duran tres negras)\n"
    "  --seed N           semilla del ruido y de los niveles al azar de los golpes (entero de 0 en\n"
    "                     adelante); es el número de toma. Sin --seed se usa la semilla 1: las mismas\n"
    "                     opciones dan siempre el mismo archivo, byte a byte\n"
    "  --takes N          N tomas de cada sonido, de 1 a 1000: el mismo sonido con otro ruido y otros\n"
    "                     niveles de golpes. Cada toma es una semilla: las tomas 1 a N, o con --seed S\n"
    "                     las S, S+1, ... La toma va al final del nombre (... 8 compases - toma 3.wav;\n"
    "                     con ceros delante cuando hacen falta para ordenarlas: toma 01 ... toma 12)\n"
    "                     y en la columna toma del manifiesto. La toma 1 es el mismo archivo, byte a\n"
    "                     byte, que sin --takes\n"
    "\n"
    "Archivo:\n"
    "  --name TEXTO       el nombre en el archivo (por defecto el del preset, o \"Riser\")\n"
    "  --out CARPETA      dónde escribir (por defecto la carpeta \"Vorn Riser\" de tu carpeta de Música)\n"
    "  --normalize LUFS   lleva cada archivo a esa sonoridad integrada (ITU-R BS.1770 / EBU R128, de -60\n"
    "                     a 0) con una sola ganancia, sin pasar del techo de pico real. Sin esta opción\n"
    "                     (y en el formato por defecto) el audio es exactamente el de la exportación\n"
    "                     del plug-in\n"
    "  --true-peak DBTP   techo de pico real al normalizar, de -20 a 0 (por defecto -1)\n"
    "  --acid             escribe el tempo, la tónica y el largo en tiempos en el bloque ACID del WAV,\n"
    "                     para que el DAW lo coloque a tempo; el final se completa con silencio hasta\n"
    "                     el siguiente tiempo entero\n"
    "  --rate HZ[,HZ...]  frecuencia de muestreo: 44100, 48000 o 96000 (por defecto 48000). El build se\n"
    "                     renderiza a esa frecuencia; no se remuestrea después\n"
    "  --bits B[,B...]    muestras de 16 o 24 bits enteras, o 32f: 32 bits en coma flotante (por\n"
    "                     defecto 24). A 16 bits se añade dither triangular (TPDF), el mismo con la\n"
    "                     misma semilla (la de la toma); el silencio digital queda en cero exacto,\n"
    "                     sin dither.\n"
    "                     \"Exportar WAV\" del plug-in escribe siempre 48 kHz, 24 bits\n"
    "\n"
    "Lotes:\n"
    "  --preset, --key, --bars, --bpm, --rate y --bits aceptan listas separadas por comas. Con más de\n"
    "  una combinación se renderizan todas, ordenadas como un pack de samples:\n"
    "    CARPETA/<categoría>/<preset>/Vorn Riser - <preset> - <tonalidad> - <tempo> BPM - <N> compases.wav\n"
    "  (sin preset: CARPETA/<nombre>/...). Cada par de --rate y --bits es un formato; con más de uno,\n"
    "  cada formato tiene su propia carpeta: CARPETA/44.1 kHz 16 bits/<categoría>/..., 48 kHz 24 bits,\n"
    "  96 kHz 32 bits float, etc. CARPETA/manifest.csv lleva una fila por archivo, en el orden del lote\n"
    "  (formato, preset, tonalidad, tempo, largo y toma): preset, tonalidad, bpm, compases, archivo,\n"
    "  pico de muestra (dBFS), pico real (dBTP), sonoridad integrada (LUFS), frecuencia (Hz) y bits\n"
    "  (16, 24 o 32f); con --takes, al final, la toma. Cada archivo se escribe primero con un nombre\n"
    "  oculto y temporal: un lote interrumpido (Ctrl-C, disco lleno) no deja archivos a medias con su\n"
    "  nombre final. Un nombre ya ocupado recibe un número (manifest2.csv, ... compases2.wav), como en\n"
    "  la exportación del plug-in, pero nunca el de otro archivo del lote; dos sonidos del lote con el\n"
    "  mismo nombre (dos tempos que se redondean igual) se numeran en el orden del lote.\n"
    "  --jobs N           hilos de render, de 1 a 64 (por defecto uno por núcleo)\n"
    "  --shard K/N        renderiza solo la parte K de N del lote (N de 1 a 10000), para repartirlo entre\n"
    "                     máquinas o procesos: partes seguidas en el orden del lote, de tamaños que\n"
    "                     difieren en un archivo como mucho. Los archivos tienen los mismos nombres y\n"
    "                     bytes que en el lote entero, aunque las partes escriban a la vez en la misma\n"
    "                     CARPETA. Cada parte escribe CARPETA/manifest-K-de-N.csv con sus filas (K con\n"
    "                     tantas cifras como N: manifest-03-de-12.csv); solo la parte 1 lleva la\n"
    "                     cabecera, y cat CARPETA/manifest-*-de-N.csv > CARPETA/manifest.csv da el\n"
    "                     manifiesto del lote entero\n"
    "\n"
    "  --help             esta ayuda\n"
    "\n"
    "Ejemplo: vorn-riser-render --preset all --key all --bpm 128 --bars 8 --normalize -14 --acid --out pack\n";

namespace
{
// parse takes the next argument as the value for exactly these names. A name added here also needs
// a branch in readOption, or it ends at the assertion there. Options without a value, such as
// --acid, must stay out, or they would swallow the argument after them.
const juce::StringArray valueOptions { "--preset", "--key", "--bars", "--bpm", "--meter", "--set", "--name",
                                       "--out", "--seed", "--takes", "--jobs", "--normalize", "--true-peak",
                                       "--rate", "--bits", "--shard" };

// The position is the key number that Options stores, from 0 for C to 11 for B, so the order must
// not change. The lookup is case-sensitive: c# is refused.
const juce::StringArray keyNames { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

// Spaces around items are dropped, so "C, D" gives C and D. A doubled comma leaves an empty item,
// which is kept so that the reader can refuse it instead of skipping it silently.
juce::StringArray listItems (const juce::String& text)
{
    juce::StringArray items;
    items.addTokens (text, ",", {});
    if (items.isEmpty()) // an empty value is one empty, and so invalid, item
        items.add ({});
    for (auto& item : items)
        item = item.trim();
    return items;
}

// Checks which characters occur, not the value. Empty text fails, which matters because JUCE reads
// it as 0. With digits alone as the set, signs, points and exponents are refused as well.
bool isNumber (const juce::String& text, const char* characters)
{
    return text.isNotEmpty() && text.containsOnly (characters);
}

// Keeps the first place of a repeated value: C,D,C gives C, D. Without this a repeated item would
// multiply the batch and render the same sound twice.
template <typename Value>
void addOnce (std::vector<Value>& values, Value value)
{
    if (std::find (values.begin(), values.end(), value) == values.end())
        values.push_back (value);
}

// index counts from 0 and is not checked here; callers pass a loop index or a result of
// presets::find that is not negative.
StartingPreset factoryPreset (int index)
{
    const auto& preset = presets::all()[(size_t) index];
    return { juce::String::fromUTF8 (preset.name), juce::String::fromUTF8 (preset.category), preset.overrides };
}

// A user preset holds bare values, matched to parameters by position: value i belongs to
// params::ranges[i]. That needs both in the same order and no more values than ranges.
StartingPreset userPreset (const userpresets::Preset& preset)
{
    StartingPreset result { preset.name, juce::String::fromUTF8 (userpresets::category), {} };
    for (size_t i = 0; i < preset.values.size(); ++i)
        result.values.push_back ({ params::ranges[i].id, preset.values[i] });
    return result;
}

// A path names a preset file: it has a folder in it or the file's extension.
bool looksLikeAPath (const juce::String& item)
{
    return item.containsChar ('/') || item.endsWithIgnoreCase (userpresets::extension);
}

// An item is tried as "all", as a factory preset, as a path, as a user preset's number and last as
// a user preset's name. The first hit wins, so a factory preset hides a user preset that answers
// to the same text. The first item that fits nothing ends the reading with an error.
std::optional<UsageError> readPresets (const juce::String& value, Options& options)
{
    // A second --preset replaces the first instead of adding to it. The other list readers start
    // the same way.
    options.presets.clear();
    std::optional<userpresets::Listing> users; // read once, and only when needed
    // The folder is listed at the first item that gets past the factory and path tests, so a
    // command that names only factory presets does not depend on it. The returned reference points
    // into users, which lives until this function returns.
    const auto userList = [&]() -> const std::vector<userpresets::Preset>& {
        if (! users)
            users = userpresets::list (userpresets::defaultFolder());
        return users->presets;
    };
    const auto notFound = [] (const juce::String& item, const juce::String& why) {
        return UsageError { "--preset " + item + ": " + why };
    };

    for (const auto& item : listItems (value))
    {
        // Stands for the factory presets only. Since addOnce skips what is already there, "3,all"
        // puts preset 3 first and does not repeat it.
        if (item == "all")
        {
            for (int i = 0; i < (int) presets::all().size(); ++i)
                addOnce (options.presets, factoryPreset (i));
            continue;
        }
        if (const auto index = presets::find (item); index >= 0)
        {
            addOnce (options.presets, factoryPreset (index));
            continue;
        }
        if (looksLikeAPath (item))
        {
            // A relative path starts at the working directory; getChildFile takes an absolute one
            // as it is.
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (item);
            if (! file.existsAsFile())
                return notFound (item, juce::String::fromUTF8 ("no existe ese archivo"));
            const auto preset = userpresets::read (file);
            if (const auto* problem = std::get_if<userpresets::Problem> (&preset))
                return notFound (item, userpresets::problemText (*problem));
            addOnce (options.presets, userPreset (std::get<userpresets::Preset> (preset)));
            continue;
        }
        const auto& mine = userList();
        // Six digits at most keep the conversion within an int. A number that matches no user
        // preset is not an error yet: it falls through to the name search, so a preset called 2024
        // can still be found.
        if (isNumber (item, "0123456789") && item.length() <= 6)
        {
            // User numbers follow the factory ones: with 30 factory presets, 31 gives 1 and so
            // mine[0].
            const auto number = item.getIntValue() - (int) presets::all().size();
            if (number >= 1 && number <= (int) mine.size())
            {
                addOnce (options.presets, userPreset (mine[(size_t) number - 1]));
                continue;
            }
        }
        // Both names are folded the same way before they are compared. If several match, the first
        // in the listing is taken.
        const auto match = std::find_if (mine.begin(), mine.end(), [&] (const userpresets::Preset& p) {
            return presets::folded (p.name) == presets::folded (item);
        });
        if (match == mine.end())
            return notFound (item, juce::String::fromUTF8 ("no hay ningún preset con ese nombre o número (--list-presets los muestra)"));
        addOnce (options.presets, userPreset (*match));
    }
    return std::nullopt;
}

std::optional<UsageError> readKeys (const juce::String& value, Options& options)
{
    options.keys.clear();
    for (const auto& item : listItems (value))
    {
        if (item == "all")
        {
            // Goes through addOnce like single keys, so "G,all" gives twelve keys with G in front.
            for (int i = 0; i < keyNames.size(); ++i)
                addOnce (options.keys, i);
            continue;
        }
        const auto index = keyNames.indexOf (item);
        if (index < 0)
            return UsageError { "--key " + item + " no es ninguna de C C# D D# E F F# G G# A A# B" };
        addOnce (options.keys, index);
    }
    return std::nullopt;
}

// Stores positions in params::lengthBars, not bar counts, so whoever reads options.lengths has to
// look the count up there.
std::optional<UsageError> readLengths (const juce::String& value, Options& options)
{
    options.lengths.clear();
    const auto& bars = params::lengthBars;
    for (const auto& item : listItems (value))
    {
        const auto found = std::find (bars.begin(), bars.end(), item.getIntValue());
        // getIntValue stops at the first character that is not a digit, so 8x would pass as 8
        // without the isNumber test. Writing the number back and comparing refuses 08 and digits
        // too many for an int.
        if (! isNumber (item, "0123456789") || found == bars.end() || item != juce::String (item.getIntValue()))
            return UsageError { "--bars " + item + " no es 1, 2, 4, 8, 16 ni 32" };
        addOnce (options.lengths, (int) (found - bars.begin()));
    }
    return std::nullopt;
}

std::optional<UsageError> readTempos (const juce::String& value, Options& options)
{
    options.tempos.clear();
    for (const auto& item : listItems (value))
    {
        const auto bpm = item.getDoubleValue();
        // Written as "not inside the range" so that a NaN would be refused too, which two outside
        // tests would let through. Both ends are allowed: 30 and 300 are valid.
        if (! isNumber (item, "0123456789.") || ! (bpm >= 30.0 && bpm <= 300.0))
            return UsageError { "--bpm " + item + " no es un tempo de 30 a 300" };
        // Compared as numbers, so 128 and 128.0 are one tempo.
        addOnce (options.tempos, bpm);
    }
    return std::nullopt;
}

std::optional<UsageError> readSampleRates (const juce::String& value, Options& options)
{
    options.sampleRates.clear();
    for (const auto& item : listItems (value))
    {
        const auto rate = item.getIntValue();
        const auto known = std::find (std::begin (allSampleRates), std::end (allSampleRates), rate);
        // The same three tests as for --bars: digits only, no leading zeros or overflow, and a
        // rate found in allSampleRates.
        if (! isNumber (item, "0123456789") || item != juce::String (rate) || known == std::end (allSampleRates))
            return UsageError { "--rate " + item + " no es 44100, 48000 ni 96000" };
        addOnce (options.sampleRates, rate);
    }
    return std::nullopt;
}

std::optional<UsageError> readDepths (const juce::String& value, Options& options)
{
    options.depths.clear();
    for (const auto& item : listItems (value))
    {
        // Compares with the text bitsText gives, the same one the manifest's last format column
        // shows, so the option and the manifest share one spelling.
        const auto named = std::find_if (std::begin (allBits), std::end (allBits),
                                         [&item] (Bits bits) { return bitsText (bits) == item; });
        if (named == std::end (allBits))
            return UsageError { "--bits " + item + " no es 16, 24 ni 32f" };
        addOnce (options.depths, *named);
    }
    return std::nullopt;
}

// A number in min..max, or the error text.
std::optional<double> numberIn (const juce::String& text, double min, double max)
{
    const auto trimmed = text.trim();
    // The sign is left out of the character test only; the conversion below still sees it. For -14
    // the test looks at 14, and the value is -14.
    if (! isNumber (trimmed.trimCharactersAtStart ("-+"), "0123456789."))
        return std::nullopt;
    const auto value = trimmed.getDoubleValue();
    if (! (value >= min && value <= max))
        return std::nullopt;
    return value;
}

// A whole number in min..max written in digits alone (no sign, no point, no exponent).
std::optional<int> wholeNumber (const juce::String& text, int min, int max)
{
    const auto trimmed = text.trim();
    // Leading zeros are fine here, unlike in --bars: 03 reads as 3, so a part can be written as
    // 03/12.
    if (! isNumber (trimmed, "0123456789") || trimmed.length() > 9) // 9 digits always fit an int
        return std::nullopt;
    const auto value = trimmed.getIntValue();
    if (value < min || value > max)
        return std::nullopt;
    return value;
}

// "K/N": part K of N.
std::optional<Shard> readShard (const juce::String& text)
{
    // The count is read first because it is the upper limit for the index: 3/12 passes, 13/12 does
    // not. Without a slash the text after it is empty, which wholeNumber refuses, and 1/2/3 fails
    // because 2/3 is not all digits.
    const auto count = wholeNumber (text.fromFirstOccurrenceOf ("/", false, false), 1, maxShards);
    if (! count.has_value())
        return std::nullopt;
    const auto index = wholeNumber (text.upToFirstOccurrenceOf ("/", false, false), 1, *count);
    if (! index.has_value())
        return std::nullopt;
    return Shard { *index, *count };
}

// Returns nothing when the value was accepted. Some branches store the result before testing it,
// so options is only to be used when no error came back; parse drops it on an error.
std::optional<UsageError> readOption (const juce::String& option, const juce::String& value, Options& options)
{
    if (option == "--preset")
        return readPresets (value, options);
    if (option == "--key")
    {
        // The keys themselves go into options.keys. This entry, with no ID or value, only marks
        // where --key stood among the --set edits, so that the order on the command line is not
        // lost. --bars does the same.
        options.edits.push_back ({ Options::Edit::Kind::key, {}, {} });
        return readKeys (value, options);
    }
    if (option == "--bars")
    {
        options.edits.push_back ({ Options::Edit::Kind::bars, {}, {} });
        return readLengths (value, options);
    }
    if (option == "--bpm")
        return readTempos (value, options);
    if (option == "--meter")
    {
        const auto numerator = wholeNumber (value.upToFirstOccurrenceOf ("/", false, false), 1, 64);
        const auto denominator = wholeNumber (value.fromFirstOccurrenceOf ("/", false, false), 1, 64);
        // Without a slash, "4" would give a numerator but an empty denominator. The has_value
        // tests come before isPowerOfTwo because reading an empty optional is undefined. 6/8
        // passes; 7/12 fails because 12 is not a power of two.
        if (! value.containsChar ('/') || ! numerator.has_value() || ! denominator.has_value()
            || ! juce::isPowerOfTwo (*denominator))
            return UsageError { "--meter " + value + juce::String::fromUTF8 (" no es un compás N/D: N de 1 a 64, D 1, 2, 4, 8, 16, 32 o 64") };
        options.meterNumerator = *numerator;
        options.meterDenominator = *denominator;
        return std::nullopt;
    }
    if (option == "--rate")
        return readSampleRates (value, options);
    if (option == "--bits")
        return readDepths (value, options);
    if (option == "--set")
    {
        if (! value.contains ("="))
            return UsageError { "--set " + value + " no es ID=VALOR" };
        // Splits at the first =, so the value may contain more of them: rateEnd=5 gives the ID
        // rateEnd and the value 5. Neither the ID nor the value is checked here, so an unknown ID
        // gets through this step.
        options.edits.push_back ({ Options::Edit::Kind::set, value.upToFirstOccurrenceOf ("=", false, false).trim(),
                                   value.fromFirstOccurrenceOf ("=", false, false) });
        return std::nullopt;
    }
    if (option == "--name")
    {
        options.name = value;
        return std::nullopt;
    }
    if (option == "--out")
    {
        // Relative to the working directory unless value is an absolute path. Nothing is created
        // or checked here.
        options.folder = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        return std::nullopt;
    }
    if (option == "--seed")
    {
        const auto trimmed = value.trim();
        // Eighteen digits always fit the 64-bit integer that getLargeIntValue returns, whose
        // largest value has nineteen. The digit test also rules out a negative seed.
        if (! isNumber (trimmed, "0123456789") || trimmed.length() > 18)
            return UsageError { "--seed " + value + juce::String::fromUTF8 (" no es un número entero de 0 en adelante") };
        options.seed = trimmed.getLargeIntValue();
        return std::nullopt;
    }
    if (option == "--takes")
    {
        // wholeNumber gives an empty optional on bad input, so the member itself serves as the
        // test. --shard, --normalize and --true-peak work the same way.
        options.takes = wholeNumber (value, 1, maxTakes);
        if (! options.takes.has_value())
            return UsageError { "--takes " + value + juce::String::fromUTF8 (" no es un número de tomas de 1 a ") + juce::String (maxTakes) };
        return std::nullopt;
    }
    if (option == "--shard")
    {
        options.shard = readShard (value);
        if (! options.shard.has_value())
            return UsageError { "--shard " + value + " no es una parte K/N del lote: K de 1 a N, N de 1 a " + juce::String (maxShards) };
        return std::nullopt;
    }
    if (option == "--jobs")
    {
        const auto jobs = numberIn (value, 1, 64);
        // numberIn alone would let 2.5 or +4 through. The digit test refuses them, so the cast to
        // int below loses nothing.
        if (! jobs.has_value() || ! isNumber (value.trim(), "0123456789"))
            return UsageError { "--jobs " + value + juce::String::fromUTF8 (" no es un número de hilos de 1 a 64") };
        options.jobs = (int) *jobs;
        return std::nullopt;
    }
    if (option == "--normalize")
    {
        options.normalizeLufs = numberIn (value, -60.0, 0.0);
        if (! options.normalizeLufs.has_value())
            return UsageError { "--normalize " + value + " no es una sonoridad de -60 a 0 LUFS" };
        return std::nullopt;
    }
    if (option == "--true-peak")
    {
        // Whether --normalize is present cannot be decided here, since it may come later on the
        // command line; parse checks that at the end.
        options.truePeakCeiling = numberIn (value, -20.0, 0.0);
        if (! options.truePeakCeiling.has_value())
            return UsageError { "--true-peak " + value + " no es un techo de pico real de -20 a 0 dBTP" };
        return std::nullopt;
    }
    jassertfalse; // every option of valueOptions is read above
    return UsageError { option };
}
} // namespace

// The way back from the number readKeys stores: 1 gives C#. StringArray returns an empty string
// for an index outside the list.
juce::String keyName (int index)
{
    return keyNames[index];
}

// An empty list counts as the default Format's value, so the result has at least one entry. Rates
// form the outer loop: 44100,48000 with 16,24 gives 44100/16, 44100/24, 48000/16, 48000/24.
std::vector<Format> Options::formats() const
{
    const auto rates = sampleRates.empty() ? std::vector<int> { Format {}.sampleRate } : sampleRates;
    const auto types = depths.empty() ? std::vector<Bits> { Format {}.bits } : depths;
    std::vector<Format> all;
    for (const auto rate : rates)
        for (const auto bits : types)
            all.push_back ({ rate, bits });
    return all;
}

// The size of the whole batch; a shard does not reduce it. An option not given counts as one: 12
// keys, 2 tempos and 3 takes make 12 * 2 * 3 = 72.
size_t Options::combinations() const
{
    const auto atLeastOne = [] (size_t count) { return std::max<size_t> (count, 1); };
    return atLeastOne (presets.size()) * atLeastOne (keys.size()) * atLeastOne (lengths.size())
         * atLeastOne (tempos.size()) * formats().size() * (size_t) takes.value_or (1);
}

std::variant<Options, UsageError> parse (const juce::StringArray& arguments)
{
    Options options;
    // Names, folders and paths come from the arguments, and the output has one path per line:
    // a newline, a tab or an escape sequence has no place in any of them.
    for (int i = 0; i < arguments.size(); ++i)
        if (safetext::hasControl (arguments[i]))
            return UsageError { juce::String::fromUTF8 ("el argumento n.º ") + juce::String (i + 1) + juce::String::fromUTF8 (" («")
                                + safetext::printable (arguments[i])
                                + juce::String::fromUTF8 ("») lleva caracteres de control (un salto de línea, una tabulación, un escape): "
                                                          "no valen en nombres de archivo ni de carpeta") };
    // The value is whatever comes next, even if it looks like an option: --name --acid sets the
    // name to --acid. An unknown name is reported before a missing value. --help only sets a flag,
    // so a mistake after it still gives an error.
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& option = arguments[i];
        if (option == "--help" || option == "-h")
            options.help = true;
        else if (option == "--list-presets")
            options.listPresets = true;
        else if (option == "--acid")
            options.acid = true;
        else if (! valueOptions.contains (option))
            return UsageError { juce::String::fromUTF8 ("opción desconocida '") + option + "'" };
        else if (i + 1 >= arguments.size())
            return UsageError { option + " necesita un valor" };
        else if (auto error = readOption (option, arguments[++i], options))
            return *error;
    }

    // A ceiling alone would have no effect to limit, so it is refused rather than ignored.
    if (options.truePeakCeiling.has_value() && ! options.normalizeLufs.has_value())
        return UsageError { juce::String::fromUTF8 ("--true-peak solo tiene sentido con --normalize") };
    // Counts presets after duplicates are gone, so --name is still allowed with "3,3". An empty
    // --name counts as not given.
    if (options.name.isNotEmpty() && options.presets.size() > 1)
        return UsageError { juce::String::fromUTF8 ("--name no vale con varios presets: cada archivo lleva el nombre de su preset") };
    return options;
}
} // namespace vorn::render
