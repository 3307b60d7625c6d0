/*
 * Builds the instrument's front panel and keeps it in step with the processor. The panel holds a
 * header row (preset stepping and browser, save, quality, output gain and meter, theme, help,
 * perform, keyboard and MIDI buttons), the patch bay, six drawer tabs, a Perform page that takes
 * the place of both, an optional on-screen keyboard, and a preset browser over everything.
 * Perform, drawer tab and keyboard choices go both ways through flags on the processor. A timer
 * reads those flags back, so a restored state is shown, and it also polls learn state, tempo,
 * preset and output levels. The editor sets the callbacks onSizeChanged, onHelpSwitched,
 * onRestingChanged and onNextTheme after construction.
 */
#include "KovraPanel.h"
#include "BuildInfo.h"
#include "ModulationDisplay.h"
#include "PerformDisplay.h"
#include "KovraEditor.h"
#include "MidiMappingsMenu.h"
#include "../processor/KovraProcessor.h"

namespace
{
    // Read each time it is called, so the arrows take the palette of the theme in use when the
    // panel is built.
    juce::Colour arrowColour()   { return ui::palette().slot (4).withAlpha ((juce::uint8) 0xcc); }

    struct Tab { const char* text; const char* tooltip; };
    // The order must match the drawers array filled in the constructor. Index i gives tab i its
    // text and tooltip and shows drawer i.
    constexpr std::array<Tab, KovraPanel::numTabs> tabs { {
        { "OPERATORS", "Each operator's wave, tuning, position, pan and level" },
        { "OP ENVS",   "Each operator's volume envelope and keyboard scaling" },
        { "LFOS",      "The operators' own LFOs and the four global LFOs" },
        { "ENVELOPES", "The four modulation envelopes" },
        { "FOLLOWERS", "The envelope followers on the audio inputs" },
        { "VOICE",     "Unison spread, stereo spread, vibrato and pitch-bend range" },
    } };

    /** The panel is played with the mouse, and none of its buttons or choice
        boxes shows that it has the keyboard focus: a click on one leaves the
        focus where it was, and Tab passes them by, so that no key the musician
        can't see it hearing clicks a button, steps a preset, changes a choice
        or opens a list. The browser over the panel keeps its own keyboard
        paths: its search field, its lists and its buttons, which wear a mark
        when focused. */
    void keepKeyboardFocusOffControls (juce::Component& c)
    {
        // Walks the whole tree depth first. A PresetBrowser is skipped before the recursion, so
        // none of its descendants are changed.
        for (auto* child : c.getChildren())
        {
            if (dynamic_cast<ui::PresetBrowser*> (child) != nullptr)
                continue;

            // Only buttons and combo boxes are changed. Any other component keeps its own focus
            // settings, but its children are still visited.
            if (dynamic_cast<juce::Button*> (child) != nullptr || dynamic_cast<juce::ComboBox*> (child) != nullptr)
            {
                child->setWantsKeyboardFocus (false);
                child->setMouseClickGrabsKeyboardFocus (false);
            }

            keepKeyboardFocusOffControls (*child);
        }
    }

    /** The platform's double-click interval in seconds, where it has one to read. */
    std::optional<double> platformDoubleClickSeconds()
    {
        return {};   // Linux desktops keep no such setting where an application can read it
    }
}

