#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*  Keys as a keyboard makes them, through the X server. A key going down or up
    changes the server's record of the keys held, as a real key does, so that
    what the server tells a window that gets the focus (which keys are down)
    agrees with what was sent; the event goes to the window with the keyboard
    focus and is read by the framework from its connection like any other. A
    held key's repeats are the key going down again without going up: the
    server sends them to the focused window as presses alone, as it does for an
    editor, which asks for its repeats so. The window system's own declarations
    stay in XKeyboard.cpp: their macros clash with the framework's names. */
namespace xkeyboard
{
    /** Sends the event of `key` going down or up (down again: a repeat). When the
        keyboard focus is on no window of the framework, `window` gets it first,
        as a window manager gives it to the window the musician works in; within
        the framework's windows it stays where the framework put it. Return,
        Escape, Tab, Space, Backspace, the arrows, the keypad's Enter and digits,
        and plain lower-case letters and digits. */
    void send (juce::Component& window, const juce::KeyPress& key, bool down);

    /** Sends the event of `key` going down or up to whichever window has the
        keyboard focus, another program's included, without moving the focus. */
    void sendWhereFocused (const juce::KeyPress& key, bool down);

    /** The modifier keys, each by its left key on the keyboard. */
    enum class Modifier { shift, ctrl, alt };

    /** A modifier's key going down or up, sent as send() and sendWhereFocused()
        send a key; the keys sent after it carry it in their state while it is
        down, as a keyboard's do. */
    void send (juce::Component& window, Modifier modifier, bool down);
    void sendWhereFocused (Modifier modifier, bool down);

    /** Returns once the X server has sent back everything sent so far: the
        framework then holds it, and an open editor's drain has it handled with
        the next messages. */
    void roundTrip();

    /** Everything the X server has sent back is handled, and what it asked for
        through messages is done (a click, a load, the dialog's answer, the next
        alert), however long the chain: the server has nothing more to send and
        no message is left waiting. False when that state is not reached within
        ten seconds (something keeps posting). What waits on a timer is not
        covered: a check of it waits for its own state. */
    bool handled();

    /** Gives `window`'s X window the keyboard focus, as a window manager does
        when the window that had it goes. */
    void focus (juce::Component& window);

    /** Takes the keyboard focus off every window, as when the musician turns to
        another program; the framework hears its windows lose it. */
    void unfocus();

    /** Minimises `window` as the musician or a host asks for it
        (ComponentPeer::setMinimised, a request to the window manager), then
        carries the request out as a window manager does, for the tests run with
        none: the window's WM_STATE made iconic, which the framework reads to
        tell a minimised window, and the window taken off the screen, which
        takes the keyboard focus from it. The framework looks the name WM_STATE
        up once, as it connects, and only if the server knows it already (as it
        does wherever a window manager runs or has run): each program that links
        this makes the server know it before the framework connects. */
    void minimise (juce::Component& window);

    /** How a window manager that follows the desktop standards takes a window
        off the screen: it marks on the root window that it marks minimised
        windows as hidden, then iconifies the window and takes it off the
        screen, marking it hidden when it is minimised and leaving it unmarked
        when the musician has only gone to another desktop. */
    enum class SetAside { minimised, otherDesktop };
    void setAsideByStandardWindowManager (juce::Component& window, SetAside how);

    /** Shows a window taken off the screen again as a window manager does: its
        state normal and unmarked, the window back on the screen with the
        keyboard focus; the root window's mark goes too. */
    void restore (juce::Component& window);

    /** Lets `key` go up in another program's window: the focus leaves the
        framework's windows first, so none of them hears it. */
    void releaseElsewhere (const juce::KeyPress& key);
    void releaseElsewhere (Modifier modifier);

    /** Lets every key still held go up, where the focus is. */
    void releaseAll();

    /** Lets every key go up when a test ends, however it ends. */
    struct ReleasedAtEnd
    {
        ReleasedAtEnd() = default;
        ~ReleasedAtEnd()   { releaseAll(); }
        JUCE_DECLARE_NON_COPYABLE (ReleasedAtEnd)
    };

    /** A key pressed and released. */
    inline void tap (juce::Component& window, const juce::KeyPress& key)
    {
        send (window, key, true);
        send (window, key, false);
    }

    /** A click of the left button at a point of the screen, as a mouse makes it
        (the pointer moves there first), read by the framework like any other. */
    void click (juce::Point<int> screenPoint);

    /** The left button going down or up at a point of the screen (the pointer
        moves there first). */
    void button (juce::Point<int> screenPoint, bool down);

    /** The pointer moved to a point of the screen, no button down. */
    void moveTo (juce::Point<int> screenPoint);

    /** A point at the screen's right edge, beyond the windows the tests open
        (an editor, its lists, its dialogs): where the pointer rests while a
        list is picked from with the keys. A list the pointer rests on takes
        its highlight back to the item under the pointer whenever it next
        follows the pointer, undoing an arrow pressed before then. */
    juce::Point<int> awayFromWindows();
}
