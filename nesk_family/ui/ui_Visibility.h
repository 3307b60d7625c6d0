#pragma once

namespace ui
{
    /** True when the component and each of its parents below the top-level component
        are visible. Unlike isShowing() it needs no window, which a panel being built
        has not got yet, so polling widgets can follow their own visibility. */
    inline bool isVisibleBelowTopLevel (const juce::Component& component) noexcept
    {
        for (auto* c = &component; c->getParentComponent() != nullptr; c = c->getParentComponent())
            if (! c->isVisible())
                return false;

        return true;
    }

    /** True when the component and all its parents are visible and the top one is a
        window on the desktop: isShowing() without asking the window system whether
        that window is minimised or hidden. That question costs a request to the
        window system; the owner of a panel asks it once per tick for the whole panel
        (dv::compat::isWindowViewable) and puts the panel to rest while the answer is no. */
    inline bool isOnScreen (const juce::Component& component) noexcept
    {
        auto* top = &component;

        for (; top->getParentComponent() != nullptr; top = top->getParentComponent())
            if (! top->isVisible())
                return false;

        return top->isVisible() && top->isOnDesktop();
    }

    /**
        A widget that polls on a timer. While the window that holds it can't be seen,
        the owner of the panel puts everything in it to rest: each poller stops its
        timer, and when woken catches up at once and polls again.
    */
    class Poller
    {
    public:
        virtual ~Poller() = default;

        /** The widget was put to rest or woken (isResting tells which): it stops
            its timer, or catches up and starts it again where it would poll. */
        virtual void restingChanged() = 0;
    };

    /** The timer that a framework component keeps as a private base, with no call
        of its own to stop it (the on-screen keyboard's key polling, the tooltip
        window's mouse polling): an explicit conversion to the base reaches it. */
    template <typename Component>
    juce::Timer& privateTimerOf (Component& component) noexcept
    {
        static_assert (std::is_base_of_v<juce::Timer, Component>, "not a timer");
        return *(juce::Timer*) &component;
    }

    namespace detail
    {
        inline const juce::Identifier restingProperty { "restingOutOfSight" };

        inline void tellPollers (juce::Component& component)
        {
            if (auto* poller = dynamic_cast<Poller*> (&component))
                poller->restingChanged();

            // A copy: a poller catching up may show or hide its own parts.
            const auto children = component.getChildren();

            for (auto* child : children)
                tellPollers (*child);
        }
    }

    /** True while the component or one of its parents has been put to rest. */
    inline bool isResting (const juce::Component& component)
    {
        for (auto* c = &component; c != nullptr; c = c->getParentComponent())
            if (c->getProperties().contains (detail::restingProperty))
                return true;

        return false;
    }

    /** What a poller mostly does when it is put to rest or woken: stops its timer,
        or catches up with one tick at once and polls again every `intervalMs`. */
    inline void restOrCatchUp (const juce::Component& component, juce::Timer& timer, int intervalMs)
    {
        if (isResting (component))
        {
            timer.stopTimer();
            return;
        }

        timer.timerCallback();
        timer.startTimer (intervalMs);
    }

    /** Puts everything under `root` to rest, or wakes it: marks the root, then tells
        every Poller under it (the root included), parents before children. Nothing
        happens when the root already is as asked. Message thread. */
    inline void setResting (juce::Component& root, bool resting)
    {
        if (root.getProperties().contains (detail::restingProperty) == resting)
            return;

        if (resting)
            root.getProperties().set (detail::restingProperty, true);
        else
            root.getProperties().remove (detail::restingProperty);

        detail::tellPollers (root);
    }
}