KovraPanel::KovraPanel (KovraProcessor& p)
    : processor (p),
      previousButton ("Previous preset", 0.5f, arrowColour()),
      nextButton ("Next preset", 0.0f, arrowColour()),
      saveButton ("Save..."),
      qualityChoice (p.parameterTree, "quality", { "1x", "2x", "4x" },
                     "Oversampling: renders the operators at 2x or 4x the sample rate so bright FM sounds alias less. "
                     "Uses more CPU. Not saved in presets."),
      gainKnob (p.parameterTree, "gain", {}, "Output gain"),
      keyboardButton ("Keyboard"),
      helpButton ("Help"),
      performButton ("Perform"),
      midiLearnButton ("MIDI Learn"),
      mappingsButton ("MIDI mappings", 0.25f, arrowColour()),
      presetCommands (p.presetManager, *this, [this] { refreshPresetBox(); },
                      [this] (const juce::String& text) { showNotice (text); }),
      patchBay (p),
      operatorsDrawer (p),
      operatorEnvelopesDrawer (p),
      lfosDrawer (p),
      envelopesDrawer (p),
      followersDrawer (p),
      voiceDrawer (p),
      performPage (p.parameterTree, std::make_unique<PerformDisplay> (p)),
      keyboard (p.keyboardState)
{
    // The palette is applied before setLookAndFeel, so every child is first drawn with the current
    // theme's colours.
    lookAndFeel.applyPalette();
    drawers.fill (nullptr);
    currentDrawer = 0;

    setLookAndFeel (&lookAndFeel);
    // The double-click timeout is process-wide. With no platform value it becomes 500 ms.
    juce::MouseEvent::setDoubleClickTimeout (doubleClickTimeoutMs (platformDoubleClickSeconds()));

    presetPlate.setTooltip (aboutText());
    // The lambda runs only on a click, after the browser below exists. The null check covers a
    // panel without one.
    presetPlate.onClick = [this] { if (browser != nullptr) browser->open(); };
    browser = std::make_unique<ui::PresetBrowser> (presetCommands.makeBrowserSource());

    previousButton.onClick = [this] { presetCommands.step (-1); };
    nextButton.onClick = [this] { presetCommands.step (+1); };
    saveButton.onClick = [this] { showSaveDialog(); };
    previousButton.setTooltip ("Previous preset");
    nextButton.setTooltip ("Next preset");
    saveButton.setTooltip ("Save the current sound as a user preset");
    // The browser isn't visible yet, so this only sets the plate's name and the shown index.
    refreshPresetBox();

    gainKnob.setValueBoxShown (false);
    // Runs the knob's layout again, because hiding its value box changes it.
    gainKnob.resized();
    outputMeter.setTooltip ("Output level");

    themeButton.setButtonText (themeButtonText (ui::themeInUse));
    themeButton.setTooltip (themeButtonTooltip (ui::themeInUse));
    // Does nothing until the editor has set onNextTheme.
    themeButton.onClick = [this] { if (onNextTheme) onNextTheme(); };

    helpButton.setClickingTogglesState (true);
    helpButton.setToggleState (ui::helpIsShown, juce::dontSendNotification);
    helpButton.setTooltip ("Show or hide the instructions printed on the panel");
    // The new help state is stored in the process-wide flag and in the settings file. This panel
    // repaints itself, and onHelpSwitched lets the owner pass the change on to other editors.
    helpButton.onClick = [this]
    {
        ui::helpIsShown = helpButton.getToggleState();
        ui::saveHelp (KovraEditor::settingsName, ui::helpIsShown);
        repaint();

        if (onHelpSwitched)
            onHelpSwitched();
    };
    addChildComponent (helpButton);
    // Shown only in Vintage. A theme change rebuilds the panel, so this is decided once per panel.
    helpButton.setVisible (ui::themeInUse == ui::ThemeName::Vintage);

    performButton.setClickingTogglesState (true);
    for (auto* accented : { &performButton, &keyboardButton, &midiLearnButton })
        accented->getProperties().set (ui::accentKeyProperty, true);
    performButton.setTooltip ("The Perform page: scope, joystick, macros and FM Depth");
    performButton.onClick = [this] { showPerform (performButton.getToggleState()); };

    performPage.joystick.setRecorder (&processor.joystickRecorder);

    keyboardButton.setClickingTogglesState (true);
    keyboardButton.setToggleState (processor.keyboardVisible, juce::dontSendNotification);
    keyboardButton.setTooltip ("Show or hide the on-screen keyboard");
    keyboardButton.onClick = [this] { keyboardSwitched (keyboardButton.getToggleState()); };

    midiLearnButton.setClickingTogglesState (true);
    midiLearnButton.setColour (juce::TextButton::buttonOnColourId, ui::palette().slot (16));
    midiLearnButton.setTooltip ("Click, touch a control in the synth, then move a knob on your MIDI controller");
    // The button's toggle state arms or disarms learning. The timer mirrors the processor's armed
    // flag back onto it.
    midiLearnButton.onClick = [this] { MidiMappingsMenu::setLearning (processor.midiLearn, midiLearnButton.getToggleState()); };

    mappingsButton.setTooltip ("MIDI mappings (click one to remove it)");
    mappingsButton.onClick = [this] { showMidiMappingsMenu(); };

    // These are shown at once. The help button, drawers, keyboard, Perform page and browser are
    // added hidden and shown by their own logic.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &presetPlate, &themeButton, &previousButton, &nextButton, &saveButton, &qualityChoice, &gainKnob,
             &outputMeter, &keyboardButton, &performButton, &midiLearnButton, &mappingsButton, &patchBay })
        addAndMakeVisible (c);

    drawers = { &operatorsDrawer, &operatorEnvelopesDrawer, &lfosDrawer, &envelopesDrawer, &followersDrawer, &voiceDrawer };
    for (int i = 0; i < numTabs; ++i)
    {
        auto& tab = tabButtons[(size_t) i];
        tab.setButtonText (tabs[(size_t) i].text);
        tab.setTooltip (tabs[(size_t) i].tooltip);
        tab.setClickingTogglesState (true);
        // Radio group 1 keeps exactly one tab down.
        tab.setRadioGroupId (1);
        // Switching a tab on switches the previous one off with a click too: only
        // the tab that ends up on acts.
        tab.onClick = [this, i] { if (tabButtons[(size_t) i].getToggleState()) setDrawerTab (i); };
        addAndMakeVisible (tab);
        // Drawers start hidden. setDrawerTab and showPerform decide which one shows.
        addChildComponent (drawers[(size_t) i]);
    }

    keyboard.setKeyWidth (24.0f);
    addChildComponent (keyboard);
    keyboard.setVisible (processor.keyboardVisible);
    // onSizeChanged isn't set yet while the constructor runs, so this only sizes the panel. The
    // editor fits its limits after the panel is built.
    fitHeightToKeyboard();

    addChildComponent (performPage);
    setDrawerTab (processor.drawerTab());
    // Runs after setDrawerTab and sets every drawer's visibility again from both flags. The result
    // therefore doesn't depend on performShown's starting value.
    showPerform (processor.uiPerform.load (std::memory_order_relaxed));
    // Added last, so it sits in front of every other child.
    addChildComponent (*browser);
    resized();

    connectModulationDisplays (*this);
    keepKeyboardFocusOffControls (*this);
    // One tick is run straight away, so the first paint shows the processor's current state
    // without waiting for the timer.
    timerCallback();
    startTimer (timerIntervalMs);
}

