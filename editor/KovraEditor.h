#pragma once

#include <nesk_family/nesk_family.h>

class KovraProcessor;
class PatchBay;

/** The instrument's editor window.
    It joins the shared look and feel, sets the user's theme and help choice, and
    until the front panel is built shows the board area above the framework's
    generic list of every parameter. */
class KovraEditor : public juce::AudioProcessorEditor
{
public:
    explicit KovraEditor (KovraProcessor& processor);
    ~KovraEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The instrument's finishing touch on the Vintage palette: greyed controls and
        dimmed pins at half opacity, printed menu headings, LED meters, LCD fields. */
    static void applyVintageCharacter (ui::Palette&);

    static constexpr const char* settingsName = "Kovra FM-1";

    /** The board area's size, and the margin around it. */
    static constexpr int boardWidth = 1256, boardHeight = 520, margin = 12;

    PatchBay& getPatchBay() noexcept   { return *patchBay; }

private:
    // First of all members: the shared look and feel is the framework's default
    // before the theme is read and before anything is built.
    juce::SharedResourcePointer<ui::DefaultLookAndFeel> lookAndFeel;
    std::unique_ptr<PatchBay> patchBay;
    std::unique_ptr<juce::GenericAudioProcessorEditor> parameterList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KovraEditor)
};
