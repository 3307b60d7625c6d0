#pragma once

/*  Whether a window can really be seen. On Linux the framework's isShowing()
    asks only whether the component's own window is minimised, and asks the X
    server each time: it does not see a host that closes a plug-in window by
    unmapping the window it is embedded in, which leaves the plug-in's window
    mapped under an unmapped parent. The query here sees that, in one request.
*/
namespace dv::compat
{
    /** True unless the window that holds the component is known to be out of
        sight: hidden or unmapped (itself or any window above it), or minimised.
        A component on no desktop window answers true: there is no window to ask,
        and what it paints goes nowhere. Each call asks the window system once:
        ask once per tick for a whole panel, never once per widget. */
    bool isWindowViewable (const juce::Component& component);

    /** Whether the window that holds the component has been minimised (by the
        musician, through the window manager). A window manager that follows the
        desktop standards also iconifies the windows of a desktop the musician
        has left, and marks only a minimised one as hidden: a window on a desktop
        left is not minimised, and comes back as it was with the desktop. False
        for a component on no window, and for a window embedded in a host's.
        Asks the window system (when the window is iconified, once more). */
    bool isWindowMinimised (const juce::Component& component);

    /** Puts a stand-in in place of the window system's answer (for tests); an
        empty function brings the window system's answer back. Message thread. */
    void setWindowViewabilityQuery (std::function<bool (const juce::Component&)> query);
}