KovraPanel::~KovraPanel()
{
    // No child may be drawn with a look and feel that is going away.
    setLookAndFeel (nullptr);
}

juce::String KovraPanel::aboutText()
{
    return juce::String ("Kovra FM-1 ") + BuildInfo::version + ", build " + BuildInfo::buildNumber
         + " (" + BuildInfo::commit + "). Browse presets";
}

juce::String KovraPanel::themeButtonText (ui::ThemeName theme)
{
    // Any value that is neither Night nor Panel falls through to "VINTAGE".
    switch (theme)
    {
        case ui::ThemeName::Night:   return "NIGHT";
        case ui::ThemeName::Panel:   return "PANEL";
        case ui::ThemeName::Vintage: break;
    }
    return "VINTAGE";
}

juce::String KovraPanel::themeButtonTooltip (ui::ThemeName theme)
{
    switch (theme)
    {
        case ui::ThemeName::Night:   return "Theme: Night. Click for Panel, the light theme";
        case ui::ThemeName::Panel:   return "Theme: Panel. Click for Vintage, the period cabinet";
        case ui::ThemeName::Vintage: break;
    }
    return "Theme: Vintage. Click for Night, the dark theme";
}

// Converts the platform interval to whole milliseconds with a floor of 400. An empty or non-finite
// value gives 500. For example 0.25 s gives 400 and 0.6 s gives 600.
int KovraPanel::doubleClickTimeoutMs (std::optional<double> seconds)
{
    if (! seconds.has_value() || ! std::isfinite (*seconds))
        return 500;
    return (int) juce::jmax (400.0, std::round (*seconds * 1000.0));
}

