#include "RenderJob.h"

#include "PartFiles.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace vorn::render
{
namespace
{
// Unless told otherwise, the renderer writes what the plug-in's export writes.
static_assert (Format {}.sampleRate == (int) wav::sampleRate && Format {}.bits == Bits::int24 && wav::bitDepth == 24);

// The tempo the engine's timeline runs at.
double timelineBpm (const wav::Snapshot& snapshot)
{
    return juce::jlimit (30.0, 300.0, snapshot.bpm);
}

// Beats of a build of frames at bpm, rounded up, and the frames of that many whole beats: the end
// is padded with silence to them, so that the length a DAW reads from the ACID chunk matches the
// file's own length.
std::pair<int, size_t> wholeBeats (size_t frames, double bpm, double rate)
{
    const auto framesPerBeat = rate * 60.0 / bpm;
    auto beats = (int) std::ceil ((double) frames / framesPerBeat - 1.0e-9);
    if ((size_t) std::llround (beats * framesPerBeat) < frames)
        ++beats;
    return { beats, (size_t) std::llround (beats * framesPerBeat) };
}

// What a first pass over the build finds out: how long it is and how loud.
struct FirstPass
{
    size_t frames = 0;
    std::optional<Loudness> loudness;
};

// Renders the build once without keeping it. Empty once stop is set.
std::optional<FirstPass> firstPass (const wav::Snapshot& snapshot, double rate, juce::int64 seed, bool measured,
                                    const std::atomic<bool>& stop)
{
    FirstPass pass;
    std::optional<LoudnessMeter> meter;
    if (measured)
        meter.emplace (rate);
    const auto complete = wav::renderBlocks (snapshot, rate, seed, [&] (const juce::AudioBuffer<float>& block)
    {
        if (stop.load())
            return false;
        pass.frames += (size_t) block.getNumSamples();
        if (meter)
            meter->add (block.getReadPointer (0), block.getReadPointer (1), (size_t) block.getNumSamples());
        return true;
    });
    if (! complete)
        return std::nullopt;
    if (meter)
        pass.loudness = meter->result();
    return pass;
}

// An unbuffered file stream that remembers every failed write or seek, the ones made while the WAV
// writer closes the file included (a file stream's own buffer would lose those).
class CheckedFileStream final : public juce::OutputStream
{
public:
    CheckedFileStream (const juce::File& file, bool& failedFlag, int& errorNumber)
        : stream (file, 0), failed (failedFlag), error (errorNumber)
    {
        error = errno;
        failed = failed || ! stream.openedOk();
    }

    void flush() override {}
    juce::int64 getPosition() override { return stream.getPosition(); }

    bool setPosition (juce::int64 position) override
    {
        return check (stream.setPosition (position));
    }

    bool write (const void* data, size_t bytes) override
    {
        return check (stream.write (data, bytes));
    }

private:
    bool check (bool ok)
    {
        if (! failed && (! ok || stream.getStatus().failed()))
        {
            error = errno;
            failed = true;
        }
        return ok;
    }

    juce::FileOutputStream stream;
    bool& failed;
    int& error;
};

// Triangular (TPDF) dither for 16-bit files: the difference of two uniform draws, in steps of the
// last bit. Seeded from the file's take, so that the same options still give the same bytes, but a
// generator of another kind than the engine's: that one draws the noise from the same seed, and
// the same sequence would tie the dither to the noise.
class Dither
{
public:
    explicit Dither (juce::int64 seed) : generator ((std::uint64_t) seed) {}

    double next() { return uniform() - uniform(); }

private:
    // 0 up to (not including) 1, from the top 53 bits of a draw.
    double uniform() { return (double) (generator() >> 11) * 0x1.0p-53; }

    std::mt19937_64 generator;
};

// One sample as a 16-bit value, dithered and rounded to the nearest step, full scale 32768 steps as
// JUCE reads it back. Exact digital silence stays exactly 0, without dither: every build ends in it
// (the tail fades into it, a dry cut stops on it, the padding to a whole beat is made of it), so the
// last sample of every file is exactly 0; dither there would be a hiss a sampler plays at the end.
int sixteenBitValue (float sample, Dither& dither)
{
    if (sample == 0.0f)
        return 0;
    return (int) juce::jlimit (-32768.0, 32767.0, std::round ((double) sample * 32768.0 + dither.next()));
}

// JUCE's own float conversion would take each sample down to 16 bits by dropping the low bits of a
// 32-bit value (rounding towards minus infinity, without dither), so 16-bit samples are made here
// and handed over as integers, left-justified in 32 bits as JUCE's writers take them.
bool writeSixteenBits (juce::AudioFormatWriter& writer, const float* const* channels, size_t frames,
                       Dither& dither, std::vector<int>& scratch)
{
    scratch.resize (2 * frames);
    int* const left = scratch.data();
    int* const right = left + frames;
    for (size_t i = 0; i < frames; ++i)
    {
        left[i] = sixteenBitValue (channels[0][i], dither) * 65536; // << 16, with no shift of a negative number
        right[i] = sixteenBitValue (channels[1][i], dither) * 65536;
    }
    const int* converted[] { left, right, nullptr };
    return writer.write (converted, (int) frames);
}

enum class Written { complete, failedToOpen, noWriter, failedToWrite, stopped };

// Renders the build again and writes it as it comes, block by block, with the gain, the padding
// to framesInFile and the file's measurement: a job holds a block, never the whole build.
Written writeWav (const juce::File& file, const wav::Snapshot& snapshot, const juce::StringPairArray& metadata,
                  const Format& format, juce::int64 seed, float gain, size_t framesInFile,
                  LoudnessMeter* meter, size_t& frames, int& error, const std::atomic<bool>& stop)
{
    bool failed = false;
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<CheckedFileStream> (file, failed, error);
    if (failed)
        return Written::failedToOpen;
    auto writer = wav::createWriter (stream, metadata, (double) format.sampleRate, bitsPerSample (format.bits));
    if (writer == nullptr)
        return Written::noWriter;

    Dither dither (seed);
    std::vector<int> sixteenBits;
    // 24 bits and 32-bit float go through JUCE's conversion, as in the export: at 48 kHz and
    // 24 bits the file is the export's, byte for byte.
    const auto write = [&] (const float* const* channels, size_t count)
    {
        failed = failed || ! (format.bits == Bits::int16 ? writeSixteenBits (*writer, channels, count, dither, sixteenBits)
                                                         : writer->writeFromFloatArrays (channels, 2, (int) count));
    };
    frames = 0;
    juce::AudioBuffer<float> gained (2, wav::blockSize);
    const auto complete = wav::renderBlocks (snapshot, (double) format.sampleRate, seed, [&] (const juce::AudioBuffer<float>& block)
    {
        if (stop.load() || failed)
            return false;
        const auto count = block.getNumSamples();
        gained.setSize (2, count, false, false, true);
        for (int channel = 0; channel < 2; ++channel)
        {
            auto* out = gained.getWritePointer (channel);
            const auto* in = block.getReadPointer (channel);
            for (int i = 0; i < count; ++i)
                out[i] = in[i] * gain;
        }
        if (meter != nullptr)
            meter->add (gained.getReadPointer (0), gained.getReadPointer (1), (size_t) count);
        write (gained.getArrayOfReadPointers(), (size_t) count);
        frames += (size_t) count;
        return true;
    });
    if (! complete && ! failed)
        return Written::stopped;

    // The padding to whole beats is silence, which changes neither loudness nor peaks.
    gained.clear();
    while (frames < framesInFile && ! failed)
    {
        const auto count = std::min (framesInFile - frames, (size_t) gained.getNumSamples());
        write (gained.getArrayOfReadPointers(), count);
        frames += count;
    }
    writer.reset(); // writes the header and closes the file
    return failed ? Written::failedToWrite : Written::complete;
}

Outcome failure (const juce::String& error)
{
    Outcome outcome;
    outcome.error = error;
    return outcome;
}

Outcome stopped()
{
    Outcome outcome;
    outcome.stopped = true;
    return outcome;
}
} // namespace

// The reason a file-system call failed, for the user.
juce::String reasonFor (int error)
{
    switch (error)
    {
        case EACCES:
        case EPERM: return juce::String::fromUTF8 ("no tienes permiso para escribir ahí");
        case EROFS: return juce::String::fromUTF8 ("el disco es de solo lectura");
        case ENOSPC:
        case EDQUOT: return juce::String::fromUTF8 ("no queda espacio en el disco");
        case ENAMETOOLONG: return juce::String::fromUTF8 ("el nombre es demasiado largo para el sistema de archivos");
        case ENOTDIR:
        case EEXIST: return juce::String::fromUTF8 ("en el camino hay un archivo con ese nombre, no una carpeta");
        default: break;
    }
    return juce::String::fromUTF8 ("error del sistema ") + juce::String (error) + " (" + juce::String (std::strerror (error)) + ")";
}

std::optional<juce::String> Publisher::prepareFolder (const juce::File& folder)
{
    const std::scoped_lock guard (lock);
    if (ready.count (folder) > 0)
        return std::nullopt;
    std::vector<juce::File> made;
    if (const auto error = createFolders (folder, made); error != 0)
        return juce::String::fromUTF8 ("No se pudo crear la carpeta ") + folder.getFullPathName() + ": " + reasonFor (error);
    created.insert (created.end(), made.begin(), made.end());
    if (::access (folder.getFullPathName().toRawUTF8(), W_OK | X_OK) != 0)
        return juce::String::fromUTF8 ("No se puede escribir en la carpeta ") + folder.getFullPathName() + ": " + reasonFor (errno);
    parts::removeStale (folder);
    ready.insert (folder);
    return std::nullopt;
}

void Publisher::removeEmptyFoldersItMade()
{
    const std::scoped_lock guard (lock);
    // Deepest first, so that a folder emptied of its empty subfolders goes too.
    std::sort (created.begin(), created.end(), [] (const auto& a, const auto& b) { return a.getFullPathName().length() > b.getFullPathName().length(); });
    for (const auto& folder : created)
        ::rmdir (folder.getFullPathName().toRawUTF8()); // fails, as it should, when something is inside
    created.clear();
    ready.clear();
}

int createFolders (const juce::File& folder, std::vector<juce::File>& made)
{
    // The levels that are missing, outermost first.
    std::vector<juce::File> missing;
    for (auto level = folder; ! level.isDirectory() && level.getParentDirectory() != level; level = level.getParentDirectory())
        missing.insert (missing.begin(), level);
    for (const auto& level : missing)
    {
        // Parts of one batch in other processes may create the same folder at the same moment: a
        // mkdir that loses that race fails with EEXIST although the folder is there.
        if (::mkdir (level.getFullPathName().toRawUTF8(), 0777) == 0)
            made.push_back (level);
        else if (const auto error = errno; ! (error == EEXIST && level.isDirectory()))
            return error;
    }
    return 0;
}

juce::File Publisher::publish (const juce::File& temporary, const juce::File& folder, const juce::String& base,
                               const std::set<juce::File>& planned)
{
    const std::scoped_lock guard (lock);
    const auto own = folder.getChildFile (base + ".wav");
    auto target = own;
    for (int number = 2; target.exists() || (target != own && planned.count (target) > 0); ++number)
        target = folder.getChildFile (numberedName (base, number) + ".wav");
    return temporary.moveFileTo (target) ? target : juce::File();
}

juce::String numberedName (const juce::String& base, int number)
{
    // As juce::File::getNonexistentChildFile numbers: an underscore after a final digit.
    const auto separator = juce::CharacterFunctions::isDigit (base.getLastCharacter()) ? "_" : "";
    return base + separator + juce::String (number);
}

juce::StringPairArray acidMetadata (double bpm, int rootNote, int beats, const wav::Snapshot& snapshot)
{
    juce::StringPairArray values;
    values.set (juce::WavAudioFormat::acidOneShot, "0"); // a loop to the DAW, so it follows the tempo
    values.set (juce::WavAudioFormat::acidRootSet, "1");
    values.set (juce::WavAudioFormat::acidStretch, "1");
    values.set (juce::WavAudioFormat::acidDiskBased, "0");
    values.set (juce::WavAudioFormat::acidizerFlag, "0");
    values.set (juce::WavAudioFormat::acidRootNote, juce::String (rootNote));
    values.set (juce::WavAudioFormat::acidBeats, juce::String (beats));
    values.set (juce::WavAudioFormat::acidDenominator, juce::String (snapshot.meterDenominator));
    values.set (juce::WavAudioFormat::acidNumerator, juce::String (snapshot.meterNumerator));
    values.set (juce::WavAudioFormat::acidTempo, juce::String (bpm));
    return values;
}

Outcome renderFile (const Job& job, const FileOptions& options, const std::atomic<bool>& stop, Publisher& publisher)
{
    // Told before anything is rendered: room for the number a taken name gets, too.
    const auto nameBytes = (job.base + "_99.wav").getNumBytesAsUTF8();
    if (nameBytes > (size_t) NAME_MAX)
        return failure (juce::String::fromUTF8 ("El nombre «") + job.base + juce::String::fromUTF8 (".wav» es demasiado largo para el sistema de archivos (")
                        + juce::String ((int) nameBytes) + juce::String::fromUTF8 (" bytes; caben ") + juce::String (NAME_MAX)
                        + juce::String::fromUTF8 ("): usa un --name más corto"));

    const auto rate = (double) job.format.sampleRate;
    const auto unmeasured = juce::String::fromUTF8 ("No se pudo medir la sonoridad de ") + job.base;
    // A loudness to reach or the length in beats for the ACID chunk is known only once the whole
    // build has been rendered: the build is rendered twice then (the engine gives the same build
    // every time), rather than held in memory.
    float gain = 1.0f;
    size_t framesInFile = 0;
    juce::StringPairArray metadata;
    if (options.normalizeLufs.has_value() || options.acid)
    {
        const auto pass = firstPass (job.snapshot, rate, job.seed, options.normalizeLufs.has_value(), stop);
        if (! pass.has_value())
            return stopped();
        if (options.normalizeLufs.has_value())
        {
            if (! pass->loudness.has_value())
                return failure (unmeasured);
            gain = (float) std::pow (10.0, normalisingGainDb (*pass->loudness, *options.normalizeLufs, options.truePeakCeiling) / 20.0);
        }
        if (options.acid)
        {
            const auto [beats, frames] = wholeBeats (pass->frames, timelineBpm (job.snapshot), rate);
            framesInFile = frames;
            metadata = acidMetadata (timelineBpm (job.snapshot), job.snapshot.note, beats, job.snapshot);
        }
    }

    if (const auto problem = publisher.prepareFolder (job.folder))
        return failure (*problem);

    // Hidden, and named apart from every other file being written, until it is complete.
    const auto temporary = parts::newPartFile (job.folder);
    const auto intended = job.folder.getChildFile (job.base + ".wav");
    std::optional<LoudnessMeter> meter;
    if (options.measure)
        meter.emplace (rate);
    Outcome outcome;
    int error = 0;
    const auto written = writeWav (temporary, job.snapshot, metadata, job.format, job.seed, gain, framesInFile,
                                   meter ? &*meter : nullptr, outcome.frames, error, stop);
    if (written != Written::complete)
        temporary.deleteFile();
    switch (written)
    {
        case Written::complete: break;
        case Written::stopped: return stopped();
        case Written::failedToOpen:
            // As root, the folder's mode says nothing: only the write tells a folder that cannot be written.
            if (error == EACCES || error == EPERM || error == EROFS)
                return failure (juce::String::fromUTF8 ("No se puede escribir en la carpeta ") + job.folder.getFullPathName() + ": " + reasonFor (error));
            return failure ("No se pudo escribir " + intended.getFullPathName() + ": " + reasonFor (error));
        case Written::noWriter: return failure (juce::String::fromUTF8 ("No se pudo crear el archivo WAV"));
        case Written::failedToWrite:
            return failure (juce::String::fromUTF8 ("Se cortó la escritura del WAV ") + intended.getFullPathName() + ": " + reasonFor (error));
    }
    if (meter)
    {
        outcome.loudness = meter->result();
        if (! outcome.loudness.has_value())
        {
            temporary.deleteFile();
            return failure (unmeasured);
        }
    }

    outcome.file = publisher.publish (temporary, job.folder, job.base, options.plannedFiles);
    if (outcome.file == juce::File())
    {
        const auto reason = reasonFor (errno);
        temporary.deleteFile();
        return failure ("No se pudo escribir " + intended.getFullPathName() + ": " + reason);
    }
    return outcome;
}
} // namespace vorn::render
