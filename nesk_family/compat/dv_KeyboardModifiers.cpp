namespace dv::compat
{
   #if JUCE_LINUX || JUCE_BSD
    /*  Sets the framework's record from each key event and focus-in seen on
        its connection, before the framework handles it. */
    struct KeyboardModifiers::Following final : private juce::AsyncUpdater
    {
        // Xlib's name for a key press is taken by the framework's class.
        static constexpr int keyPressEvent = 2;

        explicit Following (::Display* d) : display (d)
        {
            readAltMask();
        }

        ~Following() override
        {
            cancelPendingUpdate();
        }

    private:
        void see (const XEvent& event)
        {
            switch (event.type)
            {
                case keyPressEvent:
                case KeyRelease:
                    if (isFrameworkWindow (event.xkey.window))
                        follow (event.xkey.state, event.xkey.window);
                    break;

                case FocusIn:
                    if (isFrameworkWindow (event.xfocus.window))
                        follow (keyboardState(), event.xfocus.window);
                    break;

                case MappingNotify:
                    if (event.xmapping.request == MappingModifier)
                        readAltMask();
                    break;

                default:
                    break;
            }
        }

        /** Sets the record's Shift, Ctrl and Alt from the modifiers of an X
            state mask; a change is told through `window` once the framework
            has done with the event at hand. */
        void follow (unsigned int state, ::Window window)
        {
            int keys = 0;

            if ((state & ShiftMask) != 0)                              keys |= juce::ModifierKeys::shiftModifier;
            if ((state & ControlMask) != 0)                            keys |= juce::ModifierKeys::ctrlModifier;
            if (altMask != 0 && (state & (unsigned int) altMask) != 0) keys |= juce::ModifierKeys::altModifier;

            const auto before = juce::ModifierKeys::currentModifiers;
            const auto after = before.withOnlyMouseButtons().withFlags (keys);

            if (after == before)
                return;

            juce::ModifierKeys::currentModifiers = after;
            changedOn = window;
            triggerAsyncUpdate();
        }

        void handleAsyncUpdate() override
        {
            if (auto* peer = frameworkPeerOf (std::exchange (changedOn, None)))
                peer->handleModifierKeysChange();
        }

        /** The modifiers the server holds now (the keyboard's and the
            pointer's), or the record's own when it can't tell. */
        unsigned int keyboardState() const
        {
            auto& x = *juce::X11Symbols::getInstance();
            ::Window root = None, child = None;
            int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
            unsigned int mask = 0;

            if (x.xQueryPointer (display, x.xRootWindow (display, x.xDefaultScreen (display)),
                                 &root, &child, &rootX, &rootY, &windowX, &windowY, &mask) == False)
                return recordAsState();

            return mask;
        }

        unsigned int recordAsState() const
        {
            const auto mods = juce::ModifierKeys::currentModifiers;
            return (mods.isShiftDown() ? (unsigned int) ShiftMask : 0u)
                 | (mods.isCtrlDown() ? (unsigned int) ControlMask : 0u)
                 | (mods.isAltDown() ? (unsigned int) altMask : 0u);
        }

        /** Which modifier bit Alt is, as the framework finds it: the one the
            left Alt key is mapped to. */
        void readAltMask()
        {
            auto& x = *juce::X11Symbols::getInstance();
            const auto altCode = x.xKeysymToKeycode (display, XK_Alt_L);
            altMask = 0;

            if (auto* mapping = x.xGetModifierMapping (display))
            {
                for (int modifier = 0; modifier < 8; ++modifier)
                    for (int key = 0; key < mapping->max_keypermod; ++key)
                        if (altCode != 0 && mapping->modifiermap[modifier * mapping->max_keypermod + key] == altCode)
                            altMask = 1 << modifier;

                x.xFreeModifiermap (mapping);
            }
        }

        ::Display* const display;
        int altMask = 0;
        /** The window a change of the record is to be told through. */
        ::Window changedOn = None;
        XEventTap eventTap { [this] (const XEvent& event) { see (event); } };
    };

    namespace
    {
        struct Followers
        {
            int count = 0;
            std::unique_ptr<KeyboardModifiers::Following> following;
        };

        Followers& followers()
        {
            static Followers state;
            return state;
        }
    }

    KeyboardModifiers::KeyboardModifiers()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        auto& state = followers();

        if (state.count++ == 0)
            if (auto* display = frameworkDisplay(); display != nullptr && juce::X11Symbols::getInstanceWithoutCreating() != nullptr)
                state.following = std::make_unique<Following> (display);
    }

    KeyboardModifiers::~KeyboardModifiers()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        auto& state = followers();

        if (--state.count == 0)
            state.following.reset();
    }

    bool KeyboardModifiers::isActive() noexcept
    {
        return followers().following != nullptr && XEventTap::isActive();
    }
   #else
    struct KeyboardModifiers::Following {};
    KeyboardModifiers::KeyboardModifiers() {}
    KeyboardModifiers::~KeyboardModifiers() {}
    bool KeyboardModifiers::isActive() noexcept { return false; }
   #endif
}
