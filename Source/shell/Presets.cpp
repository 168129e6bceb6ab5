/*
 * Holds the built-in presets as one fixed table and turns an entry into parameter values. A caller
 * picks an entry by index, either directly from the table, as the processor does for a host
 * program, or through a lookup that accepts typed text, and then passes the entry's overrides to
 * the function that writes them into the parameter state. An entry stores only its differences, so
 * its sound also depends on the parameter defaults: changing a default changes each preset that
 * does not name that parameter. The table and the accent strings are function-local constants,
 * built on first use and not altered afterwards.
 */
#include "Presets.h"

namespace vorn::presets
{
namespace
{
// For layer switches in the table below. The processor counts a switch as on above 0.5, so 0 reads
// as off.
constexpr float on = 1.0f, off = 0.0f;
} // namespace

// Walks the parameters rather than the list, which is what resets those the preset leaves out. An
// ID in values that matches no parameter is passed over silently, so a misspelt one in the table
// shows up only as a default that stayed.
void apply (const std::vector<Value>& values, juce::AudioProcessorValueTreeState& state)
{
    // The processor's list holds base-class pointers without an ID or a unit range; the cast
    // reaches both and skips any parameter of another type.
    for (auto* parameter : state.processor.getParameters())
        if (auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            // Already normalised to 0..1, like the converted value that may replace it, so both
            // can go to the same call below.
            auto value = withId->getDefaultValue();
            // The comparison is by text, not by pointer. There is no early exit, so if an ID were
            // listed twice the later value would win.
            for (const auto& named : values)
                if (withId->paramID == named.id)
                    value = withId->convertTo0to1 (named.value);
            // Called after the search has settled the value, so listeners never see the default
            // first and the override second. For "Despegue", "length" 4 in the range 0 to 5 is
            // sent as 0.8, which the processor later reads back as index 4, or 16 bars.
            withId->setValueNotifyingHost (value);
        }
}

juce::String folded (const juce::String& text)
{
    // These two strings run in parallel: the letter at a position here is replaced by the one at
    // the same position in plain. "Ó" is at index 10, and plain[10] is "o". Add or remove letters
    // in both at once. The capitals are listed too, so one lookup removes accent and case
    // together.
    static const juce::String accented = juce::String::fromUTF8 ("áéíóúüñÁÉÍÓÚÜÑ");
    static const juce::String plain = "aeiouunaeiouun";
    // Kept in a named variable because the loop's pointer reads this string's own memory; a
    // temporary would be gone after the loop's first statement.
    const auto trimmed = text.trim();
    juce::String result;
    for (auto p = trimmed.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        const auto index = accented.indexOfChar (c);
        // Characters outside the table, inner spaces and digits included, pass through with only
        // their case lowered.
        result += index >= 0 ? plain[index] : juce::CharacterFunctions::toLowerCase (c);
    }
    return result;
}

// The position in this table is the host's program number and is written into saved states, so
// moving or inserting a row makes stored numbers point to another preset. The reference stays
// valid until the program ends.
const std::array<Preset, 30>& all()
{
    // An empty list, as in the first row, means all defaults. The array size is fixed here and in
    // the header: an extra row fails to compile, but a missing one leaves a last entry with a null
    // name.
    static const std::array<Preset, 30> presets { {
        { "Subida Clásica", "Subidas", { } },
        { "Despegue", "Subidas", {
              { "length", 4 }, { "rateStart", 1 }, { "rateCurve", 0.7 }, { "pitchStart", -36 },
              { "pitchEnd", 24 }, { "pitchCurve", 0.5 }, { "noiseEnd", 0.95 }, { "rise", 0.8 } } },
        { "Supersónica", "Subidas", {
              { "length", 2 }, { "rateStart", 3 }, { "rateEnd", 6 }, { "pitchWave", 0 }, { "pitchStart", -12 },
              { "pitchEnd", 36 }, { "pitchCurve", 0.8 }, { "noiseType", 2 }, { "noiseStart", 0.4 },
              { "noiseEnd", 1 }, { "reverb", 0.25 } } },
        { "Vuelo Rave", "Subidas", {
              { "rateSource", 4 }, { "rateStart", 3 }, { "rateEnd", 5 }, { "pitchWave", 1 },
              { "pitchWidth", 0.9 }, { "pitchStart", -12 }, { "pitchEnd", 12 }, { "mixPitch", 0.7 },
              { "noiseOn", off } } },
        { "Ascensor", "Subidas", {
              { "rateOn", off }, { "pitchWave", 3 }, { "pitchStart", -24 }, { "pitchEnd", 24 },
              { "pitchCurve", 0 }, { "noiseType", 0 }, { "noiseStart", 0.2 }, { "noiseEnd", 0.9 },
              { "noiseCurve", 0 }, { "reverb", 0.5 } } },
        { "Túnel de Luz", "Subidas", {
              { "length", 4 }, { "rateSource", 2 }, { "rateStart", 3 }, { "rateEnd", 6 },
              { "rateDecay", 0.15 }, { "pitchWave", 1 }, { "pitchFilter", 0.8 }, { "noiseType", 1 },
              { "noiseRes", 0.7 }, { "reverb", 0.55 } } },
        { "Estadio", "Subidas", {
              { "length", 4 }, { "rateStart", 2 }, { "rateEnd", 5 }, { "rateDecay", 0.5 }, { "reverb", 0.8 },
              { "rise", 0.7 }, { "pitchWave", 1 }, { "pitchStart", -12 }, { "pitchEnd", 12 } } },
        { "Láser al Cielo", "Subidas", {
              { "length", 2 }, { "rateOn", off }, { "pitchWave", 2 }, { "pitchStart", 0 }, { "pitchEnd", 36 },
              { "pitchCurve", 0.9 }, { "noiseOn", off }, { "reverb", 0.4 } } },
        { "Hipnosis", "Subidas", {
              { "length", 4 }, { "rateSource", 4 }, { "rateStart", 2 }, { "rateEnd", 4 }, { "rateCurve", 0 },
              { "pitchWave", 4 }, { "pitchStart", -12 }, { "pitchEnd", 0 }, { "noiseType", 1 },
              { "noiseStart", 0.3 }, { "noiseEnd", 0.6 } } },
        { "Aire Puro", "Subidas", {
              { "rateOn", off }, { "pitchOn", off }, { "noiseType", 0 }, { "noiseStart", 0.15 },
              { "noiseEnd", 1 }, { "noiseCurve", 0.5 }, { "noiseRes", 0.2 }, { "noiseWidth", 0.9 },
              { "mixNoise", 0.9 }, { "reverb", 0.5 } } },
        { "Redoble Clásico", "Redobles", {
              { "pitchOn", off }, { "noiseOn", off }, { "rateStart", 2 }, { "rateEnd", 6 },
              { "rateCurve", 0.5 }, { "rateDecay", 0.3 }, { "rise", 0.7 }, { "reverb", 0.3 } } },
        { "Redoble de Clap", "Redobles", {
              { "pitchOn", off }, { "noiseOn", off }, { "rateSource", 1 }, { "rateStart", 2 },
              { "rateEnd", 5 }, { "rateDecay", 0.35 }, { "reverb", 0.45 } } },
        { "Hats Acelerando", "Redobles", {
              { "pitchOn", off }, { "rateSource", 2 }, { "rateStart", 3 }, { "rateEnd", 6 }, { "rateTone", 1 },
              { "noiseType", 2 }, { "noiseStart", 0.6 }, { "noiseEnd", 0.95 }, { "mixNoise", 0.35 } } },
        { "Kick Roll", "Redobles", {
              { "pitchOn", off }, { "noiseOn", off }, { "rateSource", 3 }, { "rateStart", 2 },
              { "rateEnd", 5 }, { "rateCurve", 0.6 }, { "rateDecay", 0.4 }, { "reverb", 0.2 } } },
        { "Acorde que Acelera", "Redobles", {
              { "rateSource", 4 }, { "rateStart", 2 }, { "rateEnd", 5 }, { "rateDecay", 0.3 },
              { "pitchOn", off }, { "noiseType", 0 }, { "noiseStart", 0.3 }, { "noiseEnd", 0.8 },
              { "mixNoise", 0.4 } } },
        { "Redoble Seco", "Redobles", {
              { "pitchOn", off }, { "noiseOn", off }, { "tail", 1 }, { "reverb", 0.15 }, { "rateStart", 3 },
              { "rateEnd", 6 }, { "rateDecay", 0.2 } } },
        { "Metralla", "Redobles", {
              { "length", 2 }, { "pitchOn", off }, { "rateStart", 4 }, { "rateEnd", 6 }, { "rateCurve", 0.8 },
              { "rateDecay", 0.15 }, { "noiseType", 2 }, { "noiseStart", 0.5 }, { "noiseEnd", 0.9 },
              { "mixNoise", 0.4 } } },
        { "Tambor de Guerra", "Redobles", {
              { "length", 4 }, { "pitchOn", off }, { "noiseOn", off }, { "rateSource", 3 }, { "rateStart", 1 },
              { "rateEnd", 4 }, { "rateCurve", 0.3 }, { "reverb", 0.6 }, { "rise", 0.8 } } },
        { "Caída Libre", "Bajadas", {
              { "length", 2 }, { "rateOn", off }, { "pitchStart", 24 }, { "pitchEnd", -24 },
              { "pitchCurve", -0.5 }, { "noiseType", 2 }, { "noiseStart", 0.95 }, { "noiseEnd", 0.3 },
              { "noiseCurve", -0.5 }, { "rise", 0 }, { "reverb", 0.5 } } },
        { "Sub Drop", "Bajadas", {
              { "length", 1 }, { "rateOn", off }, { "noiseOn", off }, { "pitchWave", 3 }, { "pitchStart", 0 },
              { "pitchEnd", -36 }, { "pitchCurve", -0.6 }, { "pitchFilter", 0.3 }, { "rise", 0 },
              { "reverb", 0.1 } } },
        { "Barrido Abajo", "Bajadas", {
              { "length", 2 }, { "rateOn", off }, { "pitchOn", off }, { "noiseType", 0 }, { "noiseStart", 1 },
              { "noiseEnd", 0.15 }, { "noiseCurve", -0.4 }, { "mixNoise", 0.9 }, { "rise", 0 },
              { "reverb", 0.55 } } },
        { "Desinfla", "Bajadas", {
              { "length", 2 }, { "rateOn", off }, { "pitchWave", 0 }, { "pitchStart", 12 },
              { "pitchEnd", -24 }, { "noiseType", 1 }, { "noiseStart", 0.8 }, { "noiseEnd", 0.3 },
              { "rise", 0 } } },
        { "Frenada", "Bajadas", {
              { "length", 2 }, { "pitchOn", off }, { "noiseOn", off }, { "rateStart", 6 }, { "rateEnd", 2 },
              { "rateCurve", -0.6 }, { "rise", 0 }, { "reverb", 0.4 } } },
        { "Aterrizaje", "Bajadas", {
              { "length", 4 }, { "rateStart", 5 }, { "rateEnd", 2 }, { "rateCurve", -0.3 },
              { "pitchStart", 12 }, { "pitchEnd", -12 }, { "noiseType", 2 }, { "noiseStart", 0.9 },
              { "noiseEnd", 0.4 }, { "rise", 0 } } },
        { "Campana Espacial", "FX", {
              { "rateOn", off }, { "pitchWave", 4 }, { "pitchStart", -12 }, { "pitchEnd", 12 },
              { "pitchFilter", 0.9 }, { "noiseType", 1 }, { "noiseStart", 0.5 }, { "noiseEnd", 0.7 },
              { "mixNoise", 0.3 }, { "reverb", 0.8 } } },
        { "Sirena", "FX", {
              { "length", 2 }, { "rateOn", off }, { "noiseOn", off }, { "pitchWave", 2 }, { "pitchStart", 0 },
              { "pitchEnd", 12 }, { "pitchCurve", -0.3 }, { "reverb", 0.3 } } },
        { "Respiración", "FX", {
              { "length", 4 }, { "rateOn", off }, { "pitchOn", off }, { "noiseType", 0 },
              { "noiseStart", 0.2 }, { "noiseEnd", 0.55 }, { "noiseCurve", 0 }, { "noiseRes", 0.1 },
              { "mixNoise", 0.9 }, { "rise", 0.4 }, { "reverb", 0.6 } } },
        { "Glitch Roll", "FX", {
              { "length", 1 }, { "rateSource", 2 }, { "rateStart", 4 }, { "rateEnd", 6 }, { "pitchWave", 2 },
              { "pitchStart", 0 }, { "pitchEnd", 24 }, { "noiseOn", off }, { "tail", 1 }, { "reverb", 0.1 } } },
        { "Ola", "FX", {
              { "length", 4 }, { "rateOn", off }, { "pitchWave", 1 }, { "pitchStart", -12 },
              { "pitchEnd", -5 }, { "pitchWidth", 1 }, { "noiseType", 1 }, { "noiseStart", 0.35 },
              { "noiseEnd", 0.55 }, { "reverb", 0.7 }, { "rise", 0.5 } } },
        { "Hielo", "FX", {
              { "rateSource", 2 }, { "rateStart", 2 }, { "rateEnd", 4 }, { "rateTone", 1 }, { "pitchWave", 4 },
              { "pitchStart", 12 }, { "pitchEnd", 24 }, { "noiseType", 2 }, { "noiseStart", 0.7 },
              { "noiseEnd", 0.95 }, { "reverb", 0.75 } } },
    } };
    return presets;
}

// Returns a zero-based index into all(), though typed numbers start at 1: "8" and "laser al cielo"
// both give 7.
int find (const juce::String& numberOrName)
{
    const auto text = numberOrName.trim();
    // Text made only of digits is treated as a number and never falls through to the name search,
    // so a preset named with digits alone could not be found by name.
    if (text.isNotEmpty() && text.containsOnly ("0123456789"))
    {
        const auto number = text.getIntValue();
        // The length limit rejects long digit strings whatever value they were read as. "07" gives
        // 6, while "0", "31" and "007" give -1.
        return text.length() <= 2 && number >= 1 && number <= (int) all().size() ? number - 1 : -1;
    }
    // Both sides go through the same folding, so the match is exact after it: part of a name is
    // not enough. Empty text matches no preset, since each has a name.
    const auto wanted = folded (text);
    for (size_t i = 0; i < all().size(); ++i)
        if (folded (juce::String::fromUTF8 (all()[i].name)) == wanted)
            return (int) i;
    // Callers must check for this before indexing the table; setCurrentProgram ignores it as out
    // of range.
    return -1;
}
} // namespace vorn::presets

