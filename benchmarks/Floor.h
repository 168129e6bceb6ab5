/*
 * Times a fixed load of three filters and a reverb on one stereo block, giving a cost against
 * which a whole plug-in's figure can be divided. Setup happens once outside the timed loop; each
 * iteration then overwrites the block with its own output and the next one reads that back.
 */
#pragma once

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>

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
        // The library's filter is prepared with a whole spec, any other Filter with the sample
        // rate alone; the branch not taken is never instantiated, so a replacement needs only its
        // own form.
        if constexpr (std::is_same_v<Filter, juce::dsp::StateVariableTPTFilter<float>>)
            f.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
        else
            f.prepare (sampleRate);
    }
    juce::AudioBuffer<float> block (2, blockSize);
    juce::Random random (1);
    for (int i = 0; i < blockSize; ++i)
        block.setSample (0, i, random.nextFloat() - 0.5f), block.setSample (1, i, random.nextFloat() - 0.5f);
    // No new input arrives after the first pass, so values may decay towards zero, where denormals
    // would slow the arithmetic and distort the timing.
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
            // Three filters at unity gain add up to 3, which this brings down to 0.9.
            left[i] = l * 0.3f;
            right[i] = r * 0.3f;
        }
        reverb.processStereo (left, right, blockSize);
        // Forces the writes to memory to count as used, so the work can't be optimised away.
        benchmark::ClobberMemory();
    }
    // Seconds of audio rendered, divided by the measured time: 512 samples at 48 kHz are 10.67 ms,
    // so 0.1 ms per iteration reads as about 107.
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate,
                                                     benchmark::Counter::kIsRate);
}
} // namespace vorn::bench
