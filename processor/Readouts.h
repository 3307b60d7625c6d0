/*
 * Declares the readouts that turn a parameter's plain value into the text its control shows. Each
 * matches the Readout signature, so any of them can be stored as a parameter's readout and sampled
 * by ReadoutReader to learn its units.
 */
#pragma once

#include <juce_core/juce_core.h>
#include <functional>

namespace dv::params
{
    /** A readout turns a plain value into the text a control shows. */
    using Readout = std::function<juce::String (float plainValue, int maximumLength)>;

    juce::String plainText (float v, int maximumLength);
    juce::String decibelText (float v, int maximumLength);
    /* Below 1 s the value shows as whole milliseconds unless that rounds to 1000: 0.9996 s gives
       999.6, which rounds to 1000, so it shows as 1.00 s. */
    juce::String timeText (float v, int maximumLength);
    juce::String rateText (float v, int maximumLength);
    juce::String percentText (float v, int maximumLength);
    juce::String panText (float v, int maximumLength);
    juce::String centsText (float v, int maximumLength);
    juce::String frequencyText (float v, int maximumLength);
    juce::String signedCentsText (float v, int maximumLength);
    juce::String slopeText (float v, int maximumLength);
    juce::String curveText (float v, int maximumLength);
    juce::String onTimeText (float v, int maximumLength);
    juce::String offTimeText (float v, int maximumLength);
    juce::String shortTimeText (float v, int maximumLength);
    juce::String signedText (float v, int maximumLength);
}
