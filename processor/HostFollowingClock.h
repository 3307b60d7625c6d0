#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

namespace dv::logicgrid
{
    /** 128-bit integers: the clock's exact arithmetic needs products of two
        64-bit numbers. */
    __extension__ typedef __int128 int128;
    __extension__ typedef unsigned __int128 uint128;

    /** An unsigned integer of 512 bits, least significant word first. */
    struct BigU
    {
        static constexpr int words = 8;
        uint64_t word[words] {};

        BigU() = default;
        BigU (uint128 value) noexcept
        {
            word[0] = (uint64_t) value;
            word[1] = (uint64_t) (value >> 64);
        }
    };

    /** The double nearest to (numerator / denominator) x 2^exponent, ties to the
        even mantissa, negated when negative is set; a zero numerator gives +0.
        The denominator must not be 0. */
    double roundedOnce (const BigU& numerator, uint64_t denominator, int exponent, bool negative) noexcept;

    /** The same rounding for a numerator of any number of words. */
    double roundedOnce (const uint64_t* words, int count, uint64_t denominator, int exponent, bool negative) noexcept;
}

namespace dv::hostfollowing
{
    /** Wrapping addition, for host sample times that may sit anywhere in 64 bits. */
    inline int64_t wrapAdd (int64_t a, int64_t b) noexcept
    {
        return (int64_t) ((uint64_t) a + (uint64_t) b);
    }

    /** The host's view of one block. */
    struct HostBuffer
    {
        bool playing = false;
        bool hasTime = false;
        int64_t timeInSamples = 0;
        int numSamples = 0;
        double bpm = 0.0;
        double ppqPosition = 0.0;
        bool looping = false;
        double loopStart = 0.0;
        double loopEnd = 0.0;
    };

    /** What the clock made of a block: its status, and wrapped when the loop
        wrapped at the block start. */
    struct BufferReport
    {
        enum Status : int
        {
            notFollowing = 0,
            started = 1,
            continued = 2,
            relocated = 3,
            reanchoredForTempo = 4,      // after a tempo change
            reanchoredForPosition = 5    // to correct the position
        };

        int status = notFollowing;
        bool wrapped = false;
    };

    /** A binary number held exactly: an odd mantissa (or 0) times 2^exponent. */
    struct ExactBinary
    {
        logicgrid::int128 mantissa = 0;
        int exponent = 0;

        static ExactBinary of (double value) noexcept;
        /** Adds exactly while the sum fits the mantissa; otherwise keeps the nearest it can. */
        void add (const ExactBinary& other) noexcept;
    };

    /**
        Turns the host's one position per block into a beat position for every
        sample, continuous across blocks and loop wraps. Positions are computed
        from whole sample counts with wide integers and rounded once, so they
        never drift however long the host plays. Audio thread only.
    */
    class Clock
    {
    public:
        /** Takes the host's report at the start of a block. */
        BufferReport buffer (const HostBuffer& host) noexcept;

        /** How many samples, at most count, can pass before the loop wraps. */
        int samplesUntilWrap (int count) const noexcept;

        /** The beat position of a clock sample. */
        double positionAt (int64_t clockSample) const noexcept;

        /** Moves on by count samples; true when the loop wrapped. */
        bool advance (int count) noexcept;

        /** The clock sample of a beat position on the grid of a tempo. */
        static int64_t sinceOf (double beats, double bpm, double sampleRate) noexcept;

        /** Sets the rate and stops following. */
        void prepare (double newSampleRate) noexcept;

        double sampleRate = 44100.0;
        double tempo = 0.0;
        double anchor = 0.0;
        double loopStart = 0.0, loopEnd = 0.0;
        ExactBinary loopOffset;
        logicgrid::int128 tempoUnits = 0;
        logicgrid::int128 unitsPerBpm = 1;
        logicgrid::int128 samplesPerMinute = 0;
        logicgrid::int128 fortyBeatSamples = 0;
        int64_t sample = 0;
        int64_t expectedHostSample = 0;
        int64_t gridOrigin = 0;
        int64_t loopStartSample = 0, loopEndSample = 0;
        int pendingSamples = 0;
        bool following = false;
        bool looping = false;
        bool wrappedAtEnd = false;
        bool gridRefused = false;
        bool gridLocked = false;

    private:
        bool tempoFieldsValid (double bpm) const noexcept;
    };
}
