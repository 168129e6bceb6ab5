/*
 * Holds the plug-in's parameters to one hand-written table, in which a row gives the ID, shown
 * name, kind, range, default and sample texts of one parameter. The first test walks the live
 * processor's parameters beside the table, so a parameter's position counts as much as its
 * content. The last test compares the constant tables in vorn::params with the same rows, and the
 * one between calls the text functions directly. A parameter that is added, moved or renamed needs
 * its row changed here too.
 */
#include "shell/PluginProcessor.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The order matters: the last test compares these enumerators by number with the kinds in
// vorn::params::ranges.
enum class Kind { number, choice, toggle };

struct TextCase
{
    float value;
    const char* text;
};

// Range and default are in the parameter's own unit, not the 0..1 a host sees. For a choice the
// value is the index of the entry, so length with its default 3 shows "8 compases".
struct ParameterCase
{
    const char* id;
    const char* name;
    Kind kind;
    float min, max, defaultValue;
    std::vector<TextCase> texts; // raw value in the parameter's own unit -> text a host shows
};

// Rows stand in the order in which the processor lists its parameters. Some texts pin down
// rounding: 0.125 is exactly 12.5 %, a tie, and shows "12%" because 12 is even. The noise
// frequencies follow 20 * 1000^v, so 0.25 gives about 112.47 Hz, shown as "112 Hz".
const std::vector<ParameterCase> parameterTable {
    { "length", "Largo", Kind::choice, 0, 5, 3, { { 0, "1 compás" }, { 3, "8 compases" }, { 5, "32 compases" } } },
    { "key", "Tonalidad", Kind::choice, 0, 11, 0, { { 0, "C" }, { 1, "C#" }, { 9, "A" }, { 11, "B" } } },
    { "rise", "Subida de volumen", Kind::number, 0, 1, 0.6f, { { 0, "0%" }, { 0.6f, "60%" }, { 1, "100%" }, { 0.125f, "12%" } } },
    { "reverb", "Reverb", Kind::number, 0, 1, 0.35f, { { 0.35f, "35%" }, { 0.005f, "0%" }, { 0.015f, "2%" } } },
    { "tail", "Final", Kind::choice, 0, 1, 0, { { 0, "Cola larga" }, { 1, "Corte seco" } } },
    { "out", "Salida", Kind::number, -24, 6, -6, { { -6, "-6.0000000" }, { 6, "6.0000000" } } },
    { "rateOn", "Golpes", Kind::toggle, 0, 1, 1, { { 0, "Off" }, { 1, "On" } } },
    { "rateSource", "Sonido de golpes", Kind::choice, 0, 4, 0, { { 0, "Redoble" }, { 2, "Hi-hat" }, { 4, "Acorde" } } },
    { "rateStart", "Golpes inicio", Kind::number, 0, 6, 2, { { 0, "1/1" }, { 2, "1/4" }, { 6, "1/64" } } },
    { "rateEnd", "Golpes fin", Kind::number, 0, 6, 6, { { 6, "1/64" }, { 3, "1/8" } } },
    { "rateCurve", "Golpes curva", Kind::number, -1, 1, 0.4f, { { 0.4f, "Explota al final" }, { -0.5f, "Rápida al inicio" }, { 0, "Lineal" } } },
    { "rateDecay", "Golpes largo", Kind::number, 0, 1, 0.35f, { { 0.35f, "35%" } } },
    { "rateTone", "Golpes brillo", Kind::number, 0, 1, 0.7f, { { 0.7f, "70%" } } },
    { "mixRate", "Mezcla golpes", Kind::number, 0, 1, 0.8f, { { 0.8f, "80%" } } },
    { "pitchOn", "Tono", Kind::toggle, 0, 1, 1, { { 1, "On" } } },
    { "pitchWave", "Onda", Kind::choice, 0, 4, 1, { { 1, "Supersaw" }, { 4, "Campana FM" } } },
    { "pitchStart", "Tono inicio", Kind::number, -36, 36, -24, { { -24, "-24 st" }, { 0, "0 st" }, { 36, "+36 st" }, { -36, "-36 st" } } },
    { "pitchEnd", "Tono fin", Kind::number, -36, 36, 12, { { 12, "+12 st" } } },
    { "pitchCurve", "Tono curva", Kind::number, -1, 1, 0.2f, { { -1, "Rápida al inicio" }, { 1, "Explota al final" } } },
    { "pitchWidth", "Tono ancho", Kind::number, 0, 1, 0.45f, { { 0.45f, "45%" } } },
    { "pitchFilter", "Tono filtro", Kind::number, 0, 1, 0.6f, { { 0.6f, "60%" } } },
    { "mixPitch", "Mezcla tono", Kind::number, 0, 1, 0.55f, { { 0.55f, "55%" } } },
    { "noiseOn", "Ruido", Kind::toggle, 0, 1, 1, { { 0, "Off" } } },
    { "noiseType", "Filtro del ruido", Kind::choice, 0, 2, 1, { { 0, "Pasa bajos" }, { 1, "Pasa banda" }, { 2, "Pasa altos" } } },
    { "noiseStart", "Ruido inicio", Kind::number, 0, 1, 0.25f, { { 0, "20 Hz" }, { 0.25f, "112 Hz" }, { 0.5f, "632 Hz" }, { 1, "20.0 kHz" } } },
    { "noiseEnd", "Ruido fin", Kind::number, 0, 1, 0.85f, { { 0.85f, "7.1 kHz" } } },
    { "noiseCurve", "Ruido curva", Kind::number, -1, 1, 0.3f, { { 0.3f, "Explota al final" } } },
    { "noiseRes", "Ruido resonancia", Kind::number, 0, 1, 0.3f, { { 0.3f, "30%" } } },
    { "noiseWidth", "Ruido ancho", Kind::number, 0, 1, 0.6f, { { 0.6f, "60%" } } },
    { "mixNoise", "Mezcla ruido", Kind::number, 0, 1, 0.6f, { { 0.6f, "60%" } } },
};

