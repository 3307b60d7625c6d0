namespace ui
{
    FineDrag::FineDrag() = default;
    FineDrag::~FineDrag() {}

    juce::Slider* FineDrag::rotarySliderOf (const juce::MouseEvent& e)
    {
        auto* s = dynamic_cast<juce::Slider*> (e.eventComponent);

        if (s == nullptr || ! s->isEnabled())
            return nullptr;

        return s->isRotary() ? s : nullptr;
    }

    void FineDrag::setExtent (juce::Slider& s) const
    {
        s.setMouseDragSensitivity (juce::jmax (1, fine ? fineFactor * baseExtent : baseExtent));
    }

    void FineDrag::mouseDown (const juce::MouseEvent& e)
    {
        auto* s = rotarySliderOf (e);

        if (s == nullptr)
            return;

        // A press on the slider still held means its release was never seen: the
        // extent it has now may be the fine one, so the saved one stands.
        if (s != slider.getComponent())
            baseExtent = s->getMouseDragSensitivity();

        slider = s;
        fine = e.mods.isShiftDown();
        setExtent (*s);
    }

    void FineDrag::mouseDrag (const juce::MouseEvent& e)
    {
        auto* s = rotarySliderOf (e);

        if (s == nullptr || s != slider.getComponent() || rebasing || e.mods.isShiftDown() == fine)
            return;

        const juce::ScopedValueSetter<bool> rebase (rebasing, true);
        fine = e.mods.isShiftDown();

        // Ends the drag and its gesture where the value stands, then starts a new
        // one from here at the new sensitivity.
        s->mouseUp (e);

        if (slider == nullptr)
            return;

        setExtent (*s);
        s->mouseDown (e);
    }

    void FineDrag::mouseUp (const juce::MouseEvent& e)
    {
        auto* s = rotarySliderOf (e);

        if (s == nullptr || s != slider.getComponent() || rebasing)
            return;

        s->setMouseDragSensitivity (juce::jmax (1, baseExtent));
        slider = nullptr;
        fine = false;
    }

    FineDrag& fineDrag()
    {
        static FineDrag listener;
        return listener;
    }
}
