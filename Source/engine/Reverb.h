#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace vorn
{
// A stereo reverb that sounds exactly like juce::Reverb: the same eight combs and four all-passes
// per channel, the same tunings, glides and arithmetic, sample for sample. Written out here
// because juce::Reverb advances each of its 24 delay lines with an integer division every sample,
// which made it the costliest part of a build. This one wraps with a comparison, skips the glides'
// per-sample bookkeeping while no setting is gliding, and on SSE machines works four combs or four
// samples at a time over stretches in which no delay line wraps.
class Reverb
{
public:
    using Parameters = juce::Reverb::Parameters;

    Reverb();

    // The library scales the dry level by 2 and the wet level by 3; so does this.
    void setParameters (const Parameters& newParameters) noexcept;
    // Sizes the delay lines for the rate (allocates) and clears them.
    void setSampleRate (double sampleRate);
    void reset() noexcept;
    void processStereo (float* left, float* right, int numSamples) noexcept;

private:
    // A delay line of a fixed length, read and then written at the same position each step.
    struct DelayLine
    {
        std::vector<float> buffer;
        int index = 0;

        void setSize (int size);
        float* at() noexcept { return buffer.data() + index; }
        int samplesBeforeWrap() const noexcept { return (int) buffer.size() - index; }
        // numSamples: at most samplesBeforeWrap()
        void advance (int numSamples = 1) noexcept
        {
            index += numSamples;
            if (index >= (int) buffer.size())
                index = 0;
        }
    };

    struct Comb
    {
        DelayLine line;
        float last = 0.0f;
    };

    static constexpr int numCombs = 8, numAllPasses = 4;
    struct Channel
    {
        std::array<Comb, numCombs> combs;
        std::array<DelayLine, numAllPasses> allPasses;
    };

    struct Gains
    {
        float damping, feedback, dry, wet1, wet2;
    };
    Gains nextGains() noexcept;
    bool isGliding() const noexcept;
    void processSample (float& left, float& right, const Gains& gains) noexcept;
    int samplesBeforeAWrap() const noexcept;
    void processStretch (float* left, float* right, int numSamples, const Gains& gains) noexcept;
    void advanceLines (int numSamples) noexcept;

    static constexpr int maxStretch = 256;

    float inputGain = 0.015f;
    std::array<Channel, 2> channels;
    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;
};
} // namespace vorn
