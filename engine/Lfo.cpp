#include "Lfo.h"
#include "RandomStreams.h"
#include "VoiceKernels.h"

#include <cmath>
#include <algorithm>
#include <iterator>

double Lfo::divisionBeats (int index) noexcept
{
    static constexpr double beats[] { 128.0, 64.0, 32.0, 16.0, 8.0, 4.0, 2.0, 3.0, 4.0 / 3.0, 1.0,
                                      1.5, 2.0 / 3.0, 0.5, 0.75, 1.0 / 3.0, 0.25, 0.375, 1.0 / 6.0, 0.125 };
    return beats[std::clamp (index, 0, (int) std::size (beats) - 1)];
}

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
    return value (shape);
}

void Lfo::valuesOver (int shape, double cycles, float* out, int n) noexcept
{
    // The shape chosen once for the run.
    const auto run = [&] (auto chosen)
    {
        for (int i = 0; i < n; ++i)
        {
            out[i] = valueOf (decltype (chosen)::value, (float) phase, held);
            advance (cycles);
        }
    };
    switch (shape)
    {
        case sine:
        {
            // The angles first, then their sines four at a time. The phase
            // steps in a local, as advance (cycles) steps it, so that each
            // step waits on an addition and not on a store and a load.
            double p = phase;
            for (int i = 0; i < n; ++i)
            {
                out[i] = sineTurn * (float) p;
                const auto next = p + cycles;
                if (isPlainStep (p, next))
                {
                    p = next;
                    continue;
                }
                phase = p;
                wrapTo (next);
                p = phase;
            }
            phase = p;
            voicekernels::sines (out, out, n);
            break;
        }
        case triangle:  run (std::integral_constant<int, triangle>()); break;
        case sawUp:     run (std::integral_constant<int, sawUp>()); break;
        case sawDown:   run (std::integral_constant<int, sawDown>()); break;
        case square:    run (std::integral_constant<int, square>()); break;
        default:        run (std::integral_constant<int, sampleAndHold>()); break;
    }
}

void Lfo::advanceTogether (Lfo* const* lfos, const double* cycles, int count, int times) noexcept
{
    constexpr int most = voicekernels::maxPhasesBelowOne;
    Lfo* going[most];
    double phases[most], steps[most];
    int n = 0;
    for (int i = 0; i < count; ++i)
    {
        // Steps of half a cycle or more, or none, take the careful path alone.
        if (n < most && cycles[i] >= 0.0 && cycles[i] < 0.5)
        {
            going[n] = lfos[i];
            phases[n] = lfos[i]->phase;
            steps[n++] = cycles[i];
        }
        else
        {
            lfos[i]->advance (cycles[i], times);
        }
    }

    for (int t = 0; t < times; ++t)
    {
        // All of them up to the step where one reaches the end of its cycle,
        // then that step, each as before.
        t += voicekernels::addWhileBelowOne (phases, steps, n, times - t);
        if (t == times)
            break;

        for (int i = 0; i < n; ++i)
        {
            const auto p = phases[i] + steps[i];
            if (p < 1.0)
            {
                phases[i] = p;
                continue;
            }
            going[i]->phase = phases[i];
            going[i]->wrapTo (p);
            phases[i] = going[i]->phase;
        }
    }

    for (int i = 0; i < n; ++i)
        going[i]->phase = phases[i];
}

void Lfo::wrapTo (double p) noexcept
{
    if (! std::isfinite (p))
        return;

    const auto f = p - std::floor (p);
    if (p >= 1.0 || f < phase - 0.5)
    {
        if (seeded)
            ++cycle;
        redrawHeld();
    }
    phase = f;
}
