#pragma once

namespace ui
{
    /**
        Keeps an alert window centred on the component it belongs to while the
        window system places it.

        On Linux the framework reads a window's place back from the X server each
        time the server tells of a change (not the place the news carries, but the
        one the server gives when asked), and makes it the component's own. A window
        manager takes on a new window by putting it in a frame of its own, which
        openbox first makes at the screen's top-left corner, and only then moves the
        frame where the window asked to be. When the framework asks in between, as
        a busy machine lets it, the alert believes it stands in the corner, and the
        framework's first paint of it asks the window manager to move it there.

        An alert kept in place answers such a move, one it did not make and the
        musician did not make by dragging it, by centring itself on its owner
        again, so that what the framework asks for next is the right place. Once
        the musician drags it, it stays where it was put. A window manager that
        keeps moving it elsewhere has its way after a few answers.
    */
    class AlertPlacement final : public juce::ReferenceCountedObject,
                                 private juce::ComponentListener
    {
    public:
        /** Keeps `alert` centred on `owner` for as long as the alert lives. */
        static void keep (juce::AlertWindow& alert, juce::Component& owner);

        /** The most moves answered in an alert's life. */
        static constexpr int maxAnswers = 16;

        ~AlertPlacement() override;

    private:
        AlertPlacement (juce::AlertWindow&, juce::Component&);

        void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
        void componentBeingDeleted (juce::Component&) override;

        bool beingDraggedByTheMusician() const;

        juce::AlertWindow* alert;
        juce::Component::SafePointer<juce::Component> owner;
        int answers = 0;
        bool placedByTheMusician = false, answering = false;

        JUCE_DECLARE_NON_COPYABLE (AlertPlacement)
    };
}
