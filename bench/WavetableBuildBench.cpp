// Prints how long the built-in wavetable catalogue takes to build. The processor
// builds it during construction, so this is part of every start-up.
#include <nesk_family/nesk_family.h>
#include <chrono>
#include <cstdio>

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

    std::vector<double> rebuilds;
    for (int i = 0; i < 5; ++i)
    {
        const auto t0 = Clock::now();
        const auto copy = dv::wavetable::buildTables();
        rebuilds.push_back (seconds (t0, Clock::now()));
    }
    std::sort (rebuilds.begin(), rebuilds.end());

    std::printf ("catalogue: %d tables, %d frames, %.1f MB\n", (int) tables.size(), frames,
                 (double) floats * sizeof (float) / 1.0e6);
    std::printf ("first build (with transform set-up): %.3f s\n", first);
    std::printf ("rebuild: min %.3f s, median %.3f s, max %.3f s\n", rebuilds.front(), rebuilds[2], rebuilds.back());
    return 0;
}
