#pragma once

namespace ui
{
    /**
        Keeps a held key from answering what the musician has not seen.

        A key held down repeats: the window system hands it on again and again,
        each time as if it were pressed anew. Held on the save dialog, Return
        saves, the next alert ("Replace Preset?") shows at once, and the key's
        repeats would answer it before the musician has read it; held on the
        preset browser's list, it would fold and unfold a group for as long as
        the key is held.

        A guarded component (an alert, or the preset browser shown over the
        panel) and everything in it hear only keys pressed while it shows:
        - a key already down when it shows is ignored there, its repeats and its
          going up alike, until the key is released; so is a key that was down
          when a guarded alert closed, since the focus then comes back to what
          was shown behind the alert;
        - Return and Escape act once per press: their repeats are ignored until
          the key goes up (typing, Backspace and the arrows keep their repeats);
        - a key released while the focus was in another window counts as up
          once the focus comes back, when the window system tells which keys
          are down;
        - while an ignored key is down, its buttons hear of no key going up or
          down, since a button's shortcut clicks on the release of any of its
          keys it has seen down.
        A key pressed anew acts as before.

        Message thread only. The guard lasts as long as the component.
    */
    class HeldKeys
    {
    public:
        /** Lets `shown` and everything in it hear only keys pressed while it shows. */
        static void guard (juce::Component& shown);

    private:
        HeldKeys() = delete;
    };
}
