#pragma once

namespace ui
{
    /**
        The wooden end cheeks that frame the panel like a hardware cabinet: one at
        each side, cut from the embedded veneer, tinted per theme, bevelled and
        fixed with two brass screws each. The wood is decoded once, at the first
        paint after it is handed over, and the two cuts are kept until the cheek
        width, the window height or the theme changes. Message thread only.
    */
    class EndCheeks
    {
    public:
        /** Hands over an encoded image (any format the framework reads). The data is
            not copied and must stay alive for the rest of the process; the next paint
            decodes and cuts it again. */
        static void setWood (const void* data, size_t size);

        /** Paints the left cheek over (0, 0, d, H) and the right one over (W - d, 0, d, H).
            A cheek width or height of 0 or less paints nothing. */
        static void paint (juce::Graphics&, int editorWidth, int editorHeight, int cheekWidth);

        /** The cheek width at scale 1; the drawing scales by cheekWidth / nominalWidth. */
        static constexpr int nominalWidth = 44;
        /** How many columns of the veneer one cheek is cut from. */
        static constexpr int stripWidth = 132;

    private:
        EndCheeks() = delete;
    };

    /** Hands the embedded walnut veneer to the end cheeks, once per process. */
    void useCabinetWood();
}
