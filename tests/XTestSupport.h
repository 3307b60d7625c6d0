#pragma once

#include "PanelTestSupport.h"
#include "TemporaryHome.h"
#include <poll.h>

// The window system's declarations, for talking to the X server beside the
// framework. They come after the framework's headers: their macros clash with
// the framework's names.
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

/*  The X server as the tests meet it beside the framework: its connection, a
    second client (a keyboard, a window manager) with a connection of its own,
    and the editor opened on a processor with its save dialog showing. */
namespace xtest
{
    inline ::Display* frameworkDisplay()             { return juce::XWindowSystem::getInstance()->getDisplay(); }
    inline juce::X11Symbols& x11()                   { return *juce::X11Symbols::getInstance(); }
    inline ::Window windowOf (juce::Component& c)    { return (::Window) c.getPeer()->getNativeHandle(); }

    /** Sends `window` the event of the key `symbol` going down or up, through
        `display`, as the X server sends a keyboard's: with the modifiers held
        on the server's keyboard in its state. Each event comes a moment after
        the last: a key that goes up and down again at the same time is taken
        for the keyboard's own repeat, and its going up ignored. */
    inline void sendKey (::Display* display, ::Window window, KeySym symbol, bool down)
    {
        static ::Time time = 1000;
        time += 10;

        ::Window root = None, child = None;
        int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
        unsigned int held = 0;
        x11().xQueryPointer (display, x11().xRootWindow (display, x11().xDefaultScreen (display)),
                             &root, &child, &rootX, &rootY, &windowX, &windowY, &held);

        XEvent event {};
        event.xkey.state = held & (ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask);
        event.xkey.type = down ? 2 /* KeyPress */ : KeyRelease;
        event.xkey.display = display;
        event.xkey.window = window;
        event.xkey.root = x11().xRootWindow (display, x11().xDefaultScreen (display));
        event.xkey.time = time;
        event.xkey.keycode = x11().xKeysymToKeycode (display, symbol);
        event.xkey.same_screen = True;
        x11().xSendEvent (display, window, False, down ? KeyPressMask : KeyReleaseMask, &event);
    }

    /** Another client of the same X server, on a connection of its own (opened
        through the framework's Xlib, which it loads with its own connection). */
    struct OtherClient
    {
        OtherClient() : display ((frameworkDisplay(), x11().xOpenDisplay (nullptr))) {}
        ~OtherClient()   { if (display != nullptr) x11().xCloseDisplay (display); }

        /** Sends the window the key events of typing `keys` and then Return, as
            the server sends a keyboard's, and waits until the server has sent them. */
        void type (::Window window, const char* keys) const
        {
            for (auto* c = keys; *c != 0; ++c)
            {
                sendKey (display, window, (KeySym) *c, true);
                sendKey (display, window, (KeySym) *c, false);
            }

            sendKey (display, window, XK_Return, true);
            sendKey (display, window, XK_Return, false);
            x11().xSync (display, False);
        }

        ::Display* const display;
    };

    /** Waits until the server has sent the framework's connection something that
        nobody has read yet, without reading it; false if nothing came at all. */
    inline bool frameworkConnectionHasData()
    {
        pollfd descriptor { x11().xConnectionNumber (frameworkDisplay()), POLLIN, 0 };
        return poll (&descriptor, 1, 10000) == 1;
    }

    /** The editor a host opens on a processor, as a window of its own on the
        desktop, with the panel's save dialog showing and settled: its name field
        focused, the offered name selected. */
    struct EditorWithSaveDialog
    {
        EditorWithSaveDialog()
        {
            processor->presetManager.loadPreset (0);
            open.editor->addToDesktop (0);
            open.editor->setVisible (true);
            open.panel().showSaveDialog();
        }

        ~EditorWithSaveDialog()
        {
            while (auto* modal = juce::Component::getCurrentlyModalComponent())
                modal->exitModalState (0);
            paintertest::pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; });
        }

        juce::AlertWindow& dialog() const   { return *open.panel().presetCommands.getSaveDialog(); }
        juce::TextEditor& nameField() const { return *dialog().getTextEditor ("name"); }

        /** Whether the dialog has settled: its field has the focus and whatever the
            window system and the field had to say has been said. */
        bool settle() const
        {
            auto* field = &nameField();
            return paintertest::pumpMessagesUntil ([field] { return field->hasKeyboardFocus (false); })
                && paintertest::runMessagesPostedSoFar();
        }

        PresetHome home;
        std::unique_ptr<KovraProcessor> processor = paneltest::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        paneltest::OpenEditor open { *processor };
    };
}
