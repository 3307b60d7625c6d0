#include "SavePresetDialog.h"

SavePresetDialog::SavePresetDialog (juce::Component& owner)
    : juce::AlertWindow ("Save Preset", "Name your preset:", juce::MessageBoxIconType::NoIcon, &owner)
{
}

void SavePresetDialog::addNameField (const juce::String& name)
{
    addTextEditor (nameFieldName, name, {});
    auto* field = nameField();

    // The framework gives an alert's focus to its first button; the name field
    // stands first instead, also when the window is activated later.
    field->setExplicitFocusOrder (1);

    // The name is selected once, when the dialog opens (focusNameField). A field
    // that selected all of itself on every focus gain would select what was
    // typed before the window system activated the window, and the next key
    // would replace it.
    field->setSelectAllWhenFocused (false);

    // The field tells its own value of the offered name through a message; when
    // that message ran after a key, it put the offered name back over what was
    // typed. Told now, it has nothing left to tell.
    field->getTextValue().getValueSource().sendChangeMessage (true);
}

void SavePresetDialog::focusNameField()
{
    if (auto* field = nameField(); field != nullptr && field->isShowing())
    {
        field->grabKeyboardFocus();
        field->selectAll();
    }
}

juce::TextEditor* SavePresetDialog::nameField() const
{
    return getTextEditor (nameFieldName);
}

bool SavePresetDialog::keyPressed (const juce::KeyPress& key)
{
    auto* field = nameField();
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    // A key reaches the dialog itself when nothing in it has the focus: the
    // window is not activated yet, or the framework's focus is still where the
    // dialog was opened from. Until the musician moves the focus to another part
    // of the dialog, it belongs to the name field. Return and Escape stay with
    // the buttons.
    const bool focusStaysWithName = focused == nullptr || ! isParentOf (focused);

    if (field != nullptr && field->isShowing() && focusStaysWithName
        && ! key.isKeyCode (juce::KeyPress::returnKey) && ! key.isKeyCode (juce::KeyPress::escapeKey))
    {
        field->grabKeyboardFocus();
        return field->keyPressed (key);
    }

    return juce::AlertWindow::keyPressed (key);
}
