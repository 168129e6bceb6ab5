#pragma once

#include "CommandLine.h"
#include "RenderJob.h"

class VornRiserProcessor;

// Turns the options into the files to render: one per combination of preset, key, tempo, length
// and format, each with the sound settings taken from a processor set up as the user asked.
namespace vorn::render
{
struct Combination
{
    Job job;
    juce::String preset; // the preset's name, or "Personalizado" for the default sound
    juce::String key;    // "C" .. "B"
    double bpm = 120.0;
    int bars = 8;
};

struct Plan
{
    std::vector<Combination> combinations;
    juce::File folder; // the output folder; a batch writes its manifest there
    bool batch = false;
};

// Fails with a usage error on a --set the parameters refuse. Uses processor's parameters, which it
// leaves as the last combination set them.
std::variant<Plan, UsageError> makePlan (const Options& options, VornRiserProcessor& processor);

// A tempo as the manifest shows it: "128", "127.5".
juce::String tempoText (double bpm);
} // namespace vorn::render
