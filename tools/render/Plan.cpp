#include "Plan.h"

#include "shell/PluginProcessor.h"
#include "shell/Presets.h"

#include <cmath>
#include <map>

namespace vorn::render
{
namespace
{
// Sets a parameter from a value in its own unit, or explains what is wrong with it.
std::optional<UsageError> setRaw (VornRiserProcessor& processor, const juce::String& id, const juce::String& text)
{
    auto* parameter = processor.apvts.getParameter (id);
    if (parameter == nullptr)
        return UsageError { juce::String::fromUTF8 ("no hay ningún parámetro con el ID '") + id + "'" };
    const auto trimmed = text.trim();
    if (! trimmed.containsOnly ("0123456789.-+eE") || trimmed.isEmpty())
        return UsageError { "'" + text + juce::String::fromUTF8 ("' no es un número (para ") + id + ")" };
    const auto value = trimmed.getFloatValue();
    const auto& range = parameter->getNormalisableRange();
    if (! (value >= range.start && value <= range.end))
        return UsageError { id + "=" + text + juce::String::fromUTF8 (" está fuera del rango ") + juce::String (range.start)
                            + " a " + juce::String (range.end) };
    // A choice or a switch takes whole steps only: 2.5 for a length is a mistake, not a length.
    if (range.interval >= 1.0f && ! juce::exactlyEqual (value, std::round (value)))
        return UsageError { id + "=" + text + juce::String::fromUTF8 (" no es un número entero (") + id
                            + juce::String::fromUTF8 (" es una elección o un interruptor: de ") + juce::String (range.start)
                            + " a " + juce::String (range.end) + ")" };
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    return std::nullopt;
}

struct Choice
{
    const StartingPreset* preset = nullptr;
    int key = -1, length = -1;
    double bpm = 120.0;
};

// Sets the processor up for one combination: defaults, the preset, then the user's changes in the
// order typed.
std::optional<UsageError> setUp (VornRiserProcessor& processor, const Options& options, const Choice& choice)
{
    presets::apply (choice.preset != nullptr ? choice.preset->values : std::vector<presets::Value> {}, processor.apvts);

    for (const auto& edit : options.edits)
    {
        std::optional<UsageError> error;
        switch (edit.kind)
        {
            case Options::Edit::Kind::set: error = setRaw (processor, edit.id, edit.value); break;
            case Options::Edit::Kind::key: error = setRaw (processor, "key", juce::String (choice.key)); break;
            case Options::Edit::Kind::bars: error = setRaw (processor, "length", juce::String (choice.length)); break;
        }
        if (error)
            return error;
    }
    processor.bpm = choice.bpm;
    return std::nullopt;
}

// Each preset asked for, or none: the default sound.
std::vector<const StartingPreset*> presetsOrNone (const std::vector<StartingPreset>& presets)
{
    std::vector<const StartingPreset*> result { nullptr };
    if (! presets.empty())
        result.clear();
    for (const auto& preset : presets)
        result.push_back (&preset);
    return result;
}

// A take's number as file names show it: with leading zeros up to the width of the run's last
// take, so that takes sort in order by name ("toma 08", "toma 09", "toma 10").
juce::String takeText (juce::int64 take, juce::int64 lastTake)
{
    return juce::String (take).paddedLeft ('0', juce::String (lastTake).length());
}

// The list given, or the one value that stands for "not given".
template <typename Value>
std::vector<Value> orNone (const std::vector<Value>& values, Value none)
{
    return values.empty() ? std::vector<Value> { none } : values;
}
} // namespace

juce::String tempoText (double bpm)
{
    auto text = juce::String (bpm, 3);
    text = text.trimCharactersAtEnd ("0");
    return text.trimCharactersAtEnd (".");
}

std::variant<Plan, UsageError> makePlan (const Options& options, VornRiserProcessor& processor)
{
    Plan plan;
    plan.folder = options.folder.value_or (wav::defaultFolder());
    plan.batch = options.combinations() > 1;
    plan.takes = options.takes.has_value();
    const auto formats = options.formats();
    const auto takes = options.takes.value_or (1);
    const auto lastTake = options.seed + takes - 1;
    std::map<juce::File, int> soundsNamed; // how many sounds so far have this folder and name

    for (const auto& format : formats)
        for (const auto* preset : presetsOrNone (options.presets))
            for (const auto key : orNone (options.keys, -1))
                for (const auto bpm : orNone (options.tempos, 120.0))
                    for (const auto length : orNone (options.lengths, -1))
                    {
                        if (auto error = setUp (processor, options, { preset, key, length, bpm }))
                            return *error;

                        Combination sound;
                        sound.job.snapshot = wav::snapshotOf (processor);
                        sound.job.snapshot.meterNumerator = options.meterNumerator;
                        sound.job.snapshot.meterDenominator = options.meterDenominator;
                        sound.preset = preset != nullptr ? preset->name : juce::String ("Personalizado");
                        sound.key = keyName (juce::jlimit (0, 11, sound.job.snapshot.note - 60));
                        sound.bpm = bpm;
                        sound.bars = sound.job.snapshot.settings.bars;
                        sound.job.format = format;

                        const auto title = wav::titleFrom (options.name.isNotEmpty() ? options.name
                                                           : preset != nullptr      ? sound.preset
                                                                                    : juce::String());
                        if (plan.batch)
                        {
                            // Several formats: each one a whole pack in a folder of its own.
                            const auto root = formats.size() > 1 ? plan.folder.getChildFile (folderName (format)) : plan.folder;
                            sound.job.folder = preset != nullptr ? root.getChildFile (preset->category).getChildFile (title)
                                                                 : root.getChildFile (title);
                            sound.job.base = wav::baseName (title + " - " + sound.key, bpm, sound.bars);
                        }
                        else
                        {
                            sound.job.folder = plan.folder;
                            sound.job.base = wav::baseName (title, bpm, sound.bars);
                        }

                        // Two sounds of one name (tempos that round alike): the later ones in the
                        // plan's order are numbered, as the export numbers a taken name, so that
                        // which file gets which name does not depend on which finishes first.
                        const auto sameName = ++soundsNamed[sound.job.folder.getChildFile (sound.job.base)];
                        if (sameName > 1)
                            sound.job.base = numberedName (sound.job.base, sameName);

                        for (auto seed = options.seed; seed <= lastTake; ++seed)
                        {
                            auto c = sound;
                            c.job.seed = seed;
                            if (plan.takes)
                            {
                                c.take = seed;
                                c.job.base << " - toma " << takeText (seed, lastTake);
                            }
                            plan.combinations.push_back (std::move (c));
                        }
                    }
    return plan;
}

Part partOf (size_t count, const std::optional<Shard>& shard)
{
    if (! shard.has_value())
        return { 0, count };
    const auto index = (size_t) shard->index, parts = (size_t) shard->count;
    return { count * (index - 1) / parts, count * index / parts };
}

std::set<juce::File> plannedFiles (const std::vector<Combination>& combinations)
{
    std::set<juce::File> files;
    for (const auto& c : combinations)
        files.insert (c.job.folder.getChildFile (c.job.base + ".wav"));
    return files;
}
} // namespace vorn::render
