// Prints how long the built-in wavetable catalogue takes to build. The processor
// builds it during construction, so this is part of every start-up.
#include <nesk_family/nesk_family_core.h>
#include <chrono>
#include <cstdio>
#include <ctime>

int main()
{
    using Clock = std::chrono::steady_clock;
    auto seconds = [] (Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double> (b - a).count(); };

    const auto start = Clock::now();
    const auto& tables = dv::wavetable::getWavetables();
    const auto first = seconds (start, Clock::now());

    size_t floats = 0;
    int frames = 0;
    for (const auto& table : tables)
    {
        floats += table.samples.size();
        frames += table.frames;
    }

    // Wall time suffers from other work on the machine; the CPU time of this
    // single-threaded process does not.
    std::vector<double> rebuilds, cpu;
    for (int i = 0; i < 5; ++i)
    {
        const auto t0 = Clock::now();
        const auto c0 = std::clock();
        const auto copy = dv::wavetable::buildTables();
        cpu.push_back ((double) (std::clock() - c0) / CLOCKS_PER_SEC);
        rebuilds.push_back (seconds (t0, Clock::now()));
    }
    std::sort (rebuilds.begin(), rebuilds.end());
    std::sort (cpu.begin(), cpu.end());

    std::printf ("catalogue: %d tables, %d frames, %.1f MB\n", (int) tables.size(), frames,
                 (double) floats * sizeof (float) / 1.0e6);
    std::printf ("first build (with transform set-up): %.3f s\n", first);
    std::printf ("rebuild wall: min %.3f s, median %.3f s, max %.3f s\n", rebuilds.front(), rebuilds[2], rebuilds.back());
    std::printf ("rebuild cpu:  min %.3f s, median %.3f s\n", cpu.front(), cpu[2]);
    return 0;
}
