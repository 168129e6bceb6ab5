#include "RiserEngine.h"

#include <cmath>

namespace vorn
{
namespace
{
constexpr double tailSeconds = 4.0;

// The reverb's tail fades out over 80 ms ending 3.8 s after the drop, so the last 0.2 s are digital
// silence and a file that holds the tail ends on exact zeros, with no tick when a sampler plays it
// to its end. By then the tail is 60 dB or more below the build, so the fade is not heard. The
// 0.2 s of silence also cover the part of the four seconds that the block counting may drop.
constexpr double tailFadeFromSeconds = 3.72, tailFadeSeconds = 0.08;

// The dry build fades to zero over the last 3 ms before the drop: long enough that a 30 Hz sub
// ends without a step larger than its own, short enough to stay inside a 1/64 hit at 300 BPM.
constexpr double dropFadeSeconds = 0.003;
constexpr double minTempo = 30.0, maxTempo = 300.0;

// Summing the per-sample step leaves rounding error in the position; a position within a
// thousandth of a sample of the end counts as the drop, so a build lasts exactly its samples.
constexpr double dropToleranceSamples = 1.0e-3;

// NaN falls to the slowest tempo, so a build always ends.
double timelineTempo (double bpm) noexcept
{
    if (! (bpm >= minTempo))
        return minTempo;
    return std::min (bpm, maxTempo);
}

// The layers' clocks depend on these; the other settings can change without moving them.
bool sameClocks (const RiserSettings& a, const RiserSettings& b) noexcept
{
    const auto same = [] (float x, float y) { return juce::exactlyEqual (x, y); };
    return a.bars == b.bars && a.rateOn == b.rateOn && same (a.rateStart, b.rateStart) && same (a.rateEnd, b.rateEnd)
        && same (a.rateCurve, b.rateCurve) && a.pitchOn == b.pitchOn && a.pitchWave == b.pitchWave
        && same (a.pitchStart, b.pitchStart) && same (a.pitchEnd, b.pitchEnd) && same (a.pitchCurve, b.pitchCurve)
        && same (a.pitchWidth, b.pitchWidth);
}

float pitchTolerance (const RiserSettings& s) noexcept
{
    return 5.0e-4f / std::max (std::abs (s.pitchEnd - s.pitchStart), 1.0e-3f);
}
} // namespace

//==============================================================================
RiserEngine::RiserEngine()
{
    setRandomSeed (juce::Random().nextInt64());
}

void RiserEngine::setRandomSeed (juce::int64 seed)
{
    random.setSeed (seed);
    noiseKeys = { random.stream (RandomField::noiseCommon), random.stream (RandomField::noiseLeft),
                  random.stream (RandomField::noiseRight) };
}

void RiserEngine::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    noise.prepare (sampleRate);
    pitch.prepare (sampleRate);
    hits.prepare (sampleRate);
    offsetBlocker.prepare (sampleRate);

    // The reverb glides to new settings; starting it from ours rather than the library's defaults
    // keeps the first build after prepare from gliding in from the default dry level.
    updateReverb (0.0f);
    reverbUnit.setSampleRate (sampleRate);
    reverbUnit.reset();

    // room for a start in the middle to render its way in, in parts of this size
    capacity = juce::jmax (1024, maximumBlockSize);
    mixBuffer.setSize (2, capacity);
    dropFade.setSize (1, capacity);
    edgeFadeSamples = juce::jmax (1, juce::roundToInt (edgeFadeSeconds * sampleRate));
    // 32 bars of 32 quarter notes at 30 BPM
    checkpoints.resize ((size_t) (32.0 * 32.0 * 2.0 * sampleRate / segmentLength) + 2);
    knownCheckpoints = 0;
    checkpointBpm = -1.0;

    pendingStart = false;
    endNow();
    // sized now, so that keeping a start later takes no new memory
    kept.state = state();
    kept.valid = false;
}

void RiserEngine::endNow()
{
    building = false;
    tailSamples = 0;
    entryFade = -1;
    stopFade = -1;
    reverbUnit.reset();
    hits.silence();
}

void RiserEngine::setBeatsPerBar (double newBeatsPerBar) noexcept
{
    beatsPerBar = std::isfinite (newBeatsPerBar) ? juce::jlimit (0.5, 32.0, newBeatsPerBar) : 4.0;
}

