#include "RenderJob.h"

#include <cmath>
#include <random>
#include <vector>

#include <unistd.h>

namespace vorn::render
{
namespace
{
// A whole build in memory, so that it can be measured and brought to a loudness before it is
// written. Even 32 bars at 30 BPM take only about 100 MB (200 MB at 96 kHz).
struct Audio
{
    std::vector<float> left, right;

    size_t frames() const { return left.size(); }
};

// Unless told otherwise, the renderer writes what the plug-in's export writes.
static_assert (Format {}.sampleRate == (int) wav::sampleRate && Format {}.bits == Bits::int24 && wav::bitDepth == 24);

// The tempo the engine's timeline runs at.
double timelineBpm (const wav::Snapshot& snapshot)
{
    return juce::jlimit (30.0, 300.0, snapshot.bpm);
}

size_t expectedFrames (const wav::Snapshot& snapshot, double rate)
{
    const auto buildSeconds = snapshot.beatsPerBar() * std::max (snapshot.settings.bars, 1) * 60.0 / timelineBpm (snapshot);
    return (size_t) ((buildSeconds + 4.0) * rate) + 2 * (size_t) wav::blockSize;
}

bool renderAudio (const wav::Snapshot& snapshot, double rate, juce::int64 seed, const std::atomic<bool>& stop,
                  Audio& audio)
{
    audio.left.reserve (expectedFrames (snapshot, rate));
    audio.right.reserve (expectedFrames (snapshot, rate));
    return wav::renderBlocks (snapshot, rate, seed, [&] (const juce::AudioBuffer<float>& block)
    {
        if (stop.load())
            return false;
        const auto frames = block.getNumSamples();
        audio.left.insert (audio.left.end(), block.getReadPointer (0), block.getReadPointer (0) + frames);
        audio.right.insert (audio.right.end(), block.getReadPointer (1), block.getReadPointer (1) + frames);
        return true;
    });
}

void applyGain (Audio& audio, double gainDb)
{
    const auto gain = (float) std::pow (10.0, gainDb / 20.0);
    for (auto* channel : { &audio.left, &audio.right })
        for (auto& sample : *channel)
            sample *= gain;
}

std::optional<Loudness> measureAudio (const Audio& audio, double rate)
{
    return measure (audio.left.data(), audio.right.data(), audio.frames(), rate);
}

// Pads the end with silence up to the next whole beat, so that the length a DAW reads from the
// ACID chunk matches the file's own length. Returns the length in beats.
int padToWholeBeats (Audio& audio, double bpm, double rate)
{
    const auto framesPerBeat = rate * 60.0 / bpm;
    auto beats = (int) std::ceil ((double) audio.frames() / framesPerBeat - 1.0e-9);
    if ((size_t) std::llround (beats * framesPerBeat) < audio.frames())
        ++beats;
    const auto frames = (size_t) std::llround (beats * framesPerBeat);
    audio.left.resize (frames, 0.0f);
    audio.right.resize (frames, 0.0f);
    return beats;
}

// An unbuffered file stream that remembers every failed write or seek, the ones made while the WAV
// writer closes the file included (a file stream's own buffer would lose those).
class CheckedFileStream final : public juce::OutputStream
{
public:
    CheckedFileStream (const juce::File& file, bool& failedFlag) : stream (file, 0), failed (failedFlag)
    {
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
        failed = failed || ! ok || stream.getStatus().failed();
        return ok;
    }

