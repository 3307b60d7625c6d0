#pragma once

// Counts the heap allocations, frees and mutex locks of the calling thread
// while a stretch of code runs. AllocationInterposer.cpp replaces operator new
// and delete, the C library's allocation functions and the mutex lock calls
// (glibc) for the whole program, so only a program of its own may link it.
//
// The framework's containers (AudioBuffer, MidiBuffer, Array) allocate through
// malloc, calloc and realloc rather than operator new, so those are counted
// too. A program linked with -rdynamic exports the replacements, and a plug-in
// it loads later binds to them as well.

#include <cstdint>
#include <string>
#include <vector>

namespace interposer
{
    /** What one counted stretch of a thread saw. */
    struct Counts
    {
        long allocations = 0, frees = 0;                // every call on the thread
        long watchedAllocations = 0, watchedFrees = 0;  // calls made from the watched code (see watchCode)
        int locks = 0;                                  // mutex locks and tries

        bool clean() const noexcept   { return allocations == 0 && frees == 0; }

        std::string describe() const
        {
            return std::to_string (allocations) + " allocations and " + std::to_string (frees) + " frees ("
                 + std::to_string (watchedAllocations) + " and " + std::to_string (watchedFrees)
                 + " from the watched code)";
        }
    };

    /** Starts counting this thread's calls, from zero. */
    void start() noexcept;

    /** Stops counting on this thread and returns what it saw since start(). */
    Counts stop() noexcept;

    /** Runs a call with the counters on and returns what they saw on this thread. */
    template <typename Call>
    Counts countDuring (Call&& call)
    {
        start();
        call();
        return stop();
    }

    /** Calls whose caller lies in [begin, end), such as a loaded plug-in's
        code, are counted apart as well. */
    void watchCode (std::uintptr_t begin, std::uintptr_t end) noexcept;

    /** How many lock addresses one stretch keeps; Counts::locks counts on beyond. */
    constexpr int maxLocks = 1 << 16;

    /** The mutexes this thread locked or tried in its last counted stretch, in
        order, at most maxLocks of them. Allocates: call it after stop(). */
    std::vector<const void*> lockedMutexes();

    /** Whether the real lock functions were found, so that locks can be counted. */
    bool countsLocks() noexcept;
}
