// vorn-riser-render: renders builds to WAV files without a host, through the plug-in's own export:
// one file, or a batch of every combination of presets, keys, tempos, lengths, formats (sample
// rate and bit depth) and takes for sample packs, or one part of such a batch (--shard).
// Prints each written path (a batch: its manifest's); errors are printed as the export reports them.
#include "Batch.h"
#include "shell/Presets.h"
#include "shell/SafeText.h"
#include "shell/UserPresets.h"
#include "Progress.h"
#include "shell/PluginProcessor.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <iostream>
#include <thread>

#include <unistd.h>

namespace
{
constexpr int exportError = 1, usageError = 2, interrupted = 130;

std::atomic<bool> stopRequested { false };

// Ctrl-C (or a kill) asks the renders to stop; a second one ends the program at once.
void requestStop (int)
{
    stopRequested = true;
}

void stopOnSignals()
{
    struct sigaction action {};
    action.sa_handler = requestStop;
    action.sa_flags = (int) SA_RESETHAND;
    sigemptyset (&action.sa_mask);
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
}

// The built-in presets, then the user's, numbered on; files that are not presets are named on stderr.
void listPresets()
{
    namespace user = vorn::userpresets;
    const auto& all = vorn::presets::all();
    for (size_t i = 0; i < all.size(); ++i)
        std::cout << (i + 1) << "\t" << all[i].category << "\t" << all[i].name << "\n";
    const auto listing = user::list (user::defaultFolder());
    for (size_t i = 0; i < listing.presets.size(); ++i)
        std::cout << (all.size() + i + 1) << "\t" << user::category << "\t" << listing.presets[i].name << "\n";
    for (const auto& skipped : listing.skipped)
        std::cerr << "vorn-riser-render: " << juce::String::fromUTF8 ("se saltó «") << skipped.file
                  << juce::String::fromUTF8 ("» de ") << user::defaultFolder().getFullPathName() << ": "
                  << user::problemText (skipped.problem) << "\n";
}

// One thread per core, unless the memory free now would not hold that many jobs (each holds its
// engine and a block, a few megabytes; counted at 32 MB to leave the system room).
int threadsFor (const vorn::render::Options& options)
{
    if (options.jobs > 0)
        return options.jobs;
    constexpr long long memoryPerJob = 32LL << 20;
    const auto pages = sysconf (_SC_AVPHYS_PAGES), pageSize = sysconf (_SC_PAGESIZE);
    const auto cores = (long long) std::max (1u, std::thread::hardware_concurrency());
    const auto fit = pages > 0 && pageSize > 0 ? (long long) pages * pageSize / memoryPerJob : cores;
    return (int) std::clamp (fit, 1LL, cores);
}

int run (const vorn::render::Options& options, const vorn::render::Plan& plan)
{
    using namespace vorn::render;
    FileOptions fileOptions;
    fileOptions.normalizeLufs = options.normalizeLufs;
    fileOptions.truePeakCeiling = options.truePeakCeiling.value_or (-1.0);
    fileOptions.acid = options.acid;
    fileOptions.measure = plan.batch;
    fileOptions.plannedFiles = plannedFiles (plan.combinations);

    const auto part = partOf (plan.combinations.size(), options.shard);
    const std::vector<Combination> combinations (plan.combinations.begin() + (std::ptrdiff_t) part.begin,
                                                 plan.combinations.begin() + (std::ptrdiff_t) part.end);

    std::optional<Progress> progress;
    if (plan.batch)
        progress.emplace (combinations.size(), isatty (STDERR_FILENO) != 0, std::cerr);

    stopOnSignals();
    const auto outcomes = renderAll (combinations, fileOptions, threadsFor (options), stopRequested,
                                     [&] (size_t, const Outcome& outcome)
                                     {
                                         if (progress && outcome.file != juce::File())
                                             progress->fileDone (outcome.file.getRelativePathFrom (plan.folder), outcome);
                                     });
    if (progress)
        progress->finish();

    size_t written = 0;
    for (const auto& outcome : outcomes)
    {
        if (outcome.error.isNotEmpty())
            std::cerr << outcome.error << "\n";
        written += outcome.file != juce::File() ? 1u : 0u;
    }
    if (written < outcomes.size())
    {
        if (plan.batch)
            std::cerr << "vorn-riser-render: " << written << " de " << outcomes.size()
                      << " archivos escritos; sin manifiesto\n";
        for (const auto& outcome : outcomes)
            if (outcome.error.isNotEmpty())
                return exportError;
        return interrupted;
    }

    if (! plan.batch)
    {
        if (! outcomes.empty()) // a part of a single file may have nothing to render
            std::cout << outcomes.front().file.getFullPathName() << "\n";
        return 0;
    }
    // Only the first part heads its manifest, so that the parts' manifests joined in order are the
    // whole batch's.
    const auto headed = ! options.shard.has_value() || options.shard->index == 1;
    const auto text = (headed ? manifestHeader (plan.takes) : juce::String()) + manifestRows (combinations, outcomes, plan.folder);
    const auto manifest = writeManifest (plan.folder, manifestName (options.shard), text);
    if (const auto* error = std::get_if<juce::String> (&manifest))
    {
        std::cerr << *error << "\n";
        return exportError;
    }
    std::cout << std::get<juce::File> (manifest).getFullPathName() << "\n";
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    using namespace vorn::render;
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
    {
        // JUCE would read invalid bytes as other characters, which then reach names unseen.
        if (! vorn::safetext::isUtf8 (argv[i], std::strlen (argv[i])))
        {
            std::cerr << "vorn-riser-render: " << juce::String::fromUTF8 ("el argumento n.º ") << i
                      << juce::String::fromUTF8 (" no es texto UTF-8 válido") << "\n" << usage;
            return usageError;
        }
        arguments.add (juce::String::fromUTF8 (argv[i]));
    }

    const auto parsed = parse (arguments);
    if (const auto* error = std::get_if<UsageError> (&parsed))
    {
        std::cerr << "vorn-riser-render: " << error->message << "\n" << usage;
        return usageError;
    }
    const auto& options = std::get<Options> (parsed);
    if (options.help)
    {
        std::cout << usage;
        return 0;
    }
    if (options.listPresets)
    {
        listPresets();
        return 0;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    VornRiserProcessor processor;
    const auto plan = makePlan (options, processor);
    if (const auto* error = std::get_if<UsageError> (&plan))
    {
        std::cerr << "vorn-riser-render: " << error->message << "\n" << usage;
        return usageError;
    }
    return run (options, std::get<Plan> (plan));
}
