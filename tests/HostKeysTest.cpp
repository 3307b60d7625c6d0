#include "XTestSupport.h"
#include "XKeyboard.h"
#include "editor/KovraEditor.h"

namespace
{
    /** A host's window as a plug-in host makes one, on a connection of its own:
        a top-level window holding a small window that takes the host's keys
        (the way a toolkit gives a window's keys to a focus window of its own)
        and the window the editor is put into. Asked to take the focus (a window
        manager's "take focus" message to the top-level window), it gives it to
        its key window, as such a toolkit does. */
    struct HostWindow
    {
        HostWindow()
        {
            auto& x = xtest::x11();
            auto* d = client.display;
            const auto root = x.xRootWindow (d, x.xDefaultScreen (d));
            const auto window = [&] (::Window parent, int left, int topEdge, unsigned int w, unsigned int h)
            {
                return x.xCreateWindow (d, parent, left, topEdge, w, h, 0, CopyFromParent, InputOutput, nullptr, 0, nullptr);
            };
            top = window (root, 0, 0, 1500, 1000);
            keys = window (top, 0, 0, 1, 1);
            socket = window (top, 20, 20, 1460, 960);
            x.xSelectInput (d, keys, KeyPressMask | KeyReleaseMask);
            x.xMapWindow (d, keys);
            x.xMapWindow (d, socket);

            protocols = x.xInternAtom (d, "WM_PROTOCOLS", False);
            takeFocus = x.xInternAtom (d, "WM_TAKE_FOCUS", False);
            x.xChangeProperty (d, top, protocols, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*> (&takeFocus), 1);

            x.xMapWindow (d, top);
            x.xSync (d, False);
        }

        ~HostWindow()
        {
            xtest::x11().xDestroyWindow (client.display, top);
            xtest::x11().xSync (client.display, False);
        }

        /** Gives the host's key window the focus, as the host does when its window is activated. */
        void takeFocusToKeys() const
        {
            xtest::x11().xSetInputFocus (client.display, keys, RevertToParent, CurrentTime);
            xtest::x11().xSync (client.display, False);
        }

        /** Gives the top-level window the focus, as a window manager does first
            when the window is clicked, before the host has moved it on. */
        void focusTop() const
        {
            xtest::x11().xSetInputFocus (client.display, top, RevertToParent, CurrentTime);
            xtest::x11().xSync (client.display, False);
        }

        /** Answers what was sent to the top-level window: asked to take the
            focus, it gives it to its key window. */
        void serve() const
        {
            auto& x = xtest::x11();
            x.xSync (client.display, False);
            XEvent event;

            while (x.xCheckTypedWindowEvent (client.display, top, ClientMessage, &event))
                if (event.xclient.message_type == protocols && (::Atom) event.xclient.data.l[0] == takeFocus)
                    takeFocusToKeys();
        }

        /** Drops what was sent to the top-level window, unanswered. */
        void discardRequests() const
        {
            XEvent event;
            while (xtest::x11().xCheckTypedWindowEvent (client.display, top, ClientMessage, &event)) {}
        }

        ::Window focused() const
        {
            ::Window window = None;
            int revert = 0;
            xtest::x11().xGetInputFocus (client.display, &window, &revert);
            return window;
        }

        /** The key presses the host's key window has had since last asked. */
        int keysHeard() const
        {
            auto& x = xtest::x11();
            x.xSync (client.display, False);
            int presses = 0;
            XEvent event;

            while (x.xCheckWindowEvent (client.display, keys, KeyPressMask | KeyReleaseMask, &event))
                presses += event.type == 2 /* KeyPress */ ? 1 : 0;

            return presses;
        }

        xtest::OtherClient client;
        ::Window top = 0, keys = 0, socket = 0;
        ::Atom protocols = None, takeFocus = None;
    };

    /** The editor as a VST3 host opens it, inside the host's window. */
    struct EditorInHost
    {
        EditorInHost()
        {
            processor->presetManager.loadPreset (3);
            open = std::make_unique<paneltest::OpenEditor> (*processor);
            editor().setTopLeftPosition (0, 0);
            editor().addToDesktop (0, (void*) (juce::pointer_sized_int) host.socket);
            editor().setVisible (true);
            host.takeFocusToKeys();
        }

        ~EditorInHost()
        {
            juce::PopupMenu::dismissAllActiveMenus();
            while (auto* modal = juce::Component::getCurrentlyModalComponent())
                modal->exitModalState (0);
            paintertest::pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; });
            open.reset();
        }

        KovraEditor& editor() const   { return *open->editor; }
        KovraPanel& panel() const     { return open->panel(); }
        ::Window editorWindow() const { return xtest::windowOf (editor()); }

        PresetHome home;
        HostWindow host;
        std::unique_ptr<KovraProcessor> processor = paneltest::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        std::unique_ptr<paneltest::OpenEditor> open;
        xkeyboard::ReleasedAtEnd released;
    };
}

