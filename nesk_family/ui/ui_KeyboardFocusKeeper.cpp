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

    KeyboardFocusKeeper::KeyboardFocusKeeper (juce::Component& r, std::function<void()> letGo)
        : root (r), keysLetGo (std::move (letGo))
    {
        JUCE_ASSERT_MESSAGE_THREAD
        root.addMouseListener (this, true);

        if (keysLetGo)
            juce::Desktop::getInstance().addFocusChangeListener (this);
    }

    KeyboardFocusKeeper::~KeyboardFocusKeeper()
    {
        cancelPendingUpdate();
        stopTimer();
        juce::Desktop::getInstance().removeFocusChangeListener (this);
        root.removeMouseListener (this);
    }

    std::unique_ptr<juce::ComponentTraverser> KeyboardFocusKeeper::createTraverser()
    {
        return std::make_unique<NothingOffered>();
    }

    void KeyboardFocusKeeper::mouseDown (const juce::MouseEvent& e)
    {
        // The framework has given the focus for this click by now; anything that
        // kept it from before (a knob's box, the on-screen keyboard) would go on
        // hearing keys the musician means for what they just clicked.
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        auto* clicked = e.originalComponent;

        if (focused != nullptr && root.isParentOf (focused)
            && clicked != nullptr && focused != clicked && ! focused->isParentOf (clicked))
            focused->giveAwayKeyboardFocus();
    }

    void KeyboardFocusKeeper::mouseUp (const juce::MouseEvent&)
    {
        // Once the click has done what it does, messages it posted included: it
        // may have opened something that takes keys (the browser's search
        // field, a value box's editor, a choice box's list).
        if (keysLetGo)
            triggerAsyncUpdate();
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

    void KeyboardFocusKeeper::letGoUnlessTaken()
    {
        if (! keysLetGo)
            return;

        auto* focused = juce::Component::getCurrentlyFocusedComponent();

        if (focused != nullptr && (focused == &root || root.isParentOf (focused)))
        {
            stopTimer();
            return;
        }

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
