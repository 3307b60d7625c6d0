#include "HostWindowSupport.h"

using namespace hosttest;

// In a host, the plug-in's window holds the window system's keyboard focus
// only while something in it takes keys (the browser's search field, a value
// box's editor, the on-screen keyboard after a click on it, an open list);
// after a click on anything else, and once what took keys is closed, the
// host's own window has it back, and the host hears its keys (Space for the
// transport, say). Only the musician moves the keys: the window system moving
// the focus by itself (a window manager activating the host's window late,
// after the click) takes them from nothing that holds them, and a late
// focus-in gives them to nothing the musician took them from. Coming back to
// the host's window from another window, the pointer over the editor, gives
// them back to what held them, with one request for the focus and none while
// idle after it; the host moving the focus among its own windows, or another
// client's grab of the keyboard ending, is no coming back and gives the panel
// nothing the host has. Another program's window keeps the focus the musician
// gave it.
TEST (HostKeys, TheHostHasItsKeysBackWhenNothingInThePanelTakesThem)
{
    EditorInHost e;
    OtherProgram other;
    auto& panel = e.panel();
    const auto centre = [] (juce::Component& c) { return c.getScreenBounds().getCentre(); };
    const auto click = [] (juce::Point<int> p) { xkeyboard::click (p); return xkeyboard::handled(); };
    const auto press = [] (const juce::KeyPress& key) { xkeyboard::sendWhereFocused (key, true); xkeyboard::sendWhereFocused (key, false); return xkeyboard::handled(); };
    const auto space = juce::KeyPress (juce::KeyPress::spaceKey);
    const auto escape = juce::KeyPress (juce::KeyPress::escapeKey);
    const auto noModal = [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; };

    ASSERT_TRUE (xkeyboard::handled());
    ASSERT_TRUE (paintertest::pumpMessagesUntil ([&e] { return e.editor().isShowing(); }));
    ASSERT_EQ (e.host.focused(), e.host.keys);

    enum class Holder { host, plugIn, otherProgram };

    /** Something else that must hold after a step, waited for: a key typed
        reaches the field a moment after the window system has sent it. */
    struct Then
    {
        const char* what;
        std::function<bool()> holds;
    };

    struct Step
    {
        const char* what;
        std::function<bool()> act;
        Holder holder;                        // who has the keys afterwards
        std::vector<Then> then = {};          // what else must hold
        bool hostAnswers = true;              // whether the host answers a request to take the focus
    };

    auto& op1 = *panel.operatorsDrawer.strips[0];
    juce::Label* valueBox = nullptr;
    for (auto* child : op1.ratio.knob.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            valueBox = label;
    ASSERT_NE (valueBox, nullptr);

    auto& field = panel.browser->searchBox;
    ::Window dialogWindow = None;
    const auto focused = [] { return juce::Component::getCurrentlyFocusedComponent(); };
    const auto nothingFocusedInTheEditor = [&e, focused] { return focused() == nullptr || ! e.editor().isParentOf (focused()); };
    const auto holds = [focused] (juce::Component& c) { return [&c, focused] { return paintertest::pumpMessagesUntil ([&c, focused] { return focused() == &c; }); }; };
    // The window system's focus-in, late: handled as the framework handles one.
    const auto lateFocusIn = [&e] { e.editor().getPeer()->handleFocusGain(); return xkeyboard::handled(); };
    // The host's window given the focus by itself, the pointer still over the
    // editor: the window the host keeps its keys in, as the host moves it there
    // when a window manager activates its window late, and as it does when the
    // musician comes back to it from another window (Alt+Tab). (Its top-level
    // window, as a window manager gives it first, is focused with
    // e.host.focusTop().)
    const auto hostTakesFocus = [&e] { e.host.takeFocusToKeys(); return xkeyboard::handled(); };
    const auto letter = [] (char c, bool down) { xkeyboard::sendWhereFocused (juce::KeyPress (c, {}, c), down); return xkeyboard::handled(); };
    // A held letter's repeat: the key going down again, without going up, sent
    // where the window system sends it with the pointer over the editor and the
    // focus on it or on a window above it.
    const auto repeat = [&e] (char c)
    {
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            xtest::sendKey (xtest::frameworkDisplay(), e.editorWindow(), (KeySym) c, true);
            xtest::x11().xFlush (xtest::frameworkDisplay());
        }
        return xkeyboard::handled();
    };
    int heardBeforeStep = 0;
    const Then hostHeardNothing { "the host heard no key", [&e, &heardBeforeStep] { return e.host.keysHeard() == heardBeforeStep; } };
    const auto fieldReads = [&field] (const char* text) { return Then { "the field reads what was typed", [&field, text] { return field.getText() == text; } }; };
    const auto notesHeld = [&e] (int n) { return Then { n == 0 ? "no note left sounding" : "the note sounding", [&e, n] { return notesOn (*e.processor) == n; } }; };
    FocusRequests focusRequests;
    // A point on the host's own window, beside the editor.
    const auto besideTheEditor = e.editor().getScreenBounds().getTopLeft() - juce::Point<int> (10, 10);

    // What the host's top-level window (the window watched for the editor)
    // heard of the focus coming into it, told apart by mode and detail.
    e.host.watchFocusOf (e.host.top);
    int focusInsHeard = 0;
    // The host moving the focus between its own windows, as its toolkit does
    // by itself: from its key window to its top-level window, and back. The
    // focus comes into the host's window from a window inside it.
    const auto hostMovesFocusWithin = [&e, &focusInsHeard, hostTakesFocus]
    {
        e.host.focusGainsOf (e.host.top, NotifyNormal, NotifyInferior);
        e.host.focusTop();

        if (! xkeyboard::handled())
            return false;

        focusInsHeard = e.host.focusGainsOf (e.host.top, NotifyNormal, NotifyInferior);
        return hostTakesFocus();
    };
    const Then cameFromWithin { "the host's window heard the focus come in from its key window",
                                [&focusInsHeard] { return focusInsHeard == 1; } };
    // A window manager's key binding: another client grabs the keyboard and lets
    // it go. The host's windows hear the focus leave and come back, in the
    // grab's modes.
    xtest::OtherClient windowManager;
    const auto keyboardGrabbedElsewhere = [&e, &focusInsHeard, &windowManager]
    {
        auto* d = windowManager.display;
        e.host.focusGainsOf (e.host.top, NotifyUngrab, NotifyVirtual);

        if (XGrabKeyboard (d, xtest::x11().xRootWindow (d, xtest::x11().xDefaultScreen (d)), False,
                           GrabModeAsync, GrabModeAsync, CurrentTime) != GrabSuccess)
            return false;

        xtest::x11().xSync (d, False);

        if (! xkeyboard::handled())
            return false;

        XUngrabKeyboard (d, CurrentTime);
        xtest::x11().xSync (d, False);
        focusInsHeard = e.host.focusGainsOf (e.host.top, NotifyUngrab, NotifyVirtual);
        return xkeyboard::handled();
    };
    const Then grabEnded { "the host's window heard the focus come back as the grab ended",
                           [&focusInsHeard] { return focusInsHeard == 1; } };

    const Step steps[] {
        // The first click comes while the window manager has just given the
        // host's top-level window the focus: the host is asked to take it back.
        { "a knob clicked first, the host's top-level window focused",
                                           [&] { e.host.focusTop(); return click (centre (op1.ratio.knob)); }, Holder::host },
        { "a knob clicked",                [&] { return click (centre (op1.ratio.knob)); }, Holder::host },
        // The window manager activates the host's window while the button is
        // still down: the host's top-level window has the focus as the click
        // ends, and the host's window is given it back.
        { "a knob pressed, the host's top-level window focused before the button goes up",
                                           [&]
                                           {
                                               xkeyboard::button (centre (op1.ratio.knob), true);
                                               if (! xkeyboard::handled())
                                                   return false;
                                               e.host.focusTop();
                                               xkeyboard::button (centre (op1.ratio.knob), false);
                                               return xkeyboard::handled();
                                           }, Holder::host },
        // Later, the window the host chose is the one to go back to.
        { "a button clicked while the host's top-level window has the focus",
                                           [&] { e.host.focusTop(); return click (centre (panel.performButton)) && click (centre (panel.performButton)); }, Holder::host,
                                           {}, false },
        { "the panel's ground clicked",    [&] { return click (panel.localPointToGlobal (juce::Point<int> (366, 48))); }, Holder::host },
        { "a button clicked twice",        [&] { return click (centre (panel.performButton)) && click (centre (panel.performButton)); }, Holder::host,
                                           { { "the Perform page closed again", [&] { return ! panel.performShown; } } } },
        { "the keyboard shown",            [&] { return click (centre (panel.keyboardButton)); }, Holder::host,
                                           { { "the keyboard shown", [&] { return panel.keyboard.isVisible(); } } } },
        { "a key of the keyboard clicked", [&] { return click (centre (panel.keyboard)); }, Holder::plugIn },
        { "a letter played on it",         [&] { return letter ('a', true); }, Holder::plugIn, { notesHeld (1) } },
        { "the letter let go",             [&] { return letter ('a', false); }, Holder::plugIn, { notesHeld (0) } },
        // The musician clicks the host's own window: the host moves the focus
        // to its key window, and the keyboard takes nothing back from it.
        { "a click on the host's window beside the editor, the host's key window focused",
                                           [&] { return click (besideTheEditor) && hostTakesFocus(); }, Holder::host },
        { "the ground clicked after it",   [&] { return click (panel.localPointToGlobal (juce::Point<int> (366, 48))); }, Holder::host },

        // What holds the keys keeps them when the host's window takes the focus by
        // itself: keys that reach the editor's window meanwhile (its top-level
        // focused, the pointer over the editor) go to it, and it takes the focus
        // back from the host's own window.
        { "a key of the keyboard clicked again", [&] { return click (centre (panel.keyboard)); }, Holder::plugIn },
        { "the host's top-level window focused by itself, a letter played at once",
                                           [&] { e.host.focusTop(); return letter ('s', true); }, Holder::plugIn,
                                           { notesHeld (1), hostHeardNothing } },
        { "the letter let go after it",    [&] { return letter ('s', false); }, Holder::plugIn, { notesHeld (0) } },
        { "the host's key window focused by itself", [&] { return hostTakesFocus() && holds (panel.keyboard)(); }, Holder::plugIn },
        { "a letter played after that",    [&] { return letter ('d', true) && letter ('d', false); }, Holder::plugIn,
                                           { notesHeld (0), hostHeardNothing } },
        // The window had lost the focus while the keyboard had the keys: the
        // window's note of what had them names the keyboard.
        { "the host's key window focused by itself again", [&] { return hostTakesFocus() && holds (panel.keyboard)(); }, Holder::plugIn },
        { "a knob clicked, then the window's late focus-in", [&] { return click (centre (op1.ratio.knob)) && lateFocusIn(); }, Holder::host,
                                           { { "nothing in the editor focused", nothingFocusedInTheEditor } } },
        { "the browser opened, the host's key window focused by itself", [&] { return click (centre (panel.presetPlate)) && hostTakesFocus() && holds (field)(); },
                                           Holder::plugIn },
        { "letters typed after it",        [&] { return letter ('b', true) && letter ('b', false) && letter ('a', true) && letter ('a', false); }, Holder::plugIn,
                                           { fieldReads ("ba"), hostHeardNothing } },
        { "the host's top-level window focused by itself, a letter typed at once",
                                           [&] { e.host.focusTop(); return letter ('s', true) && letter ('s', false); }, Holder::plugIn,
                                           { fieldReads ("bas"), hostHeardNothing } },
        { "the host's top-level window focused by itself, a letter held",
                                           [&] { e.host.focusTop(); return letter ('b', true) && repeat ('b') && repeat ('b') && letter ('b', false); }, Holder::plugIn,
                                           { fieldReads ("basbbb"), hostHeardNothing } },
        // A host that keeps taking the focus is not fought: a few times, then the
        // field leaves it to the host until the musician types or clicks again.
        { "the host's key window focused by itself, again and again",
                                           [&]
                                           {
                                               for (int i = 0; i < ui::KeyboardFocusKeeper::maxRetakesWithoutMusician; ++i)
                                                   if (! hostTakesFocus() || ! holds (field)())
                                                       return false;
                                               return true;
                                           }, Holder::plugIn },
        { "and once more",                 [&] { return hostTakesFocus(); }, Holder::host },
        // The field still holds the keys for the panel, and the host has them
        // now: neither the host moving its focus within its own window nor
        // another client's grab of the keyboard ending is the musician coming
        // back to it.
        { "the host's focus moved from its key window to its top-level window and back, the retakes spent",
                                           hostMovesFocusWithin, Holder::host, { cameFromWithin } },
        { "the keyboard grabbed by another client and let go, the retakes spent",
                                           keyboardGrabbedElsewhere, Holder::host, { grabEnded } },
        // The musician turns to another window and comes back to the host's
        // (Alt+Tab: the window manager activates it, and the host gives the
        // focus to its key window) with the pointer over the editor: the field
        // has the keys again. With the pointer elsewhere the host keeps them.
        { "another program focused while the field holds the keys",
                                           [&] { other.takeFocus(); return xkeyboard::handled(); }, Holder::otherProgram,
                                           { { "the browser still open", [&] { return panel.browser->isVisible(); } } } },
        { "the host's window activated again, the pointer over the editor",
                                           [&] { return hostTakesFocus() && holds (field)(); }, Holder::plugIn,
                                           { { "the field asked for the focus once", [&] { return focusRequests.made == 1; } } } },
        { "letters typed after coming back", [&] { return letter ('c', true) && letter ('c', false); }, Holder::plugIn,
                                           { fieldReads ("basbbbc"), hostHeardNothing,
                                             { "nothing asked for the focus again", [&] { return focusRequests.made == 0; } } } },
        { "another program focused, the pointer moved beside the editor, the host's window activated again",
                                           [&] { other.takeFocus(); xkeyboard::moveTo (besideTheEditor); return xkeyboard::handled() && hostTakesFocus(); }, Holder::host,
                                           { { "the browser still open", [&] { return panel.browser->isVisible(); } } } },
        // The pointer comes over the editor again, no click: the host keeps the
        // keys through the same moves.
        { "the pointer moved over the editor, the host's focus moved from its key window to its top-level window and back",
                                           [&] { xkeyboard::moveTo (centre (e.editor())); return xkeyboard::handled() && hostMovesFocusWithin(); }, Holder::host,
                                           { cameFromWithin } },
        { "the keyboard grabbed by another client and let go, the pointer over the editor",
                                           keyboardGrabbedElsewhere, Holder::host, { grabEnded } },
        // Guards: the field and a value box's editor are gone once closed, and
        // the window's note of them with them.
        { "the browser closed by a click outside it, then the window's late focus-in",
                                           [&] { return click (panel.localPointToGlobal (juce::Point<int> (1100, 700))) && lateFocusIn(); }, Holder::host,
                                           { { "nothing in the editor focused", nothingFocusedInTheEditor }, { "the browser closed", [&] { return ! panel.browser->isVisible(); } } } },
        { "a value box clicked, the host's key window focused by itself",
                                           [&] { field.clear(); return click (centre (*valueBox)) && hostTakesFocus()
                                                     && paintertest::pumpMessagesUntil ([&] { return valueBox->getCurrentTextEditor() != nullptr && focused() == valueBox->getCurrentTextEditor(); }); },
                                           Holder::plugIn },
        // The value box's editor stays open while the musician is away.
        { "another program focused while the value box's editor is open",
                                           [&] { other.takeFocus(); return xkeyboard::handled(); }, Holder::otherProgram,
                                           { { "its editor still open", [&] { return valueBox->isBeingEdited(); } } } },
        { "the host's window activated again, the value box's editor has the keys",
                                           [&] { return hostTakesFocus()
                                                     && paintertest::pumpMessagesUntil ([&] { return valueBox->getCurrentTextEditor() != nullptr && focused() == valueBox->getCurrentTextEditor(); }); },
                                           Holder::plugIn },
        { "a knob clicked, then the window's late focus-in, after the value box", [&] { return click (centre (op1.ratio.knob)) && lateFocusIn(); }, Holder::host,
                                           { { "nothing in the editor focused", nothingFocusedInTheEditor }, { "the value box's editor closed", [&] { return ! valueBox->isBeingEdited(); } } } },
        { "a value box clicked",           [&] { return click (centre (*valueBox)); }, Holder::plugIn,
                                           { { "its editor open", [&] { return valueBox->isBeingEdited(); } } } },
        { "its editor closed by Escape",   [&] { return press (escape); }, Holder::host,
                                           { { "its editor closed", [&] { return ! valueBox->isBeingEdited(); } } } },
        { "the browser opened",            [&] { return click (centre (panel.presetPlate)); }, Holder::plugIn,
                                           { { "the field has the keys", [&] { return field.hasKeyboardFocus (false); } } } },
        { "a letter typed into it",        [&] { return press (juce::KeyPress ('e', {}, 'e')); }, Holder::plugIn,
                                           { fieldReads ("e") } },
        { "the browser closed by Escape",  [&] { return press (escape); }, Holder::host,
                                           { { "the browser closed", [&] { return ! panel.browser->isVisible(); } } } },
        { "a choice box's list opened",    [&] { return click (centre (op1.wave)) && paintertest::pumpMessagesUntil ([&] { return ! noModal(); }); }, Holder::plugIn },
        { "the list closed by Escape",     [&] { return press (escape) && paintertest::pumpMessagesUntil (noModal); }, Holder::host },
        // The musician turns to another program while a list is open; the list
        // closes, and nothing hands the host that program's focus.
        { "another program focused while a list is open, the list closed",
                                           [&]
                                           {
                                               if (! click (centre (op1.wave)) || ! paintertest::pumpMessagesUntil ([&] { return ! noModal(); }))
                                                   return false;
                                               other.takeFocus();
                                               juce::PopupMenu::dismissAllActiveMenus();
                                               return paintertest::pumpMessagesUntil (noModal) && xkeyboard::handled()
                                                   && ! dv::compat::HostKeyboardFocus::giveBack (e.editor());
                                           }, Holder::otherProgram },
        { "a knob clicked after it",       [&] { return click (centre (op1.ratio.knob)); }, Holder::host },
        // A menu's window takes no focus, even pressed: closing, it would leave the
        // focus to whatever window a window manager picks.
        { "a list's item pressed and let go",
                                           [&]
                                           {
                                               if (! click (centre (op1.wave)) || ! paintertest::pumpMessagesUntil ([&] { return ! noModal(); }))
                                                   return false;
                                               auto* menu = juce::Component::getCurrentlyModalComponent();
                                               const auto at = menu->getScreenBounds().getCentre();
                                               xkeyboard::button (at, true);
                                               const auto menuFocused = xkeyboard::handled() && e.host.focused() == xtest::windowOf (*menu);
                                               xkeyboard::button (at, false);
                                               if (! xkeyboard::handled() || menuFocused)
                                                   return false;
                                               if (! noModal())
                                                   press (escape);
                                               return paintertest::pumpMessagesUntil (noModal);
                                           }, Holder::host },
        { "the save dialog opened",        [&]
                                           {
                                               if (! click (centre (panel.saveButton)) || ! paintertest::pumpMessagesUntil ([&] { return ! noModal(); }))
                                                   return false;
                                               dialogWindow = xtest::windowOf (*panel.presetCommands.getSaveDialog());
                                               e.host.watchFocusOf (dialogWindow);
                                               return true;
                                           }, Holder::plugIn },
        // Before it goes, the dialog's window gives the focus back to the editor's:
        // left to fall back to the root, a window manager would pass it on to
        // another of the host's windows (its main window, say).
        { "the save dialog closed by Escape", [&] { return press (escape) && paintertest::pumpMessagesUntil (noModal); }, Holder::host,
                                           { { "the dialog's window gave the focus to another window as it went",
                                               [&] { return e.host.lastFocusLossOf (dialogWindow) == NotifyNonlinear; } } } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        heardBeforeStep = e.host.keysHeard();
        focusRequests.made = 0;
        ASSERT_TRUE (step.act());

        // Each part is waited for, then told apart when it fails.
        for (const auto& then : step.then)
            EXPECT_TRUE (paintertest::pumpMessagesUntil (then.holds)) << then.what << ": no";

        if (step.holder == Holder::otherProgram)
        {
            EXPECT_EQ (e.host.focused(), other.window) << "the other program lost the focus";
        }
        else if (step.holder == Holder::host)
        {
            // The host's window has the keys back once nothing is left open.
            EXPECT_TRUE (paintertest::pumpMessagesUntil ([&e, &step] { if (step.hostAnswers) e.host.serve(); return e.host.focused() == e.host.keys; }))
                << "the keys stay with window " << (juce::int64) e.host.focused();
            const auto heard = e.host.keysHeard();
            ASSERT_TRUE (press (space));
            EXPECT_TRUE (paintertest::pumpMessagesUntil ([&e, heard] { return e.host.keysHeard() > heard; })) << "the host did not hear Space";
            EXPECT_EQ (e.host.keysHeard(), heard + 1);
        }
        else
        {
            EXPECT_TRUE (paintertest::pumpMessagesUntil ([&e] { return e.host.focused() != e.host.keys; })) << "the host kept the keys";
        }

        if (! step.hostAnswers)
            e.host.discardRequests();
    }
}

// Every editor the host opens hands the keys back, whether it is the first,
// one of several open side by side, or one opened after others were closed.
TEST (HostKeys, EveryEditorOpenedHandsTheKeysBack)
{
    const auto knobClickedHandsBack = [] (EditorInHost& e)
    {
        auto& knob = e.panel().operatorsDrawer.strips[0]->ratio.knob;
        xkeyboard::click (knob.getScreenBounds().getCentre());

        if (! xkeyboard::handled())
            return false;

        return paintertest::pumpMessagesUntil ([&e] { e.host.serve(); return e.host.focused() == e.host.keys; });
    };

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("opened alone, round " + juce::String (round + 1));
        EditorInHost e;
        ASSERT_TRUE (paintertest::pumpMessagesUntil ([&e] { return e.editor().isShowing(); }));
        EXPECT_TRUE (dv::compat::HostKeyboardFocus::isActive());
        EXPECT_TRUE (knobClickedHandsBack (e));
    }

    EXPECT_FALSE (dv::compat::HostKeyboardFocus::isActive()) << "noting goes on with no editor open";

    auto first = std::make_unique<EditorInHost>();
    auto second = std::make_unique<EditorInHost>();
    ASSERT_TRUE (paintertest::pumpMessagesUntil ([&] { return first->editor().isShowing() && second->editor().isShowing(); }));
    {
        SCOPED_TRACE ("the second of two open");
        EXPECT_TRUE (knobClickedHandsBack (*second));
    }

    first.reset();
    {
        SCOPED_TRACE ("the second, once the first is closed");
        EXPECT_TRUE (knobClickedHandsBack (*second));
    }

    auto third = std::make_unique<EditorInHost>();
    second.reset();
    ASSERT_TRUE (paintertest::pumpMessagesUntil ([&] { return third->editor().isShowing(); }));
    {
        SCOPED_TRACE ("a third, opened before the second is closed");
        EXPECT_TRUE (knobClickedHandsBack (*third));
    }

    third.reset();
    {
        // Coming over from another program, the musician clicks the editor: the
        // keys go back to the host's window, not to the window manager's frame
        // around it, which would keep them from the host.
        SCOPED_TRACE ("one in a window manager's frame, clicked while another program has the focus");
        EditorInHost framed { HostWindow::Frame::windowManagers };
        OtherProgram other;
        ASSERT_TRUE (paintertest::pumpMessagesUntil ([&] { return framed.editor().isShowing(); }));
        other.takeFocus();
        EXPECT_TRUE (knobClickedHandsBack (framed));
        EXPECT_NE (framed.host.focused(), framed.host.outer);
    }
}

