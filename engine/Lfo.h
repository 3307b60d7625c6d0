#pragma once

#include <cstdint>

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
    float value (int shape) const noexcept;

    /** Moves the phase on by a number of cycles (at most one in practice) and
        draws a new held value when it wraps: the next cycle's stream value when
        seeded, else the generator's next draw. */
    void advance (double cycles) noexcept
    {
        const auto p = phase + cycles;
        if (p < 1.0 && p >= 0.0 && p >= phase - 0.5)
        {
            phase = p;   // the usual step: no wrap
            return;
        }
        wrapTo (p);
    }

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

    double phase = 0.0;
    float held = 0.0f;
    uint64_t generator = 0;
    bool seeded = false;
    uint32_t seed = 1;
    int64_t cycle = 0;
};
