#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace dv::hostfollowing
{
    /** The beat clock that follows the host's transport. */
    class Clock
    {
    public:
        void setSampleRate (double newRate) noexcept   { sampleRate = newRate; }
        void reset() noexcept                          { playing = false; }

        double sampleRate = 44100.0;
        bool playing = false;
    };
}
