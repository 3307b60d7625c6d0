// Prints the cost of one operator-sample of the wavetable oscillator: plain,
// phase-modulated by another operator, and hard-synced to another operator.

#include <engine/OperatorOscillator.h>

#include <chrono>
#include <cmath>
#include <cstdio>

using dv::wavetable::Wavetable;

namespace
{
    // Every level row of a frame gets the same sine plus third harmonic. The harmonic's weight is
    // 0.3 × (f+1)/8, so it runs from 0.0375 in frame 0 to 0.3 in frame 7.
    Wavetable makeTable()
    {
        // Eight frames of a few harmonics each, so frame interpolation does real work.
        Wavetable t ("bench", 8);
        for (int f = 0; f < 8; ++f)
            for (int m = 0; m < Wavetable::levels; ++m)
            {
                // Rows lie frame after frame, with `levels` rows per frame and `rowLength` floats
                // apart.
                float* row = t.samples.data() + (size_t) (f * Wavetable::levels + m) * Wavetable::rowLength;
                for (int k = 0; k < Wavetable::cycleLength; ++k)
                {
                    const double x = 6.283185307179586 * k / Wavetable::cycleLength;
                    row[k] = (float) (std::sin (x) + 0.3 * (f + 1) / 8.0 * std::sin (3 * x));
                }
                // The slot past the cycle repeats the first value, so the row closes on where it
                // began.
                row[Wavetable::cycleLength] = row[0];
            }
        return t;
    }

    // Each round's sum goes into this volatile value, so the timed steps cannot be optimised away.
    volatile double sink = 0.0;

    // Runs three rounds of four million steps and keeps the fastest. It divides by steps ×
    // operators, so 80 ms for four million two-operator steps gives 10 ns.
    template <typename Step>
    double nsPerOperatorSample (int operatorsPerStep, Step&& step)
    {
        constexpr int steps = 4000000;
        double best = 1.0e30;
        for (int round = 0; round < 3; ++round)
        {
            double acc = 0.0;
            const auto start = std::chrono::steady_clock::now();
            for (int n = 0; n < steps; ++n)
                acc += step (n);
            const auto end = std::chrono::steady_clock::now();
            sink = sink + acc;
            const double ns = std::chrono::duration<double, std::nano> (end - start).count();
            best = std::min (best, ns / ((double) steps * operatorsPerStep));
        }
        return best;
    }
}

int main()
{
    const auto table = makeTable();
    const double rate = 48000.0;
    OperatorOscillator a, b;
    for (auto* o : { &a, &b })
    {
        // Both oscillators read the same table at 440 Hz and 48 kHz, and both are started before
        // any step.
        o->chooseTable (&table, 440.0, 0.0, rate, 0.0);
        o->start();
    }

    const double plain = nsPerOperatorSample (1, [&] (int)
    {
        return a.step (0.0, 0.0f, 1.0f, 440.0 / rate, 1.0f, 1.0f, 0.37f, OperatorOscillator::syncOff, nullptr);
    });

    const double modulated = nsPerOperatorSample (2, [&] (int)
    {
        // The modulator's output becomes the carrier's first argument, which is why each step
        // counts two operators.
        const double m = b.step (0.0, 0.5f, 1.0f, 880.0 / rate, 1.0f, 0.7f, 0.37f, OperatorOscillator::syncOff, nullptr);
        return a.step (m, 0.0f, 1.0f, 440.0 / rate, 1.0f, 1.0f, 0.37f, OperatorOscillator::syncOff, nullptr);
    });

    const double hard = nsPerOperatorSample (2, [&] (int)
    {
        // The master is stepped before the slave in each step, so the slave at 1234 Hz syncs to
        // the master's state for that same sample.
        b.step (0.0, 0.0f, 1.0f, 440.0 / rate, 1.0f, 1.0f, 0.37f, OperatorOscillator::syncOff, nullptr);
        return a.step (0.0, 0.0f, 1.0f, 1234.0 / rate, 1.0f, 1.0f, 0.37f, OperatorOscillator::syncHard, &b);
    });

    const double soft = nsPerOperatorSample (2, [&] (int)
    {
        b.step (0.0, 0.0f, 1.0f, 440.0 / rate, 1.0f, 1.0f, 0.37f, OperatorOscillator::syncOff, nullptr);
        return a.step (0.0, 0.0f, 1.0f, 1234.0 / rate, 1.0f, 1.0f, 0.37f, OperatorOscillator::syncSoft, &b);
    });

    std::printf ("operator oscillator, 8-frame table, 48 kHz\n");
    std::printf ("  plain:                 %6.2f ns per operator-sample\n", plain);
    std::printf ("  with phase modulation: %6.2f ns per operator-sample (modulator with feedback + carrier)\n", modulated);
    std::printf ("  hard sync at 440 Hz:   %6.2f ns per operator-sample (master + slave)\n", hard);
    std::printf ("  soft sync at 440 Hz:   %6.2f ns per operator-sample (master + slave)\n", soft);
    // Seven operators at four oversampled samples per host sample cost plain × 28 ns per host
    // sample, which is also µs per 1000 samples. For example, 5 ns gives 140 µs.
    std::printf ("  estimate, seven plain operators at 4x: %.1f us per 1000 host samples\n", plain * 7 * 4);
    return 0;
}
