/*
 * Spreads a planned batch over a pool of threads, then turns the results into CSV text and puts
 * that text on disk. The threads share one counter that hands out positions in combinations, a
 * stop flag and one Publisher; each result goes into the slot with its job's position.
 * manifestRows relies on that shared numbering to pair a job with its outcome. writeManifest takes
 * finished text, so the caller joins header and rows first.
 */
#include "Batch.h"

#include "PartFiles.h"

#include <cerrno>
#include <cmath>
#include <thread>

#include <unistd.h>

namespace vorn::render
{
std::vector<Outcome> renderAll (const std::vector<Combination>& combinations, const FileOptions& options,
                                int threads, std::atomic<bool>& stop,
                                const std::function<void (size_t index, const Outcome&)>& report)
{
    std::vector<Outcome> outcomes (combinations.size());
    std::atomic<size_t> next { 0 };
    std::mutex reporting;
    Publisher publisher;

    // next++ gives a position to one thread only, so no file is rendered twice. Near the end the
    // counter runs past the size, once per thread, which just ends the loops. A position drawn
    // after stop is set is dropped, and its slot keeps a default Outcome.
    const auto work = [&]
    {
        for (auto index = next++; index < combinations.size() && ! stop.load(); index = next++)
        {
            auto outcome = renderFile (combinations[index].job, options, stop, publisher);
            if (outcome.error.isNotEmpty())
                stop = true;
            // The lock covers the report as well as the slot, so a slow report holds up threads
            // that have finished a file, but not those still rendering.
            const std::scoped_lock guard (reporting);
            outcomes[index] = std::move (outcome);
            report (index, outcomes[index]);
        }
    };

    // The calling thread works too, so the pool gets one thread fewer: 8 threads and 3
    // combinations start two, for i = 1 and 2. An empty batch starts none.
    const auto count = (size_t) juce::jlimit (1, 64, threads);
    std::vector<std::thread> pool;
    for (size_t i = 1; i < std::min (count, combinations.size()); ++i)
        pool.emplace_back (work);
    work();
    for (auto& thread : pool)
        thread.join();
    // Must follow the joins, because the workers use publisher until they end.
    publisher.removeEmptyFoldersItMade();
    return outcomes;
}

namespace
{
juce::String csvField (const juce::String& text)
{
    // Quotes are doubled inside a quoted field: 5" hit becomes "5"" hit".
    if (! text.containsAnyOf (",\"\n\r\t"))
        return text;
    return "\"" + text.replace ("\"", "\"\"") + "\"";
}

// A text cell that a spreadsheet would run as a formula (=, +, -, @, a tab or a carriage return
// first) gets a leading apostrophe, which spreadsheets show as text and do not run.
juce::String csvText (const juce::String& text)
{
    const bool formula = text.isNotEmpty() && juce::String ("=+-@\t\r").containsChar (text[0]);
    return csvField (formula ? "'" + text : text);
}

// Numbers skip csvText, or its apostrophe would turn a value such as -14.00 into text. NaN is
// written as -inf too.
juce::String decibelText (double value)
{
    return std::isfinite (value) ? juce::String (value, 2) : juce::String ("-inf");
}
} // namespace

juce::String manifestHeader (bool takes)
{
    // The format's columns and the take come last, so that readers of the older columns still find
    // theirs where they were.
    return juce::String ("preset,tonalidad,bpm,compases,archivo,pico_dbfs,pico_real_dbtp,lufs_integrado,frecuencia_hz,bits")
         + (takes ? ",toma\n" : "\n");
}

juce::String manifestRows (const std::vector<Combination>& combinations, const std::vector<Outcome>& outcomes,
                           const juce::File& folder)
{
    juce::String text;
    for (size_t i = 0; i < combinations.size() && i < outcomes.size(); ++i)
    {
        const auto& c = combinations[i];
        const auto& o = outcomes[i];
        juce::StringArray row { csvText (c.preset), c.key, tempoText (c.bpm), juce::String (c.bars),
                                csvText (o.file.getRelativePathFrom (folder)) };
        // Three blanks hold the places of the loudness columns, so that rate and bits stay under
        // their headings.
        if (o.loudness.has_value())
            row.addArray ({ decibelText (o.loudness->samplePeakDb), decibelText (o.loudness->truePeakDb),
                            decibelText (o.loudness->integratedLufs) });
        else
            row.addArray ({ "", "", "" });
        row.addArray ({ juce::String (c.job.format.sampleRate), bitsText (c.job.format.bits) });
        if (c.take.has_value())
            row.add (juce::String (*c.take));
        text << row.joinIntoString (",") << "\n";
    }
    return text;
}

juce::String manifestName (const std::optional<Shard>& shard)
{
    if (! shard.has_value())
        return "manifest";
    // The width comes from the count's digits: 3 of 12 gives 03, 3 of 9 gives 3.
    const auto count = juce::String (shard->count);
    return "manifest-" + juce::String (shard->index).paddedLeft ('0', count.length()) + "-de-" + count;
}

std::variant<juce::File, juce::String> writeManifest (const juce::File& folder, const juce::String& name,
                                                      const juce::String& text)
{
    const auto intended = folder.getChildFile (name + ".csv");
    std::vector<juce::File> made;
    if (const auto error = createFolders (folder, made); error != 0)
        return juce::String::fromUTF8 ("No se pudo crear la carpeta ") + folder.getFullPathName() + ": " + reasonFor (error);
    const auto temporary = parts::newPartFile (folder);
    bool written = false;
    {
        // The block closes the stream before the file is moved or deleted. Output is buffered, so
        // a full disk may show only at the flush; the status is read after it.
        juce::FileOutputStream out (temporary);
        written = out.openedOk() && out.writeText (text, false, false, "\n");
        out.flush();
        written = written && out.getStatus().wasOk();
    }
    if (! written)
    {
        const auto reason = reasonFor (errno);
        temporary.deleteFile();
        return "No se pudo escribir " + intended.getFullPathName() + ": " + reason;
    }
    // The final name is looked up only once the text is completely written.
    const auto target = folder.getNonexistentChildFile (name, ".csv", false);
    if (! temporary.moveFileTo (target))
    {
        temporary.deleteFile();
        return "No se pudo escribir " + target.getFullPathName();
    }
    return target;
}
} // namespace vorn::render
