namespace dv::compat
{
    struct HostKeyboardFocus::Watch
    {
        juce::Component::SafePointer<juce::Component> component;
        std::function<void()> activated;
        /** The host's window watched for it, or none yet. */
        unsigned long host = 0;
    };

   #if JUCE_LINUX || JUCE_BSD
    namespace
    {
        /*  The framework asks for the focus, takes its windows off the screen
            and reads its events through its table of Xlib functions; those
            calls are wrapped there while noting; its events are seen through
            a tap. */
        class Noting final : private juce::AsyncUpdater
        {
        public:
            static Noting* start()
            {
                auto* display = frameworkDisplay();
                auto* symbols = juce::X11Symbols::getInstanceWithoutCreating();

                if (display == nullptr || symbols == nullptr)
                    return nullptr;

                // The framework's own requests stay known for good: a wrapper is
                // only ever replaced by the request it wraps.
                if (symbols->xSetInputFocus != setInputFocus)
                    plainSetInputFocus = symbols->xSetInputFocus;

                if (symbols->xMapWindow != mapWindow)
                    plainMapWindow = symbols->xMapWindow;

                if (symbols->xUnmapWindow != unmapWindow)
                    plainUnmapWindow = symbols->xUnmapWindow;

                if (symbols->xDestroyWindow != destroyWindow)
                    plainDestroyWindow = symbols->xDestroyWindow;

                auto* noting = new Noting (display);
                active = noting;
                symbols->xSetInputFocus = setInputFocus;
                symbols->xMapWindow = mapWindow;
                symbols->xUnmapWindow = unmapWindow;
                symbols->xDestroyWindow = destroyWindow;
                return noting;
            }

            ~Noting() override
            {
                cancelPendingUpdate();

                if (frameworkDisplay() == display)
                {
                    if (auto* symbols = juce::X11Symbols::getInstanceWithoutCreating())
                    {
                        if (symbols->xSetInputFocus == setInputFocus)
                            symbols->xSetInputFocus = plainSetInputFocus;

                        if (symbols->xMapWindow == mapWindow)
                            symbols->xMapWindow = plainMapWindow;

                        if (symbols->xUnmapWindow == unmapWindow)
                            symbols->xUnmapWindow = plainUnmapWindow;

                        if (symbols->xDestroyWindow == destroyWindow)
                            symbols->xDestroyWindow = plainDestroyWindow;
                    }
                }

                active = nullptr;
            }

            static Noting* get() noexcept   { return active; }

            void addWatch (HostKeyboardFocus::Watch& watch)
            {
                watches.push_back (&watch);
            }

            void removeWatch (HostKeyboardFocus::Watch& watch)
            {
                watches.erase (std::remove (watches.begin(), watches.end(), &watch), watches.end());
                unwatch (watch);
            }

