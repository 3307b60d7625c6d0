#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include "Readouts.h"

#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace dv::params
{
    /**
        Reads text typed into a float parameter in the units of that parameter's
        own readout. The first read samples the readout across the range and learns
        its units (" ms", "L", "Exp " ...), how each unit's number maps to the plain
        value, and the words it shows without a number ("C", "Linear").
    */
    class ReadoutReader
    {
    public:
        /** One unit of a readout: the text around its number and how that number maps to plain values. */
        struct Unit
        {
            juce::String prefix;
            juce::String suffix;
            double factor = 0.0;
            bool exact = true;
            float minimum = 0.0f;
            float maximum = 0.0f;
            double sumPlainTimesNumber = 0.0;
            double sumNumberSquared = 0.0;
        };

        /** What the reader learns once per parameter. */
        struct Table
        {
            std::once_flag once;
            std::vector<Unit> units;
            std::vector<std::pair<juce::String, float>> words;
        };

        /** A cleaned text taken apart around its number. */
        struct Split
        {
            bool ok = false;
            bool hasNumber = false;
            juce::String prefix;
            juce::String suffix;
            double number = 0.0;
            int decimals = 0;
        };

        ReadoutReader (Readout readoutToUse, juce::NormalisableRange<float> rangeToUse);

        /** The plain value the text stands for, or none when it cannot be read. */
        std::optional<float> read (const juce::String& text, float current) const;

        static Split split (const juce::String& text);

        /** scale(a) / scale(b) when both are units of one family (time, frequency), else 0. */
        static double sameFamily (const juce::String& a, const juce::String& b);

        Readout readout;
        juce::NormalisableRange<float> range;
        std::shared_ptr<Table> table;

    private:
        void learnt() const;
        double search (const Unit& unit, double number) const;
        double shownNumber (float value) const;
    };
}
