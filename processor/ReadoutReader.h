#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include "Readouts.h"

#include <optional>
#include <memory>

namespace dv::params
{
    /**
        Reads text typed into a float parameter in the units of that parameter's
        own readout. Learns the units from the readout the first time it reads.
    */
    class ReadoutReader
    {
    public:
        struct Table
        {
            std::once_flag once;
        };

        ReadoutReader (Readout readoutToUse, juce::NormalisableRange<float> rangeToUse);

        /** The plain value the text stands for, or none when it cannot be read. */
        std::optional<float> read (const juce::String& text, float current) const;

        Readout readout;
        juce::NormalisableRange<float> range;
        std::shared_ptr<Table> table;
    };
}
