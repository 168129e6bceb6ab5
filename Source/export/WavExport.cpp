/*
 * Turns the processor's current sound into a WAV file on disk, using an engine that lives only for
 * that render. The live values are first copied into a snapshot, and everything after works from
 * that copy, so later edits don't reach a render under way. The export picks a free file name,
 * opens the file, wraps it in a writer and then pulls blocks from the engine into it. Each step
 * that fails ends the export with a result holding its message.
 */
#include "WavExport.h"

#include "shell/PluginProcessor.h"
#include "shell/SafeText.h"

namespace vorn::wav
{
Snapshot snapshotOf (const VornRiserProcessor& processor)
{
    Snapshot snapshot;
    snapshot.settings = processor.readSettings();
    snapshot.bpm = processor.bpm.load();
    // The key counts semitones from note 60, so a key of 2 gives note 62.
    snapshot.note = 60 + juce::roundToInt (processor.apvts.getRawParameterValue ("key")->load());
    snapshot.take = processor.getTake();
    snapshot.meterNumerator = processor.meterNumerator.load();
    snapshot.meterDenominator = processor.meterDenominator.load();
    return snapshot;
}

juce::var Result::toVar() const
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("ok", ok);
    object->setProperty ("path", path);
    object->setProperty ("name", name);
    object->setProperty ("error", error);
    // The var takes a reference-counted hold on the object, so the unique_ptr must let go of it
    // here.
    return object.release();
}

juce::File defaultFolder()
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("Vorn Riser");
}

juce::String titleFrom (const juce::String& name)
{
    // Control characters too: the name may come from a file's name or a command line.
    juce::String title;
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (! safetext::isControl (*p) && ! juce::String ("\\/:*?\"<>|").containsChar (*p))
            title += juce::String::charToString (*p);
    // Trimming comes after the filter because dropping characters can expose spaces at the ends:
    // "? Rise" becomes " Rise", then "Rise".
    title = title.trim();
    return title.isEmpty() ? juce::String ("Riser") : title;
}

juce::String baseName (const juce::String& title, double bpm, int bars)
{
    return "Vorn Riser - " + title + " - " + juce::String (juce::roundToInt (bpm)) + " BPM - "
         + juce::String (bars) + (bars == 1 ? " compas" : " compases");
}

namespace
{
Result failure (const juce::String& error)
{
    Result result;
    result.error = error;
    return result;
}
} // namespace

bool renderBlocks (const Snapshot& snapshot, double rate, std::optional<juce::int64> seed,
                   const std::function<bool (const juce::AudioBuffer<float>&)>& consume)
{
    RiserEngine engine;
    if (seed.has_value())
        engine.setRandomSeed (*seed);
    engine.prepare (rate, blockSize);
    // The meter applies only to builds started afterwards, so this must come before start.
    engine.setBeatsPerBar (snapshot.beatsPerBar());
    engine.start (snapshot.note);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::ScopedNoDenormals noDenormals;
    // start leaves a build pending, which already counts as sounding, so the loop is entered
    // before anything is rendered. Blocks are handed on whole, so the total length is a multiple
    // of blockSize, with silence after the tail's end.
    while (engine.isSounding())
    {
        block.clear();
        engine.process (block, snapshot.settings, snapshot.bpm);
        if (! consume (block))
            return false;
    }
    return true;
}

std::unique_ptr<juce::AudioFormatWriter> createWriter (std::unique_ptr<juce::OutputStream>& stream,
                                                       const juce::StringPairArray& metadata, double rate,
                                                       int bitsPerSample)
{
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (stream.get(), rate, 2, bitsPerSample, metadata, 0));
    // createWriterFor leaves the stream alone when it fails, so ownership is given up only on
    // success; releasing it earlier would leak it.
    if (writer != nullptr)
        stream.release(); // the writer owns it now
    return writer;
}

Result exportBuild (const Snapshot& snapshot, const juce::String& name, const juce::File& folder)
{
    if (! folder.createDirectory())
        return failure ("No se pudo crear la carpeta " + folder.getFullPathName());

    // A taken name gets a plain number without brackets, starting at 2.
    const auto file = folder.getNonexistentChildFile (baseName (titleFrom (name), snapshot.bpm, snapshot.settings.bars),
                                                      ".wav", false);

    auto fileStream = std::make_unique<juce::FileOutputStream> (file);
    if (! fileStream->openedOk())
        return failure ("No se pudo escribir " + file.getFullPathName());

    std::unique_ptr<juce::OutputStream> stream (std::move (fileStream));
    auto writer = createWriter (stream);
    if (writer == nullptr)
        return failure (juce::String::fromUTF8 ("No se pudo crear el archivo WAV")); // the empty file stays

    const bool complete = renderBlocks (snapshot, sampleRate, snapshot.take, [&writer] (const juce::AudioBuffer<float>& block)
                                        { return writer->writeFromAudioSampleBuffer (block, 0, block.getNumSamples()); });
    // This runs before the check so that a render cut short also gets its header and closes.
    writer.reset(); // completes the header and closes the file
    if (! complete)
        return failure (juce::String::fromUTF8 ("Se cortó la escritura del WAV"));

    Result result;
    result.ok = true;
    result.path = file.getFullPathName();
    result.name = file.getFileName();
    return result;
}
} // namespace vorn::wav
