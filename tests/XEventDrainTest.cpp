#include "PainterTestSupport.h"
#include "TemporaryHome.h"
#include "editor/PresetCommands.h"
#include "processor/KovraProcessor.h"

// The window system's declarations, for sending the dialog's window the keys a
// keyboard would, through the framework's own connection. They come last: their
// macros clash with the framework's names.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/Xmd.h>
#include <X11/keysym.h>
#include <X11/XKBlib.h>
#if JUCE_USE_XRANDR
 #include <X11/extensions/Xrandr.h>
#endif
#if JUCE_USE_XINERAMA
 #include <X11/extensions/Xinerama.h>
#endif
#if JUCE_USE_XSHM
 #include <X11/extensions/XShm.h>
#endif
#if JUCE_USE_XRENDER
 #include <X11/extensions/Xrender.h>
 #include <X11/extensions/Xcomposite.h>
#endif
#if JUCE_USE_XCURSOR
 #include <X11/Xcursor/Xcursor.h>
#endif
#undef SIZEOF
#undef KeyPress
#include <juce_gui_basics/native/x11/juce_linux_X11_Symbols.h>
#include <juce_gui_basics/native/x11/juce_linux_XWindowSystem.h>

namespace
{
    /** The save dialog of a real processor's preset store, open and settled:
        its window shown, its name field focused with the offered name selected. */
    struct OpenDialog
    {
        OpenDialog()
        {
            lookAndFeel.applyPalette();
            owner.setLookAndFeel (&lookAndFeel);
            owner.setSize (400, 300);
            processor.presetManager.loadPreset (0);
            commands.showSaveDialog();
        }

        ~OpenDialog()
        {
            while (auto* modal = juce::Component::getCurrentlyModalComponent())
                modal->exitModalState (0);
            paintertest::pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; });
            owner.setLookAndFeel (nullptr);
        }

        juce::AlertWindow& dialog() const   { return *commands.getSaveDialog(); }

        PresetHome home;
        ui::PanelLookAndFeel lookAndFeel;
        KovraProcessor processor;
        juce::Component owner;
        PresetCommands commands { processor.presetManager, owner, [] {} };
    };

    /** Sends the window the key events of typing `keys` and then Return, as the
        server sends a keyboard's, without waiting for anything to read them. */
    void sendKeys (::Display* display, ::Window window, const char* keys)
    {
        auto* x = juce::X11Symbols::getInstance();

        const auto send = [&] (KeySym symbol, int type)
        {
            XEvent event {};
            event.xkey.type = type;
            event.xkey.display = display;
            event.xkey.window = window;
            event.xkey.root = x->xRootWindow (display, x->xDefaultScreen (display));
            event.xkey.keycode = x->xKeysymToKeycode (display, symbol);
            event.xkey.same_screen = True;
            x->xSendEvent (display, window, False, type == KeyRelease ? KeyReleaseMask : KeyPressMask, &event);
        };

        for (auto* c = keys; *c != 0; ++c)
        {
            send ((KeySym) *c, 2 /* KeyPress */);
            send ((KeySym) *c, KeyRelease);
        }

        send (XK_Return, 2 /* KeyPress */);
        send (XK_Return, KeyRelease);
    }
}

// Keys that the framework reads from the X connection outside its own event
// handler, because it asked the server a question or checked for finished paints
// just after they arrived, are handled straight away, in the order they were
// typed: the dialog takes the name and Return saves it, without waiting for some
// later event to come in.
TEST (XEventDrain, KeysReadOutOfTurnAreHandledAtOnce)
{
    dv::compat::XEventDrain drain;   // as the editor holds one
    ASSERT_TRUE (dv::compat::XEventDrain::isActive());

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto* x = juce::X11Symbols::getInstance();

    struct Case
    {
        const char* what;
        std::function<void (juce::AlertWindow&)> readOutOfTurn;
    };

    const Case cases[] {
        { "the panel asking whether its window can be seen",
          [] (juce::AlertWindow& dialog) { dv::compat::isWindowViewable (dialog); } },
        { "the framework asking which window has the focus",
          [] (juce::AlertWindow& dialog) { dialog.getPeer()->isFocused(); } },
        { "the repaint timer checking for finished paints",
          [&] (juce::AlertWindow& dialog)
          {
              // The events are in by now; the check reads them looking for others.
              x->xSync (display, False);
              XEvent event {};
              x->xCheckTypedWindowEvent (display, (::Window) dialog.getPeer()->getNativeHandle(), ClientMessage, &event);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OpenDialog t;
        auto& dialog = t.dialog();
        ASSERT_NE (dialog.getPeer(), nullptr);
        auto* field = dialog.getTextEditor ("name");
        ASSERT_TRUE (paintertest::pumpMessagesUntil ([field] { return field->hasKeyboardFocus (false); }));
        ASSERT_TRUE (paintertest::runMessagesPostedSoFar());
        ASSERT_EQ (field->getHighlightedText(), "Init copy");

        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            sendKeys (display, (::Window) dialog.getPeer()->getNativeHandle(), "pad");
            c.readOutOfTurn (dialog);
            ASSERT_GT (x->xEventsQueued (display, QueuedAfterReading), 0) << "the keys wait in Xlib's queue";
        }

        // Only what is already waiting runs: nothing new from the server.
        while (juce::dispatchNextMessageOnSystemQueue (true)) {}

        EXPECT_EQ (field->getText(), "pad");
        EXPECT_FALSE (dialog.isCurrentlyModal()) << "Return was released";
        ASSERT_TRUE (paintertest::pumpMessagesUntil ([&t] { return t.home.presetFolder().getChildFile ("pad.kovra").existsAsFile(); }));
        EXPECT_EQ (t.processor.presetManager.currentName, "pad");
    }
}

// Without a drain the framework is left to itself, as before any editor opens.
TEST (XEventDrain, HooksComeAndGoWithTheDrains)
{
    auto* x = juce::X11Symbols::getInstance();
    const auto plainCheck = x->xCheckTypedWindowEvent;
    ASSERT_NE (juce::XWindowSystem::getInstance()->getDisplay(), nullptr);

    {
        dv::compat::XEventDrain first;
        EXPECT_TRUE (dv::compat::XEventDrain::isActive());
        EXPECT_NE (x->xCheckTypedWindowEvent, plainCheck);

        {
            dv::compat::XEventDrain second;
            EXPECT_TRUE (dv::compat::XEventDrain::isActive());
        }

        EXPECT_TRUE (dv::compat::XEventDrain::isActive()) << "one drain is still alive";
    }

    EXPECT_FALSE (dv::compat::XEventDrain::isActive());
    EXPECT_EQ (x->xCheckTypedWindowEvent, plainCheck);
}
