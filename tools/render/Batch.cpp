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
        for (auto index = next++; index < combinations.size() && ! stop.load(); index = next++)
        {
            auto outcome = renderFile (combinations[index].job, options, stop, publisher);
            if (outcome.error.isNotEmpty())
                stop = true;
            const std::scoped_lock guard (reporting);
            outcomes[index] = std::move (outcome);
            report (index, outcomes[index]);
        }
    };

    const auto count = (size_t) juce::jlimit (1, 64, threads);
    std::vector<std::thread> pool;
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
    if (! text.containsAnyOf (",\"\n\r"))
        return text;
    return "\"" + text.replace ("\"", "\"\"") + "\"";
}

juce::String decibelText (double value)
{
    return std::isfinite (value) ? juce::String (value, 2) : juce::String ("-inf");
}
} // namespace

juce::String manifestText (const std::vector<Combination>& combinations, const std::vector<Outcome>& outcomes,
                           const juce::File& folder)
{
    // The format's columns come last, so that readers of the older eight columns still find theirs.
    juce::String text = "preset,tonalidad,bpm,compases,archivo,pico_dbfs,pico_real_dbtp,lufs_integrado,frecuencia_hz,bits\n";
    for (size_t i = 0; i < combinations.size() && i < outcomes.size(); ++i)
    {
        const auto& c = combinations[i];
        const auto& o = outcomes[i];
        juce::StringArray row { csvField (c.preset), c.key, tempoText (c.bpm), juce::String (c.bars),
                                csvField (o.file.getRelativePathFrom (folder)) };
        if (o.loudness.has_value())
            row.addArray ({ decibelText (o.loudness->samplePeakDb), decibelText (o.loudness->truePeakDb),
                            decibelText (o.loudness->integratedLufs) });
        else
            row.addArray ({ "", "", "" });
        row.addArray ({ juce::String (c.job.format.sampleRate), bitsText (c.job.format.bits) });
        text << row.joinIntoString (",") << "\n";
    }
    return text;
}

std::variant<juce::File, juce::String> writeManifest (const juce::File& folder, const juce::String& text)
{
    const auto intended = folder.getChildFile ("manifest.csv");
    const auto temporary = folder.getNonexistentChildFile (".manifest." + juce::String ((int) getpid()), ".part", false);
    bool written = false;
    if (folder.createDirectory())
    {
        juce::FileOutputStream out (temporary);
        written = out.openedOk() && out.writeText (text, false, false, "\n");
        out.flush();
        written = written && out.getStatus().wasOk();
    }
    if (! written)
    {
        temporary.deleteFile();
        return "No se pudo escribir " + intended.getFullPathName();
    }
    const auto target = folder.getNonexistentChildFile ("manifest", ".csv", false);
    if (! temporary.moveFileTo (target))
    {
        temporary.deleteFile();
        return "No se pudo escribir " + target.getFullPathName();
    }
    return target;
}
} // namespace vorn::render
