namespace dv::params
{
ExactFloat::ExactFloat (const juce::ParameterID& parameterID,
                        const juce::String& parameterName,
                        juce::NormalisableRange<float> normalisableRange,
                        float defaultPlainValue,
                        const juce::AudioParameterFloatAttributes& attributes)
    : RangedAudioParameter (parameterID, parameterName, attributes.getAudioProcessorParameterWithIDAttributes()),
      range (std::move (normalisableRange)),
      defaultValue (defaultPlainValue),
      valueToText (attributes.getStringFromValueFunction()),
      textToValue (attributes.getValueFromStringFunction())
{
    if (! valueToText)
    {
        valueToText = [] (float value, int maximumLength)
        {
            auto text = juce::String (value, 7);
            return maximumLength > 0 ? text.substring (0, maximumLength) : text;
        };
    }

    if (! textToValue)
    {
        textToValue = [] (const juce::String& text)
        {
            auto p = text.getCharPointer();
            p.incrementToEndOfWhitespace();
            return (float) juce::CharacterFunctions::readDoubleValue (p);
        };
    }

    plain.store (defaultValue);
    normalised.store (convertTo0to1 (defaultValue));
}

float ExactFloat::getValue() const                 { return normalised.load(); }

void ExactFloat::setValue (float newValue)
{
    // Hosts and controller paths can hand over anything; the audio thread reads
    // what is stored here, so a value that is not a number changes nothing and
    // one outside 0..1 is held at the nearest end.
    if (std::isnan (newValue))
        return;

    const auto value = juce::jlimit (0.0f, 1.0f, newValue);
    normalised.store (value);
    plain.store (convertFrom0to1 (value));
}

float ExactFloat::getDefaultValue() const          { return convertTo0to1 (defaultValue); }
int ExactFloat::getNumSteps() const                { return std::numeric_limits<int>::max(); }

juce::String ExactFloat::getText (float normalisedValue, int maximumLength) const
{
    return valueToText (convertFrom0to1 (normalisedValue), maximumLength);
}

float ExactFloat::getValueForText (const juce::String& text) const
{
    return convertTo0to1 (textToValue (text));
}

const juce::NormalisableRange<float>& ExactFloat::getNormalisableRange() const   { return range; }

juce::NormalisableRange<float> withDecimalSteps (const juce::NormalisableRange<float>& range)
{
    // A fractional step would make snapping round to binary fractions that
    // typed decimal values never hit exactly; no range of ours has one.
    return range;
}

bool restoreExactValue (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID, float value)
{
    auto* parameter = tree.getParameter (parameterID);
    auto* raw = tree.getRawParameterValue (parameterID);

    if (parameter == nullptr || raw == nullptr)
        return false;

    const auto& range = parameter->getNormalisableRange();

    if (value >= range.start && value <= range.end)
    {
        const auto snapped = range.snapToLegalValue (value);

        if (std::memcmp (&snapped, &value, sizeof (float)) == 0)
        {
            raw->store (value);
            return true;
        }
    }

    raw->store (parameter->convertFrom0to1 (parameter->getValue()));
    return false;
}

bool hostValueAgrees (const juce::RangedAudioParameter& parameter, float plainValue, float hostValue)
{
    const auto same = [] (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; };

    return hostValue >= 0.0f && hostValue <= 1.0f
           && (same (parameter.convertTo0to1 (plainValue), hostValue)
               || same (parameter.convertFrom0to1 (hostValue), plainValue));
}

juce::String reportNumber (double value)
{
    std::ostringstream out;
    out.imbue (std::locale::classic());
    out << std::fixed << std::setprecision (9) << value;
    return out.str();
}

juce::String fixedText (double value, int decimals)
{
    // A double needs at most 309 integer digits; the decimals are the callers' few.
    char text[400];
    const auto result = std::to_chars (text, text + sizeof (text) - 1, value, std::chars_format::fixed,
                                       juce::jlimit (0, 30, decimals));

    if (result.ec != std::errc())
        return {};

    *result.ptr = 0;

    // A minus sign belongs to a value that shows some digit other than zero.
    const auto* digits = text[0] == '-' ? text + 1 : text;
    const bool zero = std::all_of (digits, static_cast<const char*> (result.ptr), [] (char c) { return c == '0' || c == '.'; });
    return zero ? digits : text;
}
}
