#pragma once

#include <nesk_family/nesk_family.h>

/**
    The "Save Preset" alert: a name field, a choice of category when there are
    categories, and Save and Cancel.

    Its name field takes every key typed from the moment the dialog shows until
    the musician moves the focus (with Tab or a click), whenever the window system
    hands the dialog's window its focus. A window manager activates the dialog's
    window some time after it opens, so keys can arrive while the framework's focus
    is still outside the dialog, or nowhere; the framework hands them to the dialog
    itself, which passes them to the name field. The first key typed replaces the
    offered name, and a later activation leaves what was typed as it is.

    The keys do what they say from any control: Return saves (Return on Cancel
    cancels) and Escape cancels, each the moment it is pressed. While the category
    list is open, the keys are the list's: the arrows move in it, Return picks an
    item and Escape closes it, and the dialog stays. Tab goes down the dialog as it
    stands on screen: name, category, Save, Cancel. A key already held down when
    the dialog shows does nothing in it until it is released (ui::HeldKeys).
*/
class SavePresetDialog final : public juce::AlertWindow
{
public:
    /** The dialog, centred on `owner`, offering `name`; with categories, the box
        shows them in order with `selectedCategory` chosen. */
    SavePresetDialog (juce::Component& owner, const juce::String& name,
                      const juce::StringArray& categories, int selectedCategory);
    ~SavePresetDialog() override;

    /** Gives the name field the keyboard focus with its whole text selected, so
        that typing replaces it; the focus follows when the window system
        activates the window, if it has not yet. */
    void focusNameField();

    /** The category box, when the dialog offers categories. */
    juce::ComboBox* categoryBox() const;

    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusOfChildComponentChanged (FocusChangeType) override;
    void resized() override;

    static constexpr const char* nameFieldName = "name";
    static constexpr const char* categoryLabel = "Category:";
    static constexpr int categoryBoxHeight = 22;

private:
    /** Return and Escape, heard before the controls and the buttons' own shortcuts. */
    struct Keys final : juce::KeyListener
    {
        explicit Keys (SavePresetDialog& d) : dialog (d) {}
        bool keyPressed (const juce::KeyPress&, juce::Component*) override;

        SavePresetDialog& dialog;
    };

    juce::TextEditor* nameField() const;
    juce::Button* buttonNamed (const juce::String& caption) const;

    ui::ChoiceBox categoryList;
    Keys keys { *this };
    juce::Button* saveButton = nullptr;
    juce::Button* cancelButton = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavePresetDialog)
};
