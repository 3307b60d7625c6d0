#pragma once

// What the benchmark programs share: timing a piece of work, setting a
// parameter to an exact value and hashing what the voices render.

#include <processor/KovraProcessor.h>

#include <chrono>

namespace bench
{
    /** Runs fn the given number of times and returns the mean milliseconds per run. */
    template <typename Fn>
    double millisecondsPerRun (int runs, Fn&& fn)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < runs; ++i)
            fn();
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        return elapsed.count() / runs;
    }

    /** Sets a parameter as the host would and stores the exact plain value,
        as a preset would restore it. */
    inline void set (KovraProcessor& p, const juce::String& id, float plainValue)
    {
        auto* parameter = p.parameterTree.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        p.parameterTree.getRawParameterValue (id)->store (plainValue);
    }

    /** 64-bit FNV-1a over raw bytes: any changed bit changes the value. */
    struct Fnv1a
    {
        uint64_t value = 14695981039346656037ull;

        template <typename T>
        void add (const T* data, size_t count) noexcept
        {
            const auto* bytes = reinterpret_cast<const unsigned char*> (data);
            for (size_t b = 0; b < count * sizeof (T); ++b)
                value = (value ^ bytes[b]) * 1099511628211ull;
        }
    };
}
