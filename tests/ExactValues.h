#pragma once

#include <gtest/gtest.h>
#include "processor/KovraProcessor.h"

#include <cmath>
#include <cstring>

/** A float's bit pattern, for comparisons that must be exact. */
inline uint32_t bitsOf (float v)
{
    uint32_t b;
    std::memcpy (&b, &v, 4);
    return b;
}

/** Gives every parameter a random value it can hold exactly; where a
    continuous one allows it, a plain value that no 0..1 value reaches.
    Returns how many parameters hold such a value. */
inline int scramble (KovraProcessor& p, juce::Random& random)
{
    int unreachable = 0;

    for (auto* each : p.getParameters())
    {
        auto& ranged = *dynamic_cast<juce::RangedAudioParameter*> (each);
        const auto& range = ranged.getNormalisableRange();
        float value = range.start;

        if (dynamic_cast<dv::params::ExactFloat*> (&ranged) != nullptr)
        {
            // Values finer than the 0..1 form resolves: small steps around
            // zero (or the start) with every bit of the mantissa in use.
            const auto centre = range.start < 0.0f && range.end > 0.0f ? 0.0f : range.start;

            for (int attempt = 0; attempt < 50; ++attempt)
            {
                const auto step = (random.nextFloat() - 0.5f) * std::exp2 (-(float) random.nextInt (16));
                value = juce::jlimit (range.start, range.end, centre + (range.end - range.start) * step);
                if (bitsOf (ranged.convertFrom0to1 (ranged.convertTo0to1 (value))) != bitsOf (value))
                {
                    ++unreachable;
                    break;
                }
            }
        }
        else
        {
            value = range.start + (float) random.nextInt ((int) (range.end - range.start) + 1);
        }

        ranged.setValueNotifyingHost (ranged.convertTo0to1 (value));
        EXPECT_TRUE (dv::params::restoreExactValue (p.parameterTree, ranged.paramID, value)) << ranged.paramID;
    }

    return unreachable;
}