            bool giveBack (::Window window)
            {
                juce::XWindowSystemUtilities::ScopedXLock lock;
                auto& x = *juce::X11Symbols::getInstance();
                const auto focus = focusedWindow();

                // Another client's window has it, or another of the framework's:
                // the focus is where the musician or the window manager put it.
                // A window that holds the framework's (the host's top-level
                // window, the window manager's frame around it) is the window
                // the musician works in: the keys typed there over the
                // framework's window come to it.
                if (focus != window && focus != None && focus != PointerRoot && focus != rootWindow()
                    && ! holds (focus, window))
                    return false;

                const auto before = previous.find (window);

                if (before == previous.end())
                    return false;

                // A window gone or hidden since can't take it. (In a host, the
                // error the question raises for a window gone never reaches the
                // host's handler while an editor filters its connection.)
                if (! isViewable (before->second))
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

            bool focusMovedWithinTopLevel (::Window window)
            {
                juce::XWindowSystemUtilities::ScopedXLock lock;
                const auto focus = focusedWindow();

                if (focus == None || focus == PointerRoot || focus == rootWindow() || holds (window, focus))
                    return false;

                const auto top = topLevelOf (window);
                return top != None && topLevelOf (focus) == top;
            }

        private:
            explicit Noting (::Display* d) : display (d) {}

            static void setInputFocus (::Display* d, ::Window window, int revertTo, ::Time time)
            {
                if (auto* noting = active; noting != nullptr && d == noting->display)
                {
                    if (auto* peer = frameworkPeerOf (window))
                    {
                        // A menu's window takes no keys: they reach the menu through
                        // the window it hangs from, which keeps the focus. Given the
                        // focus by a click on it, the menu's window would leave the
                        // focus to whatever window the window manager picks when it
                        // closes, another of the host's, say.
                        if ((peer->getStyleFlags() & juce::ComponentPeer::windowIgnoresKeyPresses) != 0)
                            return;

                        noting->noteFocusBefore (window);
                        noting->watchHostWindowsOf (window);
                    }
                }

                plainSetInputFocus (d, window, revertTo, time);
            }

            /** Watches the host's window that holds `window` for each watch of a
                component on it (found anew each time: a host may move it). */
            void watchHostWindowsOf (::Window window)
            {
                for (auto* watch : watches)
                {
                    auto* peer = watch->component != nullptr ? watch->component->getPeer() : nullptr;

                    if (peer == nullptr || (::Window) peer->getNativeHandle() != window)
                        continue;

                    const auto host = hostWindowOf (window);

                    if (host == None || host == window || host == watch->host)
                        continue;

                    unwatch (*watch);
                    watch->host = host;
                    juce::X11Symbols::getInstance()->xSelectInput (display, host, FocusChangeMask);
                }
            }

            /** Stops hearing the focus of the watch's host's window, unless
                another watch listens to it. */
            void unwatch (HostKeyboardFocus::Watch& watch)
            {
                const auto host = (::Window) watch.host;
                watch.host = None;

                if (host == None || std::any_of (watches.begin(), watches.end(), [host] (auto* w) { return (::Window) w->host == host; }))
                    return;

                juce::XWindowSystemUtilities::ScopedXLock lock;
                juce::X11Symbols::getInstance()->xSelectInput (display, host, NoEventMask);
            }

            /** A watched host's window got the focus from a window outside it
                (not from one of its own, nor the pointer's passing focus): the
                watches of that window hear it once the framework has done with
                the event at hand. */
            void noteFocusIn (const XFocusChangeEvent& event)
            {
                if ((event.mode != NotifyNormal && event.mode != NotifyWhileGrabbed)
                    || event.detail == NotifyInferior || event.detail == NotifyPointer
                    || event.detail == NotifyPointerRoot || event.detail == NotifyDetailNone)
                    return;

                if (std::none_of (watches.begin(), watches.end(), [&event] (auto* w) { return (::Window) w->host == event.window; }))
                    return;

                activatedHosts.insert (event.window);
                triggerAsyncUpdate();
            }

            void handleAsyncUpdate() override
            {
                const auto hosts = std::exchange (activatedHosts, {});
                std::vector<HostKeyboardFocus::Watch*> due;

                for (auto* watch : watches)
                    if (hosts.count ((::Window) watch->host) != 0)
                        due.push_back (watch);

                // A call might close an editor, and its watch with it, or the
                // last one, and the noting with it.
                for (auto* watch : due)
                {
                    if (active != this)
                        return;

                    if (std::find (watches.begin(), watches.end(), watch) != watches.end() && watch->activated)
                        watch->activated();
                }
            }

            static void mapWindow (::Display* d, ::Window window)
            {
                if (auto* noting = active; noting != nullptr && d == noting->display)
                    noting->noteFocusOnShowing (window);

                plainMapWindow (d, window);
            }

            static void unmapWindow (::Display* d, ::Window window)
            {
                if (auto* noting = active; noting != nullptr && d == noting->display)
                    noting->handBackBeforeGoing (window);

                plainUnmapWindow (d, window);
            }

            static void destroyWindow (::Display* d, ::Window window)
            {
                if (auto* noting = active; noting != nullptr && d == noting->display)
                {
                    noting->handBackBeforeGoing (window);
                    noting->previous.erase (window);
                    noting->cameFrom.erase (window);
                }

                plainDestroyWindow (d, window);
            }

            void noteFocusBefore (::Window window)
            {
                // The notes of windows gone since: the server may hand their
                // numbers to new windows.
                for (auto* notes : { &previous, &cameFrom })
                    for (auto it = notes->begin(); it != notes->end();)
                        it = isFrameworkWindow (it->first) ? std::next (it) : notes->erase (it);

                const auto focus = focusedWindow();

                if (focus == window || focus == None || focus == PointerRoot)
                    return;

                if (isFrameworkWindow (focus))
                {
                    // From one of the framework's windows to another (an alert over
                    // the editor): that window takes it back when this one goes,
                    // and the host's window is still the one to go back to.
                    cameFrom[window] = focus;

                    if (const auto before = previous.find (focus); before != previous.end())
                        previous[window] = before->second;

                    return;
                }

                cameFrom.erase (window);

                if (focus == rootWindow())
                    return;

                const auto top = topLevelOf (window);
                const auto before = previous.find (window);
                const bool notedInSameTop = before != previous.end() && ! holds (before->second, window)
                                            && topLevelOf (before->second) == top;

                // The host's top-level window has the focus only for a moment
                // after the window manager gave it, before the host moves it to
                // a window of its choosing: the window the host chose last time
                // is the one to go back to, while it still lies in the same
                // top-level window.
                if (holds (focus, window) && notedInSameTop)
                    return;

                // The focus was in another window (another of the host's, another
                // program's): the musician has come over to this one, whose
                // top-level window the click activates. The keys go back to the
                // host's window that holds this one, not to the window left.
                if (topLevelOf (focus) != top)
                {
                    if (! notedInSameTop)
                        previous[window] = hostWindowOf (window);

                    return;
                }

                previous[window] = focus;
            }

            /** One of the framework's windows shows while another of them has the
                focus (an alert opened over the editor): a window manager may give
                it the focus itself, unseen here, and it gives the focus back to
                that one when it goes. */
            void noteFocusOnShowing (::Window window)
            {
                auto* peer = frameworkPeerOf (window);

                if (peer == nullptr || (peer->getStyleFlags() & juce::ComponentPeer::windowIgnoresKeyPresses) != 0
                    || cameFrom.count (window) != 0)
                    return;

                const auto focus = focusedWindow();

                if (focus == window || ! isFrameworkWindow (focus))
                    return;

                cameFrom[window] = focus;

                if (const auto before = previous.find (focus); before != previous.end())
                    previous[window] = before->second;
            }

            /** When one of the framework's windows that has the focus is taken off
                the screen (an alert closed), gives the focus back first to the
                window it came from: left to the window manager, it would go to
                whichever window the manager picks, another of the host's. */
            void handBackBeforeGoing (::Window window)
            {
                const auto from = cameFrom.find (window);
                const auto before = previous.find (window);

                if (from == cameFrom.end() && before == previous.end())
                    return;

                const auto focus = focusedWindow();

                if (focus == None || focus == PointerRoot || ! holds (window, focus))
                    return;

                ::Window target = None;

                if (from != cameFrom.end() && from->second != window && isFrameworkWindow (from->second) && isViewable (from->second))
                    target = from->second;
                else if (before != previous.end() && isViewable (before->second))
                    target = before->second;

                if (target != None)
                    plainSetInputFocus (display, target, RevertToParent, CurrentTime);
            }

            ::Window rootWindow() const
            {
                auto& x = *juce::X11Symbols::getInstance();
                return x.xRootWindow (display, x.xDefaultScreen (display));
            }

            bool isViewable (::Window window) const
            {
                XWindowAttributes attributes {};
                return juce::X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) != 0
                    && attributes.map_state == IsViewable;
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

            /** The host's window that holds `window`: the highest window above it
                that a window manager manages (the manager marks it with its
                state), or the window just below the root when none is. */
            ::Window hostWindowOf (::Window window) const
            {
                auto& x = *juce::X11Symbols::getInstance();
                const auto state = x.xInternAtom (display, "WM_STATE", True);
                ::Window managed = None;

                for (int depth = 0; window != None && depth < 64; ++depth)
                {
                    ::Window parent, root;

                    if (! parentOf (window, parent, root))
                        return managed;

                    if (parent == root || parent == None)
                        return managed != None ? managed : window;

                    window = parent;

                    if (state != None && hasProperty (window, state))
                        managed = window;
                }

                return managed;
            }

            /** A window's property as the window system hands it over: freed
                when it goes; its type is None when the window has none (or is
                gone). */
            struct Property
            {
                ::Atom type = None;
                int format = 0;
                unsigned long count = 0;
                unsigned char* data = nullptr;

                Property() = default;
                Property (const Property&) = delete;
                Property& operator= (const Property&) = delete;

                ~Property()
                {
                    if (data != nullptr)
                        juce::X11Symbols::getInstance()->xFree (data);
                }

                /** Whether the property is a list of atoms that holds `atom`. */
                bool listsAtom (::Atom atom) const
                {
                    if (type != XA_ATOM || format != 32 || data == nullptr)
                        return false;

                    const auto* listed = reinterpret_cast<const unsigned long*> (data);
                    return std::find (listed, listed + count, (unsigned long) atom) != listed + count;
                }
            };

            /** Reads up to `length` 32-bit units of a property into `result`. */
            void readProperty (::Window window, ::Atom property, long length, ::Atom wantedType,
                               Property& result) const
            {
                unsigned long remaining = 0;

                if (juce::X11Symbols::getInstance()->xGetWindowProperty (display, window, property, 0, length, False,
                                                                         wantedType, &result.type, &result.format,
                                                                         &result.count, &remaining, &result.data)
                    != Success)
                {
                    result.type = None;
                    result.count = 0;
                }
            }

            bool hasProperty (::Window window, ::Atom property) const
            {
                Property value;
                readProperty (window, property, 0, AnyPropertyType, value);
                return value.type != None;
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

                Property listed;
                readProperty (window, protocols, 64, XA_ATOM, listed);

                if (! listed.listsAtom (takeFocus))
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

            static inline Noting* active = nullptr;
            static inline juce::X11Symbols::XSetInputFocus plainSetInputFocus = nullptr;
            static inline juce::X11Symbols::XMapWindow plainMapWindow = nullptr;
            static inline juce::X11Symbols::XUnmapWindow plainUnmapWindow = nullptr;
            static inline juce::X11Symbols::XDestroyWindow plainDestroyWindow = nullptr;

            ::Display* const display;
            /** The framework drops the events of windows that are not its own
                (a watched host's window): they are seen here first. */
            XEventTap eventTap { [this] (const XEvent& event)
                                 {
                                     if (event.type == FocusIn)
                                         noteFocusIn (event.xfocus);
                                 } };
            std::vector<HostKeyboardFocus::Watch*> watches;
            /** The watched host's windows the focus came into since last told. */
            std::set<::Window> activatedHosts;
            /** For each of the framework's windows, the host's window to give the
                focus back to. */
            std::map<::Window, ::Window> previous;
            /** For each of the framework's windows, the framework's window it took
                the focus from (the editor's, for an alert over it). */
            std::map<::Window, ::Window> cameFrom;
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

        if (watch != nullptr && state.noting != nullptr)
            state.noting->removeWatch (*watch);

        if (--state.count == 0)
            state.noting.reset();
    }

    void HostKeyboardFocus::watchHostWindowOf (juce::Component& component, std::function<void()> activated)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        auto& state = holders();

        if (watch != nullptr && state.noting != nullptr)
            state.noting->removeWatch (*watch);

        watch.reset (new Watch { &component, std::move (activated) });

        if (state.noting != nullptr)
            state.noting->addWatch (*watch);
    }

