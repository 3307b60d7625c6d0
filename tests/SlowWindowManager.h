#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

/*  A window manager that falls behind, as one does on a busy machine, for the
    tests of how a window comes up under one. On an X connection of its own it
    takes every request to place, size or show a top-level window and carries
    them out only when asked, a few at a time, in the order they came; the
    framework's windows hear of them only when the test lets the framework
    handle what the server sent it. It shows a window as a reparenting manager
    does: in a frame at the screen's corner first, then, as a request of its
    own, it moves the frame to where the window asked to stand and tells the
    window where it now stands, or, as openbox does, says nothing: the window
    stands where it asked to. It lets go of the screen when it ends. The
    window system's declarations stay in SlowWindowManager.cpp: their macros
    clash with the framework's names. */
class SlowWindowManager
{
public:
    /** What it tells a window it has framed when it moves the frame into place. */
    enum class Placing
    {
        tellsTheWindow,     // where the window now stands, as for a move of its own
        saysNothing         // nothing: the window stands where it asked to
    };

    explicit SlowWindowManager (Placing placing = Placing::tellsTheWindow);
    ~SlowWindowManager();

    /** Whether it holds the screen: the framework has a display and no other
        window manager runs there. */
    bool isRunning() const noexcept;

    /** How many requests wait, once every one the framework has sent so far is in. */
    int requestsWaiting();

    /** Takes in every request the framework has sent so far, then carries out
        the `most` oldest ones waiting; how many it carried out. */
    int carryOut (int most);

    /** Whether the last requests carried out framed a window, not yet placed. */
    bool framedAWindow() const noexcept;

    /** Where the server has a component's window on the screen, and its size. */
    juce::Rectangle<int> screenBoundsOf (juce::Component& window) const;

    /** Has the framework read what the server has sent it so far and handle it
        at once, as its event loop does when data arrives, and nothing else: no
        timer runs, so a window paints only when the test says. */
    static void frameworkHandlesWhatItWasSent();

private:
    struct Manager;
    std::unique_ptr<Manager> manager;

    JUCE_DECLARE_NON_COPYABLE (SlowWindowManager)
};
