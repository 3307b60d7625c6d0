#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <atomic>

/**
    The processor's view of the modulation depth parameters: a pointer to every
    source-destination depth, and per-span sums of the non-zero depths that the
    voices read by const reference.

    The sums are arranged by what is modulated, with the source last: the four
    global LFOs in lfoSums, the seventeen per-voice source slots in voiceSums
    (0-3 modulation envelopes, 4-6 followers, 7 velocity, 8 aftertouch,
    9 slide, 10-11 joystick X and Y, 12-15 macros, 16 release velocity).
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

    /** The per-voice slot of a source kind and index; -1 for a global LFO or an unknown kind. */
    static int voiceSlot (int kind, int index) noexcept;

    /** Points every depth at its parameter's raw value (null where none exists)
        and maps the operator envelope stages to their destinations. */
    void attach (juce::AudioProcessorValueTreeState& tree);

    /** Recomputes the sums from the depths; once per sub-block. */
    void refill() noexcept;

    uint64_t voiceSourceCount = 0;
    bool stagesModulated = false;
    const std::atomic<float>* depth[sourceCount][destinationCount] {};
    int64_t opEnvStageDestination[7][4] {};
    LfoSums lfoSums;
    VoiceSums voiceSums;

    /** The tables of one operator's entries. */
    enum OperatorTable : uint16_t { pitchTable = 1, levelTable = 2, positionTable = 4, panTable = 8,
                                    lfoRateTable = 16, lfoDepthTable = 32 };
    static constexpr int voiceTableShift = 8;

    /** Per operator, the tables in which some depth of this span reaches it:
        OperatorTable bits for the global LFOs' sums, the same bits shifted up
        by voiceTableShift for the per-voice sums. The voices skip the rest. */
    uint16_t operatorTables[7] {};

    /** Per operator, whether its tables and every depth in them are those of
        the operator above it (always false for operator 7): its modulation is
        then that operator's, and a voice works it out once for both. */
    bool sameAsAbove[7] {};

    /** Bit k is set when some depth of this span reaches a destination of
        kind k (ModDestination::Kind, 1 to 15). */
    uint32_t kindsReached = 0;

    /** Some depth of this span has a global LFO for its source. */
    bool lfosUsed = false;

    /** Some depth of this span reaches a destination of this kind. */
    bool reaches (int kind) const noexcept   { return (kindsReached >> kind & 1u) != 0; }

private:
    // The table rows the refill needs, taken once so that the audio thread
    // reads plain numbers: each source's kind and index, each destination's
    // kind, index (0 for the global ones) and stage.
    struct Route { int32_t kind = 0, index = 0, stage = 0; };
    Route sources[sourceCount] {};
    Route destinations[destinationCount] {};
};
