#include "PanelTestSupport.h"
#include "TemporaryHome.h"
#include "XKeyboard.h"
#include "editor/KovraEditor.h"

using paintertest::pumpMessagesUntil;

namespace
{
    const auto returnKey = juce::KeyPress (juce::KeyPress::returnKey);

    /** The editor a host opens, on the screen at 80 %, so that the whole panel
        lies on the virtual display, clicked and typed at through the X server. */
    struct PanelOnScreen
    {
        PanelOnScreen()
        {
            processor->uiScale.store (0.8f);
            processor->presetManager.loadPreset (startPreset);
            open = std::make_unique<paneltest::OpenEditor> (*processor);
            editor().addToDesktop (0);
            editor().setVisible (true);
            xkeyboard::focus (editor());
        }

        ~PanelOnScreen()
        {
            closeEverything();
        }

        KovraEditor& editor() const   { return *open->editor; }
        KovraPanel& panel() const     { return open->panel(); }

        static bool handled()   { return xkeyboard::handled(); }

        /** Menus, lists, alerts and the browser closed, the focus back on the editor. */
        bool closeEverything() const
        {
            juce::PopupMenu::dismissAllActiveMenus();
            while (auto* modal = juce::Component::getCurrentlyModalComponent())
                modal->exitModalState (0);

            if (! pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }))
                return false;

            if (open != nullptr)
            {
                panel().browser->setVisible (false);
                xkeyboard::focus (editor());
            }

            return handled();
        }

        void click (juce::Point<int> screenPoint) const
        {
            xkeyboard::click (screenPoint);
        }

        /** Everything closed, then the browser opened by a click on the name
            plate, as the musician opens it: its search field has the keys. */
        bool openBrowser() const
        {
            if (! closeEverything())
                return false;

            click (middleOf (panel().presetPlate));
            return handled() && panel().browser->isVisible() && panel().browser->searchBox.hasKeyboardFocus (false);
        }

        static juce::Point<int> middleOf (juce::Component& c)
        {
            return c.getScreenBounds().getCentre();
        }

        static constexpr int startPreset = 3;

        PresetHome home;
        std::unique_ptr<KovraProcessor> processor = paneltest::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        std::unique_ptr<paneltest::OpenEditor> open;
        xkeyboard::ReleasedAtEnd released;
    };

    /** What the panel shows and plays, as far as a key could change it. */
    struct Seen
    {
        int preset;
        bool perform, keyboard, learning;
        int drawer;
        ui::ThemeName theme;
        float quality;
        bool browser;
        int modal;

        bool sameSoundAndPanel (const Seen& o) const
        {
            return preset == o.preset && perform == o.perform && keyboard == o.keyboard && learning == o.learning
                && drawer == o.drawer && theme == o.theme && quality == o.quality;
        }

        juce::String describe() const
        {
            return "preset " + juce::String (preset) + (perform ? ", Perform" : "") + (keyboard ? ", keyboard" : "")
                 + (learning ? ", learning" : "") + ", drawer " + juce::String (drawer) + ", theme " + juce::String ((int) theme)
                 + ", quality " + juce::String (quality) + (browser ? ", browser open" : "") + ", modal " + juce::String (modal);
        }
    };

    Seen seenOn (const PanelOnScreen& s)
    {
        auto& panel = s.panel();
        return { s.processor->presetManager.current, panel.performShown, s.processor->keyboardVisible,
                 s.processor->midiLearn.armed.load(), panel.currentDrawer, ui::themeInUse,
                 s.processor->parameterTree.getRawParameterValue ("quality")->load(),
                 panel.browser->isVisible(), juce::ModalComponentManager::getInstance()->getNumModalComponents() };
    }

    /** Whether the focus rests on a button or choice box of the panel outside the browser. */
    juce::Component* focusedPanelControl (KovraPanel& panel)
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();

        if (focused == nullptr || ! panel.isParentOf (focused) || panel.browser->isParentOf (focused))
            return nullptr;

        return dynamic_cast<juce::Button*> (focused) != nullptr || dynamic_cast<juce::ComboBox*> (focused) != nullptr ? focused : nullptr;
    }

    enum class Keys { tapped, held };
    const char* nameOf (Keys k)   { return k == Keys::tapped ? "Return tapped" : "Return held"; }

    /** Return tapped, or held: down, repeating, up. After each event: whether
        it opened anything (a list, a menu, an alert, the browser). */
    template <typename Opened>
    int pressReturn (PanelOnScreen& s, Keys keys, Opened&& opened, const juce::KeyPress& key = returnKey)
    {
        int openings = 0;
        const auto send = [&] (bool down)
        {
            xkeyboard::send (s.editor(), key, down);
            EXPECT_TRUE (PanelOnScreen::handled());
            openings += opened() ? 1 : 0;
        };

        send (true);
        for (int i = 0; keys == Keys::held && i < 6; ++i)
            send (true);
        send (false);
        return openings;
    }

    /** Every parameter's value: what a key must leave as it was. */
    std::vector<float> everyValue (KovraProcessor& processor)
    {
        std::vector<float> values;
        for (auto* parameter : processor.getParameters())
            values.push_back (parameter->getValue());
        return values;
    }

    /** The IDs of the parameters whose values differ. */
    juce::String changedIds (KovraProcessor& processor, const std::vector<float>& before)
    {
        juce::StringArray ids;
        const auto& parameters = processor.getParameters();
        for (int i = 0; i < parameters.size() && i < (int) before.size(); ++i)
            if (parameters[i]->getValue() != before[(size_t) i])
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]))
                    ids.add (ranged->paramID + " " + juce::String (before[(size_t) i]) + " -> " + juce::String (parameters[i]->getValue()));
        return ids.joinIntoString (", ");
    }

    /** The notes the on-screen keyboard's state holds down. */
    int notesOn (KovraProcessor& processor)
    {
        int n = 0;
        for (int note = 0; note < 128; ++note)
            n += processor.keyboardState.isNoteOnForChannels (0xffff, note) ? 1 : 0;
        return n;
    }

    /** Every key a musician might try, each tapped, then held (down, six repeats, up). */
    const std::vector<std::pair<const char*, juce::KeyPress>>& everyKindOfKey()
    {
        static const std::vector<std::pair<const char*, juce::KeyPress>> keys {
            { "Return",        returnKey },
            { "Space",         juce::KeyPress (juce::KeyPress::spaceKey) },
            { "Escape",        juce::KeyPress (juce::KeyPress::escapeKey) },
            { "Left",          juce::KeyPress (juce::KeyPress::leftKey) },
            { "Right",         juce::KeyPress (juce::KeyPress::rightKey) },
            { "Up",            juce::KeyPress (juce::KeyPress::upKey) },
            { "Down",          juce::KeyPress (juce::KeyPress::downKey) },
            { "Tab",           juce::KeyPress (juce::KeyPress::tabKey) },
            { "a letter",      juce::KeyPress ('q', {}, 'q') },
            { "keypad Enter",  juce::KeyPress (dv::compat::keypadEnterKey()) },
            { "a keypad digit", juce::KeyPress (juce::KeyPress::numberPad1) },
        };
        return keys;
    }

    void hold (juce::Component& window, const juce::KeyPress& key)
    {
        xkeyboard::send (window, key, true);
        for (int i = 0; i < 6; ++i)
            xkeyboard::send (window, key, true);
        xkeyboard::send (window, key, false);
    }

    /** Opens a choice box's list with the pointer away from it (see
        xkeyboard::awayFromWindows). */
    void openListAwayFromPointer (juce::ComboBox& box)
    {
        const auto away = xkeyboard::awayFromWindows();
        xkeyboard::moveTo (away);
        ASSERT_TRUE (PanelOnScreen::handled());
        auto* modals = juce::ModalComponentManager::getInstance();
        const auto before = modals->getNumModalComponents();
        box.showPopup();
        ASSERT_TRUE (pumpMessagesUntil ([modals, before] { return modals->getNumModalComponents() > before; }));
        ASSERT_FALSE (juce::Component::getCurrentlyModalComponent()->getScreenBounds().contains (away)) << "the list lies under the pointer";
    }

    /** The value box under a knob. */
    juce::Label& valueBoxOf (juce::Slider& knob)
    {
        for (auto* child : knob.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return *label;

        static juce::Label none;
        ADD_FAILURE() << "the knob has no value box";
        return none;
    }
}

