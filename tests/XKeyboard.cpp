#include "XKeyboard.h"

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

namespace xkeyboard
{
    namespace
    {
        KeySym symbolOf (const juce::KeyPress& key)
        {
            const std::pair<int, KeySym> named[] {
                { juce::KeyPress::returnKey, XK_Return }, { juce::KeyPress::escapeKey, XK_Escape },
                { juce::KeyPress::tabKey, XK_Tab },       { juce::KeyPress::spaceKey, XK_space },
                { juce::KeyPress::upKey, XK_Up },         { juce::KeyPress::downKey, XK_Down },
                { juce::KeyPress::leftKey, XK_Left },     { juce::KeyPress::rightKey, XK_Right },
            };

            for (const auto& [code, symbol] : named)
                if (key.getKeyCode() == code)
                    return symbol;

            // Letters and digits: the key with that character, unshifted.
            return (KeySym) juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());
        }
    }

    void send (juce::Component& window, const juce::KeyPress& key, bool down)
    {
        auto* peer = window.getPeer();
        jassert (peer != nullptr);

        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        auto* x = juce::X11Symbols::getInstance();
        const auto handle = (::Window) peer->getNativeHandle();

        // Each event a moment after the last: a key that goes up and down again at
        // the same time is taken for the keyboard's own repeat, and its going up ignored.
        static ::Time time = 1000;
        time += 10;

        juce::XWindowSystemUtilities::ScopedXLock lock;
        XEvent event {};
        event.xkey.type = down ? 2 /* KeyPress */ : KeyRelease;
        event.xkey.display = display;
        event.xkey.window = handle;
        event.xkey.root = x->xRootWindow (display, x->xDefaultScreen (display));
        event.xkey.time = time;
        event.xkey.keycode = x->xKeysymToKeycode (display, symbolOf (key));
        event.xkey.same_screen = True;
        x->xSendEvent (display, handle, False, down ? KeyPressMask : KeyReleaseMask, &event);
        x->xFlush (display);
    }
}
