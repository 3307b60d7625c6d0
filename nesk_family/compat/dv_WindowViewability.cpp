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

       #if JUCE_LINUX || JUCE_BSD
        /** Whether a list of atoms held in a window's property names `atom`. */
        bool listsAtom (::Display* display, ::Window window, const char* property, ::Atom atom)
        {
            const auto name = juce::XWindowSystemUtilities::Atoms::getIfExists (display, property);

            if (name == None || atom == None)
                return false;

            const juce::XWindowSystemUtilities::GetXProperty value (display, window, name, 0, 1024, false, XA_ATOM);

            if (! value.success || value.actualType != XA_ATOM || value.actualFormat != 32 || value.data == nullptr)
                return false;

            const auto* atoms = reinterpret_cast<const unsigned long*> (value.data);
            return std::find (atoms, atoms + value.numItems, (unsigned long) atom) != atoms + value.numItems;
        }
       #endif
    }

    bool isWindowMinimised (const juce::Component& component)
    {
        auto* peer = component.getPeer();

        // Iconified: minimised, or on a desktop the musician has left.
        if (peer == nullptr || ! peer->isMinimised())
            return false;

       #if JUCE_LINUX || JUCE_BSD
        auto* display = frameworkDisplay();

        if (display == nullptr)
            return true;

        juce::XWindowSystemUtilities::ScopedXLock lock;
        auto& x = *juce::X11Symbols::getInstance();
        const auto hidden = juce::XWindowSystemUtilities::Atoms::getIfExists (display, "_NET_WM_STATE_HIDDEN");
        const auto root = x.xRootWindow (display, x.xDefaultScreen (display));

        // A window manager that does not mark minimised windows iconifies no
        // other: every iconified window is minimised.
        if (! listsAtom (display, root, "_NET_SUPPORTED", hidden))
            return true;

        return listsAtom (display, (::Window) peer->getNativeHandle(), "_NET_WM_STATE", hidden);
       #else
        return true;
       #endif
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
