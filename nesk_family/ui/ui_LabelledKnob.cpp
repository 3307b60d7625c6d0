/*
 * LabelledKnob sets up its knob and label once in the constructor, binding the knob to the
 * parameter only when the tree has it. resized then stacks the label row over the knob, which
 * takes the rest of the height with its value box inside. It rebuilds the box whenever the box is
 * shown or hidden.
 */
namespace ui
{
    LabelledKnob::LabelledKnob (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterID,
                                const juce::String& labelText, const juce::String& tooltip)
        : parameterId (parameterID)
    {
        const auto vintage = themeInUse == ThemeName::Vintage;

        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, valueBoxHeight);
        knob.setTooltip (tooltip);
        knob.setPopupDisplayEnabled (true, false, nullptr, 2000);
        // Removed again in the destructor.
        knob.addMouseListener (&fineDrag(), false);

        // The bubble's text is looked up on the knob.
        knob.setColour (juce::TooltipWindow::textColourId, painting::bubbleTextColour());

        // The framework's attachment asserts on an ID it cannot find.
        if (parameters.getParameter (parameterID) != nullptr)
            attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, parameterID, knob);

        addAndMakeVisible (knob);

        label.setJustificationType (juce::Justification::centred);
        label.setFont (fonts::engraved (vintage ? 13.0f : 11.5f, false));
        label.setColour (juce::Label::textColourId, palette().slot (5));
        label.setMinimumHorizontalScale (0.7f);
        label.setInterceptsMouseClicks (false, false);
        label.setText (labelText.toUpperCase(), juce::dontSendNotification);

        // The label is not yet visible here, so this pass gives it no row.
        resized();
        addAndMakeVisible (label);
    }

    LabelledKnob::~LabelledKnob()
    {
        // The attachment is dropped first, while the knob it drives is still whole.
        attachment.reset();
        knob.removeMouseListener (&fineDrag());
    }

    void LabelledKnob::setValueBoxShown (bool shouldBeShown)
    {
        if (valueBoxShown != shouldBeShown)
        {
            valueBoxShown = shouldBeShown;
            resized();
        }
    }

    void LabelledKnob::resized()
    {
        const auto w = getWidth(), h = juce::jmax (getHeight(), 0);
        // E.g. at 60 px high the label takes 13 and the knob 47; at 8 px the label takes all 8 and
        // the knob none.
        const auto l = label.isVisible() ? juce::jmin (h, labelHeight) : 0;

        // The label row spans the full width; the value box rebuilt below is 4 px narrower: 66 at
        // 70 px wide, and 20 when narrower than 24 px.
        if (label.isVisible())
            label.setBounds (0, 0, w, l);

        // The slider rebuilds its box only when the style changes.
        if (valueBoxShown)
            knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, juce::jmax (w, 24) - 4, valueBoxHeight);
        else
            knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

        knob.setBounds (0, l, juce::jmax (w, 0), h - l);
    }
}
