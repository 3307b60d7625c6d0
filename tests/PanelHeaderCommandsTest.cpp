#include "PanelTestSupport.h"
#include "editor/MidiMappingsMenu.h"
#include "WidgetTestSupport.h"

using paneltest::OpenEditor;
using ui::ThemeName;

namespace
{
    /** A panel on the standalone application's processor, HOME in a fresh folder. */
    struct Panel
    {
        explicit Panel (ThemeName theme = ThemeName::Night)
            : themed (theme), processor (paneltest::makeProcessor()), panel (std::make_unique<KovraPanel> (*processor)) {}

        PresetHome home;
        paintertest::Themed themed;
        std::unique_ptr<KovraProcessor> processor;
        std::unique_ptr<KovraPanel> panel;
    };

    /** Clicks a button as the mouse would, notifications and all. */
    void click (juce::Button& button)
    {
        if (button.getClickingTogglesState())
            button.setToggleState (! button.getToggleState(), juce::sendNotification);
        else if (button.onClick)
            button.onClick();
    }

    /** Counts the change gestures of one parameter and notes any opened inside another. */
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p)   { parameter.addListener (this); }
        ~GestureCounter() override   { parameter.removeListener (this); }

        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override
        {
            nested = nested || (starting && open);
            open = starting;
            gestures += starting ? 1 : 0;
        }

        juce::AudioProcessorParameter& parameter;
        int gestures = 0;
        bool open = false, nested = false;
    };

    /** Runs the panel's timer once in one millisecond of the counter, so a message
        posted `age` ms before is exactly that old when the status line is read. */
    void tickAtAge (KovraPanel& panel, dv::MidiLearn& learn, juce::uint32 age)
    {
        for (;;)
        {
            const auto now = juce::Time::getMillisecondCounter();
            learn.statusTime = now - age;
            panel.timerCallback();
            if (juce::Time::getMillisecondCounter() == now)
                return;
        }
    }
}

TEST (PanelHeaderCommands, StatusLineAndLearningThroughThePanel)
{
    Panel p;
    auto& panel = *p.panel;
    auto& learn = p.processor->midiLearn;
    const auto armedPrompt = "MIDI Learn: touch a control in the synth";

    // A message stands 3000 ms, then the status line is empty again.
    learn.statusText = "Mapped CC 1 (ch 1)";
    tickAtAge (panel, learn, 2999);
    EXPECT_EQ (panel.statusText, "Mapped CC 1 (ch 1)");
    tickAtAge (panel, learn, 3000);
    EXPECT_EQ (panel.statusText, "");

    // The button arms learning, and the switch follows learning armed elsewhere.
    click (panel.midiLearnButton);
    EXPECT_TRUE (learn.armed.load());
    panel.timerCallback();
    EXPECT_EQ (panel.statusText, armedPrompt);
    learn.armed = false;
    panel.timerCallback();
    EXPECT_FALSE (panel.midiLearnButton.getToggleState());
    learn.armed = true;
    panel.timerCallback();
    EXPECT_TRUE (panel.midiLearnButton.getToggleState());

    // Dragging the gain knob, twice: one gesture per touch, none nested, and the
    // prompt names it.
    panel.addToDesktop (0);
    panel.setVisible (true);
    auto* peer = panel.getPeer();
    ASSERT_NE (peer, nullptr);
    auto* gain = p.processor->parameterTree.getParameter ("gain");
    GestureCounter counter (*gain);
    const auto knob = panel.getLocalPoint (&panel.gainKnob.knob, panel.gainKnob.knob.getLocalBounds().getCentre()).toFloat();
    auto time = juce::Time::currentTimeMillis();
    const auto send = [&] (juce::Point<float> at, bool down)
    {
        const auto modifiers = down ? juce::ModifierKeys::leftButtonModifier : 0;
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (modifiers);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys (modifiers),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time += 300);
    };
    for (int touch = 0; touch < 2; ++touch)
    {
        send (knob, false);
        send (knob, true);
        send (knob.translated (0, -10), true);
        send (knob.translated (0, -10), false);
    }
    juce::ModifierKeys::currentModifiers = {};
    EXPECT_EQ (counter.gestures, 2);
    EXPECT_FALSE (counter.nested);
    EXPECT_FALSE (counter.open);
    panel.timerCallback();
    EXPECT_EQ (panel.statusText, "Now move a control on your MIDI controller for " + dv::compat::utf8 ("\xe2\x80\x9c")
                                 + gain->getName (40) + dv::compat::utf8 ("\xe2\x80\x9d"));

    // Controller 74 on channel 1 arrives with the next block; the learn tick maps it.
    p.processor->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> audio (2, 256);
    audio.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 64), 0);
    p.processor->processBlock (audio, midi);
    learn.timerCallback();
    panel.timerCallback();
    EXPECT_TRUE (panel.statusText.startsWith ("Mapped CC 74 (ch 1)")) << panel.statusText;
    EXPECT_EQ (learn.mappings.at (74), "gain");
    const auto listed = MidiMappingsMenu::listMappings (learn);
    ASSERT_EQ (listed.size(), 1u);
    EXPECT_EQ (listed[0].cc, 74);

    // Learning off clears the message at once.
    click (panel.midiLearnButton);
    EXPECT_FALSE (learn.armed.load());
    panel.timerCallback();
    EXPECT_EQ (panel.statusText, "");

    p.processor->releaseResources();
    panel.removeFromDesktop();
}

