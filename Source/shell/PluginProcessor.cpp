#include "PluginProcessor.h"

#include "Presets.h"
#include "SafeText.h"
#include "bridge/PluginEditor.h"
#include "bridge/WebViewWarmUp.h"

#include <algorithm>
#include <set>
#include <string_view>

// Never defined and not constexpr: reaching it while working out a slot (a misspelt parameter ID)
// stops the build.
void vornNoSuchParameter();

namespace
{
// The 30 parameter IDs in host order; the processor keeps a pointer to each one's value in this
// order, so the audio thread never looks a parameter up by name.
constexpr std::array<std::string_view, 30> parameterOrder {
    "length", "key", "rise", "reverb", "tail", "out",
    "rateOn", "rateSource", "rateStart", "rateEnd", "rateCurve", "rateDecay", "rateTone", "mixRate",
    "pitchOn", "pitchWave", "pitchStart", "pitchEnd", "pitchCurve", "pitchWidth", "pitchFilter", "mixPitch",
    "noiseOn", "noiseType", "noiseStart", "noiseEnd", "noiseCurve", "noiseRes", "noiseWidth", "mixNoise",
};

// Song positions that differ by less than this from where playback should be are the same place
// (about 20 ms at 128 BPM): hosts move the playhead by more.
constexpr double wanderBeats = 0.04;

// The take and the host's last program, beside the parameters in a saved state.
constexpr const char* takeAttribute = "take";
constexpr const char* programAttribute = "program";
// The song's builds (SongBuilds::toText), where there are any.
constexpr const char* buildsAttribute = "builds";

consteval size_t slot (std::string_view id)
{
    for (size_t i = 0; i < parameterOrder.size(); ++i)
        if (parameterOrder[i] == id)
            return i;
    vornNoSuchParameter();
    return 0;
}

bool isOn (float value)
{
    return value > 0.5f;
}

int choiceIndex (float value, int last)
{
    return juce::jlimit (0, last, juce::roundToInt (value));
}

bool isNoteOnWithVelocity (const juce::MidiMessageMetadata& event)
{
    return event.numBytes >= 3 && (event.data[0] & 0xf0) == 0x90 && event.data[2] != 0;
}

// "All sound off" (CC 120) and "all notes off" (CC 123), on any channel.
bool silencesEverything (const juce::MidiMessageMetadata& event)
{
    return event.numBytes >= 3 && (event.data[0] & 0xf0) == 0xb0 && (event.data[1] == 120 || event.data[1] == 123);
}

// The block's status from the statuses of its parts: the last part's state, the loudest peak.
struct BlockStatus
{
    vorn::RiserStatus last;
    bool any = false;

    void add (const vorn::RiserStatus& part)
    {
        const auto peak = any ? std::max (last.peak, part.peak) : part.peak;
        last = part;
        last.peak = peak;
        any = true;
    }
};

// A parameter's value as this plug-in writes it: a plain decimal number, perhaps with a short
// exponent. JUCE's number reader overflows on exponents of many digits, which only damaged
// blocks hold.
bool isPlainNumber (const juce::String& text)
{
    auto p = text.getCharPointer();
    const auto digits = [&p]
    {
        int count = 0;
        for (; p.isDigit(); ++p)
            ++count;
        return count;
    };
    if (text.length() > 40)
        return false;
    if (*p == '-' || *p == '+')
        ++p;
    int mantissa = digits();
    if (*p == '.')
    {
        ++p;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '-' || *p == '+')
            ++p;
        const int exponent = digits();
        if (exponent < 1 || exponent > 3)
            return false;
    }
    return p.isEmpty();
}
// What of a saved state the plug-in keeps: one "PARAM" per ID with its value, the IDs it does not
// know included (a later version's parameters survive a round trip through this one). Anything
// else a block holds (other elements, attributes, text) is dropped, so it is not saved again.
juce::ValueTree parameterTreeFrom (const juce::XmlElement& xml, const juce::Identifier& type)
{
    constexpr int longestId = 64;
    juce::ValueTree tree (type);
    std::set<juce::String> seen;
    for (const auto* child : xml.getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = child->getStringAttribute ("id");
        if (id.isEmpty() || id.length() > longestId || ! child->hasAttribute ("value") || ! seen.insert (id).second)
            continue;
        tree.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", child->getStringAttribute ("value") } }), nullptr);
    }
    return tree;
}

} // namespace

