#pragma once

#include <atomic>

namespace dv
{
    /** The current tempo and where it comes from (0 internal, 1 host, 2 MIDI
        clock); written by the audio thread, read by the voices and the panel. */
    class TempoTracker
    {
    public:
        void setSampleRate (double newRate) noexcept   { sampleRate = newRate; }

        std::atomic<double> bpm { 120.0 };
        std::atomic<int> source { 0 };
        double sampleRate = 44100.0;
    };
}
