#pragma once

#include "Parameters.h"
#include "SongBuilds.h"
#include "engine/RiserEngine.h"

#include <atomic>
#include <optional>

// The object a host loads: owns the 30 parameters and one engine, turns note-ons and preview
// requests into builds, and publishes the engine's status in atomics for the editor.
class VornRiserProcessor final : public juce::AudioProcessor
{
public:
    VornRiserProcessor();
    ~VornRiserProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    // The XML of a saved block; nullptr for anything that is not one, damaged text included, and
    // for a block beyond the bounds below. JUCE's parser also refuses elements nested more than
    // 256 levels deep. A state this plug-in writes is about 2 KB (40 KB with a thousand builds),
    // two levels deep, of 31 elements.
    static constexpr int maxStateBytes = 1 << 20;
    static constexpr int maxStateElements = 4096;
    static std::unique_ptr<juce::XmlElement> stateFromBinary (const void* data, int sizeInBytes);

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // The current parameter values as the engine's settings record.
    vorn::RiserSettings readSettings() const;

    // The take (see params::firstTake). Every build started by a note or a preview uses the current
    // one, so a build sounds the same each time until another take is chosen. Any thread; held to
    // the takes' range.
    void setTake (int newTake) noexcept { take.store (juce::jlimit (vorn::params::firstTake, vorn::params::lastTake, newTake)); }
    int getTake() const noexcept { return take.load(); }

    juce::AudioProcessorValueTreeState apvts;

    // The builds heard in the song (see SongBuilds), as a save would write them. Message thread.
    vorn::SongBuilds getSongBuilds() const { return songBuildsExchange.read(); }

private:
    // Where the host's song is in this block, when it reports it.
    struct SongPosition
    {
        bool playing = false;
        std::optional<double> beat; // quarter notes at the block's first sample
        std::optional<juce::int64> sample; // the host's sample position there
    };
    // Also stores the host's tempo and meter.
    std::optional<SongPosition> readPosition();
    // Playback started, looped back or jumped to beat: the remembered build there sounds from there.
    void relocate (double beat, std::optional<juce::int64> sample, double beatsPerSample, const vorn::RiserSettings& settings);
    // A build on note from its start, or from beatsIn into it.
    void startBuild (int note, double beatsIn = 0.0);
    void publish (const vorn::RiserStatus& status);
    float raw (size_t slot) const noexcept { return rawValues[slot]->load(); }
    void announceParametersToLv2Host();

    vorn::RiserEngine engine;
    std::array<std::atomic<float>*, 30> rawValues {}; // each parameter's value, in host order
    bool hostWasPlaying = false; // audio thread only: a playing-to-stopped change ends the build
    // Audio thread only: the song's builds, the song position of the one sounding (none for a
    // note played while the song stands, and for "Escuchar"), and where the next block starts
    // if playback goes on.
    vorn::SongBuilds songBuilds;
    std::optional<double> soundingAnchor;
    std::optional<double> expectedBeat;
    std::optional<juce::int64> expectedSample;
    double preparedRate = 44100.0;

    vorn::SongBuildsExchange songBuildsExchange;
    std::atomic<int> take { vorn::params::firstTake };
    std::atomic<int> currentProgram { 0 }; // the built-in preset the host chose last

public:
    // Shared with the editor and the export, lock-free.
    std::atomic<int> previewCommand { 0 };  // 0 nothing, 1 start a preview build, 2 stop
    std::atomic<float> progress { 0.0f };
    std::atomic<float> peak { 0.0f };       // raised here, exchanged with 0 by the reader
    std::atomic<bool> building { false };
    std::atomic<double> bpm { 120.0 };      // the host's last reported tempo
    // The host's last reported meter (4/4 until it reports one): its bar in quarter notes is
    // 4 * numerator / denominator.
    std::atomic<int> meterNumerator { 4 }, meterDenominator { 4 };
    double beatsPerBar() const noexcept { return 4.0 * meterNumerator.load() / meterDenominator.load(); }

    // Counts the host's choices of a program (built-in preset), so the editor can tell the page which
    // one was chosen even when it sounds like the preset the page shows.
    std::atomic<int> programChoices { 0 };

    static constexpr int previewStart = 1;
    static constexpr int previewStop = 2;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornRiserProcessor)
};