TEST (PanelHeaderCommands, TimerFollowsTempoPresetAndMeter)
{
    Panel p;
    auto& panel = *p.panel;
    auto& store = p.processor->presetManager;

    p.processor->tempoTracker.bpm = 98.5f;
    p.processor->tempoTracker.source = 1;
    panel.timerCallback();
    EXPECT_EQ (panel.shownTempo, 98.5f);
    EXPECT_EQ (panel.shownClockSource, 1);

    // A host restoring one unlisted name after another: the index stays -1.
    for (auto* name : { "From Host", "Another From Host" })
    {
        store.current = -1;
        store.currentName = name;
        panel.timerCallback();
        EXPECT_EQ (panel.presetPlate.getShownName(), name);
        EXPECT_EQ (panel.shownPresetIndex, -1);
    }

    // The arrows load and show; the plate follows.
    store.loadPreset (0);
    click (panel.nextButton);
    EXPECT_EQ (store.current, 1);
    EXPECT_EQ (panel.presetPlate.getShownName(), store.getPresetName (1));
    click (panel.previousButton);
    click (panel.previousButton);
    EXPECT_EQ (store.current, (int) store.factory.size() + store.userFiles.size() - 1);

    // Meter: full scale at once, then empty after 34 ticks of silence.
    p.processor->outputLevels[0] = 1.0f;
    p.processor->outputLevels[1] = 0.001f;
    panel.timerCallback();
    EXPECT_EQ (panel.outputMeter.left, 1.0f);
    EXPECT_EQ (panel.outputMeter.right, 0.0f);
    p.processor->outputLevels[0] = 0.0f;
    for (int tick = 1; tick <= 34; ++tick)
    {
        panel.timerCallback();
        EXPECT_EQ (panel.outputMeter.left == 0.0f, tick == 34) << tick;
    }
}

// The output meter asks to be repainted, whole, on a tick that moves a level it
// shows by more than 0.002, and on no other; the panel itself is never repainted for it.
TEST (PanelHeaderCommands, TheMeterRepaintsWhenItsLevelMoves)
{
    Panel p;
    auto& panel = *p.panel;
    auto& meter = panel.outputMeter;
    panel.setVisible (true);
    auto& meterRepaints = uitest::RepaintCounter::on (meter);
    auto& panelRepaints = uitest::RepaintCounter::on (panel);

    // The peak that a meter shows as a level: 0 at -60 dBFS, 1 at 0 dBFS.
    const auto peakFor = [] (float level) { return std::pow (10.0f, (level * 60.0f - 60.0f) / 20.0f); };

    struct Step { const char* what; float left, right; bool repaint; float shownLeft, shownRight; };
    const Step steps[] {
        { "silence stays silent", 0.0f, 0.0f, false, 0.0f, 0.0f },
        { "left rises to full scale", 1.0f, 0.0f, true, 1.0f, 0.0f },
        { "nothing moves", 1.0f, 0.0f, false, 1.0f, 0.0f },
        { "right alone rises", 1.0f, 0.5f, true, 1.0f, 0.5f },
        { "right moves by 0.0015", 1.0f, 0.5015f, false, 1.0f, 0.5015f },
        { "right moves by 0.0025", 1.0f, 0.504f, true, 1.0f, 0.504f },
        { "left falls one step", 0.0f, 0.504f, true, 0.97f, 0.504f },
        { "both fall one step", 0.0f, 0.0f, true, 0.94f, 0.474f },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        p.processor->outputLevels[0] = s.left > 0.0f ? peakFor (s.left) : 0.0f;
        p.processor->outputLevels[1] = s.right > 0.0f ? peakFor (s.right) : 0.0f;
        meterRepaints.clear();
        panelRepaints.clear();
        panel.timerCallback();

        EXPECT_NEAR (meter.left, s.shownLeft, 1.0e-4f);
        EXPECT_NEAR (meter.right, s.shownRight, 1.0e-4f);
        EXPECT_EQ (meterRepaints.count(), s.repaint ? 1 : 0);
        for (const auto& area : meterRepaints.areas)
            EXPECT_EQ (area, meter.getLocalBounds());
        for (const auto& area : panelRepaints.areas)
            EXPECT_EQ (area, meter.getBounds()) << "only the meter's place on the panel";
    }
}

