#pragma once

namespace ui
{
    /**
        The panel's envelope view. It draws the shape its owner's shapeSource
        returns, runs a playhead with a short trail along it while playheadSource
        returns one, and, once editable, lets the user drag handles on the curve:
        a stage's end sideways for its time, a sustain up and down for its level, a
        diamond up and down for a ramp's bend. While visible and not resting (see
        Poller) it polls both sources every 33 ms and lays out and repaints only on
        a change.

        A drag stays with the parameter it began on, even when the owner's shape
        changes under it and the handles are laid out anew.
    */
    class EnvelopeDisplay : public juce::Component,
                            public juce::SettableTooltipClient,
                            public juce::Timer,
                            public Poller
    {
    public:
        EnvelopeDisplay();
        ~EnvelopeDisplay() override;

        /** One laid-out drawing of a stage. */
        struct Segment
        {
            int stage = 0;
            float x0 = 0.0f, x1 = 0.0f;
            float startLevel = 0.0f, endLevel = 0.0f;
            /** Part of the release part. */
            bool released = false;
            /** The second drawing of a loop stage. */
            bool repeat = false;
        };

        /** A draggable point on the curve. */
        struct Handle
        {
            juce::Point<float> position;
            juce::RangedAudioParameter* parameter = nullptr;
            /** Dragged up and down: a sustain level or a diamond. */
            bool vertical = false;
            /** The bend handle. */
            bool diamond = false;
        };

        /** Where the plot lies for the present size, theme, flags and shape. */
        struct Geometry
        {
            float top = 4.0f, height = 0.0f, left = 5.0f, width = 0.0f;
            /** Height of the band over the plot where the loop arrow goes. */
            float loopBand = 0.0f;

            float yOf (float level) const noexcept   { return top + height - level * height; }
        };

        Geometry geometry() const noexcept;

        /** Lets the handles be dragged (every caller passes true). */
        void setEditable (bool);
        bool isEditable() const noexcept   { return editable; }

        void setCurveColour (juce::Colour);
        juce::Colour getCurveColour() const noexcept   { return curveColour; }

        /** A label row under the plot, and a second line in it with the stage texts. */
        void setLabelsShown (bool);
        void setTextsShown (bool);

        /** Rebuilds the segments, the handles and releaseX from the shape and the size. */
        void layOut();

        /** Takes the shape and the playhead from the sources. */
        void update();

        /** The point of a segment at the fraction t of its width. */
        juce::Point<float> pointAt (const Segment&, float t) const;

        /** The index of the handle under a point, -1 for none. */
        int handleAt (juce::Point<float>) const;

        /** Where the value of a dragged handle is shown, for a text of that width: a box
            22 px above the handle, or below it when the display has no room above, kept
            inside the display with a 1-px margin. Vintage draws its LCD a pixel around
            the box and keeps it a pixel further from the handle. */
        juce::Rectangle<float> readoutBox (juce::Point<float> handle, float textWidth) const;

        /** The readout's font and the stage names' font in the theme in use. */
        static juce::Font readoutFont();
        static juce::Font stageNameFont();

        /** One stage's label in the label row: where its name is printed and, with a text
            under it, where the text goes. Names all share one line. */
        struct StageLabel
        {
            size_t segment = 0;
            juce::Rectangle<float> name;
            juce::Rectangle<int> text;
            bool withText = false;
        };

        /** The labels printed under the plot, one for each segment that has a name that fits. */
        std::vector<StageLabel> stageLabels() const;

        void mouseMove (const juce::MouseEvent&) override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void visibilityChanged() override;
        void restingChanged() override;
        void paint (juce::Graphics&) override;
        void resized() override;
        void timerCallback() override;

        static constexpr int intervalMs = 33;
        static constexpr int trailLength = 10;

        std::function<EnvelopeShape()> shapeSource;
        std::function<std::optional<EnvelopePlayhead>()> playheadSource;

        /** What the display shows; the sources and layOut() write these. */
        EnvelopeShape shape;
        std::vector<Segment> segments;
        std::vector<Handle> handles;
        float releaseX = -1.0f;
        std::optional<EnvelopePlayhead> playhead;
        /** Playhead positions, newest first; trailCount of them in use. */
        std::array<juce::Point<float>, trailLength> trail {};
        int trailCount = 0;

        /** Indices into handles, -1 for none. A drag holds its handle's index for as long as
            the handle is laid out; the drag itself goes on if the handle disappears. */
        int hoveredHandle = -1;
        int draggedHandle = -1;

    private:
        void followVisibility();
        /** What a handle moves and how: kept from the press so that a layout in mid-drag
            cannot hand the drag to another handle. */
        struct Grip
        {
            juce::RangedAudioParameter* parameter = nullptr;
            bool vertical = false, diamond = false;

            bool matches (const Handle& h) const noexcept
            {
                return parameter == h.parameter && vertical == h.vertical && diamond == h.diamond;
            }
        };

        const EnvelopeShape::Stage* stageOf (const Segment&) const noexcept;
        Grip gripOf (int handle) const noexcept;
        int indexOf (const Grip&) const noexcept;
        bool isHandle (int index) const noexcept;
        void setShape (EnvelopeShape);
        void movePlayhead (const EnvelopePlayhead&);
        juce::Point<float> headPoint (const EnvelopePlayhead&) const;
        void endDrag();

        void paintCurve (juce::Graphics&, const Geometry&);
        void paintLabels (juce::Graphics&);
        void paintHandles (juce::Graphics&);
        void paintReadout (juce::Graphics&);
        void paintPlayhead (juce::Graphics&);

        bool editable = false;
        bool mouseOver = false;
        bool labelsShown = false;
        bool textsShown = true;
        juce::Colour curveColour { 0xffb07cd8 };

        Grip hovered, dragged;
        float dragStartValue = 0.0f;
        juce::Point<float> dragStartPosition;
        bool dragFine = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopeDisplay)
    };
}
