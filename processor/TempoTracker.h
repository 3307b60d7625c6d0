#pragma once

#include <atomic>

namespace dv
{
    /** The current tempo and where it comes from. The audio callback decides both once per block; the voices read
        the working tempo, the panel and the tail length the published one. */
    class TempoTracker
    {
    public:
        /** Where the tempo comes from, as `source` holds it. */
        enum Source : int { internal = 0, host = 1, midiClock = 2 };

        void setSampleRate (double newRate) noexcept   { sampleRate = newRate; }

        /** Makes the block's tempo and source visible outside the audio thread. */
        void publish (int newSource) noexcept
        {
            bpm.store ((float) tempo);
            source.store (newSource);
        }

        std::atomic<float> bpm { 120.0f };
        std::atomic<int> source { internal };
        double sampleRate = 44100.0;
        double tempo = 120.0;
        double beatPosition = 0.0;
    };
}
