#include "Lfo.h"
#include "RandomStreams.h"

#include <cmath>
#include <algorithm>

float Lfo::nextDraw() noexcept
{
    generator = (generator * 0x5DEECE66Dull + 11u) & ((1ull << 48) - 1);
    const auto bits = (uint32_t) (generator >> 16);
    return std::min ((float) ((double) bits / 4294967296.0), 0.99999988f);
}

void Lfo::redrawHeld() noexcept
{
    held = std::fma (2.0f, seeded ? streamValue (seed, cycle) : nextDraw(), -1.0f);
}

float Lfo::atPhase (int shape, double newPhase) noexcept
{
    const double whole = std::floor (newPhase);
    const double f = newPhase - whole;

    if (seeded)
    {
        const auto c = (int64_t) whole;
        if (c != cycle)
        {
            cycle = c;
            redrawHeld();
        }
    }
    else if (newPhase >= 1.0 || f < phase - 0.5)
    {
        redrawHeld();
    }

    phase = f;
    const auto x = (float) f;

    switch (shape)
    {
        case sine:      return std::sin (6.2831855f * x);
        case triangle:  return x < 0.25f ? 4.0f * x : (x < 0.75f ? 2.0f - 4.0f * x : 4.0f * x - 4.0f);
        case sawUp:     return 2.0f * x - 1.0f;
        case sawDown:   return 1.0f - 2.0f * x;
        case square:    return x < 0.5f ? 1.0f : -1.0f;
        default:        return held;
    }
}