// In a host, the plug-in's window holds the window system's keyboard focus
// only while something in it takes keys (the browser's search field, a value
// box's editor, the on-screen keyboard after a click on it, an open list);
// after a click on anything else, and once what took keys is closed, the
// host's own window has it back, and the host hears its keys (Space for the
// transport, say).
TEST (HostKeys, TheHostHasItsKeysBackWhenNothingInThePanelTakesThem)
{
    EditorInHost e;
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

    enum class Holder { host, plugIn };

    struct Step
    {
        const char* what;
        std::function<bool()> act;
        Holder holder;                        // who has the keys afterwards
        std::function<bool()> check = {};     // what else must hold
        bool hostAnswers = true;              // whether the host answers a request to take the focus
    };

    auto& op1 = *panel.operatorsDrawer.strips[0];
    juce::Label* valueBox = nullptr;
    for (auto* child : op1.ratio.knob.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            valueBox = label;
    ASSERT_NE (valueBox, nullptr);

    const Step steps[] {
        // The first click comes while the window manager has just given the
        // host's top-level window the focus: the host is asked to take it back.
        { "a knob clicked first, the host's top-level window focused",
                                           [&] { e.host.focusTop(); return click (centre (op1.ratio.knob)); }, Holder::host },
        { "a knob clicked",                [&] { return click (centre (op1.ratio.knob)); }, Holder::host },
        // Later, the window the host chose is the one to go back to.
        { "a button clicked while the host's top-level window has the focus",
                                           [&] { e.host.focusTop(); return click (centre (panel.performButton)) && click (centre (panel.performButton)); }, Holder::host,
                                           {}, false },
        { "the panel's ground clicked",    [&] { return click (panel.localPointToGlobal (juce::Point<int> (366, 48))); }, Holder::host },
        { "a button clicked twice",        [&] { return click (centre (panel.performButton)) && click (centre (panel.performButton)); }, Holder::host,
                                           [&] { return ! panel.performShown; } },
        { "the keyboard shown",            [&] { return click (centre (panel.keyboardButton)); }, Holder::host,
                                           [&] { return panel.keyboard.isVisible(); } },
        { "a key of the keyboard clicked", [&] { return click (centre (panel.keyboard)); }, Holder::plugIn },
        { "a letter played on it",         [&] { xkeyboard::sendWhereFocused (juce::KeyPress ('a', {}, 'a'), true); return xkeyboard::handled(); }, Holder::plugIn,
                                           [&] { for (int n = 0; n < 128; ++n) if (e.processor->keyboardState.isNoteOnForChannels (0xffff, n)) return true; return false; } },
        { "the letter let go",             [&] { xkeyboard::sendWhereFocused (juce::KeyPress ('a', {}, 'a'), false); return xkeyboard::handled(); }, Holder::plugIn },
        { "the ground clicked after it",   [&] { return click (panel.localPointToGlobal (juce::Point<int> (366, 48))); }, Holder::host },
        { "a value box clicked",           [&] { return click (centre (*valueBox)); }, Holder::plugIn,
                                           [&] { return valueBox->isBeingEdited(); } },
        { "its editor closed by Escape",   [&] { return press (escape); }, Holder::host,
                                           [&] { return ! valueBox->isBeingEdited(); } },
        { "the browser opened",            [&] { return click (centre (panel.presetPlate)); }, Holder::plugIn,
                                           [&] { return panel.browser->searchBox.hasKeyboardFocus (false); } },
        { "a letter typed into it",        [&] { return press (juce::KeyPress ('e', {}, 'e')); }, Holder::plugIn,
                                           [&] { return panel.browser->searchBox.getText() == "e"; } },
        { "the browser closed by Escape",  [&] { return press (escape); }, Holder::host,
                                           [&] { return ! panel.browser->isVisible(); } },
        { "a choice box's list opened",    [&] { return click (centre (op1.wave)) && paintertest::pumpMessagesUntil ([&] { return ! noModal(); }); }, Holder::plugIn },
        { "the list closed by Escape",     [&] { return press (escape) && paintertest::pumpMessagesUntil (noModal); }, Holder::host },
        { "the save dialog opened",        [&] { return click (centre (panel.saveButton)) && paintertest::pumpMessagesUntil ([&] { return ! noModal(); }); }, Holder::plugIn },
        { "the save dialog closed by Escape", [&] { return press (escape) && paintertest::pumpMessagesUntil (noModal); }, Holder::host },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        ASSERT_TRUE (step.act());

        if (step.holder == Holder::host)
        {
            // The host's window has the keys back once nothing is left open.
            EXPECT_TRUE (paintertest::pumpMessagesUntil ([&e, &step] { if (step.hostAnswers) e.host.serve(); return e.host.focused() == e.host.keys; }))
                << "the keys stay with window " << (juce::int64) e.host.focused();
            e.host.keysHeard();
            ASSERT_TRUE (press (space));
            EXPECT_EQ (e.host.keysHeard(), 1) << "the host did not hear Space";
        }
        else
        {
            EXPECT_NE (e.host.focused(), e.host.keys) << "the host kept the keys";
        }

        if (step.check)
            EXPECT_TRUE (step.check());

        if (! step.hostAnswers)
            e.host.discardRequests();
    }
}
