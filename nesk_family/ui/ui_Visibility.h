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
}
