/*
 * Tests for the panel on its own, built on a processor with no editor: drawer tabs and the Perform
 * page, keyboard and height by host type, header texts and layout, modulation rings, a control for
 * every parameter, state restored into the processor while the panel is open, resting while the
 * window cannot be seen, and value boxes wide enough for every value. The Panel helper sets the
 * theme, a scratch home and the processor before building the panel. click() imitates a mouse
 * click and visibleDrawer() reports which drawer shows. Tests that need time call timerCallback
 * directly or pump the message loop.
 */
#include "PanelTestSupport.h"
#include "editor/BuildInfo.h"
#include "editor/PerformDisplay.h"

using ui::ThemeName;

namespace
{
    /** A panel built alone on a processor, in a theme with the application's hook. */
    struct Panel
    {
        // prepare runs on the processor before the panel is built, so the panel starts from
        // whatever interface state it sets. Members are built in declaration order, so the theme
        // is applied first and the scratch home exists before the processor; they are destroyed in
        // reverse, so the panel goes before the processor it was built on.
        explicit Panel (ThemeName theme = ThemeName::Night,
                        juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_Standalone,
                        std::function<void (KovraProcessor&)> prepare = {})
            : themed (theme), processor (paneltest::makeProcessor (type))
        {
            if (prepare)
                prepare (*processor);
            panel = std::make_unique<KovraPanel> (*processor);
        }

        paintertest::Themed themed;
        uitest::TemporaryHome home;
        std::unique_ptr<KovraProcessor> processor;
        std::unique_ptr<KovraPanel> panel;
    };

    /** Clicks a toggling button as a mouse click would, notifications and all. */
    void click (juce::Button& button)
    {
        // A button in a radio group is always set on, since clicking one that is already on leaves
        // it on; any other button flips. sendNotification runs the button's handlers as a real
        // click would.
        button.setToggleState (! button.getToggleState() || button.getRadioGroupId() != 0, juce::sendNotification);
    }

    // Returns the index of the one visible drawer, -1 when none shows and -2 when more than one
    // does, so a test can tell "none" from "several".
    int visibleDrawer (const KovraPanel& panel)
    {
        int shown = -1;
        for (int i = 0; i < KovraPanel::numTabs; ++i)
            if (panel.drawers[(size_t) i]->isVisible())
                shown = shown == -1 ? i : -2;
        return shown;
    }
}

// A stored tab outside the tabs is clamped to the nearest end, 9 → 5 and −3 → 0, and the clamped
// value is written back to the processor; exactly one drawer shows and only its tab is on.
TEST (KovraPanel, OpensOnTheStoredDrawerClampedAndSwitchesTabs)
{
    struct Case { int stored, opened; };
    for (auto c : { Case { 9, 5 }, Case { -3, 0 }, Case { 2, 2 } })
    {
        Panel p (ThemeName::Night, juce::AudioProcessor::wrapperType_Standalone,
                 [&] (KovraProcessor& processor) { processor.uiDrawerTab = c.stored; });
        auto& panel = *p.panel;
        SCOPED_TRACE (c.stored);
        EXPECT_EQ (panel.currentDrawer, c.opened);
        EXPECT_EQ (p.processor->uiDrawerTab.load(), c.opened);
        EXPECT_EQ (visibleDrawer (panel), c.opened);
        for (int i = 0; i < KovraPanel::numTabs; ++i)
            EXPECT_EQ (panel.tabButtons[(size_t) i].getToggleState(), i == c.opened);
    }

    Panel p;
    auto& panel = *p.panel;
    // One click selects drawer 4, stores it in the processor and, through the radio group, turns
    // tab 0 off.
    click (panel.tabButtons[4]);
    EXPECT_EQ (panel.currentDrawer, 4);
    EXPECT_EQ (p.processor->uiDrawerTab.load(), 4);
    EXPECT_EQ (visibleDrawer (panel), 4);
    EXPECT_FALSE (panel.tabButtons[0].getToggleState());

    // The tab switched off by the radio group does not act; clicking the tab that
    // is on leaves it on.
    click (panel.tabButtons[1]);
    click (panel.tabButtons[1]);
    EXPECT_EQ (panel.currentDrawer, 1);
    EXPECT_TRUE (panel.tabButtons[1].getToggleState());
    EXPECT_EQ (visibleDrawer (panel), 1);
}

// With Perform on, the page hides the patch bay, every tab and every drawer, while drawer 3 is
// kept for when the page closes.
TEST (KovraPanel, PerformPageTakesTheBoardTabsAndDrawersPlace)
{
    Panel p (ThemeName::Night, juce::AudioProcessor::wrapperType_Standalone, [] (KovraProcessor& processor)
    {
        processor.uiPerform = true;
        processor.uiDrawerTab = 3;
    });
    auto& panel = *p.panel;

    // True only when the patch bay and every tab are visible.
    const auto boardSideShown = [&panel]
    {
        bool tabs = true;
        for (auto& tab : panel.tabButtons)
            tabs = tabs && tab.isVisible();
        return panel.patchBay.isVisible() && tabs;
    };

    EXPECT_TRUE (panel.performPage.isVisible());
    EXPECT_TRUE (panel.performButton.getToggleState());
    EXPECT_FALSE (panel.patchBay.isVisible());
    for (auto& tab : panel.tabButtons)
        EXPECT_FALSE (tab.isVisible());
    EXPECT_EQ (visibleDrawer (panel), -1);

    // The button turns Perform off in the processor as well and brings back the board with drawer
    // 3.
    click (panel.performButton);
    EXPECT_FALSE (p.processor->uiPerform.load());
    EXPECT_FALSE (panel.performPage.isVisible());
    EXPECT_TRUE (boardSideShown());
    EXPECT_EQ (visibleDrawer (panel), 3);

    // A tab picked before showPerform(true) is the one shown when the page closes again, so drawer
    // 5 is remembered across the page.
    click (panel.tabButtons[5]);
    panel.showPerform (true);
    EXPECT_TRUE (p.processor->uiPerform.load());
    EXPECT_EQ (visibleDrawer (panel), -1);
    panel.showPerform (false);
    EXPECT_EQ (visibleDrawer (panel), 5);
    EXPECT_TRUE (boardSideShown());
}

