// The shipped plug-ins loaded as a host loads them, rendering whole default builds in 512-sample
// blocks at 48 kHz at 120 BPM: the real-time factor with the format wrapper, the parameter reading
// and the MIDI handling included, against the floor measured in the same run.
// Run: build/benchmarks/vorn_host_benchmarks (see the README).
#include "Figures.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

class TempoPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setIsPlaying (true);
        return info;
    }
};

std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& format, const char* bundle)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, juce::File (bundle).getFullPathName());
    if (found.isEmpty())
        return nullptr;
    juce::String error;
    return format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
}

// A note at the start of every build, which lasts 8 bars and rings 4 seconds after its drop.
void renderBuilds (benchmark::State& state, juce::AudioPluginFormat&& format, const char* bundle)
{
    auto plugin = load (format, bundle);
    if (plugin == nullptr)
    {
        state.SkipWithError ("the plug-in did not load");
        return;
    }
    TempoPlayHead playHead;
    plugin->setPlayHead (&playHead);
    plugin->prepareToPlay (sampleRate, blockSize);

    const int blocksPerBuild = (int) ((16.0 + 4.0) * sampleRate / blockSize) + 1;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int block = 0;
    for (auto _ : state)
    {
        midi.clear();
        if (block++ % blocksPerBuild == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        plugin->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[blockSize - 1]);
    }
    plugin->releaseResources();
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate,
                                                     benchmark::Counter::kIsRate);
}

void Vst3 (benchmark::State& state) { renderBuilds (state, juce::VST3PluginFormat(), VORN_VST3_BUNDLE); }
void Lv2 (benchmark::State& state) { renderBuilds (state, juce::LV2PluginFormat(), VORN_LV2_BUNDLE); }
void Floor (benchmark::State& state) { vorn::bench::renderFloor (state, sampleRate, blockSize); }

// Several whole builds per repetition; these machines are noisy, so the figures are medians.
BENCHMARK (Vst3)->MinTime (2.0)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (Lv2)->MinTime (2.0)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (Floor)->MinTime (0.5)->Repetitions (7)->ReportAggregatesOnly (true);

// Prints each format's figures against their targets after the usual table.
class RatioReporter : public vorn::bench::MedianReporter
{
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const char* name : { "Vst3", "Lv2" })
            if (medians.count (name) != 0 && medians.count ("Floor") != 0)
                std::printf ("%-4s in a host: %.0fx real time (target >= 200), %.2f x the floor (target <= 2.0)\n", name,
                             blockSize / sampleRate * 1e9 / medians[name], medians[name] / medians["Floor"]);
    }
};
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