// The panel is played with the mouse. After a click on one of its controls,
// Return tapped or held clicks no button, steps no preset, throws no switch and
// opens no list, menu or window: none of them holds the keyboard focus, which
// would show no mark. (The name plate opens the browser with the caret in its
// search field, where Return loads the first match once and closes it.)
// Clicks and keys go through the X server as a mouse and a keyboard make them.
TEST (PanelKeys, AClickedControlAnswersNoKey)
{
    PanelOnScreen s;

    using Point = std::function<juce::Point<int> (KovraPanel&)>;
    const auto at = [] (auto member) -> Point { return [member] (KovraPanel& p) { return PanelOnScreen::middleOf (member (p)); }; };

    struct Row
    {
        const char* what;
        Point control;
        Point clickedFirst = {};     // a control clicked before it
    };

    const Row rows[] {
        { "the previous arrow", at ([] (KovraPanel& p) -> juce::Component& { return p.previousButton; }) },
        { "the next arrow",     at ([] (KovraPanel& p) -> juce::Component& { return p.nextButton; }) },
        { "the name plate",     at ([] (KovraPanel& p) -> juce::Component& { return p.presetPlate; }) },
        { "the quality list",   at ([] (KovraPanel& p) -> juce::Component& { return p.qualityChoice; }) },
        { "Perform",            at ([] (KovraPanel& p) -> juce::Component& { return p.performButton; }) },
        { "the theme",          at ([] (KovraPanel& p) -> juce::Component& { return p.themeButton; }) },
        { "Keyboard",           at ([] (KovraPanel& p) -> juce::Component& { return p.keyboardButton; }) },
        { "MIDI Learn",         at ([] (KovraPanel& p) -> juce::Component& { return p.midiLearnButton; }) },
        { "the mappings arrow", at ([] (KovraPanel& p) -> juce::Component& { return p.mappingsButton; }) },
        { "a drawer tab",       at ([] (KovraPanel& p) -> juce::Component& { return p.tabButtons[2]; }) },
        { "the header's ground after the next arrow",
          [] (KovraPanel& p) { return p.localPointToGlobal (juce::Point<int> (366, 48)); },
          at ([] (KovraPanel& p) -> juce::Component& { return p.nextButton; }) },
    };

    for (const auto& row : rows)
        for (const auto keys : { Keys::tapped, Keys::held })
        {
            SCOPED_TRACE (juce::String (row.what) + ", " + nameOf (keys));
            ASSERT_TRUE (s.closeEverything());
            s.processor->presetManager.loadPreset (PanelOnScreen::startPreset);
            s.panel().setDrawerTab (0);
            ASSERT_TRUE (PanelOnScreen::handled());

            if (row.clickedFirst)
            {
                s.click (row.clickedFirst (s.panel()));
                ASSERT_TRUE (PanelOnScreen::handled());
            }

            const auto before = seenOn (s);
            s.click (row.control (s.panel()));
            ASSERT_TRUE (PanelOnScreen::handled());
            const auto clicked = seenOn (s);
            const bool plate = std::string (row.what) == "the name plate";

            EXPECT_EQ (focusedPanelControl (s.panel()), nullptr) << "a control holds the focus";
            EXPECT_TRUE (row.clickedFirst || ! (clicked.sameSoundAndPanel (before) && clicked.modal == before.modal && clicked.browser == before.browser))
                << "the click did nothing: " << clicked.describe();

            const auto openings = pressReturn (s, keys, [&s, last = clicked] () mutable
            {
                const auto now = seenOn (s);
                const bool opened = now.modal > last.modal || (now.browser && ! last.browser);
                last = now;
                return opened;
            });

            const auto after = seenOn (s);
            EXPECT_EQ (openings, 0) << "the key opened a list, menu, alert or the browser";

            if (plate)
            {
                // The caret stands in the browser's search field: Return loads the
                // first match, "Init", and closes the browser, once.
                EXPECT_EQ (after.preset, 0);
                EXPECT_FALSE (after.browser);
                auto expected = clicked;
                expected.preset = 0;
                EXPECT_TRUE (after.sameSoundAndPanel (expected)) << after.describe();
            }
            else
            {
                EXPECT_TRUE (after.sameSoundAndPanel (clicked)) << "after the click: " << clicked.describe() << "\nafter the key: " << after.describe();
                EXPECT_LE (after.modal, clicked.modal);
                EXPECT_FALSE (after.browser);
            }
        }
}

