#pragma once

namespace ui
{
    /**
        Keeps the keyboard where the musician put it, in the component tree of
        one window (an editor's).

        Whenever nothing in particular asks for the keyboard focus (a click on
        something that takes no keys, a focused component hidden or removed, the
        window given the focus back, Tab), the framework hands it to the first
        control in the window that will take it, a value box say, which shows no
        mark and steps its knob on the arrows. Under the keeper's root:
        - nothing is offered the focus by default or by Tab: the root, and each
          component that hands out createTraverser() (the knobs' value boxes),
          offer nothing; a focus container inside (the preset browser) keeps its
          own order for its own controls;
        - after a click the focus stays only on what the click gave it to (the
          clicked component or one of its parents: a text field, the on-screen
          keyboard, the browser); anything else under the root loses it;
        - what the musician last gave the keys to (by a click, or by what the
          click opened: the browser's search field, a value box's editor) holds
          them until the musician takes them away (a click on something else,
          the thing closed or hidden). The window system taking the focus from
          the window by itself ends no hold: keys that still reach the window go
          to the holder; the window, given the focus back, gives it to the
          holder and to nothing the musician took it from; and when the focus
          has only moved to another window of the one that holds the root (a
          window manager activating a host's window late, after the click in
          it) while the pointer is still over the root, the holder takes it
          back (a few times at most before the musician clicks or types again,
          so that it never fights a host that keeps taking it); coming back to
          the host's window that holds the root, with the pointer over the
          root, gives the holder the keys again (see hostWindowActivated);
        - once nothing under the root holds the keys, and no menu, list or alert
          is open to take them, `keysLetGo` is called: a host gets its own keys
          back there.
        Message thread only.
    */
    class KeyboardFocusKeeper : private juce::MouseListener,
                                private juce::KeyListener,
                                private juce::FocusChangeListener,
                                private juce::AsyncUpdater,
                                private juce::Timer
    {
    public:
        /** Keeps the focus under `root`; `keysLetGo` may be empty. In a host,
            `focusMovedWithinHost` tells whether the window system's focus has
            gone from the root's window to another window in the window that
            holds it (see dv::compat::HostKeyboardFocus); it may be empty. The
            root must outlive the keeper. */
        KeyboardFocusKeeper (juce::Component& root, std::function<void()> keysLetGo,
                             std::function<bool()> focusMovedWithinHost = {});
        ~KeyboardFocusKeeper() override;

        /** The window system's focus has come into the host's window that
            holds the root from a window outside it (the window manager
            activated it again, as Alt+Tab does): what held the keys when the
            window lost them has them again, while the pointer is over the root
            and the focus rests in that window. */
        void hostWindowActivated();

        /** A traverser that offers no component: nothing is given the focus as
            a default or by Tab under the component that hands it out. */
        static std::unique_ptr<juce::ComponentTraverser> createTraverser();

        /** How often the keeper looks again while an open menu, list or alert
            holds back `keysLetGo`. */
        static constexpr int modalCheckIntervalMs = 100;

        /** How many times the holder takes the focus back from the host's window
            before the musician clicks or types again. */
        static constexpr int maxRetakesWithoutMusician = 3;

    private:
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        bool keyPressed (const juce::KeyPress&, juce::Component*) override;
        bool keyStateChanged (bool isKeyDown, juce::Component*) override;
        void globalFocusChanged (juce::Component*) override;
        void handleAsyncUpdate() override;
        void timerCallback() override;

        bool isUnderRoot (const juce::Component*) const noexcept;

        /** Makes `component` (under the root, or nullptr) the holder, and the one
            the window gives the focus back to when the window system gives the
            window the focus again. */
        void hold (juce::Component* component);

        /** Whether the holder is still there to take keys (shown in its window,
            taking the focus): it holds them through any focus loss the musician
            did not cause, the window taken off the screen by the window manager
            included. */
        bool holderCanTakeKeys() const;

        /** With nothing focused, gives the holder the focus again: at once when
            the window has the window system's focus, else (the focus in the
            host's window) as retakeFromHost does. */
        void takeBack();

        /** For a key heard on the root: the window to hand it to again, once the
            holder has the focus back (see focusHolderForKey); nullptr for a key
            heard on the holder, which is its own. */
        juce::ComponentPeer* peerToHandKeyTo (juce::Component* heardOn);

        /** When a key reaches the window with nothing in it focused, gives the
            holder the focus back; the window to hand the key to again then, or
            nullptr when the key is not the holder's. */
        juce::ComponentPeer* focusHolderForKey();

        /** Calls `keysLetGo` when nothing under the root holds keys and nothing
            open would take them through its window; else looks again later. */
        void letGoUnlessTaken();

        /** The window system moved the focus, by itself, to another window of
            the one that holds the root's while the pointer stays over the root:
            a window manager's late activation of the host's window after a
            click here. The holder takes it back. */
        bool retakeFromHost();

        juce::Component& root;
        const std::function<void()> keysLetGo;
        const std::function<bool()> focusMovedWithinHost;
        juce::Component::SafePointer<juce::Component> holder;
        int retakesWithoutMusician = 0;

        JUCE_DECLARE_NON_COPYABLE (KeyboardFocusKeeper)
    };
}
