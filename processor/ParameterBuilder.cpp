/*
 * Builds the instrument's parameters. Choice parameters get default attributes. Each float
 * parameter gets a text-to-value function backed by a ReadoutReader. The float parameter and that
 * function are linked by a shared cell, which is filled once the parameter exists, so parsing
 * typed text can start from the parameter's current plain value.
 */
#include "ParameterBuilder.h"
#include "ReadoutReader.h"

namespace dv::params
{
std::unique_ptr<ExactFloat> Builder::makeFloat (const juce::String& id, const juce::String& name,
                                                juce::NormalisableRange<float> range,
                                                float defaultValue, Readout readout)
{
    // One reader per parameter, shared by every copy of the parsing closure, so whatever the
    // reader learns about the readout is learnt once.
    auto reader = std::make_shared<ReadoutReader> (readout, range);

    // The cell points back at the parameter without owning it, so the closure
    // the parameter owns creates no cycle.
    auto cell = std::make_shared<ExactFloat*> (nullptr);

    auto attributes = juce::AudioParameterFloatAttributes()
                          .withStringFromValueFunction (readout)
                          .withValueFromStringFunction ([reader, cell, defaultValue] (const juce::String& text)
                          {
                              // Until the cell is set, the default is used as the current value;
                              // afterwards the parameter's own plain value is read.
                              const auto current = *cell != nullptr ? (*cell)->plain.load() : defaultValue;
                              // Text the reader cannot parse returns the current value, so a
                              // failed entry leaves the parameter where it was.
                              return reader->read (text, current).value_or (current);
                          });

    auto parameter = std::make_unique<ExactFloat> (juce::ParameterID { id, 1 }, name, range, defaultValue, attributes);
    *cell = parameter.get();
    return parameter;
}

void addChoice (ParameterList& list, const juce::String& id, const juce::String& name,
                const juce::StringArray& choices, int defaultIndex)
{
    list.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, defaultIndex));
}

void addFloat (ParameterList& list, const juce::String& id, const juce::String& name,
               const juce::NormalisableRange<float>& range, float defaultValue, Readout readout)
{
    // The range goes through withDecimalSteps before makeFloat, so the parameter and its reader
    // both use that range.
    list.push_back (Builder::makeFloat (id, name, withDecimalSteps (range), defaultValue, std::move (readout)));
}
}