// The browser opened while a key is down (the name plate clicked with Return or
// a letter held) hears nothing of that key, neither its repeats nor its going
// up; the same key pressed anew acts.
TEST (PanelKeys, TheBrowserOpenedWithAKeyDownIgnoresIt)
{
    PanelOnScreen s;

    struct Row
    {
        const char* what;
        juce::KeyPress key;
        juce::String typedAfter;    // the search text after a fresh press
        bool openAfter;             // the browser after a fresh press
        int presetAfter;
    };

    const Row rows[] {
        { "Return", returnKey,                          {},  false, 0 },
        { "a letter", juce::KeyPress ('a', {}, 'a'),    "a", true,  PanelOnScreen::startPreset },
        { "Escape", juce::KeyPress (juce::KeyPress::escapeKey), {}, false, PanelOnScreen::startPreset },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        ASSERT_TRUE (s.closeEverything());
        s.processor->presetManager.loadPreset (PanelOnScreen::startPreset);
        auto& browser = *s.panel().browser;
        browser.searchBox.clear();
        browser.updateFilter();
        ASSERT_TRUE (PanelOnScreen::handled());

        xkeyboard::send (s.editor(), row.key, true);
        ASSERT_TRUE (PanelOnScreen::handled());
        s.click (PanelOnScreen::middleOf (s.panel().presetPlate));
        ASSERT_TRUE (PanelOnScreen::handled());
        ASSERT_TRUE (browser.isVisible());
        ASSERT_TRUE (browser.searchBox.hasKeyboardFocus (false));

        for (int i = 0; i < 6; ++i)
        {
            xkeyboard::send (s.editor(), row.key, true);
            ASSERT_TRUE (PanelOnScreen::handled());
        }
        xkeyboard::send (s.editor(), row.key, false);
        ASSERT_TRUE (PanelOnScreen::handled());

        EXPECT_TRUE (browser.isVisible()) << "the held key closed the browser";
        EXPECT_EQ (browser.searchBox.getText(), "") << "the held key typed";
        EXPECT_EQ (s.processor->presetManager.current, PanelOnScreen::startPreset) << "the held key loaded a preset";

        // Pressed anew, the key does what it does in the search field.
        xkeyboard::tap (s.editor(), row.key);
        ASSERT_TRUE (PanelOnScreen::handled());
        EXPECT_EQ (browser.searchBox.getText(), row.typedAfter);
        EXPECT_EQ (browser.isVisible(), row.openAfter);
        EXPECT_EQ (s.processor->presetManager.current, row.presetAfter);
    }
}

// On the browser, Return acts once per press: held on its Save, it writes the
// preset once; held on the alert that Save opened, it answers the alert and
// does not click Save again when the focus comes back; held on a group's
// header (the keypad's Enter as well), it folds the group once, loads nothing
// and leaves the browser open.
TEST (PanelKeys, TheBrowsersReturnActsOncePerPress)
{
    PanelOnScreen s;

    struct Row
    {
        const char* what;
        bool folderBlocked;          // nothing can be written
        bool onHeader;               // a group's header selected, not Save clicked
        int saves;                   // Save's commands, the click's and the key's
        int changesByKey;            // folds or unfolds by the key
        juce::KeyPress key = returnKey;
    };

    const Row rows[] {
        { "Save, Return held",                              false, false, 2, 0 },
        { "Save where nothing can be written, Return held", true,  false, 1, 0 },
        { "another group's header, Return held",            false, true,  0, 1 },
        { "another group's header, the keypad's Enter held", false, true, 0, 1, juce::KeyPress (dv::compat::keypadEnterKey()) },
    };

    const auto folder = s.home.presetFolder();

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        ASSERT_TRUE (s.closeEverything());
        folder.deleteRecursively();
        s.panel().savePreset ("Mine", {});
        ASSERT_TRUE (folder.getChildFile ("Mine.kovra").existsAsFile());

        if (row.folderBlocked)
        {
            ASSERT_TRUE (folder.deleteRecursively());
            folder.replaceWithText ("not a folder");
        }

        auto& browser = *s.panel().browser;
        int saves = 0;
        const auto save = browser.source.save;
        browser.source.save = [&saves, save] { ++saves; save(); };

        s.click (PanelOnScreen::middleOf (s.panel().presetPlate));
        ASSERT_TRUE (PanelOnScreen::handled());
        ASSERT_TRUE (browser.isVisible());

        auto& list = browser.factoryList->box;

        if (row.onHeader)
        {
            // A group the current preset is not in: the fold must not load it.
            const auto& rowsShown = browser.factoryList->rows;
            const auto currentGroup = browser.source.categoryOf (browser.currentIndex());
            const auto header = std::find_if (rowsShown.begin(), rowsShown.end(),
                                              [&currentGroup] (const ui::PresetBrowser::Row& r) { return r.isHeader && r.key != currentGroup; });
            ASSERT_NE (header, rowsShown.end());
            list.grabKeyboardFocus();
            list.selectRow ((int) std::distance (rowsShown.begin(), header));
        }
        else
        {
            ASSERT_TRUE (browser.saveButton.isEnabled());
            s.click (PanelOnScreen::middleOf (browser.saveButton));
        }
        ASSERT_TRUE (PanelOnScreen::handled());

        const auto folded = [&browser] { return browser.collapsedCategories; };
        auto lastFolded = folded();
        int changes = 0;
        const auto presetBefore = s.processor->presetManager.current;
        pressReturn (s, Keys::held, [&]
        {
            changes += folded() != lastFolded ? 1 : 0;
            lastFolded = folded();
            return false;
        }, row.key);

        EXPECT_EQ (saves, row.saves);
        EXPECT_EQ (changes, row.changesByKey);

        if (row.onHeader)
        {
            EXPECT_EQ (s.processor->presetManager.current, presetBefore) << "the fold loaded a preset";
            EXPECT_TRUE (browser.isVisible()) << "the fold closed the browser";
        }

        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << "an alert is left open";

        browser.source.save = save;
        folder.deleteRecursively();
    }
}

// Typing and moving keep their repeats: a letter held in the browser's search
// field types it again and again, Backspace held deletes as many, Down held
// walks down the list.
TEST (PanelKeys, TypingAndMovingKeepTheirRepeats)
{
    PanelOnScreen s;
    auto& browser = *s.panel().browser;
    browser.searchBox.clear();
    s.click (PanelOnScreen::middleOf (s.panel().presetPlate));
    ASSERT_TRUE (PanelOnScreen::handled());
    ASSERT_TRUE (browser.searchBox.hasKeyboardFocus (false));

    const auto hold = [&s] (const juce::KeyPress& key, int repeats)
    {
        xkeyboard::send (s.editor(), key, true);
        for (int i = 0; i < repeats; ++i)
            xkeyboard::send (s.editor(), key, true);
        xkeyboard::send (s.editor(), key, false);
        return PanelOnScreen::handled();
    };

    ASSERT_TRUE (hold (juce::KeyPress ('e', {}, 'e'), 5));
    EXPECT_EQ (browser.searchBox.getText(), "eeeeee");
    ASSERT_TRUE (hold (juce::KeyPress (juce::KeyPress::backspaceKey), 3));
    EXPECT_EQ (browser.searchBox.getText(), "ee");

    browser.searchBox.clear();
    browser.collapsedCategories.clear();
    browser.updateFilter();
    auto& list = browser.factoryList->box;
    ASSERT_GT (browser.factoryList->getNumRows(), 8);
    list.grabKeyboardFocus();
    list.selectRow (0);
    ASSERT_TRUE (hold (juce::KeyPress (juce::KeyPress::downKey), 3));
    EXPECT_EQ (list.getSelectedRow(), 4);
    EXPECT_TRUE (browser.isVisible());
}

