#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*  Keys sent to a window as the X server sends a keyboard's: each key going down
    and up is an X event on the window, read by the framework from its connection
    like any other, so the framework's record of which keys are held changes with
    it. (A key handed straight to a peer leaves that record alone, and the framework
    asks it whenever a button's shortcut is checked.) The window system's own
    declarations stay in XKeyboard.cpp: their macros clash with the framework's names. */
namespace xkeyboard
{
    /** Sends `window`'s X window the event of `key` going down or up; it is handled
        when the framework next reads its connection. Return, Escape, Tab, Space, the
        arrows and plain lower-case letters and digits. */
    void send (juce::Component& window, const juce::KeyPress& key, bool down);

    /** A key pressed and released. */
    inline void tap (juce::Component& window, const juce::KeyPress& key)
    {
        send (window, key, true);
        send (window, key, false);
    }
}
