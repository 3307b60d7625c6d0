#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace dv::compat
{
   #if JUCE_LINUX || JUCE_BSD
    namespace
    {
        using AfterFunction = int (*) (::Display*);
        using SetAfterFunction = AfterFunction (*) (::Display*, AfterFunction);

        /*  The hooks on the framework's display. Xlib calls the after function
            when a request has been sent and, for a request that waits for an
            answer, when the answer (and every event the server sent before it)
            has been read. The two event checks the framework makes outside its
            event handler send no request, and its waits for the server
            (XSync, after raising, taking down or giving an icon to a window)
            call no after function, so they are wrapped where the framework
            calls them. */
        class Hooks final : private juce::AsyncUpdater
        {
        public:
            static Hooks* install()
            {
                auto* display = juce::XWindowSystem::getInstance()->getDisplay();
                auto* symbols = juce::X11Symbols::getInstanceWithoutCreating();

                if (display == nullptr || symbols == nullptr)
                    return nullptr;

                const auto setAfterFunction = xlibFunction<SetAfterFunction> ("XSetAfterFunction");

                if (setAfterFunction == nullptr)
                    return nullptr;

                // The framework's own checks stay known for good: a wrapper is
                // only ever replaced by the check it wraps.
                if (symbols->xCheckTypedWindowEvent != checkTypedWindowEvent)
                    plainCheckTypedWindowEvent = symbols->xCheckTypedWindowEvent;

                if (symbols->xCheckWindowEvent != checkWindowEvent)
                    plainCheckWindowEvent = symbols->xCheckWindowEvent;

                if (symbols->xSync != sync)
                    plainSync = symbols->xSync;

                auto* hooks = new Hooks (display, setAfterFunction);
                active = hooks;

                juce::XWindowSystemUtilities::ScopedXLock lock;
                hooks->previousAfter = setAfterFunction (display, afterRequest);
                symbols->xCheckTypedWindowEvent = checkTypedWindowEvent;
                symbols->xCheckWindowEvent = checkWindowEvent;
                symbols->xSync = sync;
                return hooks;
            }

            ~Hooks() override
            {
                cancelPendingUpdate();

                // The framework closes its display only when it shuts down; after
                // that there is nothing left to unhook.
                if (frameworkDisplay() == display)
                {
                    juce::XWindowSystemUtilities::ScopedXLock lock;
                    setAfterFunction (display, previousAfter);

                    if (auto* symbols = juce::X11Symbols::getInstanceWithoutCreating())
                    {
                        if (symbols->xCheckTypedWindowEvent == checkTypedWindowEvent)
                            symbols->xCheckTypedWindowEvent = plainCheckTypedWindowEvent;

                        if (symbols->xCheckWindowEvent == checkWindowEvent)
                            symbols->xCheckWindowEvent = plainCheckWindowEvent;

                        if (symbols->xSync == sync)
                            symbols->xSync = plainSync;
                    }
                }

                active = nullptr;
            }

        private:
            Hooks (::Display* d, SetAfterFunction set) : display (d), setAfterFunction (set) {}

            static int afterRequest (::Display* d)
            {
                auto* hooks = active.load();

                if (hooks != nullptr && hooks->previousAfter != nullptr)
                    hooks->previousAfter (d);

                noteEventsRead (d);
                return 0;
            }

            static Bool checkTypedWindowEvent (::Display* d, ::Window w, int type, XEvent* event)
            {
                const auto found = plainCheckTypedWindowEvent (d, w, type, event);
                noteEventsRead (d);
                return found;
            }

            static Bool checkWindowEvent (::Display* d, ::Window w, long mask, XEvent* event)
            {
                const auto found = plainCheckWindowEvent (d, w, mask, event);
                noteEventsRead (d);
                return found;
            }

            static void sync (::Display* d, Bool discard)
            {
                plainSync (d, discard);
                noteEventsRead (d);
            }

            /*  Events now in Xlib's queue are handled by the next message. Inside
                the framework's own handler this asks for one more pass than
                needed, which finds nothing to do. */
            static void noteEventsRead (::Display* d)
            {
                thread_local bool noting = false;

                if (noting)
                    return;

                const juce::ScopedValueSetter<bool> once (noting, true);
                auto* hooks = active.load();

                if (hooks != nullptr && d == hooks->display && eventsWaiting (d))
                    hooks->triggerAsyncUpdate();
            }

            static bool eventsWaiting (::Display* d)
            {
                juce::XWindowSystemUtilities::ScopedXLock lock;
                return juce::X11Symbols::getInstance()->xEventsQueued (d, QueuedAfterReading) > 0;
            }

            void handleAsyncUpdate() override
            {
                // The framework's handler for its connection takes every queued
                // event in order, just as when the loop sees data arrive.
                if (eventsWaiting (display))
                    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (juce::X11Symbols::getInstance()->xConnectionNumber (display));
            }

            static inline std::atomic<Hooks*> active { nullptr };
            static inline juce::X11Symbols::XCheckTypedWindowEvent plainCheckTypedWindowEvent = nullptr;
            static inline juce::X11Symbols::XCheckWindowEvent plainCheckWindowEvent = nullptr;
            static inline juce::X11Symbols::XSync plainSync = nullptr;

            ::Display* const display;
            const SetAfterFunction setAfterFunction;
            AfterFunction previousAfter = nullptr;
        };

        struct Installation
        {
            int drains = 0;
            std::unique_ptr<Hooks> hooks;
        };

        Installation& installation()
        {
            static Installation state;
            return state;
        }
    }

    XEventDrain::XEventDrain()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        auto& state = installation();

        if (state.drains++ == 0)
            state.hooks.reset (Hooks::install());
    }

    XEventDrain::~XEventDrain()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        auto& state = installation();

        if (--state.drains == 0)
            state.hooks.reset();
    }

    bool XEventDrain::isActive() noexcept
    {
        return installation().hooks != nullptr;
    }
   #else
    XEventDrain::XEventDrain() {}
    XEventDrain::~XEventDrain() {}
    bool XEventDrain::isActive() noexcept { return false; }
   #endif
}