// The wrapper type decides the keyboard: the standalone app shows it and is 978 high, a VST3
// plug-in hides it and is 80 lower at 898; the key width stays 24 either way.
TEST (KovraPanel, KeyboardAndHeightFollowTheHost)
{
    struct Case { juce::AudioProcessor::WrapperType type; int height; bool keyboard; };
    for (auto c : { Case { juce::AudioProcessor::wrapperType_Standalone, 978, true },
                    Case { juce::AudioProcessor::wrapperType_VST3, 898, false } })
    {
        Panel p (ThemeName::Night, c.type);
        auto& panel = *p.panel;
        EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 1280, c.height));
        EXPECT_EQ (panel.keyboard.isVisible(), c.keyboard);
        EXPECT_EQ (panel.keyboardButton.getToggleState(), c.keyboard);
        EXPECT_EQ (panel.keyboard.getKeyWidth(), 24.0f);
        EXPECT_FALSE (panel.browser->isVisible());
        // As the last child, the browser is drawn above everything else once shown.
        EXPECT_EQ (panel.getChildren().getLast(), panel.browser.get()) << "the browser lies on top";
    }
}

TEST (KovraPanel, HeaderTextsTooltipsAndHelpInEachTheme)
{
    for (const auto& [theme, name] : uitest::allThemes)
    {
        Panel p (theme);
        auto& panel = *p.panel;
        SCOPED_TRACE (name);

        EXPECT_EQ (panel.helpButton.isVisible(), theme == ThemeName::Vintage);
        EXPECT_EQ (panel.themeButton.getButtonText(), juce::String (name).toUpperCase());
        EXPECT_EQ (panel.themeButton.getTooltip(), KovraPanel::themeButtonTooltip (theme));
    }

    // Each tooltip names the theme a click leads to, in the cycle Night → Panel → Vintage → Night.
    EXPECT_EQ (KovraPanel::themeButtonTooltip (ThemeName::Night), "Theme: Night. Click for Panel, the light theme");
    EXPECT_EQ (KovraPanel::themeButtonTooltip (ThemeName::Panel), "Theme: Panel. Click for Vintage, the period cabinet");
    EXPECT_EQ (KovraPanel::themeButtonTooltip (ThemeName::Vintage), "Theme: Vintage. Click for Night, the dark theme");

    Panel p;
    auto& panel = *p.panel;

    struct Text { juce::Component& control; juce::String name, text, tooltip; };
    // An empty name skips the name check and an empty text skips the text check for buttons; a
    // combo box's text is compared whatever the entry holds, and every tooltip is checked.
    const Text texts[] {
        { panel.presetPlate, "Preset", {}, KovraPanel::aboutText() },
        { panel.previousButton, "Previous preset", {}, "Previous preset" },
        { panel.nextButton, "Next preset", {}, "Next preset" },
        { panel.saveButton, {}, "Save...", "Save the current sound as a user preset" },
        { panel.qualityChoice, {}, "2x", "Oversampling: renders the operators at 2x or 4x the sample rate so bright FM sounds alias less. Uses more CPU. Not saved in presets." },
        { panel.outputMeter, {}, {}, "Output level" },
        { panel.helpButton, {}, "Help", "Show or hide the instructions printed on the panel" },
        { panel.performButton, {}, "Perform", "The Perform page: scope, joystick, macros and FM Depth" },
        { panel.keyboardButton, {}, "Keyboard", "Show or hide the on-screen keyboard" },
        { panel.midiLearnButton, {}, "MIDI Learn", "Click, touch a control in the synth, then move a knob on your MIDI controller" },
        { panel.mappingsButton, "MIDI mappings", {}, "MIDI mappings (click one to remove it)" },
        { panel.tabButtons[0], {}, "OPERATORS", "Each operator's wave, tuning, position, pan and level" },
        { panel.tabButtons[1], {}, "OP ENVS", "Each operator's volume envelope and keyboard scaling" },
        { panel.tabButtons[2], {}, "LFOS", "The operators' own LFOs and the four global LFOs" },
        { panel.tabButtons[3], {}, "ENVELOPES", "The four modulation envelopes" },
        { panel.tabButtons[4], {}, "FOLLOWERS", "The envelope followers on the audio inputs" },
        { panel.tabButtons[5], {}, "VOICE", "Unison spread, stereo spread, vibrato and pitch-bend range" },
    };

    for (const auto& t : texts)
    {
        // Every listed control must offer a tooltip, so the cast has to succeed.
        auto* tip = dynamic_cast<juce::SettableTooltipClient*> (&t.control);
        ASSERT_NE (tip, nullptr);
        EXPECT_EQ (tip->getTooltip(), t.tooltip);
        if (t.name.isNotEmpty())
        {
            EXPECT_EQ (t.control.getName(), t.name);
        }
        if (auto* button = dynamic_cast<juce::TextButton*> (&t.control); button != nullptr && t.text.isNotEmpty())
        {
            EXPECT_EQ (button->getButtonText(), t.text);
        }
        if (auto* box = dynamic_cast<juce::ComboBox*> (&t.control))
        {
            EXPECT_EQ (box->getText(), t.text);
        }
    }

    // The gain control's tooltip sits on its inner knob, and it shows no value box.
    EXPECT_EQ (panel.gainKnob.knob.getTooltip(), "Output gain");
    EXPECT_FALSE (panel.gainKnob.isValueBoxShown());

    // The accent style marks the three switches and nothing else.
    std::function<void (juce::Component&)> accents = [&] (juce::Component& c)
    {
        const auto accented = (bool) c.getProperties()[ui::accentKeyProperty];
        EXPECT_EQ (accented, &c == &panel.performButton || &c == &panel.keyboardButton || &c == &panel.midiLearnButton) << c.getName();
        for (auto* child : c.getChildren())
            accents (*child);
    };
    accents (panel);

    // The about text carries the version, build number and commit from BuildInfo; the build number
    // must be digits and the commit either "unknown" or lower-case hex.
    EXPECT_EQ (KovraPanel::aboutText(), "Kovra FM-1 " + juce::String (BuildInfo::version) + ", build "
                                            + BuildInfo::buildNumber + " (" + BuildInfo::commit + "). Browse presets");
    EXPECT_EQ (juce::String (BuildInfo::version), "1.0.0");
    EXPECT_TRUE (juce::String (BuildInfo::buildNumber).containsOnly ("0123456789"));
    EXPECT_TRUE (juce::String (BuildInfo::commit) == "unknown" || juce::String (BuildInfo::commit).containsOnly ("0123456789abcdef"));

    // Double-click timeout from an optional system setting in seconds: none or NaN gives 500 ms,
    // 0.2 s is raised to 400, and 0.5 and 0.6543 give 500 and 654.
    struct Interval { std::optional<double> seconds; int ms; };
    for (auto c : { Interval { {}, 500 }, Interval { std::numeric_limits<double>::quiet_NaN(), 500 },
                    Interval { 0.2, 400 }, Interval { 0.5, 500 }, Interval { 0.6543, 654 } })
        EXPECT_EQ (KovraPanel::doubleClickTimeoutMs (c.seconds), c.ms);
}

