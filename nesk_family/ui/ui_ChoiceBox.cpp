/*
 * Swallows the four arrow keys while the popup list is open; every other key, and arrows with the
 * list closed, go to the ComboBox.
 */
namespace ui
{
    ChoiceBox::ChoiceBox (const juce::String& name)
        : juce::ComboBox (name)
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
