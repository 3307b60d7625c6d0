#include "ReadoutReader.h"

namespace dv::params
{
ReadoutReader::ReadoutReader (Readout readoutToUse, juce::NormalisableRange<float> rangeToUse)
    : readout (std::move (readoutToUse)), range (std::move (rangeToUse)), table (std::make_shared<Table>())
{
}

std::optional<float> ReadoutReader::read (const juce::String& text, float) const
{
    const auto cleaned = text.trim();
    auto p = cleaned.getCharPointer();

    if (p.isEmpty() || ! (p.isDigit() || *p == '-' || *p == '+' || *p == '.'))
        return std::nullopt;

    const auto value = (float) juce::CharacterFunctions::readDoubleValue (p);
    if (! std::isfinite (value))
        return std::nullopt;

    return juce::jlimit (range.start, range.end, value);
}
}
