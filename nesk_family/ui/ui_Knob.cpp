/*
 * Knob repaints whenever its modulation tracker reports a change, and turns Shift with the wheel
 * into a fine, clamped step of its travel sent as one drag gesture; without Shift, or while
 * disabled, the wheel goes to the slider as usual.
 */
namespace ui
{
    Knob::Knob()
        : tracker (*this, [this] { repaint(); })
    {
    }

    Knob::~Knob()
    {
        tracker.stopTimer();
    }

    void Knob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
    {
        if (! (e.mods.isShiftDown() && isEnabled()))
        {
            juce::Slider::mouseWheelMove (e, wheel);
            return;
        }

        // A step during a drag would open its gesture inside the drag's.
        if (e.mods.isAnyMouseButtonDown())
            return;

        // One physical event can reach the knob twice.
        if (e.eventTime == lastWheelTime)
            return;

        lastWheelTime = e.eventTime;

        // The axis with the larger magnitude wins, with the horizontal sign flipped.
        auto delta = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;

        if (delta == 0.0f)
            return;

        if (wheel.isReversed)
            delta = -delta;

        // E.g. at 0.5 of the travel a delta of 2 gives 0.53; a result past either end stops at 0
        // or 1.
        const auto position = juce::jlimit (0.0, 1.0, valueToProportionOfLength (getValue()) + fineWheelStep * delta);

        const ScopedDragNotification gesture (*this);
        setValue (proportionOfLengthToValue (position), juce::sendNotificationSync);
    }
}
