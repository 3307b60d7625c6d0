#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <atomic>

/**
    The processor's view of the modulation depth parameters: a pointer to every
    source-destination depth, and per-span sums of the non-zero depths that the
    voices read by const reference.
*/
struct ModMatrix
{
    static constexpr int sourceCount = 21;
    static constexpr int destinationCount = 111;
    static constexpr int voiceSlotCount = 17;

    template <size_t N>
    struct Sums
    {
        float pitch[7][N] {}, level[7][N] {}, position[7][N] {}, pan[7][N] {};
        float opLfoRate[7][N] {}, opLfoDepth[7][N] {};
        float lfoRate[4][N] {}, lfoAmount[4][N] {};
        float modEnvStage[4][7][N] {}, opEnvStage[7][4][N] {};
        float volume[N] {}, feedback[N] {};
    };

    using LfoSums = Sums<4>;
    using VoiceSums = Sums<voiceSlotCount>;

    /** Points every depth at its parameter's raw value (null where none exists)
        and maps the operator envelope stages to their destinations. */
    void attach (juce::AudioProcessorValueTreeState& tree);

    /** Recomputes the sums from the depths; once per sub-block.
        Not built yet: leaves every sum at 0, so the matrix modulates nothing meanwhile. */
    void refill();

    uint64_t voiceSourceCount = 0;
    bool stagesModulated = false;
    const std::atomic<float>* depth[sourceCount][destinationCount] {};
    int64_t opEnvStageDestination[7][4] {};
    LfoSums lfoSums;
    VoiceSums voiceSums;
};
