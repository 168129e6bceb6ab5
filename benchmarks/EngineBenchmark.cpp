// Real-time factors of the engine, and the floor set by the components it must use.
// Run: build/benchmarks/vorn_benchmarks (see the README).
#include "engine/RiserEngine.h"
#include "shell/PluginProcessor.h"
#include "shell/Presets.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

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

// The same samples through the mandated components alone: a stereo reverb and three stereo
// state-variable filters.
void Floor (benchmark::State& state)
{
    juce::Reverb reverb;
    reverb.setSampleRate (sampleRate);
    std::array<juce::dsp::StateVariableTPTFilter<float>, 3> filters;
    for (auto& f : filters)
        f.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
    juce::AudioBuffer<float> block (2, blockSize);
    juce::Random random (1);
    for (int i = 0; i < blockSize; ++i)
        block.setSample (0, i, random.nextFloat() - 0.5f), block.setSample (1, i, random.nextFloat() - 0.5f);
    juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        auto* left = block.getWritePointer (0);
        auto* right = block.getWritePointer (1);
        for (int i = 0; i < blockSize; ++i)
        {
            float l = 0.0f, r = 0.0f;
            for (auto& f : filters)
            {
                l += f.processSample (0, left[i]);
                r += f.processSample (1, right[i]);
            }
            left[i] = l * 0.3f;
            right[i] = r * 0.3f;
        }
        reverb.processStereo (left, right, blockSize);
        benchmark::ClobberMemory();
    }
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate,
                                                     benchmark::Counter::kIsRate);
}

// These machines are noisy: the ratios use the median of several repetitions.
BENCHMARK (DefaultSound)->MinTime (0.5)->Repetitions (7)->ReportAggregatesOnly (true);
BENCHMARK (OneDefaultBuild)->Iterations (1);
BENCHMARK (WorstCase)->MinTime (0.5)->Repetitions (7)->ReportAggregatesOnly (true);
BENCHMARK (Idle)->MinTime (0.2)->Repetitions (7)->ReportAggregatesOnly (true);
BENCHMARK (Floor)->MinTime (0.5)->Repetitions (7)->ReportAggregatesOnly (true);
BENCHMARK (Preset)->DenseRange (0, 29)->MinTime (0.2)->Repetitions (3)->ReportAggregatesOnly (true);

// Prints the figures against their targets after the usual table.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
            if (run.aggregate_name == "median")
                cpuPerBlock[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)]
                    = run.GetAdjustedCPUTime();
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto realtime = [this] (const char* name) { return blockSize / sampleRate * 1e9 / cpuPerBlock[name]; };
        std::printf ("\ndefault sound: %.0fx real time (target >= 200)\n", realtime ("DefaultSound"));
        std::printf ("worst case:    %.0fx real time (target >= 100)\n", realtime ("WorstCase"));
        std::printf ("default / floor: %.2f (target <= 2.0)\n", cpuPerBlock["DefaultSound"] / cpuPerBlock["Floor"]);
        const auto& presets = vorn::presets::all();
        for (size_t i = 0; i < presets.size(); ++i)
        {
            const auto name = "Preset/" + std::to_string (i);
            if (cpuPerBlock.count (name) != 0)
                std::printf ("preset %2zu %-22s %4.0fx real time, %.2f x the floor\n", i + 1, presets[i].name,
                             realtime (name.c_str()), cpuPerBlock[name] / cpuPerBlock["Floor"]);
        }
        std::printf ("idle / default block: %.3f %% (target < 1 %%)\n", 100.0 * cpuPerBlock["Idle"] / cpuPerBlock["DefaultSound"]);
    }

private:
    std::map<std::string, double> cpuPerBlock; // median nanoseconds per block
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
