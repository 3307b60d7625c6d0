#pragma once

#include <nesk_family/nesk_family_core.h>
#include "Readouts.h"

namespace dv::params
{
    using ParameterList = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

    /** Makes the instrument's parameters: every float parameter is an ExactFloat
        with its readout and a reader for typed text in the readout's units. */
    struct Builder
    {
        static std::unique_ptr<ExactFloat> makeFloat (const juce::String& id, const juce::String& name,
                                                      juce::NormalisableRange<float> range,
                                                      float defaultValue, Readout readout);
    };

    /** Appends a choice parameter with default attributes. */
    void addChoice (ParameterList& list, const juce::String& id, const juce::String& name,
                    const juce::StringArray& choices, int defaultIndex);

    /** Appends a float parameter made by Builder::makeFloat. */
    void addFloat (ParameterList& list, const juce::String& id, const juce::String& name,
                   const juce::NormalisableRange<float>& range, float defaultValue, Readout readout);
}
