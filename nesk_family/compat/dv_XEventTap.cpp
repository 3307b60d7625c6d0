#if JUCE_LINUX || JUCE_BSD
namespace dv::compat
{
    namespace
    {
        struct Taps
        {
            std::vector<XEventTap*> alive;
            ::Display* display = nullptr;   // the connection wrapped, or none
            juce::X11Symbols::XNextEvent plainNextEvent = nullptr;
        };

        Taps& taps()
        {
            static Taps state;
            return state;
        }

        void wrap (juce::X11Symbols::XNextEvent wrapper)
        {
            auto& state = taps();
            auto* display = frameworkDisplay();
            auto* symbols = juce::X11Symbols::getInstanceWithoutCreating();

            if (display == nullptr || symbols == nullptr)
                return;

            // The framework's own reader stays known for good: the wrapper is
            // only ever replaced by the reader it wraps.
            if (symbols->xNextEvent != wrapper)
                state.plainNextEvent = symbols->xNextEvent;

            state.display = display;
            symbols->xNextEvent = wrapper;
        }

        void unwrap (juce::X11Symbols::XNextEvent wrapper)
        {
            auto& state = taps();

            // The framework closes its display only when it shuts down; after
            // that there is nothing left to unwrap.
            if (state.display != nullptr && frameworkDisplay() == state.display)
                if (auto* symbols = juce::X11Symbols::getInstanceWithoutCreating(); symbols != nullptr && symbols->xNextEvent == wrapper)
                    symbols->xNextEvent = state.plainNextEvent;

            state.display = nullptr;
        }
    }

    int XEventTap::nextEvent (::Display* d, XEvent* event)
    {
        auto& state = taps();
        const auto result = state.plainNextEvent (d, event);

        if (d != state.display || state.alive.empty())
            return result;

        // A tap might end another one, or itself: each is called only while it
        // is still alive.
        const auto calling = state.alive;

        for (auto* tap : calling)
            if (std::find (state.alive.begin(), state.alive.end(), tap) != state.alive.end() && tap->seen)
                tap->seen (*event);

        return result;
    }

    XEventTap::XEventTap (std::function<void (const XEvent&)> s) : seen (std::move (s))
    {
        JUCE_ASSERT_MESSAGE_THREAD
        auto& state = taps();

        if (state.alive.empty())
            wrap (nextEvent);

        state.alive.push_back (this);
    }

    XEventTap::~XEventTap()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        auto& state = taps();
        state.alive.erase (std::remove (state.alive.begin(), state.alive.end(), this), state.alive.end());

        if (state.alive.empty())
            unwrap (nextEvent);
    }

    bool XEventTap::isActive() noexcept
    {
        return taps().display != nullptr;
    }
}
#endif
