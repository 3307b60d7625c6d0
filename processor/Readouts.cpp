#include "Readouts.h"

#include <nesk_family/nesk_family_core.h>
#include <cmath>

namespace dv::params
{
namespace
{
    /** Fixed notation with exactly d decimals, from the exact binary value; no minus
        on a value that shows as zero. */
    juce::String fixed (double v, int decimals)
    {
        return fixedText (v, decimals);
    }

    long long nearestInteger (float x)
    {
        return (long long) std::nearbyint (x);
    }

    /** The nearest integer, halves to even. */
    juce::String nearest (float x)
    {
        return juce::String ((juce::int64) nearestInteger (x));
    }

    /*  Each readout with several forms rounds first and then picks the form the
        rounded value belongs to: 0.9996 s is 1.00 s, never "1000 ms", and a value
        that rounds up to a form's limit is shown in the next form. */
}

juce::String plainText (float v, int)       { return fixed (v, 2); }
juce::String decibelText (float v, int)     { return fixed (v, 1) + " dB"; }

juce::String timeText (float v, int)
{
    if (v < 1.0f && nearestInteger (v * 1000.0f) < 1000)
        return nearest (v * 1000.0f) + " ms";
    return fixed (v, 2) + " s";
}

juce::String rateText (float v, int)
{
    if (v < 1.0f)
        if (const auto text = fixed (v, 2); text != "1.00")
            return text + " Hz";
    return fixed (v, 1) + " Hz";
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
        if (const auto text = fixed (v, 2); text != "10.00")
            return text + " Hz";

    if (v < 1000.0f && nearestInteger (v) < 1000)
        return nearest (v) + " Hz";

    if (v < 10000.0f)
        if (const auto text = fixed (v / 1000.0f, 2); text != "10.00")
            return text + " kHz";

    return fixed (v / 1000.0f, 1) + " kHz";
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

juce::String shortTimeText (float v, int maximumLength)
{
    if (v < 0.01f)
        if (const auto text = fixed (v * 1000.0f, 1); text != "10.0")
            return text + " ms";
    return timeText (v, maximumLength);
}

juce::String signedText (float v, int)
{
    // A sign only where a digit shows: a depth that reads 0.00 is no depth either way.
    const auto text = fixed (v, 2);
    return (v > 0.0f && text != "0.00" ? "+" : "") + text;
}
}
