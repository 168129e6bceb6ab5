#pragma once

// A host's song, as hosts play it to an instrument: a tempo map and a meter, notes on beats, and
// playback from any place, in blocks of any size, with a loop and note chasing. Drives the
// processor itself or a plug-in loaded from its shipped binary alike.
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace vorn::test
{
struct SongNote
{
    double beat = 0.0;
    int note = 60;
    double length = 1.0; // beats
};

class Song
{
public:
    Song (double rate, long lengthInSamples, std::function<double (double beat)> tempoAtBeat,
          int numerator = 4, int denominator = 4)
        : sampleRate (rate), tempoAt (std::move (tempoAtBeat)), meter { numerator, denominator }
    {
        // the host's own count: each sample's beat, at the tempo of the beat before it
        beats.resize ((size_t) lengthInSamples + 1);
        for (size_t n = 1; n < beats.size(); ++n)
            beats[n] = beats[n - 1] + tempoAt (beats[n - 1]) / 60.0 / sampleRate;
    }

    std::vector<SongNote> notes;
    // What the host's reported position is off by at a sample, as a host rounding it would be.
    std::function<double (long sample)> positionError;

    double beatAt (long sample) const { return beats[(size_t) sample]; }
    // The first sample at or after beat: where a host puts a note on it.
    long sampleAt (double beat) const
    {
        return (long) (std::lower_bound (beats.begin(), beats.end(), beat - 1.0e-9) - beats.begin());
    }
    long length() const { return (long) beats.size() - 1; }

    struct Playback
    {
        long from = 0;                   // where playback starts, in the song's samples
        long samples = 0;                // how long it plays
        std::function<int()> blockSize = [] { return 512; };
        long loopStart = -1, loopEnd = -1; // a loop the host goes round, if loopEnd > loopStart
        long jumpAt = -1, jumpTo = -1;   // after this many samples played, playback moves
        bool chaseNotes = false;         // a note-on, at the start, for each note playback starts inside
        bool positionOnlyWhenItMoves = false; // as LV2 hosts: none between the blocks where playback starts or moves
        // How each block reaches the plug-in (to watch it); by default its processBlock.
        std::function<void (juce::AudioProcessor&, juce::AudioBuffer<float>&, juce::MidiBuffer&)> process;
    };

    // What the plug-in plays, sample for sample, as the stereo pairs of each song sample it played;
    // a sample played twice (a loop) keeps the last pass, and played, the samples it played.
    struct Heard
    {
        std::vector<float> stereo; // two floats per song sample
        std::vector<char> played;
    };

    Heard play (juce::AudioProcessor& plugin, const Playback& p) const
    {
        Heard heard;
        heard.stereo.assign ((size_t) length() * 2, 0.0f);
        heard.played.assign ((size_t) length(), 0);
        PlayHead head (*this);
        plugin.setPlayHead (&head);
        juce::AudioBuffer<float> buffer (2, 8192);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        long position = p.from, done = 0;
        bool startOfPlayback = true;
        while (done < p.samples && position < length())
        {
            long block = std::min ((long) p.blockSize(), p.samples - done);
            if (p.loopEnd > p.loopStart && position < p.loopEnd)
                block = std::min (block, p.loopEnd - position); // hosts split the block at the loop's end
            if (p.jumpAt > done)
                block = std::min (block, p.jumpAt - done);
            block = std::min (block, length() - position);
            head.sample = position;
            head.reported = ! p.positionOnlyWhenItMoves || startOfPlayback;
            midi.clear();
            const double first = beatAt (position), last = beatAt (position + block);
            for (const auto& n : notes)
            {
                if (p.chaseNotes && startOfPlayback && n.beat < first && first < n.beat + n.length)
                    midi.addEvent (juce::MidiMessage::noteOn (1, n.note, (juce::uint8) 100), 0);
                if (n.beat >= first - 1.0e-9 && n.beat < last - 1.0e-9)
                    midi.addEvent (juce::MidiMessage::noteOn (1, n.note, (juce::uint8) 100), (int) (sampleAt (n.beat) - position));
            }
            buffer.setSize (2, (int) block, false, false, true);
            buffer.clear();
            if (p.process)
                p.process (plugin, buffer, midi);
            else
                plugin.processBlock (buffer, midi);
            for (int i = 0; i < (int) block; ++i)
            {
                heard.stereo[(size_t) (position + i) * 2] = buffer.getSample (0, i);
                heard.stereo[(size_t) (position + i) * 2 + 1] = buffer.getSample (1, i);
                heard.played[(size_t) (position + i)] = 1;
            }
            startOfPlayback = false;
            position += block;
            done += block;
            if (p.loopEnd > p.loopStart && position == p.loopEnd)
            {
                position = p.loopStart;
                startOfPlayback = true;
            }
            if (done == p.jumpAt)
            {
                position = p.jumpTo;
                startOfPlayback = true;
            }
        }
        // the host stops: a block with the transport stopped
        head.playing = false;
        head.reported = true;
        buffer.setSize (2, 512, false, false, true);
        midi.clear();
        plugin.processBlock (buffer, midi);
        plugin.setPlayHead (nullptr);
        return heard;
    }

private:
    class PlayHead : public juce::AudioPlayHead
    {
    public:
        explicit PlayHead (const Song& s) : song (s) {}

        juce::Optional<PositionInfo> getPosition() const override
        {
            if (! reported)
                return {};
            PositionInfo info;
            const double beat = song.beatAt (sample);
            info.setBpm (song.tempoAt (beat));
            info.setPpqPosition (beat + (song.positionError ? song.positionError (sample) : 0.0));
            info.setTimeInSamples (sample);
            info.setTimeInSeconds ((double) sample / song.sampleRate);
            info.setTimeSignature (juce::AudioPlayHead::TimeSignature { song.meter[0], song.meter[1] });
            const double beatsPerBar = 4.0 * song.meter[0] / song.meter[1];
            info.setBarCount ((juce::int64) std::floor (beat / beatsPerBar));
            info.setPpqPositionOfLastBarStart (std::floor (beat / beatsPerBar) * beatsPerBar);
            info.setIsPlaying (playing);
            return info;
        }

        long sample = 0;
        bool playing = true;
        bool reported = true;

    private:
        const Song& song;
    };

    double sampleRate;
    std::function<double (double)> tempoAt;
    int meter[2];
    std::vector<double> beats;
};

// Tempo maps and meters a build must follow, for a note on bar 2 of a 2-bar build: a ramp from
// 120 to 150 BPM across it, and bars of three, three and three and a half quarter notes.
struct SongTiming
{
    const char* name;
    std::function<double (double beat)> tempo;
    int numerator, denominator;
};

inline std::vector<SongTiming> timingsToFollow()
{
    return {
        { "ramp 120 to 150", [] (double beat) { return 120.0 + 30.0 * std::clamp ((beat - 4.0) / 8.0, 0.0, 1.0); }, 4, 4 },
        { "3/4", [] (double) { return 128.0; }, 3, 4 },
        { "6/8", [] (double) { return 128.0; }, 6, 8 },
        { "7/8", [] (double) { return 97.0; }, 7, 8 },
    };
}

// The largest difference between two plays over the song samples both played from sample from
// on, and where it is.
struct Difference
{
    float largest = 0.0f;
    long at = -1;
};

inline Difference difference (const Song::Heard& a, const Song::Heard& b, long from, long to = -1)
{
    Difference d;
    const long end = to < 0 ? (long) a.played.size() : to;
    for (long n = from; n < end; ++n)
        if (a.played[(size_t) n] && b.played[(size_t) n])
            for (int c = 0; c < 2; ++c)
            {
                const float x = std::abs (a.stereo[(size_t) n * 2 + (size_t) c] - b.stereo[(size_t) n * 2 + (size_t) c]);
                if (x > d.largest)
                    d = { x, n };
            }
    return d;
}

// The last song sample that sounds before until, or -1.
inline long lastSound (const Song::Heard& h, long until)
{
    for (long n = until - 1; n >= 0; --n)
        if (h.stereo[(size_t) n * 2] != 0.0f || h.stereo[(size_t) n * 2 + 1] != 0.0f)
            return n;
    return -1;
}
} // namespace vorn::test
