#pragma once

#include <nesk_family/nesk_family.h>

/**
    The header's preset name plate: a button that shows the current preset's name
    with a chevron at its right end, and opens the preset browser when clicked.
    In Vintage it is a backlit LCD window; in the other themes a raised field.
    The owner tells it the name to show.
*/
class PresetNamePlate : public juce::Button
{
public:
    PresetNamePlate();
    ~PresetNamePlate() override;

    /** Takes the name to show; returns true when it differs from the one shown.
        Repaints in any case. */
    bool setShownName (const juce::String& name);
    const juce::String& getShownName() const noexcept   { return shownName; }

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    juce::String shownName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetNamePlate)
};
