#pragma once

#include <array>
#include <cstddef>

namespace vorn
{
// A step with its spectrum cut off below half the sample rate: a windowed sinc (cutoff 0.42 of
// the sample rate, Kaiser window with beta 5, 8 samples either side), integrated. An oscillator
// that jumps adds jump * residual (x) to the samples around the jump, where x is a sample's time
// from the jump; the naive wave then loses its fold-back (the harmonics above half the rate that
// would fold back down) to 70 dB and more below the tone, while below 14 kHz it keeps its
// harmonics as they are. It spans halfWidth samples either side, so the wave comes out halfWidth
// samples late.
class BandLimitedStep
{
public:
    static constexpr int halfWidth = 8;

    // Worked out on the first call (allocates nothing, but takes a few microseconds): call it
    // once outside the audio thread.
    static const BandLimitedStep& get();

    // The band-limited step minus the naive one at time x in samples from the jump; jumped tells
    // whether the naive wave already stands on the far side of the jump at that sample.
    float residual (float x, bool jumped) const noexcept
    {
        const float position = (x + (float) halfWidth) * (float) stepsPerSample;
        if (! (position > 0.0f))
            return 0.0f;
        if (position >= (float) last)
            return jumped ? 0.0f : 1.0f;
        const auto index = (int) position;
        const float fraction = position - (float) index;
        const float step = table[(std::size_t) index] + fraction * (table[(std::size_t) index + 1] - table[(std::size_t) index]);
        return step - (jumped ? 1.0f : 0.0f);
    }

private:
    BandLimitedStep();

    static constexpr int stepsPerSample = 128;
    static constexpr int last = 2 * halfWidth * stepsPerSample;
    std::array<float, last + 2> table {}; // the band-limited step from -halfWidth to +halfWidth
};
} // namespace vorn