TEST (PanelHeaderCommands, BrowserOpensOnTheCurrentGroup)
{
    Panel p;
    auto& panel = *p.panel;
    p.home.write ("Odd.kovra", "<KovraPreset version=\"2\" category=\"unlisted\"/>");
    p.home.write ("Keyed.kovra", "<KovraPreset version=\"2\" category=\"keys\"/>");
    auto& store = p.processor->presetManager;
    store.refreshUserPresets();
    panel.addToDesktop (0);
    panel.setVisible (true);

    for (const auto& [name, group] : { std::pair<const char*, const char*> { "Odd", "#other" }, { "Keyed", "keys" } })
    {
        store.loadPreset ((int) store.factory.size() + store.userFiles.indexOf (store.fileForName (name)));
        panel.timerCallback();
        EXPECT_EQ (panel.presetPlate.getShownName(), name);
        panel.browser->setVisible (false);
        panel.browser->collapsedCategories = { "#other", "keys", "pads" };
        click (panel.presetPlate);
        EXPECT_TRUE (panel.browser->isVisible());
        EXPECT_EQ (panel.browser->collapsedCategories.count (group), 0u) << name;
        EXPECT_EQ (panel.browser->collapsedCategories.size(), 2u) << name;
        EXPECT_TRUE (panel.browser->searchBox.hasKeyboardFocus (true)) << name;
        EXPECT_TRUE (panel.browser->saveButton.isEnabled()) << "a user preset can be saved over";
    }

    // The timer refreshes an open browser: a factory preset can't be saved over.
    ASSERT_TRUE (panel.browser->isVisible());
    store.loadPreset (0);
    panel.timerCallback();
    EXPECT_FALSE (panel.browser->saveButton.isEnabled());
    panel.removeFromDesktop();
}

