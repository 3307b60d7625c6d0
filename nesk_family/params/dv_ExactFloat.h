#pragma once

namespace dv::params
{
    /**
        A continuous parameter that keeps the normalised value exactly as it was
        set and the plain value derived from it at that moment, so that values
        written by hosts, controls and presets read back bit for bit. A value
        outside 0..1 is held at the nearest end; one that is not a number is
        ignored.
    */
    class ExactFloat : public juce::RangedAudioParameter
    {
    public:
        ExactFloat (const juce::ParameterID& parameterID,
                    const juce::String& parameterName,
                    juce::NormalisableRange<float> normalisableRange,
                    float defaultPlainValue,
                    const juce::AudioParameterFloatAttributes& attributes = {});

        float getValue() const override;
        void setValue (float newValue) override;
        float getDefaultValue() const override;
        int getNumSteps() const override;
        juce::String getText (float normalisedValue, int maximumLength) const override;
        float getValueForText (const juce::String& text) const override;
        const juce::NormalisableRange<float>& getNormalisableRange() const override;

        /** The plain value that belongs to the last normalised value set. */
        float getPlainValue() const noexcept     { return plain.load(); }

        juce::NormalisableRange<float> range;
        std::atomic<float> normalised { 0.0f };
        std::atomic<float> plain { 0.0f };
        float defaultValue;
        std::function<juce::String (float, int)> valueToText;
        std::function<float (const juce::String&)> textToValue;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExactFloat)
    };

    /** Returns the range unchanged, whatever its step. Only a fractional step would
        need adjusting (its snapping misses typed decimal values), and no range of
        ours has one. */
    juce::NormalisableRange<float> withDecimalSteps (const juce::NormalisableRange<float>& range);

    /** Puts a saved plain value back into the tree's raw value bit for bit when the
        parameter's range holds it exactly; otherwise stores the value the parameter
        really holds and returns false. Message thread only. */
    bool restoreExactValue (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID, float value);

    /** Whether a saved 0..1 value belongs to the saved plain value: it lies in
        0..1 and one of the two converts to the other bit for bit. */
    bool hostValueAgrees (const juce::RangedAudioParameter& parameter, float plainValue, float hostValue);

    /** A number as repair reports write it: fixed notation, 9 decimals. */
    juce::String reportNumber (double value);

    /** A number as readouts show it: fixed notation with exactly so many decimals,
        the last rounded to the nearest (ties to even) from the exact binary value,
        always with a point whatever the locale, and no minus sign on a value that
        shows as zero ("-0.00" reads "0.00"). */
    juce::String fixedText (double value, int decimals);

    /** One parameter value read back from a saved state. */
    struct SavedValue
    {
        juce::String id;
        float value = 0.0f;
        float host = 0.0f;
        bool hasHost = false;
    };
}
