#pragma once

namespace ui
{
    /**
        Keeps the keyboard where the musician can see it taken, in the component
        tree of one window (an editor's).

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
        - once nothing under the root has the focus, and no menu, list or alert
          is open to take keys, `keysLetGo` is called: a host gets its own keys
          back there.
        Message thread only.
    */
    class KeyboardFocusKeeper : private juce::MouseListener,
                                private juce::FocusChangeListener,
                                private juce::AsyncUpdater,
                                private juce::Timer
    {
    public:
        /** Keeps the focus under `root`; `keysLetGo` may be empty. The root
            must outlive the keeper. */
        KeyboardFocusKeeper (juce::Component& root, std::function<void()> keysLetGo);
        ~KeyboardFocusKeeper() override;

        /** A traverser that offers no component: nothing is given the focus as
            a default or by Tab under the component that hands it out. */
        static std::unique_ptr<juce::ComponentTraverser> createTraverser();

        /** How often the keeper looks again while an open menu, list or alert
            holds back `keysLetGo`. */
        static constexpr int modalCheckIntervalMs = 100;

    private:
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void globalFocusChanged (juce::Component*) override;
        void handleAsyncUpdate() override;
        void timerCallback() override;

        /** Calls `keysLetGo` when nothing under the root takes keys and nothing
            open would take them through its window; else looks again later. */
        void letGoUnlessTaken();

        juce::Component& root;
        const std::function<void()> keysLetGo;

        JUCE_DECLARE_NON_COPYABLE (KeyboardFocusKeeper)
    };
}