// No button or choice box of the panel takes the keyboard focus, by a click or
// by Tab, nor does anything else but the on-screen keyboard by a click,
// wherever the panel stands (each drawer, the Perform page, the keyboard
// shown); the browser's controls do, and wear a mark when they have it.
TEST (PanelKeys, NoPanelControlTakesTheKeyboardFocus)
{
    PresetHome home;
    auto processor = paneltest::makeProcessor();
    paneltest::OpenEditor open { *processor };

    const auto check = [] (KovraPanel& panel, const juce::String& where)
    {
        SCOPED_TRACE (where);
        int controls = 0;

        std::function<void (juce::Component&)> walk = [&] (juce::Component& c)
        {
            for (auto* child : c.getChildren())
            {
                const bool control = dynamic_cast<juce::Button*> (child) != nullptr || dynamic_cast<juce::ComboBox*> (child) != nullptr;
                const bool inBrowser = panel.browser->isParentOf (child);

                if (control)
                {
                    ++controls;
                    EXPECT_EQ (child->getWantsKeyboardFocus(), inBrowser) << child->getName() << " " << typeid (*child).name();
                    EXPECT_EQ (child->getMouseClickGrabsKeyboardFocus(), inBrowser) << child->getName() << " " << typeid (*child).name();
                }
                else if (! inBrowser && child != panel.browser.get() && child != &panel.keyboard)
                {
                    // Nothing else takes it by a click either, the knobs' value
                    // boxes among them: a click opens a box's editor, which takes it.
                    EXPECT_FALSE (child->getWantsKeyboardFocus() && child->getMouseClickGrabsKeyboardFocus())
                        << child->getName() << " " << typeid (*child).name();
                }

                walk (*child);
            }
        };

        walk (panel);
        EXPECT_GT (controls, 100);
    };

    auto& panel = open.panel();
    for (int tab = 0; tab < KovraPanel::numTabs; ++tab)
    {
        panel.setDrawerTab (tab);
        check (panel, "drawer " + juce::String (tab));
    }
    panel.showPerform (true);
    check (panel, "Perform");
    panel.showPerform (false);
    for (int page = 0; page < 4; ++page)
    {
        panel.patchBay.setModulationPage (page);
        check (panel, "modulation page " + juce::String (page));
    }

    // A new panel for another theme is built the same way.
    open.editor->nextTheme();
    check (open.panel(), "after a theme change");
}

// After a click on something that takes no keys, and after whatever had the
// keys is closed or hidden, no key changes the sound or opens anything: the
// keys reach nothing, since nothing there would show that it hears them. Every
// kind of key, tapped and held, after each way of getting there; the oracle is
// every parameter's value, the notes held, and what is open.
TEST (PanelKeys, NoKeyActsAfterAClickOnWhatTakesNoKeys)
{
    PanelOnScreen s;
    auto& panel = s.panel();
    auto& editor = s.editor();

    using Point = juce::Point<int>;
    const auto centre = [] (juce::Component& c) { return PanelOnScreen::middleOf (c); };
    const auto click = [&s] (Point p) { s.click (p); return PanelOnScreen::handled(); };
    const auto tap = [&s] (const juce::KeyPress& key) { xkeyboard::tap (s.editor(), key); return PanelOnScreen::handled(); };
    const auto escape = juce::KeyPress (juce::KeyPress::escapeKey);

    auto& op1 = *panel.operatorsDrawer.strips[0];
    auto& op2 = *panel.operatorsDrawer.strips[1];
    const auto aHole = [&panel]
    {
        auto& board = panel.patchBay.getModulationBoard();
        for (int row = 0; row < board.getModel()->getNumRows(); ++row)
            for (int column = 0; column < board.getModel()->getNumColumns(); ++column)
                if (board.getModel()->hasHole (row, column))
                    return board.localPointToGlobal (board.cellBounds ({ row, column }).getCentre().roundToInt());
        return Point();
    };
    const auto openBrowser = [&] { return click (centre (panel.presetPlate)) && panel.browser->isVisible(); };
    const auto tab = [&] (int i) { return click (centre (panel.tabButtons[(size_t) i])); };

    struct Target
    {
        const char* what;
        std::function<bool()> act;       // the clicks that lead there
        std::function<void()> after = {};
    };

    const Target targets[] {
        { "the header's ground",      [&] { return click (panel.localPointToGlobal (Point (366, 48))); } },
        { "a modulation pin",         [&] { return click (aHole()); } },
        { "a source row",             [&] { return click (centre (panel.patchBay.getSourceDisplays())); } },
        { "the algorithm diagram",    [&] { return click (centre (panel.patchBay.getDiagram())); } },
        { "an envelope display",      [&] { return click (op1.envelope.localPointToGlobal (Point (3, 3))); } },
        { "a wave display",           [&] { return click (centre (op1.waveform)); } },
        { "OP1 RATIO",                [&] { return click (centre (op1.ratio.knob)); } },
        { "a fader's readout",        [&] { return click (op1.level.localPointToGlobal (op1.level.readoutBounds().getCentre().roundToInt())); } },
        { "a closed choice box",      [&] { return click (centre (panel.patchBay.getAlgorithmBox())) && tap (escape); } },
        { "the browser closed by Close",  [&] { return openBrowser() && click (centre (panel.browser->closeButton)); } },
        { "the browser closed by Escape", [&] { return openBrowser() && tap (escape); } },
        { "the browser closed by a click outside",
          [&] { return openBrowser() && click (panel.localPointToGlobal (Point (1100, 700))); } },
        { "the browser closed by a load with Return", [&] { return openBrowser() && tap (returnKey); } },
        { "the browser closed by a double-click on a preset",
          [&]
          {
              if (! openBrowser())
                  return false;
              auto& list = panel.browser->factoryList->box;
              const auto& rows = panel.browser->factoryList->rows;
              const auto preset = (int) std::distance (rows.begin(), std::find_if (rows.begin(), rows.end(), [] (const auto& r) { return ! r.isHeader; }));
              const auto at = list.localPointToGlobal (list.getRowPosition (preset, true).getCentre());
              s.click (at);
              s.click (at);
              return PanelOnScreen::handled();
          } },
        { "the keyboard hidden after a click on it",
          [&]
          {
              return click (centre (panel.keyboardButton)) && panel.keyboard.isVisible()
                  && click (centre (panel.keyboard)) && click (centre (panel.keyboardButton)) && ! panel.keyboard.isVisible();
          } },
        { "the window given the focus",
          [&]
          {
              xkeyboard::unfocus();
              if (! PanelOnScreen::handled())
                  return false;
              xkeyboard::focus (editor);
              return PanelOnScreen::handled();
          } },
        { "OP2 RATIO, then the next arrow", [&] { return click (centre (op2.ratio.knob)) && click (centre (panel.nextButton)); } },
        { "the LFO 1 display",        [&] { return tab (2) && click (centre (panel.lfosDrawer.strips[7]->view)); } },
        { "the ENV 1 display",        [&] { return tab (3) && click (centre (panel.envelopesDrawer.envelopes[0]->display)); } },
        { "the VOICE drawer's ground", [&] { return tab (5) && click (panel.voiceDrawer.localPointToGlobal (Point (2, panel.voiceDrawer.getHeight() - 3))); } },
        { "the joystick",             [&] { return click (centre (panel.performButton)) && click (centre (panel.performPage.joystick)); } },
        { "the scope",                [&] { return click (centre (panel.performButton)) && click (centre (*panel.performPage.display)); } },
        { "a knob in MIDI Learn",     [&] { return click (centre (panel.midiLearnButton)) && click (centre (op1.ratio.knob)); },
                                      [&] { click (centre (panel.midiLearnButton)); } },
    };

    for (const auto& target : targets)
    {
        SCOPED_TRACE (target.what);
        ASSERT_TRUE (s.closeEverything());
        s.processor->presetManager.loadPreset (PanelOnScreen::startPreset);
        panel.showPerform (false);
        panel.setDrawerTab (0);
        ASSERT_TRUE (PanelOnScreen::handled());

        ASSERT_TRUE (target.act()) << "could not get there";
        ASSERT_EQ (panel.browser->isVisible(), false);
        ASSERT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        EXPECT_TRUE (focused == nullptr || ! editor.isParentOf (focused))
            << "the focus rests on " << typeid (*focused).name() << " \"" << focused->getName() << "\", which shows no mark";

        const auto values = everyValue (*s.processor);
        const auto preset = s.processor->presetManager.current;

        for (const auto& [name, key] : everyKindOfKey())
            for (const bool held : { false, true })
            {
                SCOPED_TRACE (juce::String (name) + (held ? " held" : " tapped"));

                if (held)
                    hold (editor, key);
                else
                    xkeyboard::tap (editor, key);

                ASSERT_TRUE (PanelOnScreen::handled());
                EXPECT_EQ (changedIds (*s.processor, values), "");
                EXPECT_EQ (s.processor->presetManager.current, preset);
                EXPECT_EQ (notesOn (*s.processor), 0);
                EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << "the key opened a list, menu or alert";
                EXPECT_FALSE (panel.browser->isVisible()) << "the key opened the browser";

                if (HasFailure())
                {
                    juce::PopupMenu::dismissAllActiveMenus();
                    panel.browser->setVisible (false);
                    ASSERT_TRUE (PanelOnScreen::handled());
                    s.processor->presetManager.loadPreset (preset);
                    for (int i = 0; i < s.processor->getParameters().size(); ++i)
                        s.processor->getParameters()[i]->setValueNotifyingHost (values[(size_t) i]);
                }
            }

        if (target.after)
            target.after();
        if (HasFatalFailure())
            return;
    }
}

