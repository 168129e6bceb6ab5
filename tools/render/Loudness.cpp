/*
 * Gathers both channels into interleaved slices of 8192 frames and hands each full one to
 * libebur128; result() passes on the partly filled last slice before it reads the figures. A
 * library failure sets a flag that sticks: add() stops taking samples and result() returns empty.
 * The gain calculation works from the finished figures alone.
 */
#include "Loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vorn::render
{
namespace
{
constexpr size_t slice = 8192;

double decibels (double gain)
{
    return gain > 0.0 ? 20.0 * std::log10 (gain) : -HUGE_VAL;
}
} // namespace

struct LoudnessMeter::State
{
    struct Deleter
    {
        void operator() (ebur128_state* meter) const { ebur128_destroy (&meter); }
    };

    std::unique_ptr<ebur128_state, Deleter> meter;
    std::vector<float> interleaved = std::vector<float> (2 * slice);
    size_t filled = 0;
    bool failed = false;

    void feed()
    {
        // Once failed is set the library is not called again, which also keeps a null meter from
        // reaching it.
        failed = failed || ebur128_add_frames_float (meter.get(), interleaved.data(), filled) != EBUR128_SUCCESS;
        filled = 0;
    }
};

LoudnessMeter::LoudnessMeter (double sampleRate) : state (std::make_unique<State>())
{
    // The true-peak mode includes the sample-peak one, so result() can ask for both.
    state->meter.reset (ebur128_init (2, (unsigned long) sampleRate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK));
    state->failed = state->meter == nullptr;
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add (const float* left, const float* right, size_t frames)
{
    auto& s = *state;
    for (size_t i = 0; i < frames && ! s.failed; ++i)
    {
        s.interleaved[2 * s.filled] = left[i];
        s.interleaved[2 * s.filled + 1] = right[i];
        if (++s.filled == slice)
            s.feed();
    }
}

std::optional<Loudness> LoudnessMeter::result()
{
    auto& s = *state;
    if (s.filled > 0)
        s.feed();
    if (s.failed)
        return std::nullopt;
    Loudness loudness {};
    double truePeak[2] {}, samplePeak[2] {};
    if (ebur128_loudness_global (s.meter.get(), &loudness.integratedLufs) != EBUR128_SUCCESS)
        return std::nullopt;
    for (unsigned channel = 0; channel < 2; ++channel)
        if (ebur128_true_peak (s.meter.get(), channel, &truePeak[channel]) != EBUR128_SUCCESS
            || ebur128_sample_peak (s.meter.get(), channel, &samplePeak[channel]) != EBUR128_SUCCESS)
            return std::nullopt;
    loudness.truePeakDb = decibels (std::max (truePeak[0], truePeak[1]));
    loudness.samplePeakDb = decibels (std::max (samplePeak[0], samplePeak[1]));
    return loudness;
}

std::optional<Loudness> measure (const float* left, const float* right, size_t frames, double sampleRate)
{
    LoudnessMeter meter (sampleRate);
    meter.add (left, right, frames);
    return meter.result();
}

double normalisingGainDb (const Loudness& loudness, double targetLufs, double ceilingDbtp)
{
    // Silence measures -inf, and subtracting that would ask for an infinite gain.
    if (! std::isfinite (loudness.integratedLufs) || ! std::isfinite (loudness.truePeakDb))
        return 0.0;
    // The smaller gain wins: at -20 LUFS and -3 dBTP, a target of -14 with a ceiling of -1 gives
    // min (6, 2) = 2 dB, so the build ends at -18 LUFS.
    return std::min (targetLufs - loudness.integratedLufs, ceilingDbtp - loudness.truePeakDb);
}
} // namespace vorn::render
