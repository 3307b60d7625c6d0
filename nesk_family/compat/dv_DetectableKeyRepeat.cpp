/*
 * Keeps a process-wide count of live instances, all sharing one function-local static state. The
 * first instance turns on Xkb detectable auto-repeat for the framework's X connection, and records
 * that connection and its earlier setting. When the last instance goes, it restores the earlier
 * setting, but only if that connection is still the framework's. On other platforms every call
 * does nothing.
 */
namespace dv::compat
{
   #if JUCE_LINUX || JUCE_BSD
    namespace
    {
        using SetDetectable = Bool (*) (::Display*, Bool, Bool*);
        using GetDetectable = Bool (*) (::Display*, Bool*);

        struct Repeat
        {
            int holders = 0;
            ::Display* display = nullptr;   // the connection it was asked of
            Bool before = False;            // what that connection had
        };

        Repeat& repeat()
        {
            static Repeat state;
            return state;
        }
    }

    DetectableKeyRepeat::DetectableKeyRepeat()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        auto& state = repeat();

        // The count rises even when the request below fails, so the destructor's decrement stays
        // balanced.
        if (state.holders++ != 0)
            return;

        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        const auto set = xlibFunction<SetDetectable> ("XkbSetDetectableAutoRepeat");
        const auto get = xlibFunction<GetDetectable> ("XkbGetDetectableAutoRepeat");

        // The Xkb functions are looked up at run time; if either is missing, display stays null
        // and isActive reports false.
        if (display == nullptr || set == nullptr || get == nullptr)
            return;

        juce::XWindowSystemUtilities::ScopedXLock lock;
        Bool supported = False;
        const auto before = get (display, &supported);

        // The get call reports whether the server supports the setting; the set call reports
        // whether it granted it. The old value is recorded only when both succeed.
        if (supported && set (display, True, &supported) && supported)
        {
            state.display = display;
            state.before = before;
        }
    }

    DetectableKeyRepeat::~DetectableKeyRepeat()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        auto& state = repeat();

        if (--state.holders != 0 || state.display == nullptr)
            return;

        // A connection the framework has closed took the setting with it.
        if (state.display == frameworkDisplay())
            if (const auto set = xlibFunction<SetDetectable> ("XkbSetDetectableAutoRepeat"))
            {
                juce::XWindowSystemUtilities::ScopedXLock lock;
                Bool supported = False;
                set (state.display, state.before, &supported);
            }

        // Cleared in every case, so isActive turns false even when the connection was already
        // gone.
        state.display = nullptr;
    }

    bool DetectableKeyRepeat::isActive() noexcept
    {
        return repeat().display != nullptr;
    }
   #else
    DetectableKeyRepeat::DetectableKeyRepeat() {}
    DetectableKeyRepeat::~DetectableKeyRepeat() {}
    bool DetectableKeyRepeat::isActive() noexcept { return false; }
   #endif
}
