namespace ui
{
    namespace
    {
        struct NothingOffered final : juce::ComponentTraverser
        {
            juce::Component* getDefaultComponent (juce::Component*) override    { return nullptr; }
            juce::Component* getNextComponent (juce::Component*) override       { return nullptr; }
            juce::Component* getPreviousComponent (juce::Component*) override   { return nullptr; }
            std::vector<juce::Component*> getAllComponents (juce::Component*) override   { return {}; }
        };
    }

    KeyboardFocusKeeper::KeyboardFocusKeeper (juce::Component& r, std::function<void()> letGo,
                                              std::function<bool()> movedWithinHost)
        : root (r), keysLetGo (std::move (letGo)), focusMovedWithinHost (std::move (movedWithinHost))
    {
        JUCE_ASSERT_MESSAGE_THREAD
        root.addMouseListener (this, true);
        root.addKeyListener (this);
        juce::Desktop::getInstance().addFocusChangeListener (this);
    }

    KeyboardFocusKeeper::~KeyboardFocusKeeper()
    {
        if (auto* h = holder.getComponent())
            h->removeKeyListener (this);

        cancelPendingUpdate();
        stopTimer();
        juce::Desktop::getInstance().removeFocusChangeListener (this);
        root.removeKeyListener (this);
        root.removeMouseListener (this);
    }

    std::unique_ptr<juce::ComponentTraverser> KeyboardFocusKeeper::createTraverser()
    {
        return std::make_unique<NothingOffered>();
    }

    bool KeyboardFocusKeeper::isUnderRoot (const juce::Component* c) const noexcept
    {
        return c != nullptr && (c == &root || root.isParentOf (c));
    }

    void KeyboardFocusKeeper::hold (juce::Component* component)
    {
        // The root takes no keys of its own (and is listened to already).
        if (component == &root)
            component = nullptr;

        // The holder is listened to for the keys it takes: each one is the
        // musician at work there.
        if (auto* h = holder.getComponent(); h != component)
        {
            if (h != nullptr)
                h->removeKeyListener (this);

            if (component != nullptr)
                component->addKeyListener (this);
        }

        holder = component;

        // The window's own note of what had the focus when it last lost it: left
        // naming what the musician has since taken the keys from, the window
        // would give it the focus back when the window system's focus returns.
        // A note of a component outside the root is not the keeper's to change.
        if (auto* peer = root.getPeer())
        {
            auto* noted = peer->getLastFocusedSubcomponent();

            if (noted == &peer->getComponent() || isUnderRoot (noted))
                dv::compat::setLastFocusedComponent (*peer, component);
        }
    }

    void KeyboardFocusKeeper::mouseDown (const juce::MouseEvent& e)
    {
        // The framework has given the focus for this click by now; anything that
        // kept it from before (a knob's box, the on-screen keyboard) would go on
        // hearing keys the musician means for what they just clicked.
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        auto* clicked = e.originalComponent;

        if (isUnderRoot (focused) && clicked != nullptr && focused != clicked && ! focused->isParentOf (clicked))
            focused->giveAwayKeyboardFocus();

        // What the click gave the keys to, if anything, holds them now.
        focused = juce::Component::getCurrentlyFocusedComponent();
        hold (isUnderRoot (focused) ? focused : nullptr);
        retakesWithoutMusician = 0;
    }

    void KeyboardFocusKeeper::mouseUp (const juce::MouseEvent&)
    {
        // Once the click has done what it does, messages it posted included: it
        // may have opened something that takes keys (the browser's search
        // field, a value box's editor, a choice box's list).
        triggerAsyncUpdate();
    }

    bool KeyboardFocusKeeper::keyPressed (const juce::KeyPress& key, juce::Component* heardOn)
    {
        auto* peer = peerToHandKeyTo (heardOn);
        return peer != nullptr && peer->handleKeyPress (key);
    }

    bool KeyboardFocusKeeper::keyStateChanged (bool isKeyDown, juce::Component* heardOn)
    {
        // The on-screen keyboard plays on keys going down and up, which the
        // window tells before the key itself.
        auto* peer = peerToHandKeyTo (heardOn);
        return peer != nullptr && peer->handleKeyUpOrDown (isKeyDown);
    }