VornRiserProcessor::VornRiserProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "VornRiser", vorn::params::createLayout())
{
    for (size_t i = 0; i < parameterOrder.size(); ++i)
        rawValues[i] = apvts.getRawParameterValue (juce::String (parameterOrder[i].data(), parameterOrder[i].size()));
    // In a host (or the app) the editor may open soon: its web view gets ready meanwhile, off the
    // host's message thread. The renderer and the tests open no editor.
    if (wrapperType != wrapperType_Undefined)
        vorn::editor::warmUpWebView();
}

VornRiserProcessor::~VornRiserProcessor() = default;

const juce::String VornRiserProcessor::getName() const
{
    return "Vorn Riser";
}

void VornRiserProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    engine.prepare (sampleRate, maximumExpectedSamplesPerBlock);
    preparedRate = sampleRate;
    soundingAnchor.reset();
    expectedBeat.reset();
    expectedSample.reset();
    announceParametersToLv2Host();
}

// JUCE's LV2 wrapper tells the host a parameter's value only when it changes, and hosts that
// read the values from those messages showed 0 for every parameter never touched. Marking every
// parameter as changed makes the wrapper send all of them with the next block.
void VornRiserProcessor::announceParametersToLv2Host()
{
    if (wrapperType != wrapperType_LV2)
        return;
    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

void VornRiserProcessor::releaseResources()
{
}

std::optional<VornRiserProcessor::SongPosition> VornRiserProcessor::readPosition()
{
    auto* hostPlayHead = getPlayHead();
    if (hostPlayHead == nullptr)
        return std::nullopt;
    const auto position = hostPlayHead->getPosition();
    if (! position.hasValue())
        return std::nullopt;

    if (const auto hostBpm = position->getBpm())
        bpm.store (*hostBpm);
    SongPosition song;
    song.playing = position->getIsPlaying();
    if (const auto ppq = position->getPpqPosition(); ppq.hasValue() && std::isfinite (*ppq))
        song.beat = *ppq;
    if (const auto sample = position->getTimeInSamples())
        song.sample = *sample;
    // 4/4 where the host says nothing (or nonsense)
    int numerator = 4, denominator = 4;
    if (const auto meter = position->getTimeSignature())
        if (meter->numerator >= 1 && meter->numerator <= 64 && juce::isPowerOfTwo (meter->denominator)
            && meter->denominator <= 64)
        {
            numerator = meter->numerator;
            denominator = meter->denominator;
        }
    meterNumerator.store (numerator);
    meterDenominator.store (denominator);
    return song;
}

// The build whose note comes last at or before beat sounds from there, if beat is inside it; the
// build that was sounding stops (fading out) if beat is inside none.
void VornRiserProcessor::relocate (double beat, std::optional<juce::int64> sample, double beatsPerSample,
                                   const vorn::RiserSettings& settings)
{
    const double length = beatsPerBar() * juce::jmax (settings.bars, 1);
    const auto build = songBuilds.lastAtOrBefore (beat + 1.0e-9);
    if (build.has_value() && beat - build->beat < length)
    {
        // The host's sample count since the note places the start exactly where a host rounds its
        // beats, as long as the two agree (the tempo map has not changed since).
        auto into = beat - build->beat;
        if (sample.has_value() && build->sample >= 0)
        {
            const auto bySamples = (double) (*sample - build->sample) * beatsPerSample;
            if (std::abs (bySamples - into) < wanderBeats)
                into = bySamples;
        }
        startBuild (build->note, into);
        soundingAnchor = build->beat;
        return;
    }
    engine.stop();
    soundingAnchor.reset();
}

void VornRiserProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();

    if (songBuildsExchange.adopt (songBuilds))
        soundingAnchor.reset();

    // LV2 hosts send the song position when it changes (playback starts, stops, moves, or the tempo
    // changes), and JUCE's LV2 wrapper then has none for the blocks between: the song goes on
    // from where the last block ended.
    auto position = readPosition();
    if (! position.has_value())
        position = SongPosition { hostWasPlaying, hostWasPlaying ? expectedBeat : std::nullopt,
                                  hostWasPlaying ? expectedSample : std::nullopt };
    const bool playing = position->playing;
    const bool transportStopped = hostWasPlaying && ! playing;
    engine.setBeatsPerBar (beatsPerBar());

    const auto settings = readSettings();
    const auto tempo = bpm.load();
    const int numSamples = buffer.getNumSamples();
    BlockStatus status;

    // Renders up to an event's sample, so a build starts and stops exactly where its event is.
    int rendered = 0;
    const auto renderUpTo = [&] (int end)
    {
        end = juce::jlimit (rendered, numSamples, end);
        if (end > rendered)
            status.add (engine.process (buffer, rendered, end - rendered, settings, tempo));
        rendered = end;
    };

    if (transportStopped)
    {
        engine.stop();
        soundingAnchor.reset();
    }

    // While the song plays with a known position, builds follow it: a block that does not start
    // where the last one ended is playback started, looped or moved.
    const bool followSong = playing && position->beat.has_value();
    const double songBeat = followSong ? *position->beat : 0.0;
    const double beatsPerSample = tempo / 60.0 / preparedRate;
    bool relocated = false;
    // A position on a tick (within what an LV2 host's single-precision beat keeps of it) may be
    // rounded by up to a tick; an exact host lands on one only now and then, and loses nothing.
    const double ticks = songBeat * 1920.0;
    const double hostRounding = followSong && std::abs (ticks - std::round (ticks)) < 1.0e-3 ? 1.01 / 1920.0 : 0.0;
    const double sameBeat = std::max (std::abs (2.0 * beatsPerSample), hostRounding); // two samples, or a tick
    if (followSong)
    {
        relocated = ! (expectedBeat.has_value() && std::abs (songBeat - *expectedBeat) <= 2.0 * sameBeat);
        // A host whose song position wanders a little from block to block (rounding it, or
        // counting it in single precision) has not moved: the sounding build follows it.
        if (relocated && hostWasPlaying && soundingAnchor.has_value() && engine.isBuilding()
            && std::abs (songBeat - *soundingAnchor - engine.beatsIntoBuild()) < wanderBeats)
            relocated = false;
        if (relocated)
            relocate (songBeat, position->sample, beatsPerSample, settings);
        else if (soundingAnchor.has_value())
            engine.syncTo (songBeat - *soundingAnchor, hostRounding);
        expectedBeat = songBeat + numSamples * beatsPerSample;
        expectedSample = position->sample.has_value() ? std::optional<juce::int64> (*position->sample + numSamples) : std::nullopt;
    }
    else
    {
        expectedBeat.reset();
        expectedSample.reset();
    }
    hostWasPlaying = playing;

    switch (previewCommand.exchange (0))
    {
        case previewStop:
            engine.stop();
            soundingAnchor.reset();
            break;
        case previewStart:
            soundingAnchor.reset();
            startBuild (60 + juce::roundToInt (raw (slot ("key"))));
            break;
        default:
            break;
    }

    std::array<double, 64> heard {}; // the song positions of this block's notes
    int numHeard = 0;
    for (const auto event : midi)
    {
        if (isNoteOnWithVelocity (event))
        {
            const int note = event.data[1];
            if (! followSong)
            {
                renderUpTo (event.samplePosition);
                soundingAnchor.reset();
                startBuild (note);
                continue;
            }
            const double beat = songBeat + event.samplePosition * beatsPerSample;
            // A host that chases notes sends the note of the build playback starts inside: that
            // build goes on from where the song is.
            const bool chased = relocated && event.samplePosition < 64 && soundingAnchor.has_value()
                             && beat - *soundingAnchor > sameBeat && engine.getNote() == note;
            if (chased)
                continue;
            renderUpTo (event.samplePosition);
            songBuilds.learn (beat, note, sameBeat,
                              position->sample.has_value() ? *position->sample + event.samplePosition : -1);
            if (numHeard < (int) heard.size())
                heard[(size_t) numHeard++] = beat;
            soundingAnchor = beat;
            startBuild (note);
        }
        else if (silencesEverything (event))
        {
            renderUpTo (event.samplePosition);
            engine.stop();
            soundingAnchor.reset();
        }
    }
    renderUpTo (numSamples);
    if (! status.any) // an empty block still reports whether a build runs
        status.add (engine.process (buffer, 0, 0, settings, tempo));

    // A build whose note the song passed without playing it is gone from the song.
    const bool forgot = followSong
                     && songBuilds.forgetUnplayed (songBeat, songBeat + numSamples * beatsPerSample, heard.data(), numHeard, sameBeat);
    if (forgot || numHeard > 0)
        songBuildsExchange.publish (songBuilds);

    publish (status.last);
}

