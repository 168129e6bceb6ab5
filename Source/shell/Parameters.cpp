/*
 * Declares the plug-in's parameters for the host and turns their values into the texts a user
 * reads. Small factories fix what parameters of one kind share, and createLayout calls them
 * section by section, passing a text function to most of the continuous ones. The text functions
 * only format: rounding or clamping there leaves the parameter's value as it was. The defaults
 * repeat those of RiserSettings, so a change to one belongs in the other too.
 */
#include "Parameters.h"

#include <cmath>

namespace vorn::params
{
namespace
{
using TextFunction = juce::String (*) (float, int);

// The position in this list is the parameter value, each step halving the note length; rateText's
// upper limit of 6 depends on there being seven entries.
const juce::StringArray rateNames { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/64" };

// Nearest integer with ties to even, rounded in double precision.
int roundHalfEven (float value)
{
    return juce::roundToInt ((double) value);
}

// Saved states and lookups such as the export's "key" find a parameter by this id, so renaming one
// loses its stored value. The 1 is JUCE's version hint.
juce::ParameterID idOf (const char* id)
{
    return { id, 1 };
}

// Interval 0 makes the range continuous and skew 1 makes it linear. The label stays empty because
// the text functions append their own unit, which a host would otherwise show twice.
std::unique_ptr<juce::AudioParameterFloat> number (const char* id, const juce::String& name, float min,
                                                   float max, float defaultValue, TextFunction text)
{
    return std::make_unique<juce::AudioParameterFloat> (
        idOf (id), name, juce::NormalisableRange<float> (min, max, 0.0f, 1.0f), defaultValue,
        juce::AudioParameterFloatAttributes().withLabel ({}).withStringFromValueFunction (text));
}

std::unique_ptr<juce::AudioParameterChoice> choice (const char* id, const juce::String& name,
                                                    const juce::StringArray& labels, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (idOf (id), name, labels, defaultIndex);
}

std::unique_ptr<juce::AudioParameterBool> toggle (const char* id, const juce::String& name)
{
    return std::make_unique<juce::AudioParameterBool> (idOf (id), name, true);
}

// JUCE's plain char constructor expects ASCII, so accented texts have to be decoded here.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}
} // namespace

juce::String percent (float value, int)
{
    // Ties go to the even number: 0.125 reads "12%" and 0.375 reads "38%".
    return juce::String (roundHalfEven (value * 100.0f)) + "%";
}

juce::String rateText (float value, int)
{
    // The parameter moves freely between divisions and the text names the nearest: 4.6 gives
    // "1/32".
    return rateNames[juce::jlimit (0, 6, roundHalfEven (value))];
}

juce::String curveText (float value, int)
{
    // Close to zero the curve is called linear, though the value itself is not snapped to 0.
    if (std::abs (value) < 0.05f)
        return "Lineal";
    return value > 0.0f ? utf8 ("Explota al final") : utf8 ("Rápida al inicio");
}

juce::String semitones (float value, int)
{
    return juce::String (value > 0.0f ? "+" : "") + juce::String (roundHalfEven (value)) + " st";
}

juce::String hzText (float value, int)
{
    // An exponential scale from 20 Hz at 0 to 20 kHz at 1, each third of the way multiplying by
    // ten. The noise defaults 0.25 and 0.85 read "112 Hz" and "7.1 kHz".
    const float hz = 20.0f * std::pow (1000.0f, value);
    if (hz >= 1000.0f)
        return juce::String (hz / 1000.0f, 1) + " kHz";
    return juce::String (roundHalfEven (hz)) + " Hz";
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    // Each entry doubles the one before, so index i stands for 2^i bars and the default 3 for 8.
    const juce::StringArray lengths { utf8 ("1 compás"), "2 compases", "4 compases",
                                      "8 compases", "16 compases", "32 compases" };
    const juce::StringArray keys { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Master
    layout.add (choice ("length", "Largo", lengths, 3));
    // snapshotOf adds this index to note 60, so the names must stay in semitone order from C.
    layout.add (choice ("key", "Tonalidad", keys, 0));
    layout.add (number ("rise", "Subida de volumen", 0.0f, 1.0f, 0.6f, percent));
    layout.add (number ("reverb", "Reverb", 0.0f, 1.0f, 0.35f, percent));
    layout.add (choice ("tail", "Final", { "Cola larga", "Corte seco" }, 0));
    // Built without number() because the unit goes in the label here and the text is left to JUCE.
    // The lowest setting, -24 dB, is still a gain of about 0.06, not silence.
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        idOf ("out"), "Salida", juce::NormalisableRange<float> (-24.0f, 6.0f, 0.0f, 1.0f), -6.0f,
        juce::AudioParameterFloatAttributes().withLabel ("dB")));

