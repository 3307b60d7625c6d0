#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

/**
    The waveform and sample-and-hold state of one low-frequency oscillator,
    shared by the global LFOs, every operator LFO and the LFO views. The caller
    computes the phase; this maps it to a value from -1 to 1.
*/
struct Lfo
{
    enum Shape { sine = 0, triangle, sawUp, sawDown, square, sampleAndHold };

    /** The shape's value at a phase in cycles; may draw a new held value. */
    float atPhase (int shape, double phase) noexcept;

    /** The shape's value at the present phase and held value, drawing nothing. */
    float value (int shape) const noexcept   { return valueOf (shape, (float) phase, held); }

    /** The shape's values at the present phase and the n - 1 after it, each
        cycles further on, as value then advance (cycles) give them n times over;
        the phase ends a step after the last. */
    void valuesOver (int shape, double cycles, float* out, int n) noexcept;

    /** Moves the phase on by a number of cycles (at most one in practice) and
        draws a new held value when it wraps: the next cycle's stream value when
        seeded, else the generator's next draw. */
    void advance (double cycles) noexcept
    {
        const auto p = phase + cycles;
        if (isPlainStep (phase, p))
        {
            phase = p;   // the usual step: no wrap
            return;
        }
        wrapTo (p);
    }

    /** Whether a step from one phase to the next stays inside the cycle
        without a wrap or a drop of half a cycle or more. */
    static bool isPlainStep (double from, double to) noexcept   { return to < 1.0 && to >= 0.0 && to >= from - 0.5; }

    /** Moves the phase on by the same number of cycles, times times over. */
    void advance (double cycles, int times) noexcept
    {
        if (! (cycles >= 0.0 && cycles < 0.5))
        {
            for (int i = 0; i < times; ++i)
                advance (cycles);
            return;
        }

        // A step forwards of less than half a cycle only has to be checked for the wrap.
        for (int i = 0; i < times;)
        {
            auto p = phase;
            for (; i < times && p + cycles < 1.0; ++i)
                p += cycles;
            phase = p;
            if (i < times)
            {
                wrapTo (p + cycles);
                ++i;
            }
        }
    }

    /** Moves each of count LFOs on by its own number of cycles, times times
        over, as advance (cycles, times) moves each. The LFOs share nothing, so
        their phases step side by side: each addition no longer waits for the
        one before. */
    static void advanceTogether (Lfo* const* lfos, const double* cycles, int count, int times) noexcept;

    /** Takes the fraction of a phase that left 0..1, drawing a new held value
        when it wrapped forwards or dropped by more than half a cycle. */
    void wrapTo (double newPhase) noexcept;

    /** Beats (quarter notes) of one cycle for an LFO division choice, from
        "32 bars" (index 0) to "1/32" (index 18); the index is clamped. */
    static double divisionBeats (int index) noexcept;

    /** The next value of the free-running generator, in [0, 0.99999988]. */
    float nextDraw() noexcept;

    /** A new held value from -1 to 1: the seeded stream's value at cycle when
        seeded, else the free-running generator's next draw. */
    void redrawHeld() noexcept;

    /** One turn in radians, as a float. */
    static constexpr float sineTurn = 6.2831855f;

    /** A shape's value at a phase x (0 to 1) with a held value. */
    static float valueOf (int shape, float x, float held) noexcept
    {
        switch (shape)
        {
            case sine:      return std::sin (sineTurn * x);
            case triangle:  return x < 0.25f ? 4.0f * x : (x < 0.75f ? 2.0f - 4.0f * x : 4.0f * x - 4.0f);
            case sawUp:     return 2.0f * x - 1.0f;
            case sawDown:   return 1.0f - 2.0f * x;
            case square:    return x < 0.5f ? 1.0f : -1.0f;
            default:        return held;
        }
    }

    double phase = 0.0;
    float held = 0.0f;
    uint64_t generator = 0;
    bool seeded = false;
    uint32_t seed = 1;
    int64_t cycle = 0;
};