// Every build draws its random numbers from the take's seed, whatever was played before it.
void VornRiserProcessor::startBuild (int note, double beatsIn)
{
    engine.setRandomSeed (take.load());
    engine.startAt (note, beatsIn);
}

void VornRiserProcessor::publish (const vorn::RiserStatus& status)
{
    progress.store (status.progress);
    building.store (status.building);

    // Only ever raise the peak: the editor resets it when it reads it.
    auto current = peak.load();
    while (status.peak > current && ! peak.compare_exchange_weak (current, status.peak))
    {
    }
}

vorn::RiserSettings VornRiserProcessor::readSettings() const
{
    vorn::RiserSettings s;
    s.bars = vorn::params::lengthBars[(size_t) choiceIndex (raw (slot ("length")), 5)];
    s.rise = raw (slot ("rise"));
    s.reverb = raw (slot ("reverb"));
    s.outDb = raw (slot ("out"));
    s.dryCut = isOn (raw (slot ("tail")));

    s.rateOn = isOn (raw (slot ("rateOn")));
    s.rateSource = choiceIndex (raw (slot ("rateSource")), 4);
    s.rateStart = raw (slot ("rateStart"));
    s.rateEnd = raw (slot ("rateEnd"));
    s.rateCurve = raw (slot ("rateCurve"));
    s.rateDecay = raw (slot ("rateDecay"));
    s.rateTone = raw (slot ("rateTone"));
    s.mixRate = raw (slot ("mixRate"));

    s.pitchOn = isOn (raw (slot ("pitchOn")));
    s.pitchWave = choiceIndex (raw (slot ("pitchWave")), 4);
    s.pitchStart = raw (slot ("pitchStart"));
    s.pitchEnd = raw (slot ("pitchEnd"));
    s.pitchCurve = raw (slot ("pitchCurve"));
    s.pitchWidth = raw (slot ("pitchWidth"));
    s.pitchFilter = raw (slot ("pitchFilter"));
    s.mixPitch = raw (slot ("mixPitch"));

    s.noiseOn = isOn (raw (slot ("noiseOn")));
    s.noiseType = choiceIndex (raw (slot ("noiseType")), 2);
    s.noiseStart = raw (slot ("noiseStart"));
    s.noiseEnd = raw (slot ("noiseEnd"));
    s.noiseCurve = raw (slot ("noiseCurve"));
    s.noiseRes = raw (slot ("noiseRes"));
    s.noiseWidth = raw (slot ("noiseWidth"));
    s.mixNoise = raw (slot ("mixNoise"));
    return s;
}