// Tells the kind from the JUCE class. What is neither a choice nor a bool counts as a number, a
// null pointer included, so the caller checks for null first.
Kind kindOf (juce::AudioProcessorParameter* p)
{
    if (dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr)
        return Kind::choice;
    if (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr)
        return Kind::toggle;
    return Kind::number;
}

// Names and texts hold accented letters, and juce::String's constructor from const char* expects
// plain ASCII, so the UTF-8 bytes have to be decoded explicitly.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}
} // namespace

TEST (Parameters, HostSeesTheThirtyParametersInOrderWithTheirRangesDefaultsAndTexts)
{
    VornRiserProcessor processor;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), (int) parameterTable.size());

    for (size_t i = 0; i < parameterTable.size(); ++i)
    {
        const auto& expected = parameterTable[i];
        SCOPED_TRACE (expected.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) i]);
        ASSERT_NE (p, nullptr);

        EXPECT_EQ (p->getParameterID(), expected.id);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (p->getName (100), utf8 (expected.name));
        EXPECT_EQ (kindOf (p), expected.kind);
        EXPECT_TRUE (p->isAutomatable());

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, expected.min);
        EXPECT_FLOAT_EQ (range.end, expected.max);
        // Skew 1 makes the mapping to 0..1 linear: -6 dB in the range -24..6 lies at 18 / 30 =
        // 0.6.
        EXPECT_FLOAT_EQ (range.skew, 1.0f);
        if (expected.kind == Kind::number)
        {
            EXPECT_FLOAT_EQ (range.interval, 0.0f);
        }

        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), expected.defaultValue);
        EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue (expected.id)->load(), expected.defaultValue);
        // The ID becomes a std::string because comparing two const char* would compare addresses.
        EXPECT_EQ (p->getLabel(), std::string (expected.id) == "out" ? "dB" : "");

        // Raw values are normalised first because getText takes 0..1, so the texts must also
        // survive the way there and back.
        for (const auto& text : expected.texts)
            EXPECT_EQ (p->getText (p->convertTo0to1 (text.value), 0), utf8 (text.text))
                << "at raw value " << text.value;
    }
}