void RiserEngine::start (int newNote)
{
    pendingStart = false;
    begin (newNote);
}

void RiserEngine::startAt (int newNote, double beats)
{
    if (! (beats > 0.0))
        return start (newNote);
    note = newNote;
    pendingStart = true;
    pendingBeats = beats;
}

void RiserEngine::begin (int newNote)
{
    // A build that starts from silence owes nothing to what sounded before it; one that starts
    // while another rings leaves its hits and reverb ringing.
    if (stopFade >= 0 || ! (building || tailSamples > 0))
        endNow();
    note = newNote;
    building = true;
    buildSample = 0;
    segmentSample = 0;
    segmentBeats = 0.0;
    segmentStep = 0.0;
    buildBeatsPerBar = beatsPerBar;
    tailSamples = 0;
    controlCountdown = 0;
    fadeIn = 0.0f;
    entryFade = -1;
    hits.start();
    pitch.start();
    noise.start();
    offsetBlocker.reset();
    steady = true;
    steadyBpm = -1.0;
    expected = {};
}

void RiserEngine::stop()
{
    pendingStart = false;
    if ((building || tailSamples > 0) && stopFade < 0)
        stopFade = edgeFadeSamples;
}

void RiserEngine::syncTo (double beats, double tolerance) noexcept
{
    if (! building || pendingStart || ! (segmentStep > 0.0) || ! std::isfinite (beats))
        return;
    if (std::abs (beats - beatsAt (buildSample)) > std::max (tolerance, 0.5 * segmentStep))
    {
        segmentBeats = beats;
        segmentSample = buildSample;
        steady = false;
    }
}

// The block's tempo: the beats go on from where they are at the new speed.
void RiserEngine::followTempo (const RiserSettings& s, double bpm)
{
    const double step = timelineTempo (bpm) / 60.0 / sampleRate;
    if (! (segmentStep > 0.0))
        segmentStep = step;
    else if (! juce::exactlyEqual (step, segmentStep))
    {
        segmentBeats = beatsAt (buildSample);
        segmentSample = buildSample;
        segmentStep = step;
    }

    if (steadyBpm < 0.0)
    {
        steadySettings = s;
        steadyBpm = bpm;
        useCheckpointsOf (s, bpm);
    }
    else if (! juce::exactlyEqual (bpm, steadyBpm) || ! sameClocks (s, steadySettings))
        steady = false;
}

// A start in the middle: the clocks as the build from its start would have them at the segment
// at least preRollSeconds before the place, then the build rendered silently from there, so that
// its filters, its hits and its reverb hold what they would hold at the place.
void RiserEngine::seek (const RiserSettings& s, double bpm, double beats)
{
    if (kept.valid && kept.settings == s && juce::exactlyEqual (kept.bpm, bpm) && juce::exactlyEqual (kept.beats, beats)
        && kept.state.note == note && kept.state.noiseKeys == noiseKeys
        && juce::exactlyEqual (kept.state.buildBeatsPerBar, beatsPerBar))
    {
        state() = kept.state;
        entryFade = 0;
        return;
    }

    endNow();
    begin (note);
    followTempo (s, bpm);
    if (beats >= lengthBeats (s) - 0.5 * segmentStep)
    {
        endNow();
        return;
    }
    const auto target = (juce::int64) std::llround (beats / segmentStep);
    const auto preRoll = (juce::int64) (preRollSeconds * sampleRate);
    const auto from = target > preRoll ? (target - preRoll) / segmentLength * segmentLength : 0;

    // the clocks at from: known from an earlier pass, or worked out stretch by stretch
    const auto known = std::min ((juce::int64) knownCheckpoints - 1, from / segmentLength);
    if (known > 0)
    {
        expected = checkpoints[(size_t) known];
        buildSample = known * segmentLength;
    }
    for (; buildSample < from; buildSample += CurveStretch::length)
        controlPoint (s, bpm, false);
    fadeIn = from > 0 ? 1.0f : 0.0f;
    controlCountdown = 0;

    while (building && buildSample < target)
        renderMix (s, bpm, (int) std::min ((juce::int64) capacity, target - buildSample));
    kept.settings = s;
    kept.bpm = bpm;
    kept.beats = beats;
    kept.state = state();
    kept.valid = true;
    entryFade = 0;
}