// A knob's value box takes keys only while its editor is open, with the caret
// showing: there the arrows move the caret, Tab leads nowhere else, Return
// takes the typed value and Escape drops it; once it is closed, no key reaches
// the knob.
TEST (PanelKeys, AValueBoxTakesKeysOnlyWhileItsEditorIsOpen)
{
    PanelOnScreen s;
    auto& panel = s.panel();
    auto& editor = s.editor();
    auto& knob = panel.operatorsDrawer.strips[0]->ratio.knob;
    auto& box = valueBoxOf (knob);
    auto* ratio = s.processor->parameterTree.getParameter ("op1ratio");
    ASSERT_NE (ratio, nullptr);

    const auto openedEditor = [&box]
    {
        auto* focused = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
        return focused != nullptr && focused == box.getCurrentTextEditor() ? focused : nullptr;
    };
    const auto key = [] (int code) { return juce::KeyPress (code); };
    auto& otherKnob = panel.operatorsDrawer.strips[1]->ratio.knob;
    // The window has lost the focus, and the framework has heard of it.
    const auto awayFromWindow = [&editor]
    {
        ASSERT_TRUE (PanelOnScreen::handled());
        ASSERT_TRUE (pumpMessagesUntil ([&editor] { return ! editor.getPeer()->isFocused(); }));
        ASSERT_TRUE (PanelOnScreen::handled());
    };

    struct Step
    {
        const char* what;
        std::function<void()> keys;
        bool editorOpen;
        std::function<bool()> valueAsExpected;
    };

    ASSERT_TRUE (s.closeEverything());
    const auto start = ratio->getValue();
    const auto same = [&] { return ratio->getValue() == start; };
    const auto ratioIs = [&] (float r) { return [&, r] { return std::abs (ratio->convertFrom0to1 (ratio->getValue()) - r) < 1.0e-4f; }; };
    const auto three = ratioIs (3.0f), five = ratioIs (5.0f), six = ratioIs (6.0f), seven = ratioIs (7.0f);
    const auto typedIntoTheBox = [&] (char digit)
    {
        xkeyboard::focus (editor);
        s.click (PanelOnScreen::middleOf (box));
        ASSERT_TRUE (PanelOnScreen::handled());
        xkeyboard::tap (editor, juce::KeyPress (digit, {}, digit));
        ASSERT_TRUE (PanelOnScreen::handled());
        ASSERT_NE (openedEditor(), nullptr);
    };
    using xkeyboard::SetAside;

    const Step steps[] {
        { "the box clicked",           [&] { s.click (PanelOnScreen::middleOf (box)); }, true, same },
        { "Left and Right held",       [&] { hold (editor, key (juce::KeyPress::leftKey)); hold (editor, key (juce::KeyPress::rightKey)); }, true, same },
        { "Up and Down",               [&] { xkeyboard::tap (editor, key (juce::KeyPress::upKey)); xkeyboard::tap (editor, key (juce::KeyPress::downKey)); }, true, same },
        { "Tab",                       [&] { xkeyboard::tap (editor, key (juce::KeyPress::tabKey)); }, true, same },
        { "3 typed, then Escape",      [&] { xkeyboard::tap (editor, juce::KeyPress ('3', {}, '3')); xkeyboard::tap (editor, key (juce::KeyPress::escapeKey)); }, false, same },
        { "Right and Up after it closed", [&] { hold (editor, key (juce::KeyPress::rightKey)); xkeyboard::tap (editor, key (juce::KeyPress::upKey)); }, false, same },
        { "the box clicked again",     [&] { s.click (PanelOnScreen::middleOf (box)); }, true, same },
        // The musician turns to another program and back: the editor is still
        // open, and takes the digits typed then.
        { "the window's focus taken by another program, then given back",
                                       [&] { xkeyboard::unfocus(); awayFromWindow(); xkeyboard::focus (editor); }, true, same },
        { "3 typed, then Return",      [&] { xkeyboard::tap (editor, juce::KeyPress ('3', {}, '3')); xkeyboard::tap (editor, returnKey); }, false, three },
        { "Right and Down after it closed", [&] { hold (editor, key (juce::KeyPress::rightKey)); xkeyboard::tap (editor, key (juce::KeyPress::downKey)); }, false, three },
        // Away from the window, a click on another knob still ends it.
        { "the box clicked, the window's focus taken away, another knob clicked",
                                       [&] { s.click (PanelOnScreen::middleOf (box)); ASSERT_TRUE (PanelOnScreen::handled()); xkeyboard::unfocus(); awayFromWindow();
                                             s.click (PanelOnScreen::middleOf (otherKnob)); }, false, three },
        // Minimising the window is no turn to another window: it ends the edit,
        // setting what was typed, and the window shown again has it closed.
        { "the box clicked, 5 typed, the window minimised",
                                       [&] { typedIntoTheBox ('5'); xkeyboard::minimise (editor); }, false, five },
        { "the window shown again",    [&] { xkeyboard::restore (editor); }, false, five },
        // A window manager that marks a minimised window tells it from one it
        // took off the screen as the musician went to another desktop: that is
        // a turn away like any other, and the editor is open on coming back.
        { "the box clicked, 6 typed, the window's desktop left and come back to",
                                       [&] { typedIntoTheBox ('6'); xkeyboard::setAsideByStandardWindowManager (editor, SetAside::otherDesktop);
                                             awayFromWindow(); xkeyboard::restore (editor); }, true, five },
        { "Return after it",           [&] { xkeyboard::tap (editor, returnKey); }, false, six },
        { "the box clicked, 7 typed, the window minimised by that window manager",
                                       [&] { typedIntoTheBox ('7'); xkeyboard::setAsideByStandardWindowManager (editor, SetAside::minimised); }, false, seven },
        { "the window shown again by it", [&] { xkeyboard::restore (editor); }, false, seven },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.keys();
        ASSERT_TRUE (PanelOnScreen::handled());
        EXPECT_TRUE (pumpMessagesUntil ([&] { return (openedEditor() != nullptr) == step.editorOpen; }))
            << "the editor " << (step.editorOpen ? "closed, or without the keys" : "still open");
        EXPECT_EQ (box.isBeingEdited(), step.editorOpen);
        EXPECT_TRUE (step.valueAsExpected()) << "OP1 RATIO " << ratio->getCurrentValueAsText();

        if (! step.editorOpen)
        {
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            EXPECT_TRUE (focused == nullptr || ! editor.isParentOf (focused)) << "the focus rests on " << typeid (*focused).name();
        }
    }
}

