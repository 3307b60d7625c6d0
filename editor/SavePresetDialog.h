#pragma once

#include <nesk_family/nesk_family.h>

/**
    The "Save Preset" alert: its name field takes every key typed from the moment
    the dialog shows until the musician moves the focus (with Tab or a click),
    whenever the window system hands the dialog's window its focus.

    A window manager activates the dialog's window some time after it opens, so
    keys can arrive while the framework's focus is still outside the dialog, or
    nowhere; the framework hands them to the dialog itself, which passes them to
    the name field. The first key typed replaces the offered name, and a later
    activation leaves what was typed as it is. Return saves and Escape cancels,
    through the dialog's buttons.
*/
class SavePresetDialog final : public juce::AlertWindow
{
public:
    /** An empty dialog with the title "Save Preset" and the message "Name your
        preset:", centred on `owner`. */
    explicit SavePresetDialog (juce::Component& owner);

    /** Adds the name field (named "name", without a label), offering `name`. */
    void addNameField (const juce::String& name);

    /** Gives the name field the keyboard focus with its whole text selected, so
        that typing replaces it; the focus follows when the window system
        activates the window, if it has not yet. */
    void focusNameField();

    bool keyPressed (const juce::KeyPress&) override;

    static constexpr const char* nameFieldName = "name";

private:
    juce::TextEditor* nameField() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavePresetDialog)
};
