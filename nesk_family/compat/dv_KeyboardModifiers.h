#pragma once

/*  Keeps the framework's record of Shift, Ctrl and Alt true to the keyboard.

    On Linux the framework keeps a record of the modifier keys held
    (ModifierKeys::currentModifiers): a pointer event sets it from its own
    state, and a modifier key's press or release heard on one of the
    framework's windows adds or drops that modifier. An ordinary key's event
    and a focus change leave it as it is, so a modifier let go while another
    window has the keys stays held in the record. Alt+Tab does just that: Alt
    goes down on the framework's window, then the window manager takes the
    keyboard for the switch and hears Alt go up. Back in the window, every key
    comes as Alt+key (Return sets no value, a letter plays no note, Ctrl+A
    comes as Ctrl+Alt+A) until the pointer moves.

    While one of these exists, the record follows the keyboard:
    - each key event read on the framework's connection for one of its windows
      sets it from the event's own state (the modifiers held as the key went
      down or up) before the framework handles the key, which then adds or
      drops the modifier the key itself may be;
    - one of the framework's windows getting the focus sets it from the
      server's state of the keyboard.
    The mouse buttons in the record are left alone, and so is everything while
    no key comes and no window of the framework's gets the focus: a modifier
    the musician really holds (Alt+click, Shift+drag) reads as before. A change
    is told to the components as the framework tells one of its own. The first
    one alive starts following, the last one stops. Message thread only;
    without a display it does nothing.
*/
namespace dv::compat
{
    class KeyboardModifiers
    {
    public:
        KeyboardModifiers();
        ~KeyboardModifiers();

        /** Whether the record follows the keyboard now because of these. */
        static bool isActive() noexcept;

        struct Following;

    private:
        JUCE_DECLARE_NON_COPYABLE (KeyboardModifiers)
    };
}
