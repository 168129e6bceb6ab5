// vorn-riser-render: renders a build to a WAV file without a host, through the plug-in's own
// export. Prints the written path; export errors are printed as the export reports them.
#include "PluginProcessor.h"
#include "WavExport.h"

#include <iostream>

namespace
{
constexpr int usageError = 2, exportError = 1;

const char* const usage =
    "usage: vorn-riser-render [options]\n"
    "  --bpm N          tempo, 30 to 300 (default 120)\n"
    "  --key K          key of the build: C C# D D# E F F# G G# A A# B (default C)\n"
    "  --bars N         length: 1, 2, 4, 8, 16 or 32 bars (default 8)\n"
    "  --set ID=VALUE   any parameter by its ID, in its own unit (for example --set rateEnd=5)\n"
    "  --name TEXT      the name in the file name (default \"Riser\")\n"
    "  --out FOLDER     where to write (default: the \"Vorn Riser\" folder of your Music folder)\n";

struct UsageError
{
    juce::String message;
};

// Sets a parameter from a value in its own unit, or explains what is wrong with it.
std::optional<UsageError> setRaw (VornRiserProcessor& processor, const juce::String& id, const juce::String& text)
{
    auto* parameter = processor.apvts.getParameter (id);
    if (parameter == nullptr)
        return UsageError { "unknown parameter ID '" + id + "'" };
    const auto trimmed = text.trim();
    if (! trimmed.containsOnly ("0123456789.-+eE") || trimmed.isEmpty())
        return UsageError { "'" + text + "' is not a number (for " + id + ")" };
    const auto value = trimmed.getFloatValue();
    const auto& range = parameter->getNormalisableRange();
    if (! (value >= range.start && value <= range.end))
        return UsageError { id + "=" + text + " is out of range " + juce::String (range.start) + " to " + juce::String (range.end) };
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    return std::nullopt;
}

std::optional<UsageError> applyOption (VornRiserProcessor& processor, const juce::String& option,
                                       const juce::String& value, juce::String& name, juce::File& folder)
{
    if (option == "--bpm")
    {
        const auto bpm = value.getDoubleValue();
        if (! value.trim().containsOnly ("0123456789.") || ! (bpm >= 30.0 && bpm <= 300.0))
            return UsageError { "--bpm " + value + " is not a tempo from 30 to 300" };
        processor.bpm = bpm;
        return std::nullopt;
    }
    if (option == "--key")
    {
        const juce::StringArray keys { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
        const auto index = keys.indexOf (value);
        if (index < 0)
            return UsageError { "--key " + value + " is not one of C C# D D# E F F# G G# A A# B" };
        return setRaw (processor, "key", juce::String (index));
    }
    if (option == "--bars")
    {
        const auto& bars = vorn::params::lengthBars;
        const auto found = std::find (bars.begin(), bars.end(), value.getIntValue());
        if (found == bars.end() || value != juce::String (value.getIntValue()))
            return UsageError { "--bars " + value + " is not one of 1, 2, 4, 8, 16, 32" };
        return setRaw (processor, "length", juce::String ((int) (found - bars.begin())));
    }
    if (option == "--set")
    {
        if (! value.contains ("="))
            return UsageError { "--set " + value + " is not ID=VALUE" };
        return setRaw (processor, value.upToFirstOccurrenceOf ("=", false, false).trim(),
                       value.fromFirstOccurrenceOf ("=", false, false));
    }
    if (option == "--name")
    {
        name = value;
        return std::nullopt;
    }
    if (option == "--out")
    {
        folder = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        return std::nullopt;
    }
    return UsageError { "unknown option '" + option + "'" };
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    VornRiserProcessor processor;
    juce::String name;
    auto folder = vorn::wav::defaultFolder();

    for (int i = 1; i < argc; i += 2)
    {
        const juce::String option = juce::String::fromUTF8 (argv[i]);
        if (option == "--help" || option == "-h")
        {
            std::cout << usage;
            return 0;
        }
        if (i + 1 >= argc)
        {
            std::cerr << "vorn-riser-render: " << option << " needs a value\n" << usage;
            return usageError;
        }
        if (const auto error = applyOption (processor, option, juce::String::fromUTF8 (argv[i + 1]), name, folder))
        {
            std::cerr << "vorn-riser-render: " << error->message << "\n" << usage;
            return usageError;
        }
    }

    const auto result = vorn::wav::exportBuild (vorn::wav::snapshotOf (processor), name, folder);
    if (! result.ok)
    {
        std::cerr << result.error << "\n";
        return exportError;
    }
    std::cout << result.path << "\n";
    return 0;
}
