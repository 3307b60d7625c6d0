#pragma once

#include <array>
#include <atomic>
#include <cstdint>

/** Per-channel MIDI expression shared by the synthesiser and its voices;
    index 0 unused, channels 1 to 16. */
struct MidiExpression
{
    MidiExpression() { clear(); }

    void clear() noexcept
    {
        pitchBend.fill (8192);
        pressure.fill (0.0f);
        slide.fill (0.0f);
        sustain.fill (false);
    }

    std::array<int, 17> pitchBend {};
    std::array<float, 17> pressure {};
    std::array<float, 17> slide {};
    std::array<bool, 17> sustain {};
    std::array<float, 128> releaseVelocity {};
    bool mpe = false;
    int renderedTo = 0;
    std::atomic<uint32_t> parameterChanges { 0 };
};
