#pragma once

/*  Keeps the window system's errors on the framework's own X connection from
    ending the process that hosts the plug-in.

    In a plug-in the framework shares the host's process but sets no X error
    handler: the host's answers for every connection in the process, and GDK's
    (like Xlib's default, in a host that sets none) ends the process at the
    first error. The framework asks the server about windows that other clients
    own and may destroy at any moment. Handling a focus change it asks which
    window has the focus, then walks that window's parents; when a dialog
    closes, the focus falls back to the window manager's frame around it, which
    the window manager destroys a moment later, between the two questions. Its
    own application ignores such errors; a host would end.

    While a filter exists, every error the server reports on the framework's
    connection is dropped before it reaches the process's handler, as the
    framework's own application would drop it. The hook belongs to that one
    connection (Xlib's conversion of the errors that arrive on it), so the host's
    handler is never replaced, and the errors of every other connection reach it
    untouched. The framework's one probe that listens for errors itself (shared
    memory images) runs when it opens its connection, before any filter.

    When the last filter goes, the hook stays until the server has answered
    every request sent so far, the ones that take down the editor's window (sent
    after the editor has gone) among them; then the connection is as it was.
    Message thread only; without a display it does nothing.
*/
namespace dv::compat
{
    class XErrorFilter
    {
    public:
        XErrorFilter();
        ~XErrorFilter();

        /** Whether errors on the framework's connection are dropped now. */
        static bool isActive() noexcept;

    private:
        JUCE_DECLARE_NON_COPYABLE (XErrorFilter)
    };
}
