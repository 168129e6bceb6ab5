/*
 * Threads take combinations from a shared counter, render each with renderFile and store the
 * outcome under the combination's own index, so scheduling does not change the order of the
 * result. One mutex covers the stores and the reports, and one stop flag ends the work for the
 * whole pool. The manifest functions rely on that order: they pair combinations and outcomes by
 * index, and the finished text gets its final name only after it has been written completely.
 */
#include "Batch.h"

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

    const auto work = [&]
    {
        // An index is claimed before stop is tested, so one claimed after a stop keeps its default
        // Outcome and is not reported.
        for (auto index = next++; index < combinations.size() && ! stop.load(); index = next++)
        {
            auto outcome = renderFile (combinations[index].job, options, stop, publisher);
            if (outcome.error.isNotEmpty())
                stop = true;
            // The render runs outside the lock but report runs inside it, so a slow callback holds
            // up the other threads.
            const std::scoped_lock guard (reporting);
            outcomes[index] = std::move (outcome);
            report (index, outcomes[index]);
        }
    };

    const auto count = (size_t) juce::jlimit (1, 64, threads);
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread works too: 8 threads for 3 combinations start 2 more.
    for (size_t i = 1; i < std::min (count, combinations.size()); ++i)
        pool.emplace_back (work);
    work();
    for (auto& thread : pool)
        thread.join();
    return outcomes;
}

namespace
{
juce::String csvField (const juce::String& text)
{
    // Quotes inside are doubled: A "B", C becomes "A ""B"", C".
    if (! text.containsAnyOf (",\"\n\r"))
        return text;
    return "\"" + text.replace ("\"", "\"\"") + "\"";
}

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
        juce::StringArray row { csvField (c.preset), c.key, tempoText (c.bpm), juce::String (c.bars),
                                csvField (o.file.getRelativePathFrom (folder)) };
        // Unmeasured files get three empty fields, so that rate and bits stay in their columns.
        if (o.loudness.has_value())
            row.addArray ({ decibelText (o.loudness->samplePeakDb), decibelText (o.loudness->truePeakDb),
                            decibelText (o.loudness->integratedLufs) });
        else
            row.addArray ({ "", "", "" });
        row.addArray ({ juce::String (c.job.format.sampleRate), bitsText (c.job.format.bits) });
        // Rows with a take need the header made with takes set.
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
    const auto count = juce::String (shard->count);
    return "manifest-" + juce::String (shard->index).paddedLeft ('0', count.length()) + "-de-" + count;
}

std::variant<juce::File, juce::String> writeManifest (const juce::File& folder, const juce::String& name,
                                                      const juce::String& text)
{
    const auto intended = folder.getChildFile (name + ".csv");
    // Named after the manifest too: parts on other machines may write into a shared folder with
    // the same process ids.
    const auto temporary = folder.getNonexistentChildFile ("." + name + "." + juce::String ((int) getpid()), ".part", false);
    bool written = false;
    if (createFolders (folder))
    {
        // This scope closes the stream before the file is moved or deleted.
        juce::FileOutputStream out (temporary);
        written = out.openedOk() && out.writeText (text, false, false, "\n");
        // Buffered bytes may fail only here, so the status is read after the flush.
        out.flush();
        written = written && out.getStatus().wasOk();
    }
    if (! written)
    {
        temporary.deleteFile();
        return "No se pudo escribir " + intended.getFullPathName();
    }
    // The number is chosen after writing, so the name may differ from intended.
    const auto target = folder.getNonexistentChildFile (name, ".csv", false);
    if (! temporary.moveFileTo (target))
    {
        temporary.deleteFile();
        return "No se pudo escribir " + target.getFullPathName();
    }
    return target;
}
} // namespace vorn::render
