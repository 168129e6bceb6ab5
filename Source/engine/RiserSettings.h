#pragma once

namespace vorn
{
// One block's sound settings, in each parameter's own unit (see VornRiserProcessor::readSettings).
struct RiserSettings
{
    int bars = 8;
    float rise = 0.6f;
    float reverb = 0.35f;
    float outDb = -6.0f;
    bool dryCut = false;

    bool rateOn = true;
    int rateSource = 0;
    float rateStart = 2.0f;
    float rateEnd = 6.0f;
    float rateCurve = 0.4f;
    float rateDecay = 0.35f;
    float rateTone = 0.7f;
    float mixRate = 0.8f;

    bool pitchOn = true;
    int pitchWave = 1;
    float pitchStart = -24.0f;
    float pitchEnd = 12.0f;
    float pitchCurve = 0.2f;
    float pitchWidth = 0.45f;
    float pitchFilter = 0.6f;
    float mixPitch = 0.55f;

    bool noiseOn = true;
    int noiseType = 1;
    float noiseStart = 0.25f;
    float noiseEnd = 0.85f;
    float noiseCurve = 0.3f;
    float noiseRes = 0.3f;
    float noiseWidth = 0.6f;
    float mixNoise = 0.6f;

    bool operator== (const RiserSettings&) const = default;
};

// What one call of RiserEngine::process reports.
struct RiserStatus
{
    float progress = 0.0f; // 0..1 at the last rendered sample; 0 when no build runs
    bool building = false;
    float peak = 0.0f;     // largest absolute output sample of the block
};
} // namespace vorn