void KovraPanel::setDrawerTab (int tab)
{
    // tab must lie in 0..numTabs−1, because it indexes tabButtons and drawers unchecked.
    jassert (juce::isPositiveAndBelow (tab, numTabs));
    currentDrawer = tab;
    // Written back to the processor, so followInterfaceState() won't see a difference and switch
    // the tab again.
    processor.uiDrawerTab.store (tab, std::memory_order_relaxed);
    // Set without notification, so the tab's onClick doesn't call back into setDrawerTab.
    tabButtons[(size_t) tab].setToggleState (true, juce::dontSendNotification);

    // What the panel shows, not the processor's flag: a restored state may have
    // rewritten that before the panel followed it.
    for (int i = 0; i < numTabs; ++i)
        drawers[(size_t) i]->setVisible (i == tab && ! performShown);
}

void KovraPanel::showPerform (bool on)
{
    performShown = on;
    processor.uiPerform.store (on, std::memory_order_relaxed);
    performButton.setToggleState (on, juce::dontSendNotification);
    // The Perform page takes the place of the patch bay, the tabs and the current drawer, and they
    // come back when it is turned off.
    performPage.setVisible (on);
    patchBay.setVisible (! on);
    for (auto& tab : tabButtons)
        tab.setVisible (! on);
    for (int i = 0; i < numTabs; ++i)
        drawers[(size_t) i]->setVisible (! on && i == currentDrawer);
    repaint();
}

void KovraPanel::connectModulationDisplays (juce::Component& root)
{
    ModulationDisplay::connectModulationDisplays (processor, root);
}

void KovraPanel::fitHeightToKeyboard()
{
    // Only the height depends on the keyboard. onSizeChanged lets the editor refit its limits and
    // aspect to the new size.
    setSize (panelWidth, processor.keyboardVisible ? heightWithKeyboard : heightWithoutKeyboard);
    if (onSizeChanged)
        onSizeChanged();
}

void KovraPanel::keyboardSwitched (bool shown)
{
    // The flag is stored on the processor, so the choice outlives this panel and the timer can
    // compare against it.
    processor.keyboardVisible = shown;
    keyboard.setVisible (shown);
    fitHeightToKeyboard();
}

void KovraPanel::refreshPresetBox()
{
    const auto& store = processor.presetManager;
    // Remembered so the timer can tell when the manager's current preset has moved on.
    shownPresetIndex = store.current;
    presetPlate.setShownName (store.currentName);

    // A hidden browser is left alone.
    if (browser != nullptr && browser->isVisible())
        browser->refresh();
}

void KovraPanel::showNotice (const juce::String& text)
{
    // Stamps the notice with the time, so statusLine and standsAt can judge whether it still
    // stands. It is shown at once.
    notice = { text, juce::Time::getMillisecondCounter() };
    updateStatus (notice.time);
}

void KovraPanel::updateStatus (juce::uint32 now)
{
    // Repaints only when the status text changes, and then only the status area.
    if (auto text = PanelHeader::statusLine (processor.midiLearn, now, notice); text != statusText)
    {
        statusText = std::move (text);
        repaintStatus();
    }

    // The browser shows the notice while it stands and an empty string after that.
    if (browser != nullptr)
        browser->setNotice (notice.standsAt (now) ? notice.text : juce::String());
}

void KovraPanel::showSaveDialog()
{
    presetCommands.showSaveDialog();
}

