#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>

/**
    The MIDI expression the synthesiser writes and every voice reads: the last
    pitch wheel, pressure and slide of each channel (indexes 1 to 16, index 0
    unused), the release velocity of each note number, and the block state the
    voices need while they start notes.
*/
struct MidiExpression
{
    /** A pitch wheel position (0 to 16383, centre 8192) as a bend from -1 to 1. */
    static float bendFromWheel (int wheelValue) noexcept
    {
        return std::clamp ((float) (wheelValue - 8192) / 8191.0f, -1.0f, 1.0f);
    }

    MidiExpression() { clear(); }

    /** Back to the centre wheel and no pressure, slide or release velocity;
        the MPE flag and the counters keep their values. */
    void clear() noexcept
    {
        pitchBend.fill (8192);
        pressure.fill (0.0f);
        slide.fill (0.0f);
        releaseVelocity.fill (0.0f);
    }

    std::array<int, 17> pitchBend {};
    std::array<float, 17> pressure {};
    std::array<float, 17> slide {};
    std::array<float, 128> releaseVelocity {};
    bool mpe = false;
    int renderedTo = 0;
    std::atomic<uint32_t> parameterChanges { 0 };
};