TEST (KovraPanel, LayoutInPanelPixels)
{
    // Every child's bounds in panel pixels at the standalone size of 1280 × 978, keyboard shown.
    Panel p;
    auto& panel = *p.panel;
    using R = juce::Rectangle<int>;

    struct Place { juce::Component& child; R bounds; };
    const Place places[] {
        { panel.previousButton, { 16, 20, 14, 16 } },
        { panel.presetPlate, { 38, 15, 210, 26 } },
        { panel.nextButton, { 256, 20, 14, 16 } },
        { panel.saveButton, { 282, 15, 74, 26 } },
        { panel.qualityChoice, { 474, 15, 54, 26 } },
        { panel.helpButton, { 686, 15, 60, 26 } },
        { panel.gainKnob, { 790, 10, 36, 36 } },
        { panel.outputMeter, { 832, 15, 12, 26 } },
        { panel.performButton, { 858, 15, 86, 26 } },
        { panel.themeButton, { 952, 15, 70, 26 } },
        { panel.keyboardButton, { 1030, 15, 100, 26 } },
        { panel.midiLearnButton, { 1140, 15, 104, 26 } },
        { panel.mappingsButton, { 1251, 22, 12, 12 } },
        { panel.patchBay, { 12, 60, 1256, 520 } },
        { panel.tabButtons[0], { 12, 562, 132, 26 } },
        { panel.tabButtons[1], { 148, 562, 132, 26 } },
        { panel.tabButtons[2], { 284, 562, 132, 26 } },
        { panel.tabButtons[3], { 420, 562, 132, 26 } },
        { panel.tabButtons[4], { 556, 562, 132, 26 } },
        { panel.tabButtons[5], { 692, 562, 132, 26 } },
        { panel.performPage, { 12, 60, 1256, 826 } },
        { panel.keyboard, { 12, 894, 1256, 68 } },
    };

    for (const auto& place : places)
        EXPECT_EQ (place.child.getBounds(), place.bounds) << place.child.getName();
    // All drawers share one area below the tab row, from 594 to 886, the same bottom as the
    // Perform page.
    for (auto* drawer : panel.drawers)
        EXPECT_EQ (drawer->getBounds(), R (12, 594, 1256, 292));
    // The browser covers the whole panel while its inner area stays at 12, 50, 660 × 440.
    EXPECT_EQ (panel.browser->getBounds(), R (0, 0, 1280, 978));
    EXPECT_EQ (panel.browser->area, R (12, 50, 660, 440));

    // Without the keyboard only the browser follows the height.
    std::vector<R> before;
    // Bounds are recorded in child order and compared by index after the resize, which relies on
    // setSize leaving the order of children unchanged.
    for (auto* child : panel.getChildren())
        before.push_back (child->getBounds());
    panel.setSize (1280, 898);
    for (int i = 0; i < panel.getNumChildComponents(); ++i)
    {
        if (panel.getChildComponent (i) != panel.browser.get())
        {
            EXPECT_EQ (panel.getChildComponent (i)->getBounds(), before[(size_t) i]) << i;
        }
    }
    EXPECT_EQ (panel.browser->getBounds(), R (0, 0, 1280, 898));
    EXPECT_EQ (panel.browser->area, R (12, 50, 660, 440));

    // Too narrow for the header: later slots collapse, none goes negative.
    panel.setSize (300, 898);
    for (auto* child : panel.getChildren())
        EXPECT_GE (child->getWidth(), 0) << child->getName();
    EXPECT_EQ (panel.qualityChoice.getWidth(), 0);
    EXPECT_EQ (panel.mappingsButton.getWidth(), 0);
}

