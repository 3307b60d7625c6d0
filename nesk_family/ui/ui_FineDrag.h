#pragma once

namespace ui
{
    /**
        One mouse listener shared by every knob: a Shift-drag needs ten times the
        mouse travel, and pressing or releasing Shift in mid-drag ends the drag's
        gesture and starts a new one from where the value stands, so it never jumps.
        It acts on enabled rotary sliders only, after the slider's own handler.
    */
    class FineDrag : public juce::MouseListener
    {
    public:
        FineDrag();
        ~FineDrag() override;

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;

        static constexpr int fineFactor = 10;

    private:
        static juce::Slider* rotarySliderOf (const juce::MouseEvent&);
        void setExtent (juce::Slider&) const;

        juce::Component::SafePointer<juce::Slider> slider;
        int baseExtent = 0;
        bool fine = false;
        bool rebasing = false;

        JUCE_DECLARE_NON_COPYABLE (FineDrag)
    };

    /** The one listener all knobs share. Message thread only. */
    FineDrag& fineDrag();
}
