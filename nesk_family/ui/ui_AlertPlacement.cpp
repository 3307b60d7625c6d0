namespace ui
{
    namespace
    {
        // The alert holds its placement among its properties, so that it goes with the alert.
        const juce::Identifier placementProperty { "alertPlacement" };
    }

    void AlertPlacement::keep (juce::AlertWindow& alert, juce::Component& owner)
    {
        alert.getProperties().set (placementProperty, juce::var (new AlertPlacement (alert, owner)));
    }

    AlertPlacement::AlertPlacement (juce::AlertWindow& a, juce::Component& o)
        : alert (&a), owner (&o)
    {
        alert->addComponentListener (this);
    }

    AlertPlacement::~AlertPlacement()
    {
        if (alert != nullptr)
            alert->removeComponentListener (this);
    }

    void AlertPlacement::componentBeingDeleted (juce::Component&)
    {
        alert->removeComponentListener (this);
        alert = nullptr;
    }

    bool AlertPlacement::beingDraggedByTheMusician() const
    {
        const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        auto* under = mouse.getComponentUnderMouse();
        return mouse.isDragging() && under != nullptr && (under == alert || alert->isParentOf (under));
    }

    void AlertPlacement::componentMovedOrResized (juce::Component&, bool, bool)
    {
        if (answering || alert == nullptr || placedByTheMusician)
            return;

        if (beingDraggedByTheMusician())
        {
            placedByTheMusician = true;
            return;
        }

        if (owner == nullptr || answers >= maxAnswers)
            return;

        // The alert's own layout keeps it centred on its owner, so this finds it in
        // place unless the window system moved it. Centring it again sets its bounds
        // and asks the window system for them.
        const auto before = alert->getBounds();
        const juce::ScopedValueSetter<bool> once (answering, true);
        alert->centreAroundComponent (owner.getComponent(), before.getWidth(), before.getHeight());

        if (alert->getBounds() != before)
            ++answers;
    }
}
