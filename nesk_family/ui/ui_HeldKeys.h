#pragma once

namespace ui
{
    /**
        Keeps a held key from answering what the musician has not seen.

        A key held down repeats: the window system hands it on again and again,
        each time as if it were pressed anew. Held on the save dialog, Return
        saves, the next alert ("Replace Preset?") shows at once, and the key's
        repeats would answer it before the musician has read it, then click the
        button that opened the dialog, and so on for as long as the key is held.

        A guarded alert hears only keys pressed while it shows: a key already down
        when it shows is ignored there, its repeats and its going up alike, until
        the key is released; a key pressed anew acts. While such a key is down the
        alert's buttons hear of no key going up or down, since a button's shortcut
        clicks on the release of any of its keys it has seen down. A guarded
        opener (a button that opens alerts) ignores a key that was down when the
        last guarded alert closed, until that key is released, so the key that
        answered an alert does not open it again.

        Message thread only. Both last as long as the component they guard.
    */
    class HeldKeys
    {
    public:
        /** Lets `alert` and everything in it hear only keys pressed while it shows. */
        static void guardAlert (juce::AlertWindow& alert);

        /** Keeps `opener` from hearing a key that was down when a guarded alert
            closed, until that key goes up. */
        static void guardOpener (juce::Component& opener);

    private:
        HeldKeys() = delete;
    };
}
