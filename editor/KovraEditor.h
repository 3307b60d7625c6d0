#pragma once

#include <nesk_family/nesk_family.h>

class KovraProcessor;
class KovraPanel;

/**
    The instrument's editor window: the front panel scaled between 70 % and 150 %
    between two wooden end cheeks. It asks for a fixed aspect, but a host may give
    any size: the panel then takes the scale at which it fits whole, centred on its
    own ground. It joins the shared look and feel, reads the user's theme and help
    choice, gives the panel its tooltips, and rebuilds the panel when the theme
    changes (a change is queued, because the button that asks for it belongs to the
    panel it replaces). The theme and help are the process's: every open editor
    follows a change made in any of them.
*/
class KovraEditor : public juce::AudioProcessorEditor
{
public:
    explicit KovraEditor (KovraProcessor& processor);
    ~KovraEditor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    /** Offers nothing: no control of the panel is given the keyboard focus by
        default or by Tab (see ui::KeyboardFocusKeeper). */
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    /** Replaces the panel by a new one built for the theme in use. */
    void createPanel();
    /** Fits the size limits and aspect to the panel's size and re-applies the saved scale. */
    void updateSizeLimits();
    /** Moves to the next theme (Night, Panel, Vintage, Night ...), stores it and
        rebuilds the panel; every other open editor rebuilds its own in turn. */
    void nextTheme();
    /** Builds the panel anew for the theme and help in use, keeping the window's scale. */
    void rebuildPanel();

    /** How the cheeks and the panel share a window of a size: the scale in use
        (the smaller of the width and height ratios, held to 70 % to 150 %), the
        cheek width, and the panel's scale and place, centred between the cheeks. */
    struct Fit
    {
        float scale = 1.0f;
        int cheek = 0;
        float panelScale = 1.0f;
        juce::Point<int> panelOrigin;
    };

    static Fit fitFor (int width, int height, int panelWidth, int panelHeight) noexcept;

    /** The instrument's finishing touch on the Vintage palette: greyed controls and
        dimmed pins at half opacity, printed menu headings, LED meters, LCD fields. */
    static void applyVintageCharacter (ui::Palette&);

    /** The cheek width for an editor `width` wide around a panel `panelWidth` wide. */
    static int cheekWidthFor (int width, int panelWidth) noexcept;

    KovraPanel* getPanel() const noexcept   { return panel.get(); }

    /** Whether the tooltip window polls the mouse (it rests with the panel). */
    bool tooltipsPolling() const;

    static constexpr const char* settingsName = "Kovra FM-1";
    static constexpr int cheekWidth = 44;
    static constexpr float minimumScale = 0.7f, maximumScale = 1.5f;
    /** The framework's own interval for the tooltip window's mouse polling. */
    static constexpr int tooltipPollMs = 123;

private:
    // First of all members: the shared look and feel is the framework's default
    // before the theme is read and before anything is built.
    juce::SharedResourcePointer<ui::DefaultLookAndFeel> lookAndFeel;
    // In a host, an X error on the framework's connection would end the host's
    // process; while the editor is open, none reaches the host's handler (see
    // dv::compat::XErrorFilter). It outlives the drain, which makes requests of
    // its own.
    dv::compat::XErrorFilter xErrorFilter;
    // Keys and clicks reach the panel and its dialogs in the order they were
    // made, never held back until the next one (see dv::compat::XEventDrain).
    dv::compat::XEventDrain xEventDrain;
    // A held key's repeats reach the framework as presses alone, so that its
    // record of the keys held down stays true while a key is held (see
    // dv::compat::DetectableKeyRepeat).
    dv::compat::DetectableKeyRepeat detectableKeyRepeat;
    // Keys come with the modifiers the musician holds as they are typed, not
    // with one let go while another window had the keys (Alt+Tab's Alt; see
    // dv::compat::KeyboardModifiers).
    dv::compat::KeyboardModifiers keyboardModifiers;
    // The window system's keyboard focus comes back to the editor's window when
    // a window of the editor's over it goes (an alert); in a host, the host's
    // window gets it back whenever nothing in the editor takes keys, and the
    // editor hears when the musician comes back to the host's window (see
    // dv::compat::HostKeyboardFocus).
    dv::compat::HostKeyboardFocus hostKeyboardFocus;
    KovraProcessor& processor;
    /** Whether a plug-in host opened the editor (not the standalone application). */
    const bool inHost;
    std::unique_ptr<KovraPanel> panel;
    juce::TooltipWindow tooltipWindow { this, 600 };
    /** The constrainer the editor starts with; a host may put its own in place. */
    juce::ComponentBoundsConstrainer* const ownConstrainer;
    // The keyboard reaches only what the musician sees taking it.
    ui::KeyboardFocusKeeper keyboardFocusKeeper;

    /** Every open editor of the process; message thread only. */
    static std::vector<KovraEditor*>& openEditors();
    /** Queues a rebuild of every open editor but one, each through its own safe pointer. */
    static void rebuildOtherEditors (const KovraEditor* except);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KovraEditor)
};
