#include "Readouts.h"

#include <charconv>
#include <system_error>
#include <cmath>

namespace dv::params
{
namespace
{
    /** Fixed notation with exactly d decimals, the last digit rounded to the
        nearest (ties to even) from the exact binary value; a negative value keeps
        its sign even when it shows as zero. Always a point, never the host's
        locale: a host that sets a comma locale must not change what a control
        shows. */
    juce::String fixed (double v, int decimals)
    {
        // A float widened to double needs at most 39 integer digits.
        char text[64];
        const auto result = std::to_chars (text, text + sizeof (text) - 1, v, std::chars_format::fixed, decimals);

        if (result.ec != std::errc())
            return {};

        *result.ptr = 0;
        return text;
    }

    /** The nearest integer, halves to even. */
    juce::String nearest (float x)
    {
        return juce::String ((juce::int64) std::nearbyint (x));
    }

    long long nearestInteger (float x)
    {
        return (long long) std::nearbyint (x);
    }
}

juce::String plainText (float v, int)       { return fixed (v, 2); }
juce::String decibelText (float v, int)     { return fixed (v, 1) + " dB"; }

juce::String timeText (float v, int)
{
    if (v < 1.0f)
        return nearest (v * 1000.0f) + " ms";
    return fixed (v, 2) + " s";
}

juce::String rateText (float v, int)
{
    return fixed (v, v < 1.0f ? 2 : 1) + " Hz";
}

juce::String percentText (float v, int)     { return nearest (v * 100.0f) + "%"; }

juce::String panText (float v, int)
{
    const auto a = nearestInteger (std::abs (v) * 100.0f);
    if (a == 0)
        return "C";
    return (v < 0.0f ? "L" : "R") + juce::String (a);
}

juce::String centsText (float v, int)       { return nearest (v) + " ct"; }

juce::String frequencyText (float v, int)
{
    if (v < 10.0f)
        return fixed (v, 2) + " Hz";
    if (v < 1000.0f)
        return nearest (v) + " Hz";
    return fixed (v / 1000.0f, v < 10000.0f ? 2 : 1) + " kHz";
}

juce::String signedCentsText (float v, int)
{
    const auto a = nearestInteger (v);
    return (a > 0 ? "+" : "") + juce::String (a) + " ct";
}

juce::String slopeText (float v, int)
{
    return (v > 0.05f ? "+" : "") + fixed (v, 1) + " dB/oct";
}

juce::String curveText (float v, int)
{
    const auto a = nearestInteger (std::abs (v) * 100.0f);
    if (a == 0)
        return "Linear";
    return (v < 0.0f ? "Exp " : "Log ") + juce::String (a) + "%";
}

juce::String onTimeText (float v, int maximumLength)    { return "On " + timeText (v, maximumLength); }
juce::String offTimeText (float v, int maximumLength)   { return "Off " + timeText (v, maximumLength); }

juce::String shortTimeText (float v, int)
{
    if (v < 0.01f)
        return fixed (v * 1000.0f, 1) + " ms";
    if (v < 1.0f)
        return nearest (v * 1000.0f) + " ms";
    return fixed (v, 2) + " s";
}

juce::String signedText (float v, int)
{
    return (v > 0.0f ? "+" : "") + fixed (v, 2);
}
}
