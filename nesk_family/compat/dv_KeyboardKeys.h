#pragma once

/*  Which of the framework's key codes name a key the keyboard has. The
    framework's record of the keys held down (KeyPress::isKeyCurrentlyDown) is
    kept by X key code on Linux, and a key whose symbol no key of the keyboard
    carries is looked up as key code 0, which is no key at all: its bit is
    whatever the last keymap event from the X server left there, so such a key
    can read as held down for good.
*/
namespace dv::compat
{
    /** Whether the key the framework codes as `keyCode` is on the keyboard: on
        Linux, whether the X keyboard map gives its symbol a key; elsewhere,
        always. Message thread. */
    bool isOnKeyboard (int keyCode);
}