    juce::ComponentPeer* KeyboardFocusKeeper::peerToHandKeyTo (juce::Component* heardOn)
    {
        // Heard on the holder: the key is its own, and the musician at work there.
        if (heardOn != &root)
        {
            retakesWithoutMusician = 0;
            return nullptr;
        }

        return focusHolderForKey();
    }

    juce::ComponentPeer* KeyboardFocusKeeper::focusHolderForKey()
    {
        // A key reaches the root's listeners with nothing focused only when the
        // window system has taken the focus from the window while keys still
        // reach it (a window manager that focuses the frame around a host's
        // window, whose keys then go to the window under the pointer).
        if (juce::Component::getCurrentlyFocusedComponent() != nullptr)
            return nullptr;

        auto* peer = root.getPeer();
        auto* h = holder.getComponent();

        if (peer == nullptr || h == nullptr || ! h->isShowing() || ! h->getWantsKeyboardFocus()
            || h->isCurrentlyBlockedByAnotherModalComponent())
            return nullptr;

        h->grabKeyboardFocus();
        return h->hasKeyboardFocus (false) ? peer : nullptr;
    }

    void KeyboardFocusKeeper::handleAsyncUpdate()
    {
        letGoUnlessTaken();
    }

    void KeyboardFocusKeeper::globalFocusChanged (juce::Component*)
    {
        letGoUnlessTaken();
    }

    void KeyboardFocusKeeper::timerCallback()
    {
        letGoUnlessTaken();
    }

    bool KeyboardFocusKeeper::holderCanTakeKeys() const
    {
        // Shown in its window, whether or not the window can be seen: the window
        // manager taking the window off the screen (another desktop, minimised)
        // is not the musician taking the keys away.
        auto* h = holder.getComponent();
        return h != nullptr && isOnScreen (*h) && h->getWantsKeyboardFocus();
    }

    bool KeyboardFocusKeeper::retakeFromHost()
    {
        auto* h = holder.getComponent();

        if (h == nullptr || ! focusMovedWithinHost || h->isCurrentlyBlockedByAnotherModalComponent()
            || retakesWithoutMusician >= maxRetakesWithoutMusician
            || ! root.getScreenBounds().contains (juce::Desktop::getMousePosition())
            || ! focusMovedWithinHost())
            return false;

        ++retakesWithoutMusician;
        h->grabKeyboardFocus();
        return h->hasKeyboardFocus (false);
    }

    void KeyboardFocusKeeper::hostWindowActivated()
    {
        // The musician's own act: the count of retakes starts again.
        retakesWithoutMusician = 0;

        if (juce::Component::getCurrentlyFocusedComponent() == nullptr && holderCanTakeKeys())
            retakeFromHost();
    }

    void KeyboardFocusKeeper::takeBack()
    {
        auto* peer = root.getPeer();

        if (peer == nullptr || ! peer->isFocused())
        {
            retakeFromHost();
            return;
        }

        // The window has the window system's focus, and nothing in it has the
        // framework's: an alert over it has gone, and the framework has not yet
        // heard that the window has the focus back (or never will, when the
        // alert came and went before it read either).
        if (auto* h = holder.getComponent(); ! h->isCurrentlyBlockedByAnotherModalComponent())
            h->grabKeyboardFocus();
    }

    void KeyboardFocusKeeper::letGoUnlessTaken()
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();

        if (isUnderRoot (focused))
        {
            stopTimer();
            hold (focused);
            return;
        }

        // Nothing under the root has the focus: the window system took it from
        // the window (by itself, or for another window: an alert, another
        // editor), or an alert over the window has just gone. What held the
        // keys still holds them while it can take them; only the musician
        // moves them (a click elsewhere, the thing closed or hidden).
        if (holderCanTakeKeys())
        {
            stopTimer();

            if (focused == nullptr)
                takeBack();

            return;
        }

        if (holder != nullptr)
            hold (nullptr);

        if (! keysLetGo)
            return;

        // An open menu or list takes its keys through the window it hangs from,
        // and an alert through its own: the keys are let go once it closes.
        if (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
        {
            if (! isTimerRunning())
                startTimer (modalCheckIntervalMs);

            return;
        }

        stopTimer();
        keysLetGo();
    }
}
