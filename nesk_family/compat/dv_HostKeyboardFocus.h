#pragma once

/*  Gives the window system's keyboard focus back to the host.

    In a host the plug-in's window lives inside one of the host's windows. On
    Linux the framework gives its own window the window system's keyboard focus
    on every click in it, and whenever a component in it takes the focus, and
    never hands it back: keys then reach the plug-in's window even when nothing
    in it takes keys, and the host's own keys (Space for the transport, Ctrl+S)
    do nothing until the musician clicks somewhere in the host.

    While one of these exists, each time the framework gives one of its windows
    the focus, the window that had it before (when that was not the framework's)
    is noted for that window; giveBack() returns the focus there. The first one
    alive starts the noting, the last one stops it. Message thread only; without
    a display it does nothing.
*/
namespace dv::compat
{
    class HostKeyboardFocus
    {
    public:
        HostKeyboardFocus();
        ~HostKeyboardFocus();

        /** When the window system's keyboard focus is on the window that holds
            `component`, or on no window of any client, puts it back on the
            window that had it before the framework gave it to that window, if
            that window can still be seen. True when the focus was given back. */
        static bool giveBack (const juce::Component& component);

        /** Whether the framework's focus requests are being noted. */
        static bool isActive() noexcept;

    private:
        JUCE_DECLARE_NON_COPYABLE (HostKeyboardFocus)
    };
}
