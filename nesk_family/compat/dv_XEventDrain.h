#pragma once

/*  Hands the window system's events to the framework as soon as they are read.

    On Linux the framework handles X events only when its event loop sees data
    waiting on the X connection. But any call that waits for an answer from the
    X server (asking which window has the focus, whether a window is mapped,
    where the mouse is), any wait for the server to catch up (after a window is
    raised or taken down) and the repaint timer's check for finished paints
    read everything the server has sent so far into Xlib's own queue. Events
    read that way leave nothing on the connection for the loop to see, so they
    wait until the server happens to send something else. A key released just after the
    framework asked such a question waits like that: Return is pressed, the
    button is held down, and the release that would click it sits in the queue
    until the next key. A click read that way is handled only with the next key,
    after the window it opens was meant to have taken that key.

    While a drain exists, every such read is followed at once by a message that
    runs the framework's own event handler, so events are handled in the order
    the server sent them and none waits for a later one. Message thread for
    construction and destruction; elsewhere, and without a display, it does
    nothing.
*/
namespace dv::compat
{
    class XEventDrain
    {
    public:
        /** Starts draining for the framework's display (the first drain alive
            installs the hooks; the last one removes them). */
        XEventDrain();
        ~XEventDrain();

        /** Whether the hooks are in place: a display is open and a drain exists. */
        static bool isActive() noexcept;

    private:
        JUCE_DECLARE_NON_COPYABLE (XEventDrain)
    };
}
