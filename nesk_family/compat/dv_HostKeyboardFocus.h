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
    is noted for that window; giveBack() returns the focus there. When the focus
    came from another top-level window (another of the host's, another
    program's), the host's window that holds the framework's is noted instead:
    the musician has come over to it. Meanwhile:
    - a menu's window (which takes no keys) is never given the focus: the keys
      reach the menu through the window it hangs from, and a menu that had the
      focus would leave it, as it closes, to whatever window the window manager
      picks;
    - one of the framework's windows that has the focus gives it back to the
      window it took it from (the editor's, for an alert over it) before it goes
      off the screen, for the same reason (and, with no window manager, so that
      the focus does not fall to the root, where nothing takes it).
    These two hold for a standalone application's windows too, which has no
    host to give anything back to and never calls giveBack().
    One may also watch the host's window that holds an editor, to hear when the
    musician comes back to it from another window (watchHostWindowOf).
    The first one alive starts the noting, the last one stops it. Message thread
    only; without a display it does nothing.
*/
namespace dv::compat
{
    class HostKeyboardFocus
    {
    public:
        HostKeyboardFocus();
        ~HostKeyboardFocus();

        /** When the window system's keyboard focus is on the window that holds
            `component`, on a window above it (the host's window, the window
            manager's frame around it) or on no window of any client, puts it
            back on the window noted for that window, if that window can still
            be seen. True when the focus was given back. */
        static bool giveBack (const juce::Component& component);

        /** Whether the window system's keyboard focus has gone from the window
            that holds `component` to another window in the same top-level
            window: the host's own focus window, the host's top-level or the
            window manager's frame around it, as when the window manager
            activates the host's window some time after a click in the
            framework's. False for a window of another top-level (another of the
            host's, another program's), and while nothing is being noted. */
        static bool focusMovedWithinHostWindow (const juce::Component& component);

        /** Whether the framework's focus requests are being noted. */
        static bool isActive() noexcept;

        /** Calls `activated`, on the message thread, each time the window
            system's keyboard focus comes into the host's window that holds
            `component` from a window outside it: the window manager activating
            that window again (Alt+Tab), another window closing; not while the
            focus moves within it. The host's window is found, and watched, each
            time the framework's window that `component` lies on takes the focus.
            Replaces what an earlier call set; `component` must outlive this. */
        void watchHostWindowOf (juce::Component& component, std::function<void()> activated);

        struct Watch;

    private:
        std::unique_ptr<Watch> watch;

        JUCE_DECLARE_NON_COPYABLE (HostKeyboardFocus)
    };
}