// While a choice box's list is open, Left and Right change nothing and Escape
// leaves the value as it was; a pick (Return on the highlighted item) changes it.
TEST (PanelKeys, AnOpenListChangesOnlyByAPick)
{
    PanelOnScreen s;
    auto& panel = s.panel();
    auto& editor = s.editor();
    auto& op1 = *panel.operatorsDrawer.strips[0];
    auto& envelopeType = *panel.operatorEnvelopesDrawer.strips[0];

    struct Row
    {
        const char* what;
        int tab;
        std::function<juce::ComboBox&()> box;
    };

    const Row rows[] {
        { "the algorithm",          0, [&]() -> juce::ComboBox& { return panel.patchBay.getAlgorithmBox(); } },
        { "OP1's wave",             0, [&]() -> juce::ComboBox& { return op1.wave; } },
        { "the oversampling",       0, [&]() -> juce::ComboBox& { return panel.qualityChoice; } },
        { "OP1's ratio mode",       0, [&]() -> juce::ComboBox& { return op1.ratioMode; } },
        { "OP1's envelope type",    1, [&]() -> juce::ComboBox& { return envelopeType.typeMenu; } },
    };

    const auto listOpen = [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; };
    const auto press = [&editor] (int code, bool held)
    {
        if (held)
            hold (editor, juce::KeyPress (code));
        else
            xkeyboard::tap (editor, juce::KeyPress (code));
        return PanelOnScreen::handled();
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        ASSERT_TRUE (s.closeEverything());
        panel.setDrawerTab (row.tab);
        auto& box = row.box();
        const auto before = everyValue (*s.processor);
        const auto selected = box.getSelectedId();

        s.click (PanelOnScreen::middleOf (box));
        ASSERT_TRUE (PanelOnScreen::handled());
        ASSERT_TRUE (pumpMessagesUntil (listOpen));

        for (const auto& [code, held] : std::initializer_list<std::pair<int, bool>> {
                 { juce::KeyPress::rightKey, false }, { juce::KeyPress::leftKey, false }, { juce::KeyPress::rightKey, true },
                 { juce::KeyPress::leftKey, true }, { juce::KeyPress::rightKey, false } })
        {
            ASSERT_TRUE (press (code, held));
            EXPECT_EQ (changedIds (*s.processor, before), "") << "behind the open list";
            EXPECT_EQ (box.getSelectedId(), selected);
        }

        ASSERT_TRUE (listOpen());
        ASSERT_TRUE (press (juce::KeyPress::escapeKey, false));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! listOpen(); }));
        EXPECT_EQ (changedIds (*s.processor, before), "");
        EXPECT_EQ (box.getSelectedId(), selected);

        // A pick still changes it: the next item, highlighted and taken by Return.
        openListAwayFromPointer (box);
        ASSERT_TRUE (pumpMessagesUntil (listOpen));
        ASSERT_TRUE (press (juce::KeyPress::downKey, false));
        ASSERT_TRUE (press (juce::KeyPress::returnKey, false));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! listOpen(); }));
        // The box takes the pick a moment after the list has closed.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return box.getSelectedId() != selected; })) << "Return took no pick";
    }
}