    juce::FileOutputStream stream;
    bool& failed;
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

Written writeWav (const juce::File& file, const Audio& audio, const juce::StringPairArray& metadata,
                  const Format& format, juce::int64 seed, const std::atomic<bool>& stop)
{
    bool failed = false;
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<CheckedFileStream> (file, failed);
    if (failed)
        return Written::failedToOpen;
    auto writer = wav::createWriter (stream, metadata, (double) format.sampleRate, bitsPerSample (format.bits));
    if (writer == nullptr)
        return Written::noWriter;

    Dither dither (seed);
    std::vector<int> sixteenBits;
    constexpr size_t slice = 65536;
    for (size_t start = 0; start < audio.frames() && ! failed; start += slice)
    {
        if (stop.load())
            return Written::stopped;
        const float* channels[] { audio.left.data() + start, audio.right.data() + start };
        const auto frames = std::min (slice, audio.frames() - start);
        // 24 bits and 32-bit float go through JUCE's conversion, as in the export: at 48 kHz and
        // 24 bits the file is the export's, byte for byte.
        failed = ! (format.bits == Bits::int16 ? writeSixteenBits (*writer, channels, frames, dither, sixteenBits)
                                               : writer->writeFromFloatArrays (channels, 2, (int) frames));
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

bool Publisher::createFolder (const juce::File& folder)
{
    const std::scoped_lock guard (lock);
    return createFolders (folder);
}

bool createFolders (const juce::File& folder)
{
    // Each lost race leaves one more level of the path in place, so a path is not tried more often
    // than it has levels; a real failure (no permission, a file in the way) fails every time.
    const auto levels = folder.getFullPathName().retainCharacters ("/").length() + 1;
    for (int attempt = 0; attempt < levels; ++attempt)
        if (folder.createDirectory().wasOk() || folder.isDirectory())
            return true;
    return false;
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
    const auto rate = (double) job.format.sampleRate;
    Audio audio;
    if (! renderAudio (job.snapshot, rate, job.seed, stop, audio))
        return stopped();

    const auto unmeasured = juce::String::fromUTF8 ("No se pudo medir la sonoridad de ") + job.base;
    if (options.normalizeLufs.has_value())
    {
        const auto before = measureAudio (audio, rate);
        if (! before.has_value())
            return failure (unmeasured);
        applyGain (audio, normalisingGainDb (*before, *options.normalizeLufs, options.truePeakCeiling));
    }

    Outcome outcome;
    if (options.measure)
    {
        outcome.loudness = measureAudio (audio, rate); // padding silence changes neither loudness nor peaks
        if (! outcome.loudness.has_value())
            return failure (unmeasured);
    }

    juce::StringPairArray metadata;
    if (options.acid)
        metadata = acidMetadata (timelineBpm (job.snapshot), job.snapshot.note,
                                 padToWholeBeats (audio, timelineBpm (job.snapshot), rate), job.snapshot);

    if (! publisher.createFolder (job.folder))
        return failure ("No se pudo crear la carpeta " + job.folder.getFullPathName());

    // Hidden, and named apart from every other file of this process (two tempos that round alike
    // share a base) and of any other process, until it is complete.
    static std::atomic<int> fileCount { 0 };
    const auto temporary = job.folder.getNonexistentChildFile (
        "." + job.base + "." + juce::String ((int) getpid()) + "-" + juce::String (++fileCount), ".part", false);
    const auto intended = job.folder.getChildFile (job.base + ".wav");
    const auto written = writeWav (temporary, audio, metadata, job.format, job.seed, stop);
    if (written != Written::complete)
        temporary.deleteFile();
    switch (written)
    {
        case Written::complete: break;
        case Written::stopped: return stopped();
        case Written::failedToOpen: return failure ("No se pudo escribir " + intended.getFullPathName());
        case Written::noWriter: return failure (juce::String::fromUTF8 ("No se pudo crear el archivo WAV"));
        case Written::failedToWrite:
            return failure (juce::String::fromUTF8 ("Se cortó la escritura del WAV ") + intended.getFullPathName());
    }

    outcome.frames = audio.frames();
    outcome.file = publisher.publish (temporary, job.folder, job.base, options.plannedFiles);
    if (outcome.file == juce::File())
    {
        temporary.deleteFile();
        return failure ("No se pudo escribir " + intended.getFullPathName());
    }
    return outcome;
}
} // namespace vorn::render
