#pragma once

/*  Has the X server tell the framework a held key's repeats as presses alone.

    By default the X server sends each repeat of a held key as the key going up
    and down again at one instant. The framework tells that pair from a real
    release only by peeking at the next event when it handles the release: a
    press of the same key at the same instant means a repeat. When the press has
    not yet arrived at that moment (it comes a moment later, or the release was
    read on its own), the framework takes the repeat's release for the key going
    up and the repeat for a key pressed anew, and its record of the keys held
    down (KeyPress::isKeyCurrentlyDown) is wrong for that moment: a held key
    passes for a fresh one.

    While one of these exists, the framework's own connection asks the X
    keyboard extension for detectable auto-repeat: the server sends a held key's
    repeats as presses only, and its release once, when the key goes up. It is a
    setting of that connection alone; a host's connections keep theirs. The
    first one alive asks for it, the last one puts back what the connection had.
    Message thread for construction and destruction; without a display, or with
    a server that lacks the keyboard extension, it does nothing.
*/
namespace dv::compat
{
    class DetectableKeyRepeat
    {
    public:
        DetectableKeyRepeat();
        ~DetectableKeyRepeat();

        /** Whether the framework's connection has it now because of these. */
        static bool isActive() noexcept;

    private:
        JUCE_DECLARE_NON_COPYABLE (DetectableKeyRepeat)
    };
}
