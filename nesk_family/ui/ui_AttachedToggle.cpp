/*
 * Sets up the button's text, toggle behaviour, tooltip and on colour, then binds it to the
 * parameter only when that parameter exists.
 */
namespace ui
{
    AttachedToggle::AttachedToggle (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterID,
                                    const juce::String& buttonText, juce::Colour onColour, const juce::String& tooltip)
        : juce::TextButton (juce::String()), parameterId (parameterID)
    {
        setButtonText (buttonText);
        // The attachment follows the toggle state, so a click must flip it.
        setClickingTogglesState (true);
        setTooltip (tooltip);
        setColour (juce::TextButton::buttonOnColourId, onColour);

        // The framework's attachment asserts on an ID it cannot find.
        if (parameters.getParameter (parameterID) != nullptr)
            attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (parameters, parameterID, *this);
    }

    AttachedToggle::~AttachedToggle()
    {
        attachment.reset();
    }
}
