#pragma once

namespace ui
{
    /** A value limited to 0..1 for drawing; anything that is not a number counts as 0,
        so a stray level or live value can never give a shape a negative or endless size. */
    inline float proportion (float value) noexcept
    {
        return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
    }
}