void RiserEngine::useCheckpointsOf (const RiserSettings& s, double bpm)
{
    if (sameClocks (s, checkpointSettings) && juce::exactlyEqual (bpm, checkpointBpm) && note == checkpointNote
        && juce::exactlyEqual (buildBeatsPerBar, checkpointBeatsPerBar))
        return;
    checkpointSettings = s;
    checkpointBpm = bpm;
    checkpointNote = note;
    checkpointBeatsPerBar = buildBeatsPerBar;
    knownCheckpoints = 0;
}

// The clocks as they stand at the start of the stretch at sample, the start of a segment.
void RiserEngine::remember (juce::int64 sample)
{
    const auto index = sample / segmentLength;
    if (index == knownCheckpoints && index < (juce::int64) checkpoints.size())
        checkpoints[(size_t) knownCheckpoints++] = expected;
}

void RiserEngine::stretchProgress (std::array<float, CurveStretch::length>& progress, double inverseLength) const noexcept
{
    // as renderBuild works it out for each sample
    for (size_t k = 0; k < progress.size(); ++k)
        progress[k] = (float) std::min (beatsAt (buildSample + (juce::int64) k) * inverseLength, 1.0);
}

void RiserEngine::controlPoint (const RiserSettings& s, double bpm, bool render)
{
    const double inverseLength = 1.0 / lengthBeats (s);
    const auto p = (float) std::min (beatsAt (buildSample) * inverseLength, 1.0);
    const auto step = (float) (segmentStep * inverseLength);
    const double hitStep = 0.25 * bpm / 60.0 / sampleRate; // hit clock per sample at one hit a bar
    const float pitchCurve = curveExponent (s.pitchCurve), rateCurve = curveExponent (s.rateCurve);

    if (render)
    {
        pitch.oscillator.setWidth (s.pitchWidth);
        // the clocks back on the values the build's start gives them, which a start here finds too
        if (steady && buildSample > 0 && buildSample % segmentLength == 0)
        {
            hits.setClock (expected.hits);
            pitch.oscillator.setPhases (expected.pitch, s.pitchWave);
        }
    }

    // each curve as exact as its use needs: the pitch within 0.05 cent, the rise's gain within 1e-4
    pitchStretch.plan (p, step, pitchCurve, pitchTolerance (s));
    const auto line = pitch.planIncrement (s, note, pitchStretch);
    hits.update (s, p, step, rateCurve, hitStep);
    if (render)
    {
        riseStretch.plan (p, step, 1.6f, 1.0e-4f);
        noise.update (s, p, curveExponent (s.noiseCurve));
        pitch.update (s, p, step, note, pitchStretch, line);
    }
    if (! steady)
        return;

    if (buildSample % segmentLength == 0)
        remember (buildSample);
    if (s.rateOn)
        expected.hits += hits.stretchAdvance();
    if (s.pitchOn)
    {
        std::array<float, CurveStretch::length> progress {};
        if (line.exact)
            stretchProgress (progress, inverseLength);
        expected.pitch += pitch.stretchAdvance (s, note, pitchStretch, line, progress.data());
    }
}