// When the window system's focus reaches the window late, after the search
// field or the on-screen keyboard took the keyboard focus, and the framework's
// window has no note of what had it, the focus stays where the panel put it:
// the field types, the keyboard plays.
TEST (PanelKeys, AWindowFocusedLateLeavesTheFocusWhereThePanelPutIt)
{
    PanelOnScreen s;
    auto& panel = s.panel();
    auto& editor = s.editor();
    auto* peer = editor.getPeer();
    ASSERT_NE (peer, nullptr);

    /** The window's note of what had the focus when it last lost it, made
        to name nothing: a component focused when the loss is told, then gone. */
    const auto forgetLastFocused = [&]
    {
        auto gone = std::make_unique<juce::TextEditor>();
        editor.addAndMakeVisible (*gone);
        gone->setBounds (0, 0, 10, 10);
        gone->grabKeyboardFocus();
        peer->handleFocusLoss();
        gone.reset();
    };

    struct Row
    {
        const char* what;
        std::function<juce::Component&()> takes;       // clicked, and must keep the focus
        juce::KeyPress key;
        std::function<bool()> keyHeard;
    };

    const Row rows[] {
        { "the browser's search field", [&]() -> juce::Component& { return panel.presetPlate; }, juce::KeyPress ('e', {}, 'e'),
          [&] { return panel.browser->searchBox.getText() == "e"; } },
        { "the on-screen keyboard", [&]() -> juce::Component& { return panel.keyboard; }, juce::KeyPress ('a', {}, 'a'),
          [&] { return notesOn (*s.processor) == 1; } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        ASSERT_TRUE (s.closeEverything());
        panel.browser->searchBox.clear();

        if (&row.takes() == &panel.keyboard && ! panel.keyboard.isVisible())
        {
            s.click (PanelOnScreen::middleOf (panel.keyboardButton));
            ASSERT_TRUE (PanelOnScreen::handled());
        }

        forgetLastFocused();
        s.click (PanelOnScreen::middleOf (row.takes()));
        ASSERT_TRUE (PanelOnScreen::handled());
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        ASSERT_NE (focused, nullptr);

        // The focus-in the window system sends late, handled as the framework does.
        peer->handleFocusGain();
        ASSERT_TRUE (PanelOnScreen::handled());
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), focused);

        xkeyboard::send (editor, row.key, true);
        ASSERT_TRUE (PanelOnScreen::handled());
        EXPECT_TRUE (row.keyHeard());
        xkeyboard::send (editor, row.key, false);
        ASSERT_TRUE (PanelOnScreen::handled());
        EXPECT_EQ (notesOn (*s.processor), 0);
    }
}

// While the browser is open, Tab goes round its own controls, each showing
// that it has the focus, and never to what lies under it; Escape then closes it.
TEST (PanelKeys, TabGoesRoundTheBrowserWhileItIsOpen)
{
    PanelOnScreen s;
    auto& panel = s.panel();
    auto& browser = *panel.browser;
    ASSERT_TRUE (s.openBrowser());

    std::set<juce::Component*> visited;
    for (int i = 0; i < 16; ++i)
    {
        xkeyboard::tap (s.editor(), juce::KeyPress (juce::KeyPress::tabKey));
        ASSERT_TRUE (PanelOnScreen::handled());
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        ASSERT_NE (focused, nullptr);
        EXPECT_TRUE (browser.isParentOf (focused)) << "Tab " << i + 1 << " went to " << typeid (*focused).name();
        visited.insert (focused);
    }

    EXPECT_TRUE (visited.count (&browser.factoryList->box) + visited.count (&browser.userList->box) == 2) << "a list was passed by";
    EXPECT_EQ (visited.count (&browser.searchBox), 1u);

    xkeyboard::tap (s.editor(), juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (PanelOnScreen::handled());
    EXPECT_FALSE (browser.isVisible()) << "Escape did not close the browser";
}

// A click that reaches another editor's window leaves this editor's search
// field its keys: only the window system moves the focus between windows,
// and what the musician gave the keys to in this one keeps them.
TEST (PanelKeys, AClickInAnotherEditorLeavesThisOnesFieldItsKeys)
{
    PanelOnScreen s;
    auto& field = s.panel().browser->searchBox;
    ASSERT_TRUE (s.openBrowser());

    auto processor = paneltest::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    paneltest::OpenEditor other (*processor);
    other.editor->setTopLeftPosition (0, 600);
    other.editor->addToDesktop (0);
    other.editor->setVisible (true);
    ASSERT_TRUE (PanelOnScreen::handled());

    // A click on the other editor's knob, told to its window directly: the
    // window system's own move of the focus stays out of it.
    auto* peer = other.editor->getPeer();
    ASSERT_NE (peer, nullptr);
    auto& knob = other.panel().operatorsDrawer.strips[0]->ratio.knob;
    const auto at = peer->globalToLocal (knob.getScreenBounds().getCentre().toFloat());
    const auto time = juce::Time::getMillisecondCounter();
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys::currentModifiers,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    juce::ModifierKeys::currentModifiers = {};
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys::currentModifiers,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time + 20);
    ASSERT_TRUE (PanelOnScreen::handled());

    EXPECT_TRUE (field.hasKeyboardFocus (false)) << "the other editor took the keys from this one's field";
}

// A click on a row of a list that has the keys leaves them with the list: Down
// then moves its highlight, as before the click.
TEST (PanelKeys, AClickOnAListRowLeavesTheKeysWithTheList)
{
    PanelOnScreen s;
    auto& browser = *s.panel().browser;
    auto& list = browser.factoryList->box;
    ASSERT_TRUE (s.openBrowser());

    list.grabKeyboardFocus();
    ASSERT_TRUE (list.hasKeyboardFocus (false));

    const auto& rows = browser.factoryList->rows;
    const auto preset = (int) std::distance (rows.begin(), std::find_if (rows.begin(), rows.end(), [] (const auto& r) { return ! r.isHeader; }));
    ASSERT_LT (preset + 1, (int) rows.size());
    s.click (list.localPointToGlobal (list.getRowPosition (preset, true).getCentre()));
    ASSERT_TRUE (PanelOnScreen::handled());
    ASSERT_TRUE (browser.isVisible()) << "a click loads a preset and leaves the browser open";
    EXPECT_TRUE (list.hasKeyboardFocus (false)) << "the click took the keys from the list";

    const auto selected = list.getSelectedRow();
    xkeyboard::tap (s.editor(), juce::KeyPress (juce::KeyPress::downKey));
    ASSERT_TRUE (PanelOnScreen::handled());
    EXPECT_GT (list.getSelectedRow(), selected) << "Down did not move the list's highlight";
}

