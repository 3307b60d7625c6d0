#pragma once

/*  A window's note of the component that had the keyboard focus when the window
    last lost it to the window system.

    When the window system gives a window the focus again, the framework hands
    the keyboard focus back to that component, whatever happened to the focus
    under the window since: a component whose focus the panel took away on
    purpose (a click on something that takes no keys) would have it back and go
    on hearing keys. JUCE 7.0.5 offers no call to change the note; this one
    writes it.
*/
namespace dv::compat
{
    /** Makes `component` (a component in the peer's window, or nullptr for none)
        the one the peer's window gives the keyboard focus back to when the window
        system gives the window the focus. Message thread. */
    void setLastFocusedComponent (juce::ComponentPeer& peer, juce::Component* component);
}
