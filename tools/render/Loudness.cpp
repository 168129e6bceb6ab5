/*
 * Measures a stereo build with libebur128 and works out the gain that brings it to a target
 * loudness. The meter gets every frame before any result is read, because integrated loudness
 * covers the whole build. The gain then follows from those figures alone, without the audio.
 */
#include "Loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace vorn::render
{
namespace
{
struct MeterDeleter
{
    // The library wants the pointer's address so that it can null it; here it nulls only this
    // parameter's copy.
    void operator() (ebur128_state* state) const { ebur128_destroy (&state); }
};

double decibels (double gain)
{
    // Silence becomes minus infinity, which normalisingGainDb catches with isfinite.
    return gain > 0.0 ? 20.0 * std::log10 (gain) : -HUGE_VAL;
}
} // namespace

std::optional<Loudness> measure (const float* left, const float* right, size_t frames, double sampleRate)
{
    std::unique_ptr<ebur128_state, MeterDeleter> meter (
        ebur128_init (2, (unsigned long) sampleRate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK));
    if (meter == nullptr)
        return std::nullopt;

    // The library takes interleaved frames: feed it in slices.
    constexpr size_t slice = 8192;
    std::vector<float> interleaved (2 * slice);
    for (size_t start = 0; start < frames; start += slice)
    {
        // The last slice may be short: 10000 frames go in as 8192, then 1808.
        const auto count = std::min (slice, frames - start);
        for (size_t i = 0; i < count; ++i)
        {
            interleaved[2 * i] = left[start + i];
            interleaved[2 * i + 1] = right[start + i];
        }
        if (ebur128_add_frames_float (meter.get(), interleaved.data(), count) != EBUR128_SUCCESS)
            return std::nullopt;
    }

    Loudness loudness {};
    double truePeak[2] {}, samplePeak[2] {};
    if (ebur128_loudness_global (meter.get(), &loudness.integratedLufs) != EBUR128_SUCCESS)
        return std::nullopt;
    for (unsigned channel = 0; channel < 2; ++channel)
        if (ebur128_true_peak (meter.get(), channel, &truePeak[channel]) != EBUR128_SUCCESS
            || ebur128_sample_peak (meter.get(), channel, &samplePeak[channel]) != EBUR128_SUCCESS)
            return std::nullopt;
    loudness.truePeakDb = decibels (std::max (truePeak[0], truePeak[1]));
    loudness.samplePeakDb = decibels (std::max (samplePeak[0], samplePeak[1]));
    return loudness;
}

double normalisingGainDb (const Loudness& loudness, double targetLufs, double ceilingDbtp)
{
    if (! std::isfinite (loudness.integratedLufs) || ! std::isfinite (loudness.truePeakDb))
        return 0.0;
    // With -20 LUFS and a -3 dB true peak, a target of -14 asks for 6 dB but a ceiling of -1
    // allows 2, so 2 is returned.
    return std::min (targetLufs - loudness.integratedLufs, ceilingDbtp - loudness.truePeakDb);
}
} // namespace vorn::render
