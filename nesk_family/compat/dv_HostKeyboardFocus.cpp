namespace dv::compat
{
   #if JUCE_LINUX || JUCE_BSD
    namespace
    {
        /*  The framework asks for the focus through its table of Xlib functions;
            the request is wrapped there while noting. */
        class Noting
        {
        public:
            static Noting* start()
            {
                auto* display = frameworkDisplay();
                auto* symbols = juce::X11Symbols::getInstanceWithoutCreating();

                if (display == nullptr || symbols == nullptr)
                    return nullptr;

                // The framework's own request stays known for good: a wrapper is
                // only ever replaced by the request it wraps.
                if (symbols->xSetInputFocus != setInputFocus)
                    plainSetInputFocus = symbols->xSetInputFocus;

                auto* noting = new Noting (display);
                active = noting;
                symbols->xSetInputFocus = setInputFocus;
                return noting;
            }

            ~Noting()
            {
                if (frameworkDisplay() == display)
                    if (auto* symbols = juce::X11Symbols::getInstanceWithoutCreating())
                        if (symbols->xSetInputFocus == setInputFocus)
                            symbols->xSetInputFocus = plainSetInputFocus;

                active = nullptr;
            }

            static Noting* get() noexcept   { return active; }

            bool giveBack (::Window window)
            {
                juce::XWindowSystemUtilities::ScopedXLock lock;
                auto& x = *juce::X11Symbols::getInstance();
                const auto focus = focusedWindow();
                const auto root = x.xRootWindow (display, x.xDefaultScreen (display));

                // Another client's window has it, or another of the framework's:
                // the focus is where the musician or the window manager put it.
                if (focus != window && focus != None && focus != PointerRoot && focus != root)
                    return false;

                const auto before = previous.find (window);

                if (before == previous.end())
                    return false;

                // A window gone or hidden since can't take it. (In a host, the
                // error the question raises for a window gone never reaches the
                // host's handler while an editor filters its connection.)
                XWindowAttributes attributes {};

                if (x.xGetWindowAttributes (display, before->second, &attributes) == 0 || attributes.map_state != IsViewable)
                {
                    previous.erase (before);
                    return false;
                }

                plainSetInputFocus (display, before->second, RevertToParent, CurrentTime);

                // A window that holds the framework's own (the host's top-level
                // window, which had the focus for a moment as the window manager
                // gave it before the host moved it to a window of its choosing)
                // would hand on the keys typed over the framework's window to that
                // window. A host that chooses its focus window itself is asked to,
                // as the window manager asks it.
                if (holds (before->second, window))
                    askToTakeFocus (before->second);

                x.xFlush (display);
                return true;
            }

        private:
            explicit Noting (::Display* d) : display (d) {}

            static void setInputFocus (::Display* d, ::Window window, int revertTo, ::Time time)
            {
                if (auto* noting = active; noting != nullptr && d == noting->display && isFrameworkWindow (window))
                    noting->noteFocusBefore (window);

                plainSetInputFocus (d, window, revertTo, time);
            }

            void noteFocusBefore (::Window window)
            {
                // The notes of windows gone since: the server may hand their
                // numbers to new windows.
                for (auto it = previous.begin(); it != previous.end();)
                    it = isFrameworkWindow (it->first) ? std::next (it) : previous.erase (it);

                const auto focus = focusedWindow();

                if (focus == window || focus == None || focus == PointerRoot)
                    return;

                if (! isFrameworkWindow (focus))
                {
                    auto& x = *juce::X11Symbols::getInstance();

                    if (focus == x.xRootWindow (display, x.xDefaultScreen (display)))
                        return;

                    // The host's top-level window has the focus only for a moment
                    // after the window manager gave it, before the host moves it to
                    // a window of its choosing: the window the host chose last time
                    // is the one to go back to, while it still lies in the same
                    // top-level window.
                    if (const auto before = previous.find (window);
                        before != previous.end() && holds (focus, window) && ! holds (before->second, window)
                            && topLevelOf (before->second) == topLevelOf (window))
                        return;

                    previous[window] = focus;
                    return;
                }

                // From one of the framework's windows to another (an alert over
                // the editor): the host's window is still the one to go back to.
                if (const auto before = previous.find (focus); before != previous.end())
                    previous[window] = before->second;
            }

            /** The window's parent and the root above it; false when the window
                system can't tell (the window is gone). */
            bool parentOf (::Window window, ::Window& parent, ::Window& root) const
            {
                auto& x = *juce::X11Symbols::getInstance();
                ::Window* children = nullptr;
                unsigned int count = 0;
                parent = root = None;

                if (x.xQueryTree (display, window, &root, &parent, &children, &count) == 0)
                    return false;

                if (children != nullptr)
                    x.xFree (children);

                return true;
            }

            /** Whether `ancestor` is `window` or a window above it. */
            bool holds (::Window ancestor, ::Window window) const
            {
                for (int depth = 0; window != None && depth < 64; ++depth)
                {
                    if (window == ancestor)
                        return true;

                    ::Window parent, root;

                    if (! parentOf (window, parent, root))
                        return false;

                    if (parent == root)
                        return parent == ancestor;

                    window = parent;
                }

                return false;
            }

            /** The window just below the root that holds `window`, or none. */
            ::Window topLevelOf (::Window window) const
            {
                for (int depth = 0; window != None && depth < 64; ++depth)
                {
                    ::Window parent, root;

                    if (! parentOf (window, parent, root))
                        return None;

                    if (parent == root || parent == None)
                        return window;

                    window = parent;
                }

                return None;
            }

            /** Sends a window that takes part in the window system's "take focus"
                protocol the message a window manager sends to give it the focus. */
            void askToTakeFocus (::Window window) const
            {
                auto& x = *juce::X11Symbols::getInstance();
                const auto protocols = x.xInternAtom (display, "WM_PROTOCOLS", True);
                const auto takeFocus = x.xInternAtom (display, "WM_TAKE_FOCUS", True);

                if (protocols == None || takeFocus == None)
                    return;

                ::Atom type = None;
                int format = 0;
                unsigned long count = 0, remaining = 0;
                unsigned char* data = nullptr;

                if (x.xGetWindowProperty (display, window, protocols, 0, 64, False, XA_ATOM, &type, &format,
                                          &count, &remaining, &data) != Success)
                    return;

                bool takesPart = false;

                if (data != nullptr)
                {
                    if (type == XA_ATOM && format == 32)
                        for (unsigned long i = 0; i < count; ++i)
                            takesPart = takesPart || reinterpret_cast<const unsigned long*> (data)[i] == takeFocus;

                    x.xFree (data);
                }

                if (! takesPart)
                    return;

                XEvent message {};
                message.xclient.type = ClientMessage;
                message.xclient.window = window;
                message.xclient.message_type = protocols;
                message.xclient.format = 32;
                message.xclient.data.l[0] = (long) takeFocus;
                message.xclient.data.l[1] = CurrentTime;
                x.xSendEvent (display, window, False, NoEventMask, &message);
            }

            ::Window focusedWindow() const
            {
                ::Window focus = None;
                int revertTo = 0;
                juce::X11Symbols::getInstance()->xGetInputFocus (display, &focus, &revertTo);
                return focus;
            }

            static bool isFrameworkWindow (::Window window)
            {
                for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
                    if ((::Window) juce::ComponentPeer::getPeer (i)->getNativeHandle() == window)
                        return true;

                return false;
            }

            static inline Noting* active = nullptr;
            static inline juce::X11Symbols::XSetInputFocus plainSetInputFocus = nullptr;

            ::Display* const display;
            std::map<::Window, ::Window> previous;
        };

        struct Holders
        {
            int count = 0;
            std::unique_ptr<Noting> noting;
        };

        Holders& holders()
        {
            static Holders state;
            return state;
        }
    }

    HostKeyboardFocus::HostKeyboardFocus()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        auto& state = holders();

        if (state.count++ == 0)
            state.noting.reset (Noting::start());
    }

    HostKeyboardFocus::~HostKeyboardFocus()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        auto& state = holders();

        if (--state.count == 0)
            state.noting.reset();
    }

    bool HostKeyboardFocus::giveBack (const juce::Component& component)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        auto* noting = Noting::get();
        auto* peer = component.getPeer();

        if (noting == nullptr || peer == nullptr || frameworkDisplay() == nullptr)
            return false;

        return noting->giveBack ((::Window) peer->getNativeHandle());
    }

    bool HostKeyboardFocus::isActive() noexcept
    {
        return Noting::get() != nullptr;
    }
   #else
    HostKeyboardFocus::HostKeyboardFocus() {}
    HostKeyboardFocus::~HostKeyboardFocus() {}
    bool HostKeyboardFocus::giveBack (const juce::Component&) { return false; }
    bool HostKeyboardFocus::isActive() noexcept { return false; }
   #endif
}
