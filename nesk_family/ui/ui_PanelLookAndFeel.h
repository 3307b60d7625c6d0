#pragma once

namespace ui
{
    /**
        The instrument's look and feel. It paints the framework's standard controls
        from the current palette and sets the framework's default fonts in the
        embedded typefaces. It keeps no state of its own: its colour table is a
        snapshot of the palette that applyPalette() refreshes after a theme change.
    */
    class PanelLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        PanelLookAndFeel();
        ~PanelLookAndFeel() override;

        /** Copies the current palette into the framework's colour table. */
        void applyPalette();

        /** The default sans-serif font becomes Barlow Condensed and the default
            monospaced font IBM Plex Mono; named typefaces stay the framework's. */
        juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelLookAndFeel)
    };

    /**
        The process-wide look and feel, shared through
        juce::SharedResourcePointer<DefaultLookAndFeel>: the first holder creates it
        and makes it the framework's default, the last one takes it down again.
    */
    class DefaultLookAndFeel
    {
    public:
        DefaultLookAndFeel();
        ~DefaultLookAndFeel();

        PanelLookAndFeel lookAndFeel;

    private:
        JUCE_DECLARE_NON_COPYABLE (DefaultLookAndFeel)
    };
}