TEST (KovraPanel, RingsReachHiddenKnobsAndTheGainButNotTheMacros)
{
    // Drawer 5 is open, so operator 1's position knob is not showing, yet its ring must still have
    // a value source; slot 0 feeds op1position and slot 128 the output gain.
    Panel p (ThemeName::Night, juce::AudioProcessor::wrapperType_Standalone,
             [] (KovraProcessor& processor) { processor.uiDrawerTab = 5; });
    auto& panel = *p.panel;
    auto& processor = *p.processor;

    auto& hidden = panel.operatorsDrawer.strips[0]->position;
    ASSERT_FALSE (hidden.isShowing());
    ASSERT_EQ (hidden.parameterId, "op1position");

    struct Ring { ui::ModulationTracker& tracker; int slot; };
    // An inactive slot gives no value; an active one holding 1e9 gives 1.0, so the live value is
    // held to 1.
    for (auto ring : { Ring { hidden.knob.tracker, 0 }, Ring { panel.gainKnob.knob.tracker, 128 } })
    {
        ASSERT_TRUE ((bool) ring.tracker.valueSource);
        processor.liveModulationActive[(size_t) ring.slot] = false;
        EXPECT_FALSE (ring.tracker.valueSource().has_value());
        processor.liveModulationActive[(size_t) ring.slot] = true;
        processor.liveModulation[(size_t) ring.slot] = 1.0e9f;
        EXPECT_EQ (ring.tracker.valueSource(), std::optional<float> (1.0f));
    }

    // The macros and FM Depth on the Perform page have no ring source at all.
    EXPECT_FALSE ((bool) panel.performPage.macros[0]->knob.tracker.valueSource);
    EXPECT_FALSE ((bool) panel.performPage.fmDepth.knob.tracker.valueSource);
}

namespace
{
    /** Every parameter ID that a control or board of the tree under `root` is bound
        to, hidden parts included; the modulation board is read on each of its pages. */
    std::set<juce::String> boundParameterIds (KovraPanel& panel)
    {
        // Knobs, faders, bound choices, toggles, joysticks, envelope displays and pin boards
        // report their IDs directly; a menu bound only through its callback is probed by selecting
        // each of its items.
        std::set<juce::String> ids;
        const auto add = [&ids] (const juce::String& id) { ids.insert (id); };

        // A menu bound by its own callback: the parameters that its items move.
        const auto probeMenu = [&] (juce::ComboBox& menu)
        {
            // Every parameter's value is taken first; each item is then selected with a
            // synchronous notification so the menu's callback runs at once, and every parameter
            // whose value moved is recorded.
            const auto& parameters = panel.processor.getParameters();
            std::vector<float> before;
            for (auto* parameter : parameters)
                before.push_back (parameter->getValue());

            const auto selected = menu.getSelectedId();
            for (int item = 0; item < menu.getNumItems(); ++item)
                menu.setSelectedItemIndex (item, juce::sendNotificationSync);

            for (size_t i = 0; i < before.size(); ++i)
            {
                if (parameters[(int) i]->getValue() != before[i])
                {
                    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) i]))
                        add (ranged->paramID);
                    // The moved parameter is put back at once, so one menu's changes do not show
                    // up as moves for the next menu probed.
                    parameters[(int) i]->setValueNotifyingHost (before[i]);
                }
            }
            // The original selection is restored without a notification, so the callback does not
            // run again.
            menu.setSelectedId (selected, juce::dontSendNotification);
        };

        const auto readBoard = [&] (ui::PinMatrix& board)
        {
            // A board without a model reads as empty; otherwise each hole with a parameter adds
            // that parameter's ID.
            auto* model = board.getModel();
            if (model == nullptr)
                return;
            for (int row = 0; row < model->getNumRows(); ++row)
                for (int column = 0; column < model->getNumColumns(); ++column)
                    if (model->hasHole (row, column))
                        if (auto* parameter = model->getParameter (row, column))
                            add (parameter->paramID);
        };

        // The walk stops at a recognised control or board, whose children belong to it; joysticks
        // and envelope displays add their IDs and are still descended into.
        std::function<void (juce::Component&)> walk = [&] (juce::Component& c)
        {
            if (auto* knob = dynamic_cast<ui::LabelledKnob*> (&c))
                return add (knob->parameterId);
            if (auto* fader = dynamic_cast<ui::Fader*> (&c))
                return add (fader->parameter.paramID);
            // A choice bound to no parameter (the envelope type) acts through its picks.
            if (auto* choice = dynamic_cast<ui::AttachedChoice*> (&c); choice != nullptr && choice->parameterId.isNotEmpty())
                return add (choice->parameterId);
            if (auto* toggle = dynamic_cast<ui::AttachedToggle*> (&c))
                return add (toggle->parameterId);
            if (auto* joystick = dynamic_cast<ui::Joystick*> (&c))
                for (const auto& id : joystick->parameterIds())
                    add (id);
            // An envelope display adds each stage's time, level and curve parameter, where the
            // stage has one.
            if (auto* envelope = dynamic_cast<ui::EnvelopeDisplay*> (&c); envelope != nullptr && envelope->shapeSource)
                for (const auto& stage : envelope->shapeSource().stages)
                    for (auto* parameter : { stage.timeParameter, stage.levelParameter, stage.curveParameter })
                        if (parameter != nullptr)
                            add (parameter->paramID);
            if (auto* board = dynamic_cast<ui::PinMatrix*> (&c))
                return readBoard (*board);
            if (auto* menu = dynamic_cast<juce::ComboBox*> (&c))
                return probeMenu (*menu);

            for (auto* child : c.getChildren())
                walk (*child);
        };

        // The modulation board's model depends on its page, so each page is selected and read
        // before the walk; the panel is left on the last page.
        for (int page = 0; page < PatchBay::numPages; ++page)
        {
            panel.patchBay.setModulationPage (page);
            readBoard (panel.patchBay.getModulationBoard());
        }
        walk (panel);
        return ids;
    }
}