double VornRiserProcessor::getTailLengthSeconds() const { return 4.0; }
bool VornRiserProcessor::acceptsMidi() const { return true; }
bool VornRiserProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* VornRiserProcessor::createEditor()
{
    return new VornRiserEditor (*this);
}

bool VornRiserProcessor::hasEditor() const { return true; }

// The built-in presets are the host's programs, named as on the page. Choosing one sets every
// parameter as loading it on the page does (values the preset leaves alone go back to their
// defaults); the page follows the parameters and recognises the preset.
int VornRiserProcessor::getNumPrograms() { return (int) vorn::presets::all().size(); }
int VornRiserProcessor::getCurrentProgram() { return currentProgram.load(); }

void VornRiserProcessor::setCurrentProgram (int index)
{
    const auto& presets = vorn::presets::all();
    if (! juce::isPositiveAndBelow (index, (int) presets.size()))
        return;
    currentProgram.store (index);
    ++programChoices;
    vorn::presets::apply (presets[(size_t) index].overrides, apvts);
}

const juce::String VornRiserProcessor::getProgramName (int index)
{
    const auto& presets = vorn::presets::all();
    return juce::isPositiveAndBelow (index, (int) presets.size()) ? juce::String::fromUTF8 (presets[(size_t) index].name)
                                                                  : juce::String();
}
void VornRiserProcessor::changeProgramName (int, const juce::String&) {}

void VornRiserProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    destData.reset();
    auto state = apvts.copyState();
    // JUCE writes a value only once it has changed: a parameter left at its default by a restored
    // state without it would be saved without one.
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (auto child = state.getChildWithProperty ("id", ranged->getParameterID()); child.isValid() && ! child.hasProperty ("value"))
                child.setProperty ("value", ranged->convertFrom0to1 (ranged->getValue()), nullptr);
    if (const auto xml = state.createXml())
    {
        xml->setAttribute (takeAttribute, getTake());
        xml->setAttribute (programAttribute, getCurrentProgram());
        const auto builds = getSongBuilds();
        if (builds.size() > 0)
            xml->setAttribute (buildsAttribute, builds.toText());
        else
            xml->removeAttribute (buildsAttribute);
        copyXmlToBinary (*xml, destData);
    }
}

// The block as getStateInformation writes it: JUCE's magic number, the text's length, the text.
// JUCE's own reader decodes text that is not UTF-8 past its end (a damaged project could crash the
// host), so such text is refused here before it is parsed, as is a text beyond the bounds.
std::unique_ptr<juce::XmlElement> VornRiserProcessor::stateFromBinary (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356;
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return nullptr;
    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return nullptr;
    const auto* text = static_cast<const char*> (data) + 8;
    const int bytes = juce::jmin (sizeInBytes - 8, length);
    if (bytes > maxStateBytes || std::count (text, text + bytes, '<') > maxStateElements
        || ! vorn::safetext::isUtf8 (text, (size_t) bytes))
        return nullptr;
    auto xml = juce::parseXML (juce::String::fromUTF8 (text, bytes));
    if (xml != nullptr)
        for (const auto* child : xml->getChildWithTagNameIterator ("PARAM"))
            if (child->hasAttribute ("value") && ! isPlainNumber (child->getStringAttribute ("value")))
                return nullptr;
    return xml;
}

// Foreign or damaged blocks are ignored: every parameter keeps its value.
void VornRiserProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = stateFromBinary (data, sizeInBytes);
    if (xml != nullptr && xml->hasTagName (apvts.state.getType()))
    {
        // A project saved before takes existed plays take 1, as it did then.
        setTake (xml->getIntAttribute (takeAttribute, vorn::params::firstTake));
        // Kept so that a host restoring its program number too does not load that preset over
        // the restored values.
        currentProgram.store (juce::jlimit (0, getNumPrograms() - 1, xml->getIntAttribute (programAttribute, 0)));
        // A project saved before builds were remembered learns them as playback passes their notes;
        // a damaged list is ignored the same way.
        vorn::SongBuilds builds;
        builds.fromText (xml->getStringAttribute (buildsAttribute));
        songBuildsExchange.restore (builds);
        apvts.replaceState (parameterTreeFrom (*xml, apvts.state.getType()));
        announceParametersToLv2Host();
    }
}

bool VornRiserProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VornRiserProcessor();
}