//==============================================================================
// Renders the build's samples into mixBuffer until the block or the build ends, a stretch between
// two control points at a time: first the timeline over the stretch, then each layer over it, then
// the master gains.
RiserEngine::RenderedBuild RiserEngine::renderBuild (const RiserSettings& s, double bpm, int numSamples)
{
    const double length = lengthBeats (s);
    const double dropBeats = length - dropToleranceSamples * segmentStep;
    const double inverseLength = 1.0 / length;
    const double inverseFadeBeats = 1.0 / (dropFadeSeconds * sampleRate * segmentStep);
    auto* fade = dropFade.getWritePointer (0);
    RenderedBuild result;
    result.fadeFrom = numSamples;

    for (int done = 0; done < numSamples;)
    {
        // Counted from the build's start, so a build sounds the same in any host block size.
        if (controlCountdown <= 0)
        {
            controlPoint (s, bpm, true);
            controlCountdown = CurveStretch::length;
        }

        // The timeline: progress, the curves and the fade into the drop for each sample, up to
        // the drop.
        std::array<float, CurveStretch::length> progress, pitchShape, riseShape;
        auto* toDrop = fade + done; // kept for the block: "Corte seco" applies it after the reverb
        const int first = CurveStretch::length - controlCountdown; // where in the stretch this part starts
        const int stretch = std::min (controlCountdown, numSamples - done);
        int n = 0;
        bool drop = false;
        while (n < stretch && ! drop)
        {
            const auto p = (float) std::min (beatsAt (buildSample + n) * inverseLength, 1.0);
            progress[(size_t) n] = p;
            pitchShape[(size_t) n] = pitchStretch.at (first + n, p);
            riseShape[(size_t) n] = riseStretch.at (first + n, p);
            const double after = beatsAt (buildSample + n + 1);
            drop = after >= dropBeats;
            // A short linear fade ends on the drop sample itself, so the build never stops on a step.
            toDrop[n] = drop ? 0.0f : (float) std::min ((length - after) * inverseFadeBeats, 1.0);
            if (toDrop[n] < 1.0f)
                result.fadeFrom = std::min (result.fadeFrom, done + n);
            ++n;
        }
        controlCountdown -= n;

        // The layers, in the order they start and add to the sum.
        auto* left = mixBuffer.getWritePointer (0, done);
        auto* right = mixBuffer.getWritePointer (1, done);
        const auto partStart = (juce::uint32) buildSample;
        if (s.pitchOn)
            pitch.render (s, note, first, pitchShape.data(), n, left, right);
        if (s.pitchOn || s.noiseOn || s.rateOn)
            for (int i = 0; i < n; ++i)
            {
                // a sample in locals, which the layers' own state cannot alias
                float l = left[i], r = right[i];
                if (s.pitchOn)
                    pitch.filter (s, l, r);
                if (s.noiseOn)
                    noise.render (s, noiseKeys, partStart + (juce::uint32) i, l, r);
                if (s.rateOn)
                    hits.render (s, first + i, bpm, note, random, l, r);
                left[i] = offsetBlocker.process (0, l);
                right[i] = offsetBlocker.process (1, r);
            }

        // The master gains: fade-in, rise, and (before the reverb in "Cola larga") the drop's fade.
        // In "Corte seco" the drop's fade comes after the reverb, so the wet signal ends with the dry one.
        float fadeInGain = fadeIn;
        const float rise = s.rise;
        const bool fadeBeforeReverb = ! s.dryCut;
        for (int i = 0; i < n; ++i)
        {
            fadeInGain = std::min (fadeInGain + 1.0f / 256.0f, 1.0f);
            const float dropGain = fadeBeforeReverb ? toDrop[i] : 1.0f;
            const float gain = ((1.0f - rise) + rise * riseShape[(size_t) i]) * fadeInGain * dropGain;
            left[i] *= gain;
            right[i] *= gain;
        }
        fadeIn = fadeInGain;

        done += n;
        buildSample += n;
        result.progress = progress[(size_t) n - 1];
        if (drop)
        {
            building = false;
            result.cutAtDrop = s.dryCut;
            tailSamples = s.dryCut ? 0 : (int) (sampleRate * tailSeconds);
            samplesAfterDrop = 1;
            result.samples = done;
            return result;
        }
    }
    result.samples = numSamples;
    return result;
}

void RiserEngine::fadeTail (int from, int numSamples)
{
    const double fadeFrom = tailFadeFromSeconds * sampleRate, fadeLength = tailFadeSeconds * sampleRate;
    const long first = samplesAfterDrop;
    samplesAfterDrop += numSamples - from;
    if ((double) samplesAfterDrop <= fadeFrom)
        return;
    for (int i = from; i < numSamples; ++i)
    {
        const double x = ((double) (first + i - from) - fadeFrom) / fadeLength;
        const auto gain = x <= 0.0 ? 1.0f : x >= 1.0 ? 0.0f : (float) (0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * x));
        mixBuffer.getWritePointer (0)[i] *= gain;
        mixBuffer.getWritePointer (1)[i] *= gain;
    }
}

void RiserEngine::updateReverb (float amount)
{
    Reverb::Parameters parameters;
    parameters.roomSize = 0.88f;
    parameters.damping = 0.4f;
    parameters.wetLevel = 0.55f * amount;
    parameters.dryLevel = 1.0f;
    parameters.width = 1.0f;
    parameters.freezeMode = 0.0f;
    reverbUnit.setParameters (parameters);
}