// The text functions at their boundaries: ties round to even in double precision, the sign of
// semitones comes from the unrounded value, and Hz turns into kHz only from 1000 Hz on.
TEST (Parameters, TextFunctionsAtTheirBoundaries)
{
    using namespace vorn::params;
    struct Case
    {
        juce::String (*text) (float, int);
        float value;
        const char* expected;
    };
    // Rates round to the nearest index with ties to even (2.5 gives 2, "1/4"; 3.5 gives 4, "1/16")
    // and are clamped outside 0..6. Curves closer to zero than 0.05 count as linear; 0.05 itself
    // no longer does.
    const Case cases[] {
        { percent, 0.005f, "0%" },          { percent, 0.015f, "2%" },        { percent, 0.35f, "35%" },
        { percent, 1.0f, "100%" },          { rateText, 2.5f, "1/4" },        { rateText, 3.5f, "1/16" },
        { rateText, 0.5f, "1/1" },          { rateText, 6.0f, "1/64" },       { rateText, -3.0f, "1/1" },
        { rateText, 9.0f, "1/64" },         { curveText, 0.049f, "Lineal" },  { curveText, -0.049f, "Lineal" },
        { curveText, 0.05f, "Explota al final" },                             { curveText, -0.05f, "Rápida al inicio" },
        { semitones, 0.3f, "+0 st" },       { semitones, -0.3f, "0 st" },     { semitones, 0.0f, "0 st" },
        { semitones, 2.5f, "+2 st" },       { semitones, -3.5f, "-4 st" },    { semitones, 12.0f, "+12 st" },
        { hzText, 0.0f, "20 Hz" },          { hzText, 0.85f, "7.1 kHz" },     { hzText, 1.0f, "20.0 kHz" },
        // 20 * 1000^v = 999.7 Hz rounds to 1000 but stays in Hz
        { hzText, 0.5662807f, "1000 Hz" },  { hzText, 0.5664f, "1.0 kHz" },
    };
    // The 3 goes in as the int argument, which is a maximum length in JUCE's text callbacks.
    // Longer texts such as "Explota al final" are still expected whole, so the functions must not
    // shorten to it.
    for (const auto& c : cases)
        EXPECT_EQ (c.text (c.value, 3), utf8 (c.expected)) << "value " << c.value;
}

TEST (Parameters, TablesListTheSlidersTogglesAndLengths)
{
    std::vector<std::string> sliders, toggles;
    // Choices count as sliders here: the three toggles go to one list and the other 27 parameters
    // to the other, both in table order.
    for (const auto& p : parameterTable)
        (p.kind == Kind::toggle ? toggles : sliders).push_back (p.id);

    EXPECT_EQ (std::vector<std::string> (vorn::params::sliderIds.begin(), vorn::params::sliderIds.end()), sliders);
    EXPECT_EQ (std::vector<std::string> (vorn::params::toggleIds.begin(), vorn::params::toggleIds.end()), toggles);
    EXPECT_EQ (vorn::params::lengthBars, (std::array<int, 6> { 1, 2, 4, 8, 16, 32 }));

    ASSERT_EQ (vorn::params::ranges.size(), parameterTable.size());
    for (size_t i = 0; i < parameterTable.size(); ++i)
    {
        const auto& range = vorn::params::ranges[i];
        const auto& expected = parameterTable[i];
        EXPECT_STREQ (range.id, expected.id);
        EXPECT_EQ (range.min, expected.min) << expected.id;
        EXPECT_EQ (range.max, expected.max) << expected.id;
        // The two kinds are different enum types, so they are compared as numbers and must list
        // their enumerators in the same order.
        EXPECT_EQ ((int) range.kind, (int) expected.kind) << expected.id;
    }
}
