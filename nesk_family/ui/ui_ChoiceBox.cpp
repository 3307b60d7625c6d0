namespace ui
{
    ChoiceBox::ChoiceBox (const juce::String& componentName)
        : juce::ComboBox (componentName)
    {
    }

    bool ChoiceBox::keyPressed (const juce::KeyPress& key)
    {
        const bool arrow = key.isKeyCode (juce::KeyPress::leftKey) || key.isKeyCode (juce::KeyPress::rightKey)
                        || key.isKeyCode (juce::KeyPress::upKey) || key.isKeyCode (juce::KeyPress::downKey);

        if (arrow && isPopupActive())
            return true;

        return juce::ComboBox::keyPressed (key);
    }
}