TEST (PanelHeaderCommands, FailedLoadsShowOnTheStatusLineAndInTheBrowser)
{
    Panel p;
    auto& panel = *p.panel;
    auto& store = p.processor->presetManager;
    p.home.write ("Broken.kovra", "<KovraPreset version=\"2\"><PARAM id=\"gain\"");
    p.home.write ("Fine.kovra", "<KovraPreset version=\"2\"><PARAM id=\"gain\" value=\"-9\"/></KovraPreset>");
    store.refreshUserPresets();
    const auto f = (int) store.factory.size();
    const auto notice = "Couldn't load " + dv::compat::utf8 ("\xe2\x80\x9c") + "Broken"
                      + dv::compat::utf8 ("\xe2\x80\x9d") + ": it is not well-formed XML";

    /** Runs the timer with the notice exactly `age` ms old. */
    const auto tickAtNoticeAge = [&panel] (juce::uint32 age)
    {
        for (;;)
        {
            const auto now = juce::Time::getMillisecondCounter();
            panel.notice.time = now - age;
            panel.timerCallback();
            if (juce::Time::getMillisecondCounter() == now)
                return;
        }
    };

    // The arrow onto the broken file: the plate keeps the preset that plays, the
    // status line and the browser say why, for 3 seconds.
    store.loadPreset (f - 1);
    panel.timerCallback();
    const auto playing = store.currentName;
    click (panel.nextButton);
    EXPECT_EQ (store.current, f - 1);
    EXPECT_EQ (panel.presetPlate.getShownName(), playing);
    EXPECT_EQ (panel.statusText, notice);
    EXPECT_EQ (panel.browser->getNotice(), notice);
    tickAtNoticeAge (2999);
    EXPECT_EQ (panel.statusText, notice);
    tickAtNoticeAge (3000);
    EXPECT_EQ (panel.statusText, "");
    EXPECT_EQ (panel.browser->getNotice(), "");

    // A press the other way goes to the playing preset's own neighbour; presses
    // the same way go on past the failure, and the notice goes as soon as a
    // preset loads.
    const auto before = store.getPresetName (f - 2);
    click (panel.previousButton);
    EXPECT_EQ (store.current, f - 2);
    EXPECT_EQ (panel.presetPlate.getShownName(), before);
    click (panel.nextButton);
    click (panel.nextButton);
    EXPECT_EQ (store.current, f - 1);
    EXPECT_EQ (panel.statusText, notice);
    click (panel.nextButton);
    EXPECT_EQ (panel.presetPlate.getShownName(), "Fine");
    EXPECT_EQ (panel.statusText, "");
    EXPECT_EQ (panel.browser->getNotice(), "");

    // A click on it in the open browser: the browser stays, says why, and keeps the
    // preset that plays lit and selected.
    panel.addToDesktop (0);
    panel.setVisible (true);
    click (panel.presetPlate);
    ASSERT_TRUE (panel.browser->isVisible());
    auto& user = *panel.browser->userList;
    int brokenRow = -1;
    for (size_t r = 0; r < user.rows.size(); ++r)
        if (! user.rows[r].isHeader && user.rows[r].index == f)
            brokenRow = (int) r;
    ASSERT_GE (brokenRow, 0);
    user.listBoxItemClicked (brokenRow, uitest::mouseEvent (user, { 20.0f, 10.0f }, {}));
    EXPECT_TRUE (panel.browser->isVisible());
    EXPECT_EQ (store.currentName, "Fine");
    EXPECT_EQ (panel.browser->getNotice(), notice);
    EXPECT_EQ (panel.statusText, notice);
    ASSERT_GE (user.box.getSelectedRow(), 0);
    EXPECT_EQ (user.rows[(size_t) user.box.getSelectedRow()].index, f + 1);

    for (const auto& [theme, name] : uitest::allThemes)
    {
        Panel themed (theme);
        themed.home.write ("Broken.kovra", "<KovraPreset version=\"2\"><PARAM id=\"gain\"");
        themed.processor->presetManager.refreshUserPresets();
        themed.panel->presetCommands.load (f);
        themed.panel->browser->open();
        const auto image = uitest::render (*themed.panel);
        uitest::savePng (image.getClippedImage ({ 0, 0, 700, 500 }), juce::String ("panel-load-failure-") + name);

        // The status line is fitted into its area; the browser's notice into its own.
        const auto& palette = ui::palette();
        const auto status = PanelHeader::layoutFor (themed.panel->qualityChoice.getBounds(), themed.panel->gainKnob.getBounds(),
                                                    theme == ThemeName::Vintage).status.toNearestInt();
        EXPECT_GT (uitest::strongestContrast (image, themed.panel->browser->noticeArea(), palette.slot (0)), 4.5f) << name;
        EXPECT_FALSE (uitest::whereNotColour (image.getClippedImage (status), image.getPixelAt (status.getX(), status.getY()), 30).isEmpty()) << name;
    }

    panel.removeFromDesktop();
}