    namespace
    {
        /** Asks the noting about the window that holds `component`; false while
            nothing is noted or the component is on no window. */
        template <typename Question>
        bool askAboutWindowOf (const juce::Component& component, Question&& question)
        {
            JUCE_ASSERT_MESSAGE_THREAD
            auto* noting = Noting::get();
            auto* peer = component.getPeer();

            if (noting == nullptr || peer == nullptr || frameworkDisplay() == nullptr)
                return false;

            return question (*noting, (::Window) peer->getNativeHandle());
        }
    }

    bool HostKeyboardFocus::giveBack (const juce::Component& component)
    {
        return askAboutWindowOf (component, [] (Noting& noting, ::Window window) { return noting.giveBack (window); });
    }

    bool HostKeyboardFocus::focusMovedWithinHostWindow (const juce::Component& component)
    {
        return askAboutWindowOf (component, [] (Noting& noting, ::Window window) { return noting.focusMovedWithinTopLevel (window); });
    }

    bool HostKeyboardFocus::isActive() noexcept
    {
        return Noting::get() != nullptr;
    }
   #else
    HostKeyboardFocus::HostKeyboardFocus() {}
    HostKeyboardFocus::~HostKeyboardFocus() {}
    void HostKeyboardFocus::watchHostWindowOf (juce::Component&, std::function<void()>) {}
    bool HostKeyboardFocus::giveBack (const juce::Component&) { return false; }
    bool HostKeyboardFocus::focusMovedWithinHostWindow (const juce::Component&) { return false; }
    bool HostKeyboardFocus::isActive() noexcept { return false; }
   #endif
}