void KovraPanel::savePreset (const juce::String& name, const juce::String& category)
{
    presetCommands.savePreset (name, category);
}

void KovraPanel::showMidiMappingsMenu()
{
    MidiMappingsMenu::show (processor.midiLearn, mappingsButton, *this);
}

PanelHeader::Layout KovraPanel::headerLayout() const
{
    // Derived from where resized() placed the quality box and gain knob, so it holds only after
    // layout.
    return PanelHeader::layoutFor (qualityChoice.getBounds(), gainKnob.getBounds(), ui::themeInUse == ui::ThemeName::Vintage);
}

void KovraPanel::repaintStatus()
{
    // An empty area causes no repaint at all.
    if (const auto area = PanelHeader::statusRepaintArea (headerLayout(), getWidth(), getHeight()); ! area.isEmpty())
        repaint (area);
}

void KovraPanel::paint (juce::Graphics& g)
{
    PanelHeader::paint (g, getWidth(), headerLayout(), statusText, shownTempo, shownClockSource, performShown);

    // Painted while resting: the window system may be showing the window again.
    if (ui::isResting (*this))
        triggerAsyncUpdate();
}

void KovraPanel::handleAsyncUpdate()
{
    // The timer may have woken the panel meanwhile, and caught up itself.
    if (ui::isResting (*this))
        timerCallback();
}

bool KovraPanel::followWindow()
{
    // The resting state is stale when it equals viewable. A resting panel that is now viewable
    // wakes up, and onRestingChanged hears false.
    const auto viewable = dv::compat::isWindowViewable (*this);

    if (ui::isResting (*this) == viewable)
    {
        ui::setResting (*this, ! viewable);

        if (onRestingChanged)
            onRestingChanged (! viewable);
    }

    const auto interval = viewable ? timerIntervalMs : restingIntervalMs;
    // The timer restarts only when the interval must change, so it isn't reset on every tick.
    if (isTimerRunning() && getTimerInterval() != interval)
        startTimer (interval);

    return viewable;
}

void KovraPanel::followInterfaceState()
{
    // A host may restore a state that rewrites these flags. Each one is applied only when it
    // differs from what the panel shows.
    if (const auto perform = processor.uiPerform.load (std::memory_order_relaxed); perform != performShown)
        showPerform (perform);

    if (processor.uiDrawerTab.load (std::memory_order_relaxed) != currentDrawer)
        setDrawerTab (processor.drawerTab());

    if (processor.uiModulationPage.load (std::memory_order_relaxed) != patchBay.getModulationPage())
        patchBay.setModulationPage (processor.modulationPage());

    if (processor.keyboardVisible != keyboard.isVisible())
    {
        // The button is updated quietly and the switch is applied directly, so no click handler
        // runs.
        keyboardButton.setToggleState (processor.keyboardVisible, juce::dontSendNotification);
        keyboardSwitched (processor.keyboardVisible);
    }
}

void KovraPanel::timerCallback()
{
    // Whether the window can be seen is asked here alone, once a tick for the
    // whole panel; while it can't, nothing in the panel polls or repaints.
    if (! followWindow())
        return;

    followInterfaceState();

    auto& learn = processor.midiLearn;
    updateStatus (juce::Time::getMillisecondCounter());

    if (const auto armed = learn.armed.load(); midiLearnButton.getToggleState() != armed)
        midiLearnButton.setToggleState (armed, juce::dontSendNotification);

    const auto tempo = processor.tempoTracker.bpm.load();
    const auto source = processor.tempoTracker.source.load();

    // The header repaints only when the tempo or clock source has changed.
    if (tempo != shownTempo || source != shownClockSource)
    {
        shownTempo = tempo;
        shownClockSource = source;
        repaintStatus();
    }

    // A host may restore one unlisted preset after another: the index stays -1
    // while the name changes.
    const auto& store = processor.presetManager;
    if (store.current != shownPresetIndex || store.currentName != presetPlate.getShownName())
        refreshPresetBox();

    const auto left = PanelHeader::nextShownLevel (processor.outputLevels[0].load(), outputMeter.left);
    const auto right = PanelHeader::nextShownLevel (processor.outputLevels[1].load(), outputMeter.right);
    // Moves of 0.002 or less don't repaint the meter, but the new levels are still stored every
    // tick.
    const bool moved = std::abs (left - outputMeter.left) > 0.002f || std::abs (right - outputMeter.right) > 0.002f;
    outputMeter.left = left;
    outputMeter.right = right;

    if (moved)
        outputMeter.repaint();
}