// Clicks on the browser's rows through the panel's window, as the framework hears
// a mouse: it counts the clicks of a double-click by the events' own times, and
// after the second release calls the row's double-click. Each gesture tries its
// preset once. A double-click that loads closes the browser; one whose preset
// can't be read leaves it open, saying why beside the search box and on the status
// line, the playing preset still on the plate.
TEST (PanelHeaderCommands, ADoubleClickTriesAPresetOnce)
{
    Panel p;
    auto& panel = *p.panel;
    auto& store = p.processor->presetManager;
    auto& browser = *panel.browser;
    auto& user = *browser.userList;
    auto& gain = *p.processor->parameterTree.getRawParameterValue ("gain");
    p.home.write ("Broken.kovra", "<KovraPreset version=\"2\"><PARAM id=\"gain\"");
    p.home.write ("Fine.kovra", "<KovraPreset version=\"2\"><PARAM id=\"gain\" value=\"-9\"/></KovraPreset>");
    store.refreshUserPresets();
    const auto f = (int) store.factory.size();
    const auto broken = f, fine = f + 1;
    const auto notice = "Couldn't load " + dv::compat::utf8 ("\xe2\x80\x9c") + "Broken"
                      + dv::compat::utf8 ("\xe2\x80\x9d") + ": it is not well-formed XML";
    store.loadPreset (0);
    const auto init = store.currentName;

    std::vector<int> tries;
    const auto load = browser.source.load;
    browser.source.load = [&tries, load] (int index) { tries.push_back (index); return load (index); };

    panel.addToDesktop (0);
    panel.setVisible (true);
    auto* peer = panel.getPeer();
    ASSERT_NE (peer, nullptr);
    auto time = juce::Time::currentTimeMillis();
    const auto send = [&] (juce::Point<float> at, bool down, int afterMs)
    {
        const auto modifiers = down ? juce::ModifierKeys::leftButtonModifier : 0;
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (modifiers);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys (modifiers),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time += afterMs);
    };

    struct Case
    {
        const char* what;
        int preset, clicks;
        bool edited;                    // the gain knob turned before the clicks
        bool open;                      // the browser afterwards
        juce::String plate, notice;     // the notice beside the search box and on the status line
        float gain;
    };
    const Case cases[] {
        { "a double-click on a preset that can't be read", broken, 2, false, true, init, notice, -12.0f },
        { "a double-click on a good preset", fine, 2, false, false, "Fine", "", -9.0f },
        { "a click on the playing preset, edited", fine, 1, true, true, "Fine", "", -9.0f },
        { "a double-click on the playing preset, edited", fine, 2, true, false, "Fine", "", -9.0f },
        { "a double-click on the broken preset after the good", broken, 2, true, true, "Fine", notice, -30.0f },
        { "a click on the broken preset", broken, 1, false, true, "Fine", notice, -30.0f },
        { "a triple-click on the broken preset", broken, 3, false, true, "Fine", notice, -30.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The notice of a row before has had its 3 seconds.
        panel.notice = {};
        panel.timerCallback();

        if (! browser.isVisible())
            click (panel.presetPlate);
        ASSERT_TRUE (browser.isVisible());

        if (c.edited)
            p.processor->parameterTree.getParameter ("gain")->setValueNotifyingHost (0.375f);   // -30 dB

        int row = -1;
        for (size_t r = 0; r < user.rows.size(); ++r)
            if (! user.rows[r].isHeader && user.rows[r].index == c.preset)
                row = (int) r;
        ASSERT_GE (row, 0);
        const auto at = panel.getLocalArea (&user.box, user.box.getRowPosition (row, true)).getCentre().toFloat();

        tries.clear();
        send (at, false, 2000);
        for (int i = 0; i < c.clicks; ++i)
        {
            send (at, true, 40);
            send (at, false, 40);
        }
        juce::ModifierKeys::currentModifiers = {};
        panel.timerCallback();

        EXPECT_EQ (tries, std::vector<int> (1, c.preset));
        EXPECT_EQ (browser.isVisible(), c.open);
        if (c.open)
        {
            // Only the playing preset is selected, in either list.
            std::vector<int> selected;
            for (auto* list : { browser.factoryList.get(), &user })
            {
                const auto rows = list->box.getSelectedRows();
                for (int i = 0; i < rows.size(); ++i)
                    selected.push_back (list->rows[(size_t) rows[i]].index);
            }
            EXPECT_EQ (selected, std::vector<int> (1, store.current));
        }
        EXPECT_EQ (panel.presetPlate.getShownName(), c.plate);
        EXPECT_EQ (browser.getNotice(), c.notice);
        EXPECT_EQ (panel.statusText, c.notice);
        EXPECT_FLOAT_EQ (gain.load(), c.gain);
    }

    browser.source.load = load;
    panel.removeFromDesktop();
}

TEST (PanelHeaderCommands, ANameMadeIntoAFileNameIsTheNameOnThePlate)
{
    Panel p;
    auto& panel = *p.panel;

    for (const auto& [typed, shown] : { std::pair<const char*, const char*> { "a/b", "ab" }, { " x:y ", "xy" } })
    {
        panel.showSaveDialog();
        auto* dialog = panel.presetCommands.getSaveDialog();
        ASSERT_NE (dialog, nullptr);
        dialog->getTextEditor ("name")->setText (typed);
        dialog->exitModalState (1);
        ASSERT_TRUE (paintertest::pumpMessagesUntil ([&] { return panel.presetPlate.getShownName() == shown; })) << typed;
        EXPECT_TRUE (p.home.presetFolder().getChildFile (juce::String (shown) + ".kovra").existsAsFile()) << typed;
        EXPECT_EQ (p.processor->presetManager.currentName, shown);
    }
}

