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
    int pressReturn (PanelOnScreen& s, Keys keys, Opened&& opened)
    {
        int openings = 0;
        const auto send = [&] (bool down)
        {
            xkeyboard::send (s.editor(), returnKey, down);
            EXPECT_TRUE (PanelOnScreen::handled());
            openings += opened() ? 1 : 0;
        };

        send (true);
        for (int i = 0; keys == Keys::held && i < 6; ++i)
            send (true);
        send (false);
        return openings;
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
// header, it folds the group once.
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
    };

    const Row rows[] {
        { "Save, Return held",                              false, false, 2, 0 },
        { "Save where nothing can be written, Return held", true,  false, 1, 0 },
        { "a group's header, Return held",                  false, true,  0, 1 },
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
            const auto& rowsShown = browser.factoryList->rows;
            const auto header = std::find_if (rowsShown.begin(), rowsShown.end(), [] (const ui::PresetBrowser::Row& r) { return r.isHeader; });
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
        pressReturn (s, Keys::held, [&]
        {
            changes += folded() != lastFolded ? 1 : 0;
            lastFolded = folded();
            return false;
        });

        EXPECT_EQ (saves, row.saves);
        EXPECT_EQ (changes, row.changesByKey);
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
// by Tab, wherever the panel stands (each drawer, the Perform page, the
// keyboard shown); the browser's controls do, and wear a mark when they have it.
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