TEST (KovraPanel, EveryParameterHasItsControl)
{
    Panel p;
    auto& panel = *p.panel;

    std::set<juce::String> layout;
    for (auto* parameter : p.processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            layout.insert (ranged->paramID);
    // The processor has 2666 ranged parameters; the IDs bound on the panel must match them
    // exactly, with nothing bound to an unknown ID and no parameter left without a control.
    ASSERT_EQ (layout.size(), 2666u);

    const auto bound = boundParameterIds (panel);
    for (const auto& id : bound)
        EXPECT_EQ (layout.count (id), 1u) << id << " is bound but no parameter has that ID";

    // Every parameter of the instrument has a control somewhere on the panel.
    juce::StringArray missing;
    for (const auto& id : layout)
        if (bound.count (id) == 0)
            missing.add (id);
    EXPECT_TRUE (missing.isEmpty()) << "no control for " << missing.joinIntoString (" ");
    EXPECT_EQ (bound.size(), layout.size());
}

namespace
{
    /** A state saved by another instance with the given interface state. */
    juce::MemoryBlock savedState (bool perform, int drawerTab, int modulationPage)
    {
        // A second processor stands for a saved session; its state block carries the interface
        // fields set here.
        auto other = paneltest::makeProcessor();
        other->uiPerform = perform;
        other->uiDrawerTab = drawerTab;
        other->uiModulationPage = modulationPage;
        juce::MemoryBlock state;
        other->getStateInformation (state);
        return state;
    }
}

TEST (KovraPanel, FollowsAStateRestoredWhileItIsOpen)
{
    // Each case: what the open panel shows, the restored interface state, whether a
    // tab is clicked before the panel's next tick, and what must show after it.
    struct Case
    {
        const char* name;
        bool openOnPerform;
        int openTab;
        bool restoredPerform;
        int restoredTab, restoredPage;
        int tabClickedBeforeTick;       // -1: none
        int shownTab, shownPage;        // after the tick, clamped
    };
    // A tab clicked before the tick wins over the restored one: the restored Perform page still
    // shows, but drawer 2 stays under it rather than 4. Out-of-range values are clamped, drawer 9
    // → 5 and page 7 → 3, and the clamped values are written back to the processor.
    const Case cases[] {
        { "Perform on into the drawer view",   false, 0, true,  4, 2, -1, 4, 2 },
        { "a tab clicked before the tick",     false, 0, true,  4, 2,  2, 2, 2 },
        { "Perform off into the Perform page", true,  1, false, 3, 1, -1, 3, 1 },
        { "out of range drawer and page",      true,  1, false, 9, 7, -1, 5, 3 },
        { "the same state as shown",           false, 2, false, 2, 0, -1, 2, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Panel p (ThemeName::Night, juce::AudioProcessor::wrapperType_Standalone, [&] (KovraProcessor& processor)
        {
            processor.uiPerform = c.openOnPerform;
            processor.uiDrawerTab = c.openTab;
        });
        auto& panel = *p.panel;
        auto& processor = *p.processor;

        const auto state = savedState (c.restoredPerform, c.restoredTab, c.restoredPage);
        // The state arrives after the panel was built, so only the panel's tick can bring it in.
        processor.setStateInformation (state.getData(), (int) state.getSize());

        if (c.tabClickedBeforeTick >= 0)
        {
            // The panel still shows its drawers: the click shows the drawer clicked.
            click (panel.tabButtons[(size_t) c.tabClickedBeforeTick]);
            EXPECT_EQ (visibleDrawer (panel), c.tabClickedBeforeTick);
        }

        // The tick is run synchronously here instead of waiting for the panel's timer.
        panel.timerCallback();

        // What shows is what the processor now holds, and the two agree.
        EXPECT_EQ (panel.performPage.isVisible(), c.restoredPerform);
        EXPECT_EQ (panel.performButton.getToggleState(), c.restoredPerform);
        EXPECT_EQ (panel.patchBay.isVisible(), ! c.restoredPerform);
        EXPECT_EQ (visibleDrawer (panel), c.restoredPerform ? -1 : c.shownTab);
        EXPECT_EQ (panel.currentDrawer, c.shownTab);
        EXPECT_TRUE (panel.tabButtons[(size_t) c.shownTab].getToggleState());
        EXPECT_EQ (panel.patchBay.getModulationPage(), c.shownPage);
        EXPECT_EQ (processor.uiPerform.load(), c.restoredPerform);
        EXPECT_EQ (processor.uiDrawerTab.load(), c.shownTab);
        EXPECT_EQ (processor.uiModulationPage.load(), c.shownPage);

        // Tab clicks and the Perform switch go on working.
        if (c.restoredPerform)
            click (panel.performButton);

        EXPECT_FALSE (panel.performPage.isVisible());
        EXPECT_EQ (visibleDrawer (panel), c.shownTab);

        // The next tab, wrapping past the last one to 0.
        const auto other = (c.shownTab + 1) % KovraPanel::numTabs;
        click (panel.tabButtons[(size_t) other]);
        EXPECT_EQ (visibleDrawer (panel), other);
        EXPECT_EQ (processor.uiDrawerTab.load(), other);
        EXPECT_FALSE (processor.uiPerform.load());

        click (panel.performButton);
        EXPECT_TRUE (panel.performPage.isVisible());
        EXPECT_EQ (visibleDrawer (panel), -1);
        EXPECT_TRUE (processor.uiPerform.load());

        // A tick with nothing restored changes nothing.
        panel.timerCallback();
        EXPECT_TRUE (panel.performPage.isVisible());
        EXPECT_EQ (panel.currentDrawer, other);
    }

    // The keyboard switch follows the processor as well.
    Panel p;
    auto& panel = *p.panel;
    ASSERT_TRUE (panel.keyboard.isVisible());
    // Only the processor's flag changes; the tick hides the keyboard, turns its button off and
    // shrinks the panel to the height without it.
    p.processor->keyboardVisible = false;
    panel.timerCallback();
    EXPECT_FALSE (panel.keyboard.isVisible());
    EXPECT_FALSE (panel.keyboardButton.getToggleState());
    EXPECT_EQ (panel.getHeight(), KovraPanel::heightWithoutKeyboard);
}

namespace
{
    /** A plug-in host's window with the editor's window embedded in it: the host
        closes the editor by hiding its own window, which leaves the editor's
        window mapped (and isShowing() true) under an unmapped parent. */
    struct HostWindow
    {
        // The host is sized to the editor and put on the desktop first, because the editor's
        // window is then created inside the host's native window.
        explicit HostWindow (KovraProcessor& p) : open (p)
        {
            host.setSize (open.editor->getWidth(), open.editor->getHeight());
            host.addToDesktop (0);
            host.setVisible (true);
            open.editor->addToDesktop (0, host.getPeer()->getNativeHandle());
            open.editor->setVisible (true);
        }

        ~HostWindow()
        {
            // The editor's window is removed before its parent, the host's.
            open.editor->removeFromDesktop();
            host.removeFromDesktop();
        }

        // Declared before open, so the editor is destroyed before the host component.
        juce::Component host;
        paneltest::OpenEditor open;
    };

    /** The window system's answer replaced for one scope. */
    struct ViewabilityStandIn
    {
        // The query returns the current viewable flag through the captured this, so the object
        // must outlive every query; the destructor clears the query to give the answer back to the
        // window system.
        ViewabilityStandIn()    { dv::compat::setWindowViewabilityQuery ([this] (const juce::Component&) { return viewable; }); }
        ~ViewabilityStandIn()   { dv::compat::setWindowViewabilityQuery ({}); }
        bool viewable = true;
    };

    /** Every poll timer running under the panel (the panel's own excepted), by name. */
    std::set<juce::String> runningPollers (KovraPanel& panel)
    {
        std::set<juce::String> running;
        int n = 0;
        std::function<void (juce::Component&)> walk = [&] (juce::Component& c)
        {
            // Each name carries the walk's visiting index, so components of one type stay distinct
            // and two walks of an unchanged tree give equal names, which lets the waking check
            // compare whole sets.
            const auto name = juce::String (typeid (c).name()) + "#" + juce::String (n++);
            const auto* timer = dynamic_cast<juce::Timer*> (&c);
            const auto* knob = dynamic_cast<ui::Knob*> (&c);
            const auto* fader = dynamic_cast<ui::Fader*> (&c);
            const auto* keyboard = dynamic_cast<ui::Keyboard*> (&c);
            const auto* display = dynamic_cast<PerformDisplay*> (&c);

            // A component counts as polling when its own timer runs (the panel's excepted), its
            // knob's or fader's tracker runs, or a keyboard or Perform display says it polls.
            if ((&c != &panel && timer != nullptr && timer->isTimerRunning())
                 || (knob != nullptr && knob->tracker.isTimerRunning())
                 || (fader != nullptr && fader->tracker.isTimerRunning())
                 || (keyboard != nullptr && keyboard->isPolling())
                 || (display != nullptr && display->isPolling()))
                running.insert (name);

            for (auto* child : c.getChildren())
                walk (*child);
        };
        walk (panel);
        return running;
    }

    /** Holds four notes on the processor and renders a block each time the message
        loop has run. */
    struct Player
    {
        explicit Player (KovraProcessor& p) : processor (p)
        {
            // Prepared at 48 kHz in 256-sample blocks; four note-ons on channel 1, at 48, 53, 58
            // and 63 with velocity 0.8, go into the first block, and clearing the buffer
            // afterwards leaves them held.
            processor.prepareToPlay (48000.0, 256);
            for (int n = 0; n < 4; ++n)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + 5 * n, 0.8f), 0);
        }

        ~Player()   { processor.releaseResources(); }

        /** Plays through a window of time, for the checks that nothing happens in it. */
        void playFor (int milliseconds)
        {
            // The timeout equals the window and the condition is only elapsed time, so the result
            // carries nothing and is ignored.
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
            playUntil ([end] { return juce::Time::getMillisecondCounter() >= end; }, milliseconds);
        }

        /** Plays until done() holds or the time runs out, and says whether it holds:
            on a loaded machine the timers may tick late, so that what they ask for
            is not there yet after any fixed time. */
        template <typename Condition>
        bool playUntil (Condition&& done, int timeoutMilliseconds = 5000)
        {
            // Each check of the condition first renders one block, so audio goes on flowing as
            // often as the message loop runs.
            return paintertest::pumpMessagesUntil ([this, &done]
            {
                buffer.clear();
                processor.processBlock (buffer, midi);
                midi.clear();
                return done();
            }, timeoutMilliseconds);
        }

        KovraProcessor& processor;
        juce::AudioBuffer<float> buffer { 2, 256 };
        juce::MidiBuffer midi;
    };
}