TEST (PanelHeaderCommands, KeyboardHelpAndFilesUnderHome)
{
    PresetHome home;
    auto processor = paneltest::makeProcessor();
    processor->uiScale = 1.2f;

    {
        OpenEditor open (*processor);
        auto& editor = *open.editor;
        const auto before = editor.getBounds();
        ASSERT_EQ (open.panel().getHeight(), KovraPanel::heightWithKeyboard);

        // Keyboard off at 120 %: 80 panel pixels, 96 window pixels, width kept.
        click (open.panel().keyboardButton);
        EXPECT_FALSE (processor->keyboardVisible);
        EXPECT_FALSE (open.panel().keyboard.isVisible());
        EXPECT_EQ (open.panel().getHeight(), KovraPanel::heightWithoutKeyboard);
        EXPECT_EQ (editor.getWidth(), before.getWidth());
        EXPECT_EQ (editor.getHeight(), before.getHeight() - 96);
        click (open.panel().keyboardButton);
        EXPECT_EQ (editor.getBounds(), before);

        // Help on, written at once.
        ASSERT_FALSE (ui::helpIsShown);
        click (open.panel().helpButton);
        EXPECT_TRUE (ui::helpIsShown);
        EXPECT_EQ (ui::openSettings ("Kovra FM-1")->getValue ("help"), "on");
        EXPECT_TRUE (home.settingsFile().existsAsFile());

        // A preset and the mappings land under HOME.
        open.panel().savePreset ("Mine", "pads");
        EXPECT_TRUE (home.presetFolder().getChildFile ("Mine.kovra").existsAsFile());
        processor->midiLearn.mappings[0] = "gain";
        MidiMappingsMenu::itemChosen (processor->midiLearn, MidiMappingsMenu::listMappings (processor->midiLearn), 1);
        EXPECT_TRUE (home.folder.getChildFile (".config/Drelvane/Kovra FM-1/MIDI Mappings.xml").existsAsFile());
    }

    // As after a restart: a new editor reads help back.
    ui::helpIsShown = false;
    {
        OpenEditor open (*processor);
        EXPECT_TRUE (ui::helpIsShown);
        EXPECT_TRUE (open.panel().helpButton.getToggleState());
        click (open.panel().helpButton);
        EXPECT_EQ (ui::openSettings ("Kovra FM-1")->getValue ("help"), "off");
    }
    ui::helpIsShown = false;
}

TEST (PanelHeaderCommands, HeaderAsThePanelPaintsIt)
{
    for (const auto& [theme, name] : uitest::allThemes)
    {
        Panel p (theme);
        auto& panel = *p.panel;
        const bool vintage = theme == ThemeName::Vintage;
        const auto& palette = ui::palette();
        p.processor->presetManager.currentName = "A Preset Whose Name Is Far Too Long For The Plate To Hold";
        panel.timerCallback();

        const auto image = uitest::render (panel);
        uitest::savePng (image.getClippedImage ({ 0, 0, 1280, 60 }), juce::String ("panel-header-") + name);
        uitest::savePng (image, juce::String ("panel-") + name);

        // The status area beside the oversampling choice: 200 px, 130 in Vintage.
        const auto status = PanelHeader::layoutFor (panel.qualityChoice.getBounds(), panel.gainKnob.getBounds(), vintage).status;
        EXPECT_EQ (status, juce::Rectangle<float> (546, 10, vintage ? 130 : 200, 36)) << name;

        if (vintage)
        {
            const auto lit = uitest::whereColourLies (image.getClippedImage ({ 530, 0, 100, 54 }), palette.slot (44), 24);
            ASSERT_FALSE (lit.isEmpty());
            EXPECT_TRUE (juce::Rectangle<int> (16, 15, 62, 26).contains (lit)) << lit.toString();
        }

        // The backdrop frames the drawer unless the theme is Vintage or the Perform page shows.
        const auto backdrop = palette.slot (0).overlaidWith (palette.slot (2).withAlpha ((juce::uint8) 0x59));
        EXPECT_TRUE (uitest::pixelIs (image, 10, 740, vintage ? palette.slot (0) : backdrop)) << name;
        click (panel.performButton);
        EXPECT_TRUE (uitest::pixelIs (uitest::render (panel), 10, 740, palette.slot (0))) << name;
    }
}
