#pragma once

/*  Shows each event the framework reads from its own X connection to whoever
    needs to see it before the framework handles it.

    The framework reads its events through its table of Xlib functions and drops
    those of windows that are not its own; an adapter that must see an event
    first (a host's window's focus change, the state of the keys as a key event
    tells it) wraps that table's XNextEvent. Two wrappers of one entry cannot
    come and go in any order safely: each would restore, or wrap again, what the
    other had put there. One wrapper serves every tap instead: the first tap
    alive puts it in place, the last one takes it away, and each tap alive sees
    every event read on the framework's connection, in the order the taps were
    made. Message thread only; without a display it does nothing. The window
    system's declarations must come before this header.
*/
#if JUCE_LINUX || JUCE_BSD
namespace dv::compat
{
    class XEventTap
    {
    public:
        explicit XEventTap (std::function<void (const XEvent&)> seen);
        ~XEventTap();

        /** Whether the wrapper is in place: a display is open and a tap exists. */
        static bool isActive() noexcept;

    private:
        static int nextEvent (::Display*, XEvent*);

        const std::function<void (const XEvent&)> seen;

        JUCE_DECLARE_NON_COPYABLE (XEventTap)
    };
}
#endif
