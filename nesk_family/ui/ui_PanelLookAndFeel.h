#pragma once

namespace ui
{
    /**
        The instrument's look and feel. It paints the framework's standard controls
        from the current palette and sets the framework's default fonts in the
        embedded typefaces. It keeps no state of its own: its colour table is a
        snapshot of the palette that applyPalette() refreshes after a theme change,
        while the painters read the palette and the theme each time they paint.

        Night and Panel share one drawing, told apart by their palettes; Vintage
        draws knobs as lit bakelite, buttons as the keys of a period instrument and
        fields, boxes and menus as unlit LCD windows.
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

        //==============================================================================
        // Knobs: the dial, its value box and the value bubble shown while dragging.
        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
        juce::Label* createSliderTextBox (juce::Slider&) override;
        juce::Font getSliderPopupFont (juce::Slider&) override;
        int getSliderPopupPlacement (juce::Slider&) override;
        void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                         const juce::Rectangle<float>& body) override;

        /** The font of a slider's value box: a mono readout in a wide box, the
            condensed legend face in a narrow one, mono medium in Vintage. */
        virtual juce::Font readoutFontFor (juce::Slider&);

        //==============================================================================
        // Labels and text fields.
        void drawLabel (juce::Graphics&, juce::Label&) override;
        void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
        void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

        //==============================================================================
        // Text buttons.
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool highlighted, bool down) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

        //==============================================================================
        // Combo boxes, popup menus, tooltips, scroll bars and the corner resizer.
        juce::Font getComboBoxFont (juce::ComboBox&) override;
        void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
        void drawComboBox (juce::Graphics&, int width, int height, bool buttonDown,
                           int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
        void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
        void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                         const juce::String& sectionName) override;
        juce::Font getPopupMenuFont() override;
        juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                               juce::Rectangle<int> parentArea) override;
        void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
        void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                            bool vertical, int thumbStart, int thumbSize, bool mouseOver, bool mouseDown) override;
        void drawCornerResizer (juce::Graphics&, int width, int height, bool mouseOver, bool dragging) override;

        //==============================================================================
        // Alerts: the framework's, kept centred on the component they belong to,
        // hearing only keys pressed while they show (see HeldKeys).
        juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                              const juce::String& button1, const juce::String& button2, const juce::String& button3,
                                              juce::MessageBoxIconType, int numButtons, juce::Component* associatedComponent) override;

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

    /**
        The rules that several of the look and feel's painters share. They are
        computed afresh at every paint and never stored; they are declared here so
        that their numbers can be checked directly.
    */
    namespace painting
    {
        /** The opacity at which to draw a component: 1 while it is enabled; else the
            palette's disabled opacity, or the painter's own fallback when the palette
            sets none; but 1 when the component or an ancestor is already translucent,
            so that the two dimmings do not multiply. */
        float disabledShare (const juce::Component&, float fallback);

        /** Whether a control marks that it has the keyboard focus: a button or a box
            in an alert does, where Tab moves the focus between a few controls and
            Return answers the focused one. On the panel a click gives a control the
            focus, and no mark follows the mouse around. */
        bool marksKeyboardFocus (const juce::Component&);

        /** Where drawLabel sets a label's text, in the label's own pixels: inside the
            well or the LCD glass of a slider's value box, else inside the label's border. */
        juce::Rectangle<float> textArea (const juce::Label&);

        /** The text a label shows: a combo box's label swaps a long item name for
            its short form from the box's "shortNames" pairs (long, short, ...),
            each pair applied in turn to the text the earlier ones left. */
        juce::String shownText (const juce::Label&);

        /** The colours and state of a Vintage key. */
        struct KeyLook
        {
            juce::Colour face, ink, bevel;
            bool latching = false;
            bool on = false;
        };

        KeyLook keyLook (const juce::Button&);

        /** Where a Vintage key's lamp and caption go, and in which font. */
        struct KeyLayout
        {
            juce::Rectangle<float> lamp;
            juce::Rectangle<int> textArea;
            juce::Font font;
        };

        /** A key's layout; with its caption, the caption moves beside the lamp
            when the centred caption would run into it, and a narrow key becomes
            compact, with a smaller lamp in the corner and no extra letter spacing. */
        KeyLayout keyLayout (const juce::Button&, bool withCaption);

        /** The caption font of a text button of height h in the theme in use. */
        juce::Font buttonCaptionFont (int h);

        /** The dimensions of a knob drawn in the bounds (x, y, width, height), for
            the theme in use: radii from the centre, in pixels. Radii never go below 0. */
        struct KnobGeometry
        {
            float radius, centreX, centreY;
            float tickLength, trackWidth, trackRadius, capRadius;
            float majorTickFrom, minorTickFrom, tickTo;
            float pointerWidth, pointerFrom, pointerTo;
        };

        KnobGeometry knobGeometry (int x, int y, int width, int height, bool vintage);

        /** The colours of a knob's pointer and of its live-modulation marks in the theme in
            use, for a knob with or without a skirt colour of its own, and the lightest part of
            the knob they run over: each stands at least 3:1 against it. */
        struct KnobMarks
        {
            juce::Colour pointer, modulation, ground;
        };

        KnobMarks knobMarks (std::optional<juce::Colour> skirt);

        /** A knob's live modulation, normalised 0..1: the latest value and the lowest
            and highest of the recent window. */
        struct LiveModulation
        {
            float value = 0.0f, lowest = 0.0f, highest = 0.0f;
        };

        /** The live modulation a slider shows: that of a panel knob's tracker while it holds a value. */
        std::optional<LiveModulation> liveModulationOf (const juce::Slider&);

        /** The whole knob as drawRotarySlider draws it, with the live modulation given. */
        void drawKnob (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                       float startAngle, float endAngle, juce::Slider&, std::optional<LiveModulation>);

        /** The text colour of a knob's value bubble, which the framework looks up on the
            knob: the bubble is a dark screen in every theme (an LCD in Vintage), so its text
            is the screens' light ink, not the panel's. */
        juce::Colour bubbleTextColour();

        /** The tooltip text as both tooltip painters lay it out, wrapped at maxWidth. */
        juce::TextLayout tooltipLayout (const juce::String& text, float maxWidth, juce::Colour colour);
    }
}