    // Hit layer
    layout.add (toggle ("rateOn", "Golpes"));
    layout.add (choice ("rateSource", "Sonido de golpes", { "Redoble", "Clap", "Hi-hat", "Kick", "Acorde" }, 0));
    layout.add (number ("rateStart", "Golpes inicio", 0.0f, 6.0f, 2.0f, rateText));
    layout.add (number ("rateEnd", "Golpes fin", 0.0f, 6.0f, 6.0f, rateText));
    layout.add (number ("rateCurve", "Golpes curva", -1.0f, 1.0f, 0.4f, curveText));
    layout.add (number ("rateDecay", "Golpes largo", 0.0f, 1.0f, 0.35f, percent));
    layout.add (number ("rateTone", "Golpes brillo", 0.0f, 1.0f, 0.7f, percent));
    layout.add (number ("mixRate", "Mezcla golpes", 0.0f, 1.0f, 0.8f, percent));

    // Pitch layer
    layout.add (toggle ("pitchOn", "Tono"));
    layout.add (choice ("pitchWave", "Onda", { "Saw", "Supersaw", "Square", "Sine", "Campana FM" }, 1));
    // Nothing forces the end above the start, so the pitch may also fall; the defaults climb 36
    // semitones, three octaves.
    layout.add (number ("pitchStart", "Tono inicio", -36.0f, 36.0f, -24.0f, semitones));
    layout.add (number ("pitchEnd", "Tono fin", -36.0f, 36.0f, 12.0f, semitones));
    layout.add (number ("pitchCurve", "Tono curva", -1.0f, 1.0f, 0.2f, curveText));
    layout.add (number ("pitchWidth", "Tono ancho", 0.0f, 1.0f, 0.45f, percent));
    layout.add (number ("pitchFilter", "Tono filtro", 0.0f, 1.0f, 0.6f, percent));
    layout.add (number ("mixPitch", "Mezcla tono", 0.0f, 1.0f, 0.55f, percent));

    // Noise layer
    layout.add (toggle ("noiseOn", "Ruido"));
    // The order matches TptFilter::Type: low-pass, band-pass, high-pass.
    layout.add (choice ("noiseType", "Filtro del ruido", { "Pasa bajos", "Pasa banda", "Pasa altos" }, 1));
    layout.add (number ("noiseStart", "Ruido inicio", 0.0f, 1.0f, 0.25f, hzText));
    layout.add (number ("noiseEnd", "Ruido fin", 0.0f, 1.0f, 0.85f, hzText));
    layout.add (number ("noiseCurve", "Ruido curva", -1.0f, 1.0f, 0.3f, curveText));
    layout.add (number ("noiseRes", "Ruido resonancia", 0.0f, 1.0f, 0.3f, percent));
    layout.add (number ("noiseWidth", "Ruido ancho", 0.0f, 1.0f, 0.6f, percent));
    layout.add (number ("mixNoise", "Mezcla ruido", 0.0f, 1.0f, 0.6f, percent));

    return layout;
}
} // namespace vorn::params