TEST (KovraPanel, RestsWhileItsWindowCannotBeSeenAndWakesUpToDate)
{
    // Each case: how the window goes out of sight, the page shown, and whether the
    // window system's paint wakes the panel rather than its resting tick.
    struct Case { const char* name; bool standIn; bool perform; int tab; bool wokenByPaint; };
    const Case cases[] {
        { "host window unmapped, Perform page",  false, true,  0, false },
        { "host window unmapped, FOLLOWERS",     false, false, 4, false },
        { "stand-in says hidden, LFOS",          true,  false, 2, false },
        { "stand-in says hidden, Perform page",  true,  true,  0, true },
    };

    // A paint as the window system asks for one, at a moment of its own.
    const auto paintAsTheWindowSystemDoes = [] (KovraPanel& panel)
    {
        // The paint goes to a throwaway 8 × 8 image and calls the panel's paint directly, outside
        // the message loop.
        juce::Image image (juce::Image::ARGB, 8, 8, true);
        juce::Graphics g (image);
        panel.paint (g);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        uitest::TemporaryHome home;
        paneltest::storeTheme ("night");
        ViewabilityStandIn standIn;
        if (! c.standIn)
            dv::compat::setWindowViewabilityQuery ({});

        auto processor = paneltest::makeProcessor();
        processor->uiPerform = c.perform;
        processor->uiDrawerTab = c.tab;
        Player player (*processor);

        HostWindow window (*processor);
        auto& editor = *window.open.editor;
        auto& panel = window.open.panel();
        ASSERT_TRUE (panel.keyboard.isVisible());

        // On screen: the panel polls and repaints.
        auto& repaints = uitest::RepaintCounter::on (editor);
        // Notes play throughout, so the panel has meters and displays to refresh.
        player.playFor (400);
        EXPECT_TRUE (player.playUntil ([&] { return repaints.count() > 0; })) << "no repaint asked for on screen";
        const auto awake = runningPollers (panel);
        // At least ten pollers run while awake; this set is kept to compare with after waking.
        EXPECT_GE (awake.size(), 10u);
        EXPECT_TRUE (editor.tooltipsPolling());
        EXPECT_FALSE (ui::isResting (panel));
        EXPECT_EQ (panel.getTimerInterval(), KovraPanel::timerIntervalMs);

        // Out of sight: at the panel's next tick everything rests.
        if (c.standIn)
            standIn.viewable = false;
        else
            window.host.setVisible (false);

        // The hidden host leaves the editor's window mapped, so isShowing() still reports true and
        // cannot be what the panel goes by.
        EXPECT_TRUE (editor.isShowing()) << "the framework's own test still says it shows";
        ASSERT_TRUE (paintertest::pumpMessagesUntil ([&] { return ui::isResting (panel); }));
        repaints.clear();
        player.playFor (400);

        // For 400 ms of playing not one area may be repainted, and each one asked for is reported.
        EXPECT_EQ (repaints.count(), 0);
        for (const auto& area : repaints.areas)
            ADD_FAILURE() << "repaint asked for " << area.toString();
        for (const auto& name : runningPollers (panel))
            ADD_FAILURE() << name << " still polls";
        EXPECT_FALSE (editor.tooltipsPolling());
        // While resting the panel's own timer keeps running, at the resting interval.
        EXPECT_EQ (panel.getTimerInterval(), KovraPanel::restingIntervalMs);

        // A paint while out of sight asks, through a message of its own, whether the
        // window can be seen: the paint itself leaves the timer as it was (no message
        // runs between the two), and once that message has been handled the panel
        // still rests with the timer saying so.
        paintAsTheWindowSystemDoes (panel);
        EXPECT_EQ (panel.getTimerInterval(), KovraPanel::restingIntervalMs);
        ASSERT_TRUE (paintertest::runMessagesPostedSoFar());
        EXPECT_TRUE (ui::isResting (panel));
        EXPECT_EQ (panel.getTimerInterval(), KovraPanel::restingIntervalMs);

        // Something changes meanwhile that the panel shows.
        processor->midiLearn.armed = true;
        EXPECT_TRUE (panel.statusText.isEmpty());

        // Shown again: it wakes, catches up at once and polls as before.
        if (c.standIn)
            standIn.viewable = true;
        else
            window.host.setVisible (true);

        if (c.wokenByPaint)
        {
            // No tick comes to wake it: the paint alone must.
            panel.stopTimer();
            paintAsTheWindowSystemDoes (panel);
            ASSERT_TRUE (paintertest::pumpMessagesUntil ([&] { return ! ui::isResting (panel); })) << "a paint wakes the panel";
            panel.startTimer (KovraPanel::timerIntervalMs);
        }

        // On waking, the status text and the MIDI Learn button catch up with the armed flag at
        // once, the same pollers run as before and tooltips poll again.
        ASSERT_TRUE (paintertest::pumpMessagesUntil ([&] { return ! ui::isResting (panel); }));
        EXPECT_EQ (panel.statusText, "MIDI Learn: touch a control in the synth");
        EXPECT_TRUE (panel.midiLearnButton.getToggleState());
        EXPECT_EQ (runningPollers (panel), awake);
        EXPECT_TRUE (editor.tooltipsPolling());
        EXPECT_EQ (panel.getTimerInterval(), KovraPanel::timerIntervalMs);

        repaints.clear();
        player.playFor (400);
        EXPECT_TRUE (player.playUntil ([&] { return repaints.count() > 0; })) << "no repaint asked for once awake";

        processor->midiLearn.armed = false;
    }
}

