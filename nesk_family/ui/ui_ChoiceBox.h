#pragma once

namespace ui
{
    /**
        A drop-down choice box whose value changes, while its list is open, only
        by a pick.

        The framework's menu hands Left and Right (meant for a menu bar) to the
        box it hangs from, which would step the value behind the open list, where
        the musician sees the list's highlight and its tick stay put: Escape would
        then keep a value nobody picked. While the list is open the arrows here
        belong to the list alone.
    */
    class ChoiceBox : public juce::ComboBox
    {
    public:
        explicit ChoiceBox (const juce::String& name = {});

        bool keyPressed (const juce::KeyPress&) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoiceBox)
    };
}
