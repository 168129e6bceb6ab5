// The sample-pack batch: all 30 presets in all 12 keys at 128 BPM, 8 bars (360 files), rendered,
// measured and written as the renderer does it, on one thread and on two.
// Run: scripts/bench-render.sh (see the README).
#include "Batch.h"
#include "shell/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace
{
vorn::render::Plan packPlan (const juce::File& folder)
{
    auto options = std::get<vorn::render::Options> (
        vorn::render::parse ({ "--preset", "all", "--key", "all", "--bpm", "128", "--bars", "8" }));
    options.folder = folder;
    VornRiserProcessor processor;
    return std::get<vorn::render::Plan> (vorn::render::makePlan (options, processor));
}

void SamplePack (benchmark::State& state)
{
    const auto folder = juce::File::createTempFile ("vorn-pack");
    const auto plan = packPlan (folder);
    vorn::render::FileOptions fileOptions;
    fileOptions.measure = true; // a batch measures every file for its manifest

    double audioSeconds = 0.0;
    size_t files = 0;
    for (auto _ : state)
    {
        std::atomic<bool> stop { false };
        const auto outcomes = vorn::render::renderAll (plan.combinations, fileOptions, (int) state.range (0), stop,
                                                       [] (size_t, const vorn::render::Outcome&) {});
        for (const auto& outcome : outcomes)
        {
            files += outcome.file != juce::File() ? 1u : 0u;
            audioSeconds += (double) outcome.frames / vorn::wav::sampleRate;
        }
        state.PauseTiming();
        folder.deleteRecursively();
        state.ResumeTiming();
    }
    if (files != plan.combinations.size() * (size_t) state.iterations())
        state.SkipWithError ("not every file was written");
    state.counters["files/s"] = benchmark::Counter ((double) files, benchmark::Counter::kIsRate);
    state.counters["realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

BENCHMARK (SamplePack)->ArgName ("threads")->Arg (1)->Arg (2)->Iterations (1)->UseRealTime()->Unit (benchmark::kSecond);

// Prints the speed-up from one thread to two and the time against the target.
class PackReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
            seconds[run.run_name.args] = run.GetAdjustedRealTime();
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto one = seconds["threads:1"], two = seconds["threads:2"];
        if (one > 0 && two > 0)
            std::printf ("\n360 files: %.1f s on 1 thread, %.1f s on 2 (target < 60 s); speed-up 1 -> 2 threads: %.2fx\n",
                         one, two, one / two);
    }

private:
    std::map<std::string, double> seconds; // wall-clock seconds per run, by its arguments
};
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    PackReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