namespace
{
    /** The width a single line of text takes, measured as the framework measures it
        before it squeezes or shortens a line. */
    float lineWidth (const juce::Font& font, const juce::String& text)
    {
        juce::GlyphArrangement glyphs;
        // Leading and trailing spaces are trimmed before measuring; a text with no glyphs measures
        // 0.
        glyphs.addLineOfText (font, text.trim(), 0.0f, 0.0f);

        if (glyphs.getNumGlyphs() == 0)
            return 0.0f;

        // From the first glyph's left edge to the last glyph's right edge.
        return glyphs.getGlyph (glyphs.getNumGlyphs() - 1).getRight() - glyphs.getGlyph (0).getLeft();
    }

    /** Every text a value box or a choice box can show, beside the label that shows it. */
    struct Box
    {
        juce::String name;
        juce::Label* label = nullptr;
        juce::StringArray texts;
    };

    juce::Label* labelOf (juce::Component& owner)
    {
        // The first Label among the children, or nullptr when there is none.
        for (auto* child : owner.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;
        return nullptr;
    }

    /** What a box shows: its parameter's ID, or the first entry of a menu bound to none. */
    juce::String nameOf (juce::Component& c)
    {
        // A slider inside a LabelledKnob is named by the knob's parameter ID, a choice by its own,
        // and a menu with no parameter by its first item.
        if (auto* knob = c.findParentComponentOfClass<ui::LabelledKnob>())
            return knob->parameterId;
        if (auto* choice = dynamic_cast<ui::AttachedChoice*> (&c))
            return choice->parameterId;
        if (auto* menu = dynamic_cast<juce::ComboBox*> (&c))
            return "the menu of " + menu->getItemText (0);
        return c.getName();
    }

    std::vector<Box> valueBoxes (KovraPanel& panel)
    {
        // Sliders with a text box and menus are collected whole; the walk does not descend into
        // them.
        std::vector<Box> boxes;

        std::function<void (juce::Component&)> walk = [&] (juce::Component& c)
        {
            if (auto* slider = dynamic_cast<juce::Slider*> (&c); slider != nullptr && slider->getTextBoxPosition() != juce::Slider::NoTextBox)
            {
                // 4001 positions evenly spaced from 0 to 1 go through proportionOfLengthToValue,
                // so a skewed range is walked along its travel, not its value span; repeated texts
                // are kept once.
                Box box { nameOf (c), labelOf (*slider), {} };

                // Every value the knob can take: a dense walk of its travel, both ends included.
                for (int i = 0; i <= 4000; ++i)
                    box.texts.addIfNotAlreadyThere (slider->getTextFromValue (slider->proportionOfLengthToValue (i / 4000.0)));

                boxes.push_back (box);
                return;
            }

            if (auto* menu = dynamic_cast<juce::ComboBox*> (&c))
            {
                Box box { nameOf (c), labelOf (*menu), {} };
                const auto selected = menu->getSelectedId();

                for (int i = 0; i < menu->getNumItems(); ++i)
                {
                    // Only the box's own label changes: no parameter is written.
                    menu->setSelectedItemIndex (i, juce::dontSendNotification);
                    // With a label, the text is read as the label paints it, which may differ from
                    // the item text; without one the item's own text is taken.
                    box.texts.add (box.label != nullptr ? ui::painting::shownText (*box.label) : menu->getItemText (i));
                }

                // The original selection is put back without a notification.
                menu->setSelectedId (selected, juce::dontSendNotification);
                boxes.push_back (box);
                return;
            }

            for (auto* child : c.getChildren())
                walk (*child);
        };

        walk (panel);
        return boxes;
    }
}

TEST (KovraPanel, EveryValueBoxShowsItsWholeTextForEveryValue)
{
    // For every theme, each text each box can show must fit its label's text area at the label's
    // narrowest horizontal squeeze.
    for (const auto& [theme, name] : uitest::allThemes)
    {
        SCOPED_TRACE (name);
        Panel p (theme);
        int measured = 0;

        for (auto& box : valueBoxes (*p.panel))
        {
            ASSERT_NE (box.label, nullptr) << box.name;
            const auto area = ui::painting::textArea (*box.label);
            const auto font = box.label->getFont();
            const auto squeeze = box.label->getMinimumHorizontalScale();

            for (const auto& text : box.texts)
            {
                // The framework shortens a line only when even its narrowest squeeze is too wide.
                const auto width = lineWidth (font, text);
                // Strictly less, so a text that needs the full width even at its minimum scale
                // fails: 80 px at a squeeze of 0.7 needs 56 px, which passes in a 60-px area and
                // fails in a 56-px one.
                EXPECT_LT (width * squeeze, area.getWidth())
                    << box.name << ": \"" << text << "\" needs " << width << " px at " << squeeze
                    << " in a " << area.getWidth() << " px box, font " << font.getHeight();
                ++measured;
            }
        }

        // More than 1000 measured texts shows that the walk found the boxes at all.
        EXPECT_GT (measured, 1000);
    }
}
