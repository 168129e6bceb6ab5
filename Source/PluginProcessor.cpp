/*
 * Connects the host to the riser engine: for each audio block it takes over the host tempo,
 * carries out a pending preview command, starts a build on note-ons, then renders with settings
 * read fresh from the parameter tree. Progress, build state and peak level go out through atomics,
 * which the editor can read without blocking the audio thread. Saving and restoring covers the
 * parameter tree alone, so a running build is not part of the state.
 */
#include "PluginProcessor.h"

#include "PluginEditor.h"

namespace
{
// The id must exist in the parameter layout, because the returned pointer is dereferenced
// unchecked.
float raw (const juce::AudioProcessorValueTreeState& state, const char* id)
{
    return state.getRawParameterValue (id)->load();
}

bool isOn (float value)
{
    return value > 0.5f;
}

int choiceIndex (float value, int last)
{
    // Rounds before clamping, so 2.6 with last = 4 gives 3 and 6.2 gives 4; the result can't leave
    // 0..last.
    return juce::jlimit (0, last, juce::roundToInt (value));
}

bool isNoteOnWithVelocity (const juce::MidiMessageMetadata& event)
{
    // The size test comes first so that data[2] exists. The mask drops the channel (0x93 becomes
    // 0x90), and velocity 0 is excluded because MIDI treats it as a note-off.
    return event.numBytes >= 3 && (event.data[0] & 0xf0) == 0x90 && event.data[2] != 0;
}
} // namespace

VornRiserProcessor::VornRiserProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "VornRiser", vorn::params::createLayout())
{
}

VornRiserProcessor::~VornRiserProcessor() = default;

const juce::String VornRiserProcessor::getName() const
{
    return "Vorn Riser";
}

void VornRiserProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Also ends a running build and its tail, since prepare clears both.
    engine.prepare (sampleRate, maximumExpectedSamplesPerBlock);
}

void VornRiserProcessor::releaseResources()
{
}

void VornRiserProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();

    // Without a playhead, position or tempo from the host, bpm keeps its last value.
    if (auto* hostPlayHead = getPlayHead())
        if (const auto position = hostPlayHead->getPosition())
            if (const auto hostBpm = position->getBpm())
                bpm.store (*hostBpm);

    // The exchange leaves 0 behind, so a request acts once and not again in the next block. Notes
    // are handled afterwards, so a note-on in the same block restarts the build at its own pitch.
    switch (previewCommand.exchange (0))
    {
        case previewStop:
            engine.stop();
            break;
        case previewStart:
            engine.start (60 + juce::roundToInt (raw (apvts, "key")));
            break;
        default:
            break;
    }

    // A note-on anywhere in the block starts the build at the block's first sample.
    for (const auto event : midi)
        if (isNoteOnWithVelocity (event))
            engine.start (event.data[1]);

    publish (engine.process (buffer, readSettings(), bpm.load()));
}

void VornRiserProcessor::publish (const vorn::RiserStatus& status)
{
    progress.store (status.progress);
    building.store (status.building);

    // Only ever raise the peak: the editor resets it when it reads it.
    auto current = peak.load();
    // A failed exchange reloads current, so the test runs again on the newest value: if the editor
    // resets 0.8 to 0 meanwhile, a block peak of 0.5 is still stored.
    while (status.peak > current && ! peak.compare_exchange_weak (current, status.peak))
    {
    }
}

vorn::RiserSettings VornRiserProcessor::readSettings() const
{
    const auto& p = apvts;
    vorn::RiserSettings s;
    s.bars = vorn::params::lengthBars[(size_t) choiceIndex (raw (p, "length"), 5)];
    s.rise = raw (p, "rise");
    s.reverb = raw (p, "reverb");
    s.outDb = raw (p, "out");
    s.dryCut = isOn (raw (p, "tail"));

    s.rateOn = isOn (raw (p, "rateOn"));
    // The index is passed on as HitVoice::Source, and pitchWave below as PitchOscillator::Wave, so
    // the choices must keep the order of those enums.
    s.rateSource = choiceIndex (raw (p, "rateSource"), 4);
    s.rateStart = raw (p, "rateStart");
    s.rateEnd = raw (p, "rateEnd");
    s.rateCurve = raw (p, "rateCurve");
    s.rateDecay = raw (p, "rateDecay");
    s.rateTone = raw (p, "rateTone");
    s.mixRate = raw (p, "mixRate");

    s.pitchOn = isOn (raw (p, "pitchOn"));
    s.pitchWave = choiceIndex (raw (p, "pitchWave"), 4);
    s.pitchStart = raw (p, "pitchStart");
    s.pitchEnd = raw (p, "pitchEnd");
    s.pitchCurve = raw (p, "pitchCurve");
    s.pitchWidth = raw (p, "pitchWidth");
    s.pitchFilter = raw (p, "pitchFilter");
    s.mixPitch = raw (p, "mixPitch");

    s.noiseOn = isOn (raw (p, "noiseOn"));
    // The engine takes 0 as lowpass, 1 as bandpass and 2 as highpass.
    s.noiseType = choiceIndex (raw (p, "noiseType"), 2);
    s.noiseStart = raw (p, "noiseStart");
    s.noiseEnd = raw (p, "noiseEnd");
    s.noiseCurve = raw (p, "noiseCurve");
    s.noiseRes = raw (p, "noiseRes");
    s.noiseWidth = raw (p, "noiseWidth");
    s.mixNoise = raw (p, "mixNoise");
    return s;
}

// Must match tailSeconds in the engine, or hosts may cut the reverb short.
double VornRiserProcessor::getTailLengthSeconds() const { return 4.0; }
bool VornRiserProcessor::acceptsMidi() const { return true; }
bool VornRiserProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* VornRiserProcessor::createEditor()
{
    return new VornRiserEditor (*this);
}

bool VornRiserProcessor::hasEditor() const { return true; }

int VornRiserProcessor::getNumPrograms() { return 1; }
int VornRiserProcessor::getCurrentProgram() { return 0; }
void VornRiserProcessor::setCurrentProgram (int) {}
const juce::String VornRiserProcessor::getProgramName (int) { return {}; }
void VornRiserProcessor::changeProgramName (int, const juce::String&) {}

void VornRiserProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    destData.reset();
    if (const auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

// Foreign or damaged blocks are ignored: every parameter keeps its value.
void VornRiserProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    // The tag is the "VornRiser" type given to the constructor; renaming it there would make
    // existing saved states be ignored.
    if (xml != nullptr && xml->hasTagName (apvts.state.getType()))
        apvts.replaceState (juce::ValueTree::fromXml (*xml));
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
