#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace dv::follower
{
    /** One run's settings, read from the follower's parameters. */
    struct Settings
    {
        int filter = 0;
        float frequency = 1000.0f;
        float gainDb = 0.0f;
        float attack = 0.0f;
        float release = 0.0f;
    };
}

/**
    Follows the level of the main or side-chain input through a state-variable
    filter; one of three modulation sources fed by audio.
*/
class EnvelopeFollower
{
public:
    EnvelopeFollower();

    /** The start of a follower's parameter IDs, for index 0 to 2: follower 1's
        carry no number ("follower"), the others do ("follower2", "follower3"). */
    static juce::String idPrefix (int followerIndex);

    /** Binds the follower's Source, Filter, Freq, Gain, Attack and Release
        parameters ("followerSource" for the first, "follower2Source" after). */
    void attach (juce::AudioProcessorValueTreeState& tree, int followerIndex);

    /** Sets the rate, clears the state and recomputes the filter. */
    void prepare (double sampleRate);

    void setFilter (double frequency, double quality);

    /** Runs one sub-block of up to four input channels into output; returns the last output.
        Not built yet: writes silence and zero levels, so the voices read valid samples. */
    float process (const float* const* inputs, int numChannels, float* output, int numSamples,
                   const dv::follower::Settings& settings);

    std::atomic<float> inputLevel { 0.0f };
    std::atomic<float> outputLevel { 0.0f };

    int index = 0;
    double frequency = 1000.0, q = 0.70710677;
    double sampleRate = 44100.0;
    double g = 0.0, k = 0.0, h = 0.0;
    double state[2][2] {};
    float level = 0.0f;
    std::atomic<float>* sourceParameter = nullptr;
    std::atomic<float>* filterParameter = nullptr;
    std::atomic<float>* freqParameter = nullptr;
    std::atomic<float>* gainParameter = nullptr;
    std::atomic<float>* attackParameter = nullptr;
    std::atomic<float>* releaseParameter = nullptr;
};
