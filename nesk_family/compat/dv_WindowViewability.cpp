namespace dv::compat
{
    namespace
    {
        std::function<bool (const juce::Component&)>& standIn()
        {
            static std::function<bool (const juce::Component&)> query;
            return query;
        }

        bool platformViewability (const juce::ComponentPeer& peer)
        {
           #if JUCE_LINUX || JUCE_BSD
            // A window is viewable when it and every window above it are mapped; an
            // iconified top-level window is unmapped by the window manager.
            auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
            const auto window = (::Window) peer.getNativeHandle();

            if (system == nullptr || system->getDisplay() == nullptr || window == 0)
                return true;

            juce::XWindowSystemUtilities::ScopedXLock lock;
            XWindowAttributes attributes {};

            if (juce::X11Symbols::getInstance()->xGetWindowAttributes (system->getDisplay(), window, &attributes) == 0)
                return true;    // no answer: keep painting rather than freeze

            return attributes.map_state == IsViewable;
           #else
            return ! peer.isMinimised();
           #endif
        }
    }

    bool isWindowViewable (const juce::Component& component)
    {
        if (const auto& query = standIn())
            return query (component);

        if (auto* peer = component.getPeer())
            return platformViewability (*peer);

        return true;
    }

    void setWindowViewabilityQuery (std::function<bool (const juce::Component&)> query)
    {
        standIn() = std::move (query);
    }
}
