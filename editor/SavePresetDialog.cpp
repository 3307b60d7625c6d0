#include "SavePresetDialog.h"

SavePresetDialog::SavePresetDialog (juce::Component& owner, const juce::String& name,
                                    const juce::StringArray& categories, int selectedCategory)
    : juce::AlertWindow ("Save Preset", "Name your preset:", juce::MessageBoxIconType::NoIcon, &owner)
{
    addTextEditor (nameFieldName, name, {});
    auto* field = nameField();

    // The name is selected once, when the dialog opens (focusNameField). A field
    // that selected all of itself on every focus gain would select what was
    // typed before the window system activated the window, and the next key
    // would replace it.
    field->setSelectAllWhenFocused (false);

    // The field tells its own value of the offered name through a message; when
    // that message ran after a key, it put the offered name back over what was
    // typed. Told now, it has nothing left to tell.
    field->getTextValue().getValueSource().sendChangeMessage (true);

    // The category box is the dialog's own, so that its open list changes the
    // category only by a pick; the dialog shows its name as the label above it,
    // laid out as the framework lays out a box of its own.
    if (! categories.isEmpty())
    {
        categoryList.setName (categoryLabel);
        categoryList.addItemList (categories, 1);
        categoryList.setSelectedItemIndex (selectedCategory, juce::dontSendNotification);
        categoryList.setSize (proportionOfWidth (0.8f), categoryBoxHeight);
        addCustomComponent (&categoryList);
    }

    addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    saveButton = buttonNamed ("Save");
    cancelButton = buttonNamed ("Cancel");
    jassert (saveButton != nullptr && cancelButton != nullptr);

    // The framework puts every button before the other controls; Tab follows the
    // screen instead. The name field stands first, so it is also the control the
    // framework gives the focus to when the window is activated.
    int order = 0;
    for (auto* control : { (juce::Component*) field, (juce::Component*) categoryBox(), (juce::Component*) saveButton, (juce::Component*) cancelButton })
        if (control != nullptr)
            control->setExplicitFocusOrder (++order);

    // Listeners hear a key before the component they sit on, the last one added
    // first: these come after the buttons', and the category box's own Return
    // (which would open its list) is heard before the box.
    addKeyListener (&keys);

    if (auto* box = categoryBox())
        box->addKeyListener (&keys);

    // A key already down when the dialog shows (the Return held after the last
    // save) is not heard here until it is released.
    ui::HeldKeys::guard (*this);
    ui::AlertPlacement::keep (*this, owner);
}

SavePresetDialog::~SavePresetDialog()
{
    removeKeyListener (&keys);

    if (auto* box = categoryBox())
        box->removeKeyListener (&keys);

    while (getNumCustomComponents() > 0)
        removeCustomComponent (0);
}

void SavePresetDialog::resized()
{
    juce::AlertWindow::resized();

    // As wide as the framework makes the name field; it places the box itself.
    if (categoryBox() != nullptr)
        categoryList.setSize (proportionOfWidth (0.8f), categoryBoxHeight);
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

juce::ComboBox* SavePresetDialog::categoryBox() const
{
    return categoryList.getParentComponent() == this ? const_cast<ui::ChoiceBox*> (&categoryList) : nullptr;
}

juce::Button* SavePresetDialog::buttonNamed (const juce::String& caption) const
{
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == caption)
            return button;

    return nullptr;
}

bool SavePresetDialog::Keys::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const bool isReturn = key.isKeyCode (juce::KeyPress::returnKey);
    const bool isEscape = key.isKeyCode (juce::KeyPress::escapeKey);

    if (! isReturn && ! isEscape)
        return false;

    // A list asked for but not yet on screen takes the keys it would take open.
    if (auto* box = dialog.categoryBox(); box != nullptr && box->isPopupActive())
    {
        if (isEscape)
            box->hidePopup();

        return true;
    }

    // A focused button has already taken its Return; everything else saves or cancels.
    (isReturn ? dialog.saveButton : dialog.cancelButton)->triggerClick();
    return true;
}

bool SavePresetDialog::keyPressed (const juce::KeyPress& key)
{
    auto* field = nameField();
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    // A key reaches the dialog itself when nothing in it has the focus: the
    // window is not activated yet, or the framework's focus is still where the
    // dialog was opened from. Until the musician moves the focus to another part
    // of the dialog, it belongs to the name field. (Return and Escape never get
    // here: the dialog's Keys answer them first.)
    const bool focusStaysWithName = focused == nullptr || ! isParentOf (focused);

    if (field != nullptr && field->isShowing() && focusStaysWithName)
    {
        field->grabKeyboardFocus();
        return field->keyPressed (key);
    }

    return juce::AlertWindow::keyPressed (key);
}

bool SavePresetDialog::keyStateChanged (bool)
{
    // A button's own shortcut clicks when the dialog sees its key go up after
    // seeing it go down, whichever window took the key in between: a Return whose
    // release the category list's window took would leave Save waiting to click
    // at the next key the dialog sees, Escape closing the list. Here Return and
    // Escape act when they are pressed (Keys), and the buttons never hear of keys
    // going up or down.
    return true;
}

void SavePresetDialog::focusOfChildComponentChanged (FocusChangeType cause)
{
    juce::AlertWindow::focusOfChildComponentChanged (cause);

    // The list belongs to its box: when the focus leaves the box (Tab, a click
    // elsewhere) the list closes without picking anything.
    if (auto* box = categoryBox(); box != nullptr && box->isPopupActive() && ! box->hasKeyboardFocus (true))
        box->hidePopup();
}
