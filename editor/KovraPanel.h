#pragma once

#include <nesk_family/nesk_family.h>
#include "../boards/PatchBay.h"
#include "OperatorsDrawer.h"
#include "VoiceDrawer.h"
#include "OperatorEnvelopesDrawer.h"
#include "LfosDrawer.h"
#include "EnvelopesDrawer.h"
#include "FollowersDrawer.h"

#include "PresetNamePlate.h"
#include "PanelHeader.h"
#include "PresetCommands.h"

class KovraProcessor;

/** The panel's own look and feel: the toolkit's, filled from the palette in use
    when the panel is built (a theme change builds a new panel). */
class FMLookAndFeel : public ui::PanelLookAndFeel
{
public:
    FMLookAndFeel() = default;
    ~FMLookAndFeel() override = default;
};

/**
    The instrument's front panel, 1280 px wide and 978 px high with the on-screen
    keyboard (898 without it); the editor scales it. It owns every control: the
    header, the board area, the six drawers behind their tabs, the Perform page,
    the keyboard and the preset browser. Everything is built at once; switching a
    drawer or the Perform page only changes what is visible. What must outlive a
    panel (drawer, Perform page, keyboard, modulation page) lives in the processor,
    and a new panel comes back to it; an open panel follows it when a restored
    state rewrites it. While its window can't be seen the panel and everything in
    it rest (see ui::Poller); its timer asks about the window once a tick.
*/
class KovraPanel : public juce::Component,
                   public juce::Timer,
                   private juce::AsyncUpdater
{
public:
    explicit KovraPanel (KovraProcessor& processor);
    ~KovraPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    /** Shows drawer `tab` (0 OPERATORS to 5 VOICE); the caller keeps it in range. */
    void setDrawerTab (int tab);
    /** Shows the Perform page in place of the board area, tabs and drawers, or hides it. */
    void showPerform (bool on);
    /** Gives every knob and fader under `root` its modulation ring. */
    void connectModulationDisplays (juce::Component& root);

    /** Puts the store's current preset on the name plate and refreshes an open browser. */
    void refreshPresetBox();
    /** Shows a notice on the status line and in the browser for 3 seconds; an
        empty text takes the one standing away. */
    void showNotice (const juce::String& text);
    /** Asks for a name and category and saves the current sound under them. */
    void showSaveDialog();
    /** Saves the current sound as a user preset; warns when it can't. */
    void savePreset (const juce::String& name, const juce::String& category);
    /** Lists the MIDI mappings under the mappings arrow; choosing one removes it. */
    void showMidiMappingsMenu();

    /** The name plate's tooltip: product, version, build number and commit. */
    static juce::String aboutText();
    /** The theme button's text and tooltip for a theme. */
    static juce::String themeButtonText (ui::ThemeName);
    static juce::String themeButtonTooltip (ui::ThemeName);
    /** The double-click time-out from the platform's interval in seconds: at least
        400 ms, and 500 ms where the platform gives none or no number. */
    static int doubleClickTimeoutMs (std::optional<double> seconds);

    static constexpr int panelWidth = 1280, heightWithKeyboard = 978, heightWithoutKeyboard = 898;
    static constexpr int numTabs = 6;
    static constexpr int timerIntervalMs = 33;
    /** How often a resting panel asks whether its window can be seen again; a
        paint of the panel (the window system exposing it) asks at once. */
    static constexpr int restingIntervalMs = 250;

    /** Called after the panel changed its own height. */
    std::function<void()> onSizeChanged;
    /** Called by the theme button. */
    std::function<void()> onNextTheme;
    /** Called after the Help button changed the process's help choice. */
    std::function<void()> onHelpSwitched;
    /** Called when the panel was put to rest (true) or woken (false), so that the
        owner can rest what it keeps beside the panel. */
    std::function<void (bool resting)> onRestingChanged;

    KovraProcessor& processor;
    FMLookAndFeel lookAndFeel;

    PresetNamePlate presetPlate;
    juce::ArrowButton previousButton, nextButton;
    juce::TextButton saveButton;
    ui::AttachedChoice qualityChoice;
    ui::LabelledKnob gainKnob;
    ui::PeakMeter outputMeter;
    juce::TextButton keyboardButton, themeButton, helpButton, performButton, midiLearnButton;
    juce::ArrowButton mappingsButton;
    PresetCommands presetCommands;      // holds the save dialog

    juce::String statusText;
    PanelHeader::Notice notice;
    int shownPresetIndex = -1;
    float shownTempo = 120.0f;
    int shownClockSource = 0;

    PatchBay patchBay;
    std::array<juce::TextButton, numTabs> tabButtons;
    OperatorsDrawer operatorsDrawer;
    OperatorEnvelopesDrawer operatorEnvelopesDrawer;
    LfosDrawer lfosDrawer;
    EnvelopesDrawer envelopesDrawer;
    FollowersDrawer followersDrawer;
    VoiceDrawer voiceDrawer;
    std::array<juce::Component*, numTabs> drawers {};
    int currentDrawer = 0;
    /** Whether the Perform page shows: the panel's own view, which it brings in
        line with the processor's flag on each tick. */
    bool performShown = false;

    ui::PerformPage performPage;
    ui::Keyboard keyboard;
    std::unique_ptr<ui::PresetBrowser> browser;

private:
    /** Sets the height that goes with the keyboard switch and tells the editor. */
    void fitHeightToKeyboard();
    /** Where the header's legends and status line lie beside its widgets. */
    PanelHeader::Layout headerLayout() const;
    void repaintStatus();
    /** Brings the status line and the browser's notice up to counter `now`. */
    void updateStatus (juce::uint32 now);
    void keyboardSwitched (bool shown);
    /** Shows what the processor's interface state says, where a restored state
        changed it behind the panel's back. */
    void followInterfaceState();
    /** Asks once whether the window can be seen, and rests or wakes the panel. */
    bool followWindow();
    /** A paint of the resting panel asks at once, apart from the timer, so that
        the timer's interval says only whether the panel rests. */
    void handleAsyncUpdate() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KovraPanel)
};