RiserStatus RiserEngine::process (juce::AudioBuffer<float>& output, const RiserSettings& s, double bpm)
{
    return process (output, 0, output.getNumSamples(), s, bpm);
}

RiserEngine::RenderedBuild RiserEngine::renderMix (const RiserSettings& s, double bpm, int numSamples)
{
    mixBuffer.setSize (2, numSamples, false, false, true);
    mixBuffer.clear();
    dropFade.setSize (1, numSamples, false, false, true);

    const auto rendered = building ? renderBuild (s, bpm, numSamples) : RenderedBuild {};

    updateReverb (s.reverb);
    if (building || tailSamples > 0)
        reverbUnit.processStereo (mixBuffer.getWritePointer (0), mixBuffer.getWritePointer (1), numSamples);
    else if (rendered.cutAtDrop)
        reverbUnit.processStereo (mixBuffer.getWritePointer (0), mixBuffer.getWritePointer (1), rendered.samples);

    if (s.dryCut && rendered.samples > rendered.fadeFrom)
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::multiply (mixBuffer.getWritePointer (c, rendered.fadeFrom),
                                                   dropFade.getReadPointer (0, rendered.fadeFrom),
                                                   rendered.samples - rendered.fadeFrom);
    if (rendered.cutAtDrop)
        reverbUnit.reset();
    if (! building && tailSamples > 0)
        fadeTail (rendered.samples, numSamples);
    if (! building)
        tailSamples = std::max (0, tailSamples - numSamples);
    return rendered;
}

// The fade-in of a start in the middle and the fade-out of a stop, over the block in mixBuffer.
void RiserEngine::applyEdgeFades (int numSamples)
{
    const float step = 1.0f / (float) edgeFadeSamples;
    if (entryFade >= 0)
    {
        for (int i = 0; i < numSamples && entryFade + i < edgeFadeSamples; ++i)
            for (int c = 0; c < 2; ++c)
                mixBuffer.getWritePointer (c)[i] *= (float) (entryFade + i + 1) * step;
        entryFade += numSamples;
        if (entryFade >= edgeFadeSamples)
            entryFade = -1;
    }
    if (stopFade >= 0)
    {
        for (int i = 0; i < numSamples; ++i)
            for (int c = 0; c < 2; ++c)
                mixBuffer.getWritePointer (c)[i] *= (float) std::max (stopFade - i - 1, 0) * step;
        stopFade -= numSamples;
        if (stopFade <= 0)
            endNow();
    }
}

RiserStatus RiserEngine::process (juce::AudioBuffer<float>& output, int startSample, int numSamples,
                                  const RiserSettings& s, double bpm)
{
    numSamples = juce::jlimit (0, juce::jmax (0, output.getNumSamples() - startSample), numSamples);
    if (pendingStart)
    {
        pendingStart = false;
        seek (s, bpm, pendingBeats);
    }
    else if (building)
        followTempo (s, bpm);

    if (! isSounding())
    {
        // Idle: the output is exact silence, so nothing is computed sample by sample.
        updateReverb (s.reverb);
        for (int c = 0; c < output.getNumChannels(); ++c)
            output.clear (c, startSample, numSamples);
        return {};
    }

    const float outGain = s.outDb > -100.0f ? std::pow (10.0f, 0.05f * s.outDb) : 0.0f;
    const auto rendered = renderMix (s, bpm, numSamples);
    applyEdgeFades (numSamples);

    // Channel 0 takes the left mix, every further channel the right one.
    RiserStatus status;
    for (int c = 0; c < output.getNumChannels(); ++c)
    {
        const auto* source = mixBuffer.getReadPointer (std::min (c, 1));
        auto* dest = output.getWritePointer (c, startSample);
        for (int i = 0; i < numSamples; ++i)
            dest[i] = softClip (source[i] * outGain);
        // apart from the clip, so that both loops vectorise
        const auto range = juce::FloatVectorOperations::findMinAndMax (dest, numSamples);
        status.peak = std::max ({ status.peak, -range.getStart(), range.getEnd() });
    }

    status.building = building;
    status.progress = building ? rendered.progress : 0.0f;
    return status;
}
} // namespace vorn
