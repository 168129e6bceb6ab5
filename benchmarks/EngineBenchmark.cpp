// Real-time factors of the engine, and the floor set by the components it must use.
// Run: build/benchmarks/vorn_benchmarks (see the README).
#include "Figures.h"
#include "engine/RiserEngine.h"
#include "shell/PluginProcessor.h"
#include "shell/Presets.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

vorn::RiserSettings worstCase()
{
    vorn::RiserSettings s;
    s.pitchWave = 1;              // supersaw
    s.rateSource = 4;             // chord hits
    s.rateStart = s.rateEnd = 6;  // 1/64
    s.reverb = 1.0f;
    return s;
}

// Renders block after block, restarting the build whenever it has ended, so the figure is the
// average over whole builds.
void renderBuilds (benchmark::State& state, const vorn::RiserSettings& settings)
{
    vorn::RiserEngine engine;
    engine.setRandomSeed (1);
    engine.prepare (sampleRate, blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        if (! engine.isSounding())
            engine.start (60);
        benchmark::DoNotOptimize (engine.process (block, settings, 120.0));
    }
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate,
                                                     benchmark::Counter::kIsRate);
}

void DefaultSound (benchmark::State& state) { renderBuilds (state, {}); }

// One whole default build with its tail, exactly once: for counting instructions with callgrind,
// which, unlike timings, repeat exactly from run to run.
void OneDefaultBuild (benchmark::State& state)
{
    vorn::RiserEngine engine;
    engine.setRandomSeed (1);
    engine.prepare (sampleRate, blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::ScopedNoDenormals noDenormals;
    int blocks = 0;
    for (auto _ : state)
    {
        engine.start (60);
        for (; engine.isSounding(); ++blocks)
            benchmark::DoNotOptimize (engine.process (block, {}, 120.0));
    }
    state.counters["blocks"] = blocks;
}

// Each preset's settings, as the plug-in reads them after the preset is loaded.
vorn::RiserSettings presetSettings (size_t index)
{
    VornRiserProcessor processor;
    for (const auto& value : vorn::presets::all()[index].overrides)
    {
        auto* p = processor.apvts.getParameter (value.id);
        p->setValueNotifyingHost (p->convertTo0to1 (value.value));
    }
    return processor.readSettings();
}

void Preset (benchmark::State& state) { renderBuilds (state, presetSettings ((size_t) state.range (0))); }
void WorstCase (benchmark::State& state) { renderBuilds (state, worstCase()); }

void Idle (benchmark::State& state)
{
    vorn::RiserEngine engine;
    engine.prepare (sampleRate, blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    const vorn::RiserSettings settings;
    for (auto _ : state)
        benchmark::DoNotOptimize (engine.process (block, settings, 120.0));
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate,
                                                     benchmark::Counter::kIsRate);
}

// What a start in the middle costs in the block where it happens (with that 1024-sample block):
// a beat before the drop of the longest build there is (32 bars at 30 BPM, 256 s) and of the
// default one (8 bars at 128 BPM); the first start in a build works its clocks out from the build's
// start, a start again there (a loop going round) finds them.
void startNearTheEnd (benchmark::State& state, vorn::RiserSettings settings, double bpm, bool first)
{
    vorn::RiserEngine engine;
    engine.setRandomSeed (1);
    engine.prepare (sampleRate, 1024);
    juce::AudioBuffer<float> block (2, 1024);
    juce::ScopedNoDenormals noDenormals;
    const double beats = 4.0 * settings.bars - 1.0;
    for (auto _ : state)
    {
        if (first)
        {
            state.PauseTiming();
            engine.prepare (sampleRate, 1024);
            state.ResumeTiming();
        }
        engine.startAt (60, beats);
        benchmark::DoNotOptimize (engine.process (block, settings, bpm));
    }
}

vorn::RiserSettings longest()
{
    auto settings = worstCase();
    settings.bars = 32;
    return settings;
}

void FirstStartInTheLongestBuild (benchmark::State& state) { startNearTheEnd (state, longest(), 30.0, true); }
void StartAgainInTheLongestBuild (benchmark::State& state) { startNearTheEnd (state, longest(), 30.0, false); }
void FirstStartInTheDefaultBuild (benchmark::State& state) { startNearTheEnd (state, {}, 128.0, true); }
void StartAgainInTheDefaultBuild (benchmark::State& state) { startNearTheEnd (state, {}, 128.0, false); }

void Floor (benchmark::State& state) { vorn::bench::renderFloor (state, sampleRate, blockSize); }

// The same through the engine's own reverb and filters, which sound like the library's to the
// last bit but run faster: the default sound against this floor shows what the layers cost.
void OwnFloor (benchmark::State& state)
{
    vorn::bench::renderFloor<vorn::Reverb, vorn::TptFilter> (state, sampleRate, blockSize);
}

// These machines are noisy: the ratios use the median of several repetitions.
BENCHMARK (DefaultSound)->MinTime (0.5)->Repetitions (7)->ReportAggregatesOnly (true);
BENCHMARK (OneDefaultBuild)->Iterations (1);
BENCHMARK (WorstCase)->MinTime (0.5)->Repetitions (7)->ReportAggregatesOnly (true);
BENCHMARK (FirstStartInTheLongestBuild)->Unit (benchmark::kMillisecond)->MinTime (0.5)->Repetitions (3)->ReportAggregatesOnly (true);
BENCHMARK (StartAgainInTheLongestBuild)->Unit (benchmark::kMillisecond)->MinTime (0.5)->Repetitions (3)->ReportAggregatesOnly (true);
BENCHMARK (FirstStartInTheDefaultBuild)->Unit (benchmark::kMillisecond)->MinTime (0.5)->Repetitions (3)->ReportAggregatesOnly (true);
BENCHMARK (StartAgainInTheDefaultBuild)->Unit (benchmark::kMillisecond)->MinTime (0.5)->Repetitions (3)->ReportAggregatesOnly (true);
BENCHMARK (Idle)->MinTime (0.2)->Repetitions (7)->ReportAggregatesOnly (true);
BENCHMARK (Floor)->MinTime (0.5)->Repetitions (7)->ReportAggregatesOnly (true);
BENCHMARK (OwnFloor)->MinTime (0.5)->Repetitions (7)->ReportAggregatesOnly (true);
BENCHMARK (Preset)->DenseRange (0, 29)->MinTime (0.2)->Repetitions (3)->ReportAggregatesOnly (true);

// Prints the figures against their targets after the usual table.
class RatioReporter : public vorn::bench::MedianReporter
{
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto realtime = [this] (const char* name) { return blockSize / sampleRate * 1e9 / medians[name]; };
        std::printf ("\ndefault sound: %.0fx real time (target >= 200)\n", realtime ("DefaultSound"));
        std::printf ("worst case:    %.0fx real time (target >= 100)\n", realtime ("WorstCase"));
        std::printf ("default / floor: %.2f (target <= 2.0)\n", medians["DefaultSound"] / medians["Floor"]);
        std::printf ("default / floor on the engine's own reverb and filters: %.2f\n",
                     medians["DefaultSound"] / medians["OwnFloor"]);
        const auto& presets = vorn::presets::all();
        for (size_t i = 0; i < presets.size(); ++i)
        {
            const auto name = "Preset/" + std::to_string (i);
            if (medians.count (name) != 0)
                std::printf ("preset %2zu %-22s %4.0fx real time, %.2f x the floor\n", i + 1, presets[i].name,
                             realtime (name.c_str()), medians[name] / medians["Floor"]);
        }
        std::printf ("idle / default block: %.3f %% (target < 1 %%)\n", 100.0 * medians["Idle"] / medians["DefaultSound"]);
        // in milliseconds, their own unit
        std::printf ("a start a beat before the drop, with its 1024-sample block (21 ms at 48 kHz):\n"
                     "  32 bars at 30 BPM, worst sound: first %.1f ms, again %.1f ms\n"
                     "  8 bars at 128 BPM, default sound: first %.1f ms, again %.1f ms\n",
                     medians["FirstStartInTheLongestBuild"], medians["StartAgainInTheLongestBuild"],
                     medians["FirstStartInTheDefaultBuild"], medians["StartAgainInTheDefaultBuild"]);
    }
};
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
