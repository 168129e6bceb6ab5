// What every preset leaves in a file: no offset in any bar, and an end in digital silence.
#include "export/WavExport.h"
#include "shell/PluginProcessor.h"
#include "shell/Presets.h"
#include "helpers/Analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <iostream>

using namespace vorn;
using namespace vorn::test;

namespace
{
// A rendered preset with the drop's position beside it, so the checks can tell the build from its
// tail.
struct File
{
    Signal left, right;
    size_t dropFrames = 0; // samples of the build itself
    bool dryCut = false;
};

// A preset rendered as the export renders it: key A, 128 BPM, 8 bars.
File renderPreset (const presets::Preset& preset)
{
    VornRiserProcessor processor;
    for (const auto& value : preset.overrides)
    {
        // Overrides hold values in the parameter's own units, while setValueNotifyingHost takes 0
        // to 1, hence the conversion.
        auto* p = processor.apvts.getParameter (value.id);
        p->setValueNotifyingHost (p->convertTo0to1 (value.value));
    }
    auto* key = processor.apvts.getParameter ("key");
    // Set after the overrides, so a preset that carried its own key would still render in A.
    key->setValueNotifyingHost (key->convertTo0to1 (9.0f));
    processor.bpm = 128.0;
    auto snapshot = wav::snapshotOf (processor);
    // The bar count is forced on the snapshot, past the parameters. It must match the 8 in
    // dropFrames below, or the drop would be looked for in the wrong place.
    snapshot.settings.bars = 8;

    File file;
    file.dryCut = snapshot.settings.dryCut;
    // 8 bars of 4 beats at 60 / 128 s each last 15 s, so the drop lies at 15 times the sample
    // rate.
    file.dropFrames = (size_t) std::lround (8 * 4 * 60.0 / 128.0 * wav::sampleRate);
    wav::renderBlocks (snapshot, wav::sampleRate, 1, [&file] (const juce::AudioBuffer<float>& block)
    {
        file.left.insert (file.left.end(), block.getReadPointer (0), block.getReadPointer (0) + block.getNumSamples());
        file.right.insert (file.right.end(), block.getReadPointer (1), block.getReadPointer (1) + block.getNumSamples());
        return true;
    });
    return file;
}

// Covers from up to but not including to, which must not exceed the signal's size; an empty range
// gives 0.
double largestAbs (const Signal& x, size_t from, size_t to)
{
    double largest = 0.0;
    for (size_t i = from; i < to; ++i)
        largest = std::max (largest, (double) std::abs (x[i]));
    return largest;
}
} // namespace

TEST (CleanOutput, EveryPresetHasNoOffsetInAnyBarAndEndsInDigitalSilence)
{
    const auto barFrames = (size_t) std::lround (4 * 60.0 / 128.0 * wav::sampleRate);
    const auto lastTenth = (size_t) (0.1 * wav::sampleRate);
    double worstOffset = 0.0;
    std::string worstPreset;
    for (const auto& preset : presets::all())
    {
        SCOPED_TRACE (preset.name);
        const auto file = renderPreset (preset);
        // Stops the test when nothing was rendered past the drop: the range after it would be
        // empty and the check for zeros would pass on nothing.
        ASSERT_GT (file.left.size(), file.dropFrames);
        for (const auto* channel : { &file.left, &file.right })
        {
            // every bar of the build and of its tail, the last, shorter one included
            for (size_t from = 0; from < channel->size(); from += barFrames)
            {
                const auto to = std::min (channel->size(), from + barFrames);
                double sum = 0.0;
                for (size_t i = from; i < to; ++i)
                    sum += (*channel)[i];
                // The bar's mean in dBFS; the limit of -60 is a mean of 0.001. The 1e-30 keeps the
                // logarithm finite: a mean of exactly 0 reads -600 dB.
                const double offsetDb = 20.0 * std::log10 (std::abs (sum) / (double) (to - from) + 1e-30);
                EXPECT_LE (offsetDb, -60.0) << "bar " << from / barFrames + 1;
                if (offsetDb > 20.0 * std::log10 (worstOffset + 1e-30))
                {
                    worstOffset = std::abs (sum) / (double) (to - from);
                    worstPreset = preset.name;
                }
            }

            EXPECT_EQ (channel->back(), 0.0f) << "the last sample";
            if (file.dryCut) // the cut is the sound: exact zeros from the drop on
                EXPECT_EQ (largestAbs (*channel, file.dropFrames, channel->size()), 0.0);
            else
                EXPECT_LT (20.0 * std::log10 (largestAbs (*channel, channel->size() - lastTenth, channel->size()) + 1e-30), -90.0)
                    << "the last 100 ms";
        }
    }
    std::cout << "  largest offset in a bar: " << std::setprecision (3) << 20.0 * std::log10 (worstOffset + 1e-30)
              << " dBFS (" << worstPreset << ")\n";
}
