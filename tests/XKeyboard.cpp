#include "XKeyboard.h"

#include "XTestSupport.h"
#include <nesk_family/compat/dv_XlibFunction.h>
#include <X11/extensions/XTest.h>
#include <set>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace xkeyboard
{
    namespace
    {
        KeySym symbolOf (const juce::KeyPress& key)
        {
            const std::pair<int, KeySym> named[] {
                { juce::KeyPress::returnKey, XK_Return }, { juce::KeyPress::escapeKey, XK_Escape },
                { juce::KeyPress::tabKey, XK_Tab },       { juce::KeyPress::spaceKey, XK_space },
                { juce::KeyPress::backspaceKey, XK_BackSpace },
                { juce::KeyPress::upKey, XK_Up },         { juce::KeyPress::downKey, XK_Down },
                { juce::KeyPress::leftKey, XK_Left },     { juce::KeyPress::rightKey, XK_Right },
                { dv::compat::keypadEnterKey(), XK_KP_Enter },
            };

            for (const auto& [code, symbol] : named)
                if (key.getKeyCode() == code)
                    return symbol;

            const int digits[] { juce::KeyPress::numberPad0, juce::KeyPress::numberPad1, juce::KeyPress::numberPad2, juce::KeyPress::numberPad3,
                                 juce::KeyPress::numberPad4, juce::KeyPress::numberPad5, juce::KeyPress::numberPad6, juce::KeyPress::numberPad7,
                                 juce::KeyPress::numberPad8, juce::KeyPress::numberPad9 };

            for (int i = 0; i < 10; ++i)
                if (key.getKeyCode() == digits[i])
                    return (KeySym) (XK_KP_0 + i);

            // Letters and digits: the key with that character, unshifted.
            return (KeySym) juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());
        }

        KeySym symbolOf (Modifier modifier)
        {
            switch (modifier)
            {
                case Modifier::shift: return XK_Shift_L;
                case Modifier::ctrl:  return XK_Control_L;
                case Modifier::alt:   return XK_Alt_L;
            }

            return NoSymbol;
        }

        /** The keys this program holds down through the server. */
        std::set<unsigned int>& keysHeld()
        {
            static std::set<unsigned int> keys;
            return keys;
        }

        ::Window focusWindow (::Display* display)
        {
            ::Window window = 0;
            int revert = 0;
            xtest::x11().xGetInputFocus (display, &window, &revert);
            return window;
        }

        bool isViewable (::Display* display, ::Window window)
        {
            XWindowAttributes attributes {};
            return xtest::x11().xGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
        }

        void setFocus (::Display* display, ::Window window)
        {
            xtest::x11().xSetInputFocus (display, window, RevertToParent, CurrentTime);
        }

        void fake (::Display* display, unsigned int keycode, bool down)
        {
            XTestFakeKeyEvent (display, keycode, down ? True : False, CurrentTime);

            if (down)
                keysHeld().insert (keycode);
            else
                keysHeld().erase (keycode);
        }
    }

    namespace
    {
        void sendSymbol (juce::Component& window, KeySym symbol, bool down)
        {
            jassert (window.getPeer() != nullptr);

            auto* display = xtest::frameworkDisplay();
            juce::XWindowSystemUtilities::ScopedXLock lock;
            const auto keycode = (unsigned int) xtest::x11().xKeysymToKeycode (display, symbol);
            const auto target = xtest::windowOf (window);

            auto focused = focusWindow (display);

            if (! dv::compat::isFrameworkWindow (focused) && isViewable (display, target))
            {
                focused = target;
                setFocus (display, focused);
            }

            if (down && keysHeld().count (keycode) != 0)
            {
                // The server takes a key that is down already for no key at all: a
                // repeat comes as the press alone, sent to the focused window.
                xtest::sendKey (display, dv::compat::isFrameworkWindow (focused) ? focused : target, symbol, true);
            }
            else
            {
                fake (display, keycode, down);

                // A window just taken down (the dialog that the key closed) cannot
                // take the focus: the key still reaches the framework, as it reaches
                // the window the window manager gives the focus to next.
                if (! dv::compat::isFrameworkWindow (focused))
                    xtest::sendKey (display, target, symbol, down);
            }

            xtest::x11().xFlush (display);
        }

        void sendSymbolWhereFocused (KeySym symbol, bool down)
        {
            auto* display = xtest::frameworkDisplay();
            juce::XWindowSystemUtilities::ScopedXLock lock;
            fake (display, (unsigned int) xtest::x11().xKeysymToKeycode (display, symbol), down);
            xtest::x11().xFlush (display);
        }

        void releaseSymbolElsewhere (KeySym symbol)
        {
            auto* display = xtest::frameworkDisplay();
            juce::XWindowSystemUtilities::ScopedXLock lock;
            // No window's focus: the server hands the key to no client at all. (With
            // the root window focused it would go to the window under the pointer.)
            setFocus (display, None);
            fake (display, (unsigned int) xtest::x11().xKeysymToKeycode (display, symbol), false);
            xtest::x11().xFlush (display);
        }
    }

    void send (juce::Component& window, const juce::KeyPress& key, bool down)
    {
        sendSymbol (window, symbolOf (key), down);
    }

    void send (juce::Component& window, Modifier modifier, bool down)
    {
        sendSymbol (window, symbolOf (modifier), down);
    }

    void sendWhereFocused (const juce::KeyPress& key, bool down)
    {
        sendSymbolWhereFocused (symbolOf (key), down);
    }

    void sendWhereFocused (Modifier modifier, bool down)
    {
        sendSymbolWhereFocused (symbolOf (modifier), down);
    }

    namespace
    {
        /** Whether events read from the server wait in Xlib's queue. */
        bool eventsRead()
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            return xtest::x11().xEventsQueued (xtest::frameworkDisplay(), QueuedAlready) > 0;
        }
    }

    void roundTrip()
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        xtest::x11().xSync (xtest::frameworkDisplay(), False);
    }

    bool handled()
    {
        const auto end = juce::Time::getMillisecondCounter() + 10000;

        do
        {
            // What the server has sent so far is read; the framework handles
            // events read ahead of its loop through a message, or here.
            roundTrip();
            bool ran = paintertest::runWhatIsWaiting();

            if (eventsRead())
            {
                juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (xtest::x11().xConnectionNumber (xtest::frameworkDisplay()));
                ran = true;
            }

            if (! ran)
                return true;
        }
        while (juce::Time::getMillisecondCounter() < end);

        return false;
    }

    void focus (juce::Component& window)
    {
        auto* display = xtest::frameworkDisplay();
        juce::XWindowSystemUtilities::ScopedXLock lock;
        setFocus (display, xtest::windowOf (window));
        xtest::x11().xFlush (display);
    }

    void unfocus()
    {
        auto* display = xtest::frameworkDisplay();
        juce::XWindowSystemUtilities::ScopedXLock lock;
        setFocus (display, None);
        xtest::x11().xFlush (display);
    }

    namespace
    {
        /** Sets a top-level window's WM_STATE, as the window manager keeps it. */
        void setWindowState (::Display* display, ::Window window, long state)
        {
            const auto atom = xtest::x11().xInternAtom (display, "WM_STATE", False);
            const long data[] { state, (long) None };
            xtest::x11().xChangeProperty (display, window, atom, atom, 32, PropModeReplace, (const unsigned char*) data, 2);
        }

        /** Sets or removes a window's list of atoms (`names` empty: removed). */
        void setAtoms (::Display* display, ::Window window, const char* property, std::initializer_list<const char*> names)
        {
            auto& x = xtest::x11();
            const auto atom = x.xInternAtom (display, property, False);

            if (names.size() == 0)
            {
                x.xDeleteProperty (display, window, atom);
                return;
            }

            std::vector<long> atoms;
            for (auto* name : names)
                atoms.push_back ((long) x.xInternAtom (display, name, False));

            x.xChangeProperty (display, window, atom, XA_ATOM, 32, PropModeReplace, (const unsigned char*) atoms.data(), (int) atoms.size());
        }

        /** Iconifies a top-level window and takes it off the screen, as a window
            manager does (which takes the keyboard focus from it). */
        void iconify (::Display* display, ::Window window)
        {
            setWindowState (display, window, IconicState);
            xtest::x11().xUnmapWindow (display, window);
            xtest::x11().xFlush (display);
        }

        /** Makes the server know the name WM_STATE before any test runs, on a
            connection of its own: the framework connects later, at its first
            window, and then finds the name. The connection stays open to the
            end, as a window manager's does: a server that loses its last client
            starts afresh, forgetting every name it was told. */
        struct WindowStateKnown : ::testing::Environment
        {
            void SetUp() override
            {
                ASSERT_EQ (juce::XWindowSystem::getInstanceWithoutCreating(), nullptr) << "the framework connected first";
                ASSERT_TRUE (xtest::x11().loadAllSymbols());
                display = xtest::x11().xOpenDisplay (nullptr);
                ASSERT_NE (display, nullptr);
                xtest::x11().xInternAtom (display, "WM_STATE", False);
            }

            void TearDown() override
            {
                if (display != nullptr)
                    xtest::x11().xCloseDisplay (display);
            }

            ::Display* display = nullptr;
        };

        [[maybe_unused]] auto* const windowStateKnown = ::testing::AddGlobalTestEnvironment (new WindowStateKnown);
    }

    void minimise (juce::Component& window)
    {
        if (juce::XWindowSystem::getInstance()->getAtoms().state == None)
            ADD_FAILURE() << "the framework knows no WM_STATE: it takes no window for minimised";

        window.getPeer()->setMinimised (true);

        auto* display = xtest::frameworkDisplay();
        juce::XWindowSystemUtilities::ScopedXLock lock;
        iconify (display, xtest::windowOf (window));
    }

    void setAsideByStandardWindowManager (juce::Component& window, SetAside how)
    {
        auto* display = xtest::frameworkDisplay();
        juce::XWindowSystemUtilities::ScopedXLock lock;
        const auto handle = xtest::windowOf (window);
        setAtoms (display, xtest::x11().xRootWindow (display, xtest::x11().xDefaultScreen (display)), "_NET_SUPPORTED",
                  { "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" });

        if (how == SetAside::minimised)
            setAtoms (display, handle, "_NET_WM_STATE", { "_NET_WM_STATE_HIDDEN" });

        iconify (display, handle);
    }

    void restore (juce::Component& window)
    {
        auto* display = xtest::frameworkDisplay();
        juce::XWindowSystemUtilities::ScopedXLock lock;
        const auto handle = xtest::windowOf (window);
        setAtoms (display, xtest::x11().xRootWindow (display, xtest::x11().xDefaultScreen (display)), "_NET_SUPPORTED", {});
        setAtoms (display, handle, "_NET_WM_STATE", {});
        setWindowState (display, handle, NormalState);
        xtest::x11().xMapWindow (display, handle);
        // The focus only once the server has the window on the screen again.
        xtest::x11().xSync (display, False);
        setFocus (display, handle);
        xtest::x11().xFlush (display);
    }

    void releaseElsewhere (const juce::KeyPress& key)
    {
        releaseSymbolElsewhere (symbolOf (key));
    }

    void releaseElsewhere (Modifier modifier)
    {
        releaseSymbolElsewhere (symbolOf (modifier));
    }

    void releaseAll()
    {
        auto* display = xtest::frameworkDisplay();

        if (display == nullptr)
            return;

        juce::XWindowSystemUtilities::ScopedXLock lock;

        for (const auto keycode : std::set<unsigned int> (keysHeld()))
            fake (display, keycode, false);

        xtest::x11().xSync (display, False);
    }

    void click (juce::Point<int> screenPoint)
    {
        button (screenPoint, true);
        button (screenPoint, false);
    }

    void button (juce::Point<int> screenPoint, bool down)
    {
        auto* display = xtest::frameworkDisplay();
        juce::XWindowSystemUtilities::ScopedXLock lock;
        XTestFakeMotionEvent (display, xtest::x11().xDefaultScreen (display), screenPoint.x, screenPoint.y, CurrentTime);
        XTestFakeButtonEvent (display, 1, down ? True : False, CurrentTime);
        xtest::x11().xFlush (display);
    }

    juce::Point<int> awayFromWindows()
    {
        const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
        return { screen.getRight() - 1, screen.getCentreY() };
    }

    void moveTo (juce::Point<int> screenPoint)
    {
        auto* display = xtest::frameworkDisplay();
        juce::XWindowSystemUtilities::ScopedXLock lock;
        XTestFakeMotionEvent (display, xtest::x11().xDefaultScreen (display), screenPoint.x, screenPoint.y, CurrentTime);
        xtest::x11().xFlush (display);
    }
}
