#if JUCE_LINUX || JUCE_BSD
 #include <X11/Xproto.h>
#endif

namespace dv::compat
{
   #if JUCE_LINUX || JUCE_BSD
    namespace
    {
        /*  Xlib turns each error that arrives on a connection into an event with
            the connection's conversion for its error code; a conversion that
            answers False drops the error there, before the process's handler.
            The filter puts its own conversion in place for every error code of
            the framework's connection and keeps the ones it replaced. */
        using WireToError = Bool (*) (::Display*, XErrorEvent*, xError*);
        using SetWireToError = WireToError (*) (::Display*, int, WireToError);

        class ErrorHooks
        {
        public:
            /** Hooks the framework's connection; hooking it again keeps the
                conversions first replaced. */
            void install()
            {
                auto* display = juce::XWindowSystem::getInstance()->getDisplay();
                const auto set = xlibFunction<SetWireToError> ("XESetWireToError");

                if (display == nullptr || set == nullptr)
                    return;

                if (display != hooked)
                    replaced.fill (nullptr);

                juce::XWindowSystemUtilities::ScopedXLock lock;

                for (int code = 1; code < numCodes; ++code)
                    if (const auto previous = set (display, code, dropError); previous != dropError)
                        replaced[(size_t) code] = previous;

                hooked = display;
            }

            /** Waits for the server's answer to every request sent so far, so
                that the errors they raise are dropped, then gives the connection
                its conversions back. */
            void remove()
            {
                const auto set = xlibFunction<SetWireToError> ("XESetWireToError");

                // A connection the framework has closed took its hooks with it.
                if (hooked != nullptr && hooked == frameworkDisplay() && set != nullptr)
                {
                    juce::XWindowSystemUtilities::ScopedXLock lock;
                    juce::X11Symbols::getInstance()->xSync (hooked, False);

                    for (int code = 1; code < numCodes; ++code)
                        set (hooked, code, replaced[(size_t) code]);
                }

                hooked = nullptr;
            }

            bool isInstalled() const noexcept   { return hooked != nullptr && hooked == frameworkDisplay(); }

        private:
            static constexpr int numCodes = 256;

            static Bool dropError (::Display*, XErrorEvent*, xError*)   { return False; }

            ::Display* hooked = nullptr;
            std::array<WireToError, numCodes> replaced {};
        };

        struct FilterInstallation
        {
            int filters = 0;
            ErrorHooks hooks;
        };

        FilterInstallation& filterInstallation()
        {
            static FilterInstallation state;
            return state;
        }
    }

    XErrorFilter::XErrorFilter()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        auto& state = filterInstallation();

        if (state.filters++ == 0)
            state.hooks.install();
    }

    XErrorFilter::~XErrorFilter()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        auto& state = filterInstallation();

        if (--state.filters > 0)
            return;

        // The editor's window is taken down after the editor, and the errors of
        // the requests that do it arrive later still: the hooks go once the
        // server has answered them, unless a new filter came first.
        const auto removeUnlessFiltering = []
        {
            auto& s = filterInstallation();

            if (s.filters == 0)
                s.hooks.remove();
        };

        if (auto* messages = juce::MessageManager::getInstanceWithoutCreating(); messages != nullptr && ! messages->hasStopMessageBeenSent())
            juce::MessageManager::callAsync (removeUnlessFiltering);
        else
            removeUnlessFiltering();
    }

    bool XErrorFilter::isActive() noexcept
    {
        return filterInstallation().hooks.isInstalled();
    }

   #else
    XErrorFilter::XErrorFilter() {}
    XErrorFilter::~XErrorFilter() {}
    bool XErrorFilter::isActive() noexcept { return false; }
   #endif
}