// Two editors in one window of the host's, one of them closed: the window goes
// on being watched for the other. Coming back to the host's window from
// another program, the pointer over the editor left open, gives the keys back
// to what held them there.
TEST (HostKeys, ComingBackReachesTheEditorLeftInTheHostsWindow)
{
    HostWindow host;
    OtherProgram other;
    const auto keysWithHost = [&host] { host.serve(); return host.focused() == host.keys; };

    // The host's window is watched for the first editor once a click there has
    // given it the focus; the host has its keys back after the knob's click.
    auto closed = std::make_unique<EditorInHost> (host, host.socket);
    ASSERT_TRUE (paintertest::pumpMessagesUntil ([&] { return closed->editor().isShowing(); }));
    xkeyboard::click (closed->panel().operatorsDrawer.strips[0]->ratio.knob.getScreenBounds().getCentre());
    ASSERT_TRUE (xkeyboard::handled());
    ASSERT_TRUE (paintertest::pumpMessagesUntil (keysWithHost));

    EditorInHost left { host, host.addSocket() };
    auto& field = left.panel().browser->searchBox;
    const auto fieldHasTheKeys = [&] { return field.hasKeyboardFocus (false) && host.focused() == left.editorWindow(); };
    ASSERT_TRUE (paintertest::pumpMessagesUntil ([&] { return left.editor().isShowing(); }));
    xkeyboard::click (left.panel().presetPlate.getScreenBounds().getCentre());
    ASSERT_TRUE (xkeyboard::handled());
    ASSERT_TRUE (paintertest::pumpMessagesUntil (fieldHasTheKeys));

    closed.reset();
    ASSERT_TRUE (xkeyboard::handled());

    other.takeFocus();
    ASSERT_TRUE (xkeyboard::handled());
    ASSERT_EQ (host.focused(), other.window);
    ASSERT_TRUE (left.panel().browser->isVisible());

    host.takeFocusToKeys();
    ASSERT_TRUE (xkeyboard::handled());
    EXPECT_TRUE (paintertest::pumpMessagesUntil (fieldHasTheKeys))
        << "the keys stay with window " << (juce::int64) host.focused();

    const auto heard = host.keysHeard();
    xkeyboard::sendWhereFocused (juce::KeyPress ('f', {}, 'f'), true);
    xkeyboard::sendWhereFocused (juce::KeyPress ('f', {}, 'f'), false);
    ASSERT_TRUE (xkeyboard::handled());
    EXPECT_TRUE (paintertest::pumpMessagesUntil ([&] { return field.getText() == "f"; })) << "the field reads \"" << field.getText() << "\"";
    EXPECT_EQ (host.keysHeard(), heard);
}
