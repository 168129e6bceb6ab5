#pragma once

// What the benchmarks share: the floor they are measured against, and the medians of the table.

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <map>
#include <string>

namespace vorn::bench
{
// The floor: the same number of samples through the components a build must use, alone: a stereo
// reverb and three stereo state-variable filters. Reverb and Filter default to the library's.
template <typename Reverb = juce::Reverb, typename Filter = juce::dsp::StateVariableTPTFilter<float>>
void renderFloor (benchmark::State& state, double sampleRate, int blockSize)
{
    Reverb reverb;
    reverb.setSampleRate (sampleRate);
    std::array<Filter, 3> filters;
    for (auto& f : filters)
    {
        if constexpr (std::is_same_v<Filter, juce::dsp::StateVariableTPTFilter<float>>)
            f.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
        else
            f.prepare (sampleRate);
    }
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

// The usual console table, keeping each benchmark's median CPU time per iteration by name
// ("Preset/3" for an argument) for the figures printed after it.
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
            if (run.aggregate_name == "median")
                medians[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)]
                    = run.GetAdjustedCPUTime();
    }

protected:
    std::map<std::string, double> medians; // nanoseconds per iteration
};
} // namespace vorn::bench
