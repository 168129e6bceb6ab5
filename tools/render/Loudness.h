#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>


// Loudness and peaks of a rendered build, measured with libebur128 (ITU-R BS.1770 / EBU R128).
namespace vorn::render
{
struct Loudness
{
    double integratedLufs; // -inf for silence
    double truePeakDb;     // dBTP of the louder channel
    double samplePeakDb;   // dBFS of the louder channel
};

// Measures a build as it is rendered, block by block, without holding it. The library is fed
// slices of the same length whatever the blocks, so the figures do not depend on them.
class LoudnessMeter
{
public:
    explicit LoudnessMeter (double sampleRate);
    ~LoudnessMeter();

    void add (const float* left, const float* right, size_t frames);
    // Empty if the library could not set up or feed its meter.
    std::optional<Loudness> result();

private:
    struct State;
    std::unique_ptr<State> state;
};

// Measures two channels of frames at sampleRate. Empty if the library cannot set up its meter.
std::optional<Loudness> measure (const float* left, const float* right, size_t frames, double sampleRate);

// The one gain in dB that brings the integrated loudness to targetLufs, lowered where needed so
// that the true peak stays at or below ceilingDbtp. 0 for silence, which no gain can bring up.
double normalisingGainDb (const Loudness& loudness, double targetLufs, double ceilingDbtp);
} // namespace vorn::render
