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
        arrows, the keypad's Enter and plain lower-case letters and digits. A held
        key's repeats are the key going down again without going up: the framework
        hands a keyboard's repeats on so. */
    void send (juce::Component& window, const juce::KeyPress& key, bool down);

    /** Returns once the X server has sent back everything sent so far: the
        framework then holds it, and an open editor's drain has it handled with
        the next messages. */
    void roundTrip();

    /** Gives `window`'s X window the keyboard focus, as a window manager does
        when the window that had it goes. */
    void focus (juce::Component& window);

    /** A key pressed and released. */
    inline void tap (juce::Component& window, const juce::KeyPress& key)
    {
        send (window, key, true);
        send (window, key, false);
    }
}