// The save dialog's category list, like the panel's lists, changes only by a
// pick: while it is open, Right and Left change nothing, Escape leaves the
// category offered, and the preset is saved with it; a pick then changes it.
TEST (PanelKeys, TheSaveDialogsCategoryListChangesOnlyByAPick)
{
    PanelOnScreen s;
    auto& panel = s.panel();
    auto& store = s.processor->presetManager;
    const auto modals = [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); };

    struct Round
    {
        const char* what;
        const char* name;
        bool pick;
    };

    for (const auto& round : { Round { "Right and Left, then Escape", "Kept", false }, Round { "a pick", "Picked", true } })
    {
        SCOPED_TRACE (round.what);
        ASSERT_TRUE (s.closeEverything());
        s.click (PanelOnScreen::middleOf (panel.saveButton));
        ASSERT_TRUE (PanelOnScreen::handled());
        auto* dialog = panel.presetCommands.getSaveDialog();
        ASSERT_NE (dialog, nullptr);
        ASSERT_TRUE (pumpMessagesUntil ([dialog] { return dialog->getTextEditor (SavePresetDialog::nameFieldName)->hasKeyboardFocus (false); }));
        dialog->getTextEditor (SavePresetDialog::nameFieldName)->setText (round.name);

        auto* box = dialog->categoryBox();
        ASSERT_NE (box, nullptr);
        const auto offered = box->getSelectedItemIndex();
        const auto categoryAt = [&store] (int i) { return store.config.categories[(size_t) i].key; };

        s.click (PanelOnScreen::middleOf (*box));
        ASSERT_TRUE (PanelOnScreen::handled());
        ASSERT_TRUE (pumpMessagesUntil ([&] { return modals() == 2; })) << "the list did not open";

        const auto press = [dialog] (int code, bool held)
        {
            if (held)
                hold (*dialog, juce::KeyPress (code));
            else
                xkeyboard::tap (*dialog, juce::KeyPress (code));
            return PanelOnScreen::handled();
        };

        if (round.pick)
        {
            ASSERT_TRUE (press (juce::KeyPress::escapeKey, false));
            ASSERT_TRUE (pumpMessagesUntil ([&] { return modals() == 1; }));
            openListAwayFromPointer (*box);
            ASSERT_TRUE (pumpMessagesUntil ([&] { return modals() == 2; }));
            ASSERT_TRUE (press (juce::KeyPress::downKey, false));
            ASSERT_TRUE (press (juce::KeyPress::returnKey, false));
            ASSERT_TRUE (pumpMessagesUntil ([&] { return modals() == 1; }));
            EXPECT_TRUE (pumpMessagesUntil ([&] { return box->getSelectedItemIndex() == offered + 1; })) << "Return took no pick";
        }
        else
        {
            for (const auto& [code, held] : std::initializer_list<std::pair<int, bool>> {
                     { juce::KeyPress::rightKey, false }, { juce::KeyPress::rightKey, false }, { juce::KeyPress::leftKey, false },
                     { juce::KeyPress::rightKey, true }, { juce::KeyPress::leftKey, true } })
            {
                ASSERT_TRUE (press (code, held));
                EXPECT_EQ (box->getSelectedItemIndex(), offered) << "behind the open list";
            }

            ASSERT_EQ (modals(), 2) << "the arrows closed the list";
            ASSERT_TRUE (press (juce::KeyPress::escapeKey, false));
            ASSERT_TRUE (pumpMessagesUntil ([&] { return modals() == 1; }));
            EXPECT_EQ (box->getSelectedItemIndex(), offered);
        }

        const auto chosen = box->getSelectedItemIndex();
        ASSERT_TRUE (press (juce::KeyPress::returnKey, false));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return modals() == 0; }));
        EXPECT_EQ (store.currentName, round.name);
        EXPECT_EQ (store.currentCategory, categoryAt (chosen));
        EXPECT_EQ (store.currentCategory, categoryAt (round.pick ? offered + 1 : offered));
    }
}

// A save from the browser that fails says why in an alert; once the alert is
// closed the keys are the browser's again, wherever the pointer rests, and
// Escape closes it. Without a window manager nobody else gives the window its
// focus back. In the standalone application as in a host.
TEST (PanelKeys, TheBrowserHasTheKeysBackAfterAFailedSave)
{
    const std::pair<const char*, juce::AudioProcessor::WrapperType> kinds[] {
        { "the standalone application", juce::AudioProcessor::wrapperType_Standalone },
        { "a host", juce::AudioProcessor::wrapperType_VST3 },
    };

    for (const auto& [where, type] : kinds)
    {
        SCOPED_TRACE (where);
        PresetHome home;
        home.write ("Mine.kovra", "<KovraPreset version=\"2\"/>");
        auto processor = paneltest::makeProcessor (type);
        auto& store = processor->presetManager;
        store.refreshUserPresets();
        ASSERT_TRUE (store.loadPreset ((int) store.factory.size()));
        ASSERT_EQ (store.currentName, "Mine");
        processor->uiScale.store (0.8f);
        paneltest::OpenEditor open (*processor);
        auto& editor = *open.editor;
        editor.addToDesktop (0);
        editor.setVisible (true);
        xkeyboard::ReleasedAtEnd released;
        xkeyboard::focus (editor);
        ASSERT_TRUE (PanelOnScreen::handled());
        auto& browser = *open.panel().browser;

        // Nothing can be written: the folder is a file.
        home.presetFolder().deleteRecursively();
        home.presetFolder().replaceWithText ("not a folder");

        xkeyboard::click (PanelOnScreen::middleOf (open.panel().presetPlate));
        ASSERT_TRUE (PanelOnScreen::handled());
        ASSERT_TRUE (browser.isVisible() && browser.saveButton.isEnabled());
        xkeyboard::click (PanelOnScreen::middleOf (browser.saveButton));
        const auto alert = [] { return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()); };
        ASSERT_TRUE (pumpMessagesUntil ([&] { return alert() != nullptr && alert()->getName() == "Couldn't Save Preset"; }));
        ASSERT_TRUE (PanelOnScreen::handled());

        xkeyboard::tap (*alert(), returnKey);
        ASSERT_TRUE (pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; })) << "Return left the alert open";
        EXPECT_TRUE (pumpMessagesUntil ([&editor] { return editor.getPeer()->isFocused(); })) << "the window did not get its focus back";

        // Escape where the window system sends it, the pointer off the window.
        const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
        xkeyboard::moveTo ({ screen.getRight() - 1, screen.getBottom() - 1 });
        ASSERT_TRUE (PanelOnScreen::handled());
        xkeyboard::sendWhereFocused (juce::KeyPress (juce::KeyPress::escapeKey), true);
        xkeyboard::sendWhereFocused (juce::KeyPress (juce::KeyPress::escapeKey), false);
        ASSERT_TRUE (PanelOnScreen::handled());
        EXPECT_TRUE (pumpMessagesUntil ([&browser] { return ! browser.isVisible(); })) << "Escape did not close the browser";
    }
}

// A window of the framework's that takes the keys over the panel (an alert)
// and goes again before the window system's word of either reaches the
// framework (a Return typed at once on a busy machine): the framework never
// hears that the panel's window lost the focus and got it back, and the keys
// are the search field's again all the same.
TEST (PanelKeys, AWindowGoneBeforeItsFocusWasToldLeavesTheKeysWhereTheyWere)
{
    PanelOnScreen s;
    auto& field = s.panel().browser->searchBox;
    ASSERT_TRUE (s.openBrowser());

    {
        juce::TextEditor window;
        window.setBounds (100, 100, 200, 30);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        window.grabKeyboardFocus();
        ASSERT_TRUE (window.hasKeyboardFocus (false));
    }

    ASSERT_TRUE (PanelOnScreen::handled());
    EXPECT_TRUE (pumpMessagesUntil ([&field] { return field.hasKeyboardFocus (false); })) << "the field did not get the keys back";
    xkeyboard::sendWhereFocused (juce::KeyPress ('q', {}, 'q'), true);
    xkeyboard::sendWhereFocused (juce::KeyPress ('q', {}, 'q'), false);
    ASSERT_TRUE (PanelOnScreen::handled());
    EXPECT_TRUE (pumpMessagesUntil ([&field] { return field.getText() == "q"; })) << "the field reads \"" << field.getText() << "\"";
}
