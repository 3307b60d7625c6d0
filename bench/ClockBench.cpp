// Prints the cost of the host-following clock's per-sample positions and of
// one empty audio callback at each oversampling factor.

#include "processor/KovraProcessor.h"
#include <chrono>
#include <cstdio>

namespace
{
    // Calls the function `repeats` times with the run index and returns the mean nanoseconds per
    // call. The index lets the callee vary its input from call to call.
    template <typename Function>
    double nanosecondsPer (int repeats, Function&& function)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < repeats; ++i)
            function (i);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        return std::chrono::duration<double, std::nano> (elapsed).count() / repeats;
    }

    // Builds a clock at 48 kHz and feeds it one playing 512-sample host buffer at 123.4 BPM. The
    // `hasTime` flag chooses what gets timed: true is printed as grid mode, and false as anchored
    // mode with ppq 3.7.
    double positionCost (bool hasTime)
    {
        dv::hostfollowing::Clock clock;
        clock.prepare (48000.0);
        dv::hostfollowing::HostBuffer host;
        host.playing = true;
        host.hasTime = hasTime;
        host.numSamples = 512;
        host.bpm = 123.4;
        host.ppqPosition = hasTime ? 0.0 : 3.7;
        clock.buffer (host);

        // Each result is added into this volatile value, so the compiler cannot drop the
        // `positionAt` calls.
        volatile double sink = 0.0;
        // The asked positions run forward from `clock.sample`, up to two million samples past it
        // and far beyond the 512-sample buffer.
        return nanosecondsPer (2000000, [&] (int i) { sink = sink + clock.positionAt (clock.sample + i); });
    }
}

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;

    std::printf ("positionAt, grid mode:     %.1f ns per sample\n", positionCost (true));
    std::printf ("positionAt, anchored mode: %.1f ns per sample\n", positionCost (false));

    KovraProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (4, 512);
    juce::MidiBuffer midi;

    // Quality steps 0, 1 and 2 are printed as 1 << quality, that is 1x, 2x and 4x.
    for (int quality = 0; quality < 3; ++quality)
    {
        auto* parameter = processor.parameterTree.getParameter ("quality");
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) quality));
        const auto ns = nanosecondsPer (2000, [&] (int) { buffer.clear(); processor.processBlock (buffer, midi); });
        // A 512-sample block at 48 kHz lasts 10,666,667 ns, so a 106,667 ns callback prints as
        // 1.00 % of real time.
        std::printf ("processBlock, 512 samples, no voices, quality %dx: %.1f us (%.2f %% of real time)\n",
                     1 << quality, ns / 1000.0, 100.0 * ns / (512.0 / 48000.0 * 1.0e9));
    }
    return 0;
}