void KovraPanel::resized()
{
    const auto W = getWidth(), H = getHeight();

    // The header row: slots cut from the left, then from the right of what is
    // left; a slot takes its width or what remains, never less than nothing.
    auto row = juce::Rectangle<int> (12, 15, juce::jmax (0, W - 24), 26);
    // Centres a 16 px high arrow in a slot with 4 px margins on each side. A 22 px slot at x 12
    // gives (16, 20, 14, 16).
    const auto arrowIn = [] (juce::Rectangle<int> slot)
    {
        return juce::Rectangle<int> (slot.getX() + 4, 20, juce::jmax (0, slot.getWidth() - 8), 16);
    };

    previousButton.setBounds (arrowIn (row.removeFromLeft (22)));
    row.removeFromLeft (4);
    presetPlate.setBounds (row.removeFromLeft (210));
    row.removeFromLeft (4);
    nextButton.setBounds (arrowIn (row.removeFromLeft (22)));
    row.removeFromLeft (8);
    saveButton.setBounds (row.removeFromLeft (74));
    // Counting from x 12, the left group ends at 356. The gap puts the quality box at 474..528.
    row.removeFromLeft (118);
    qualityChoice.setBounds (row.removeFromLeft (54));

    // From here on, slots are cut from the right end of what is left of the row.
    const auto mappingsSlot = row.removeFromRight (22);
    mappingsButton.setBounds (mappingsSlot.getX() + 5, 22, juce::jmax (0, mappingsSlot.getWidth() - 10), 12);
    row.removeFromRight (2);
    midiLearnButton.setBounds (row.removeFromRight (104));
    row.removeFromRight (10);
    keyboardButton.setBounds (row.removeFromRight (100));
    row.removeFromRight (8);
    themeButton.setBounds (row.removeFromRight (70));
    row.removeFromRight (8);
    performButton.setBounds (row.removeFromRight (86));
    row.removeFromRight (14);
    outputMeter.setBounds (row.removeFromRight (12));
    row.removeFromRight (6);
    // The knob is taller than the row, running from y 10 to 46.
    gainKnob.setBounds (row.removeFromRight (36).withY (10).withHeight (36));
    // Placed by the gain knob's position rather than cut from the row, so the help button ends 44
    // px left of the knob.
    helpButton.setBounds (gainKnob.getX() - 104, 15, 60, 26);

    const auto inner = juce::jmax (0, W - 24);
    patchBay.setBounds (12, 60, inner, 520);

    auto tabRow = juce::Rectangle<int> (12, 562, inner, 26);
    for (auto& tab : tabButtons)
    {
        // Six tabs of 132 px with 4 px gaps take 812 px from the left.
        tab.setBounds (tabRow.removeFromLeft (132));
        tabRow.removeFromLeft (4);
    }

    // Every drawer shares one rectangle. Only the visible one is seen.
    for (auto* drawer : drawers)
        if (drawer != nullptr)
            drawer->setBounds (12, 594, inner, 292);

    // The Perform page covers the patch bay, tab row and drawer area together, 60..886.
    performPage.setBounds (12, 60, inner, 826);
    keyboard.setBounds (12, 894, inner, 68);

    if (browser != nullptr)
    {
        browser->setBounds (0, 0, W, H);
        browser->area = { 12, 50, 660, 440 };
        // Called explicitly because setBounds calls resized only when the size changes, and the
        // browser's area has just been set.
        browser->resized();
    }
}
