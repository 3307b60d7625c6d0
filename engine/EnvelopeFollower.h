#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

namespace dv::follower
{
    /** One run's settings, read from the follower's parameters. */
    struct Settings
    {
        /** The "Filter" choice, by index. */
        enum Filter : int { off = 0, lowPass = 1, highPass = 2, bandPass = 3 };

        int filter = off;
        float frequency = 1000.0f; // cutoff in Hz
        float gainDb = 0.0f;       // applied to the detected level
        float attack = 0.0f;       // seconds from 10 % to 90 % of a rising step
        float release = 0.0f;      // seconds from 90 % to 10 % of a falling step
    };

    /**
        The signal path of one follower: the loudest of its input channels,
        optionally filtered, with a gain, a short peak hold, the level from
        -60 to 0 dB mapped onto 0 to 1 and smoothed with separate attack and
        release times. Runs on the audio thread; the two levels are for the panel.
    */
    class Detector
    {
    public:
        Detector();

        /** Sets the rate and clears the filter, the peak hold and the level. */
        void prepare (double newSampleRate);

        /** Runs one sub-block of up to four input channels into output (which
            may be null); returns the last output. The output stays within 0 to 1
            whatever the input holds: samples that are not numbers count as
            silence, and samples beyond the input limit are taken at the limit. */
        float process (const float* const* inputs, int numChannels, float* output, int numSamples,
                       const Settings& settings);

        static constexpr int maxChannels = 4;

        /** Far above full scale (+120 dB), low enough that the filter and the gain
            never leave the float range. */
        static constexpr float inputLimit = 1.0e6f;

        std::atomic<float> inputLevel { 0.0f };
        std::atomic<float> outputLevel { 0.0f };
        juce::dsp::StateVariableTPTFilter<float> filter;
        double sampleRate = 44100.0;
        double peak = 0.0;
        double level = 0.0;
    };
}

/**
    One of the three envelope followers on the main and side-chain inputs: the
    detector and the parameters it reads its settings from.
*/
class EnvelopeFollower
{
public:
    /** The start of a follower's parameter IDs, for index 0 to 2: follower 1's
        carry no number ("follower"), the others do ("follower2", "follower3"). */
    static juce::String idPrefix (int followerIndex);

    /** Binds the follower's Source, Filter, Freq, Gain, Attack and Release
        parameters ("followerSource" for the first, "follower2Source" after). */
    void attach (juce::AudioProcessorValueTreeState& tree, int followerIndex);

    /** Prepares the detector for the host rate. */
    void prepare (double sampleRate);

    /** The detector's settings from the parameters' present values. */
    dv::follower::Settings settings() const noexcept;

    /** The "Source" choice, by index: the input channels the follower hears. */
    enum Source : int
    {
        inputAndSidechain = 0,  // "In + Sidechain"
        input = 1,
        sidechain = 2,
        inputLeft = 3,
        inputRight = 4,
        sidechainLeft = 5,
        sidechainRight = 6
    };

    /** The chosen Source; -1 when the parameter is missing. */
    int source() const noexcept;

    dv::follower::Detector detector;
    std::atomic<float>* sourceParameter = nullptr;
    std::atomic<float>* filterParameter = nullptr;
    std::atomic<float>* freqParameter = nullptr;
    std::atomic<float>* gainParameter = nullptr;
    std::atomic<float>* attackParameter = nullptr;
    std::atomic<float>* releaseParameter = nullptr;
};
