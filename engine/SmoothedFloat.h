#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>

/**
    A linear ramp towards a target over a fixed number of steps. Unlike the
    framework's smoothed value it ignores a new target that is only a rounding
    error away from the present one, so that a control resent with the same
    value never restarts a ramp.
*/
struct SmoothedFloat
{
    /** True when a and b differ by at most the smallest normal float or by a
        relative 2^-23. */
    static bool nearlyEqual (float a, float b) noexcept
    {
        const auto difference = std::abs (a - b);
        return difference <= FLT_MIN
            || difference <= std::max (std::abs (a), std::abs (b)) * 0x1.0p-23f;
    }

    void setSteps (int numberOfSteps) noexcept     { steps = std::max (numberOfSteps, 0); }

    void reset (float value) noexcept
    {
        current = target = value;
        countdown = 0;
    }

    void setTarget (float newTarget) noexcept
    {
        if (nearlyEqual (newTarget, target))
            return;

        if (steps <= 0)
        {
            reset (newTarget);
            return;
        }

        target = newTarget;
        countdown = steps;
        step = (target - current) / (float) steps;
    }

    /** Advances one step and returns the new value. */
    float next() noexcept
    {
        if (countdown <= 0)
            return target;

        if (--countdown == 0)
            current = target;
        else
            current += step;

        return current;
    }

    /** Advances n steps, writing each new value. */
    void fill (float* out, int n) noexcept
    {
        int i = 0;
        for (; i < n && countdown > 0; ++i)
            out[i] = next();
        std::fill (out + i, out + n, target);
    }

    /** Advances n steps. */
    void skip (int n) noexcept
    {
        if (countdown <= 0)
            return;
        if (n >= countdown)
        {
            reset (target);
            return;
        }
        for (int i = 0; i < n; ++i)
            next();
    }

    bool isRunning() const noexcept    { return countdown > 0; }

    float current = 0.0f;
    float target = 0.0f;
    int countdown = 0;
    float step = 0.0f;
    int steps = 0;
};
