#pragma once

namespace ui
{
    /**
        A pin board: a grid of cells, rows against columns, in which a cell may hold
        a hole (a continuous value, usually a parameter's), a switch, or nothing.

        The board knows nothing of what its cells mean: it shows and edits them only
        through a Model. It lays the cells out for its size, follows the mouse, turns
        presses, drags, wheel steps and menu choices into complete change gestures
        or switch clicks, and polls the model every 50 ms so that it repaints only
        the cells whose values changed (or everything, when the model's appearance
        key says something else changed).

        The model is not owned: its owner keeps it alive while the board may call it,
        detaches it (setModel (nullptr)) before it goes, and calls setModel again
        after the model has changed its rows or columns.
    */
    class PinMatrix : public juce::Component,
                      public juce::TooltipClient,
                      public juce::Timer,
                      public Poller
    {
    public:
        /** A position on the grid; (-1, -1) is no cell. */
        struct Cell
        {
            int row = -1;
            int column = -1;

            bool isValid() const noexcept   { return row >= 0 && column >= 0; }
            bool operator== (const Cell& other) const noexcept   { return row == other.row && column == other.column; }
            bool operator!= (const Cell& other) const noexcept   { return ! operator== (other); }
        };

        /**
            What a board shows and edits. Values are plain values in the units of the
            hole's parameter. The base behaviour serves holes that are parameters:
            a hole is a cell with a parameter, and its value, default, range and
            gestures are the parameter's. Called on the message thread only, and
            only about cells inside the board's layout.
        */
        class Model
        {
        public:
            virtual ~Model() = default;

            virtual int getNumRows() const = 0;
            virtual int getNumColumns() const = 0;
            virtual juce::String getRowName (int row) const = 0;
            virtual juce::Colour getRowColour (int row) const = 0;
            /** Rows whose section differs from the row above start a new one (an 8 px gap). */
            virtual int getRowSection (int row) const;
            virtual juce::String getColumnName (int column) const = 0;
            /** Neighbouring columns with the same group text share one header. */
            virtual juce::String getColumnGroup (int column) const = 0;
            virtual juce::String getColumnTitle (int column) const = 0;
            virtual juce::Colour getColumnGroupColour (int column) const = 0;
            virtual juce::RangedAudioParameter* getParameter (int row, int column) const = 0;
            virtual bool hasHole (int row, int column) const;
            virtual float getHoleValue (int row, int column) const;
            virtual void setHoleValue (int row, int column, float value);
            virtual float getHoleDefault (int row, int column) const;
            virtual juce::Range<float> getHoleRange (int row, int column) const;
            virtual void beginHoleGesture (int row, int column);
            virtual void endHoleGesture (int row, int column);
            /** The hole has no effect at present: drawn faded, still editable. */
            virtual bool isDimmed (int row, int column) const;
            /** A short explanation for the tooltip and the status band; may be empty. */
            virtual juce::String getNote (int row, int column) const = 0;
            /** Why the cell has neither hole nor switch; starts in lower case. */
            virtual juce::String getBlankedReason (int row, int column) const = 0;
            /** What a click on an empty hole puts in. */
            virtual float getInsertValue (int row, int column) const;
            /** 0 no switch, 1 open, 2 wired, 3 impossible. */
            virtual int getSwitch (int row, int column) const;
            /** A switch in state 1 or 2 was clicked: make the change as one complete gesture. */
            virtual void switchClicked (int row, int column);
            /** Changes whenever anything drawn changes, apart from the hole values. */
            virtual juce::int64 getAppearanceKey() const = 0;
        };

        /** What the label painters draw and light. */
        enum class Lit
        {
            highlighted = 0,   // every label, the shown cell's row and column lit
            unlit,             // every label, nothing lit
            litOnly            // only the shown cell's row and column labels, lit
        };

        /** The status band's texts for the shown cell: a value or switch state (empty
            when there is none), the description and the model's note. */
        struct StatusText
        {
            juce::String value, description, note;
        };

        /** The legend as the help card sets it: the usage lines (the first legend line
            cut at each " · ") and the page's sentences, each tidied for the card. */
        struct HelpCardText
        {
            juce::StringArray usage, page;
        };

        /** A hole's context menu with the value and default it was built from. */
        struct HoleMenu
        {
            juce::PopupMenu menu;
            float value = 0.0f, defaultValue = 0.0f;
        };

        PinMatrix();
        ~PinMatrix() override;

        /** Attaches a model (or, with nullptr, detaches it) and reads it afresh:
            lays out, forgets the hovered and pressed cells and the drawn values, and
            repaints. A press still open ends its gesture on the parameter it began on. */
        void setModel (Model*);
        Model* getModel() const noexcept   { return model; }

        void setRowLabelWidth (float);
        void setMaxCellSize (float width, float height);
        void setLegend (const juce::StringArray&);
        void setRowLabelInset (float);

        /** One complete edit of a hole: begin, the value clamped to its range, end. */
        void setValueAsGesture (Cell, float value);

        /** A depth as text: "+0.50", "−0.25" (U+2212), "0.00". */
        static juce::String formatValue (float);

        /** "Row  →  Column title", with ": " and the blanked reason for a cell with
            neither hole nor switch; empty for no cell. */
        juce::String describe (Cell) const;

        /** The cell at a point, or (-1, -1). */
        Cell cellAt (juce::Point<float>) const;

        /** The cell's rectangle; the shown cell: the pressed one while a press lasts, else the hovered one. */
        juce::Rectangle<float> cellBounds (Cell) const;
        Cell shownCell() const noexcept;

        /** What to repaint when the cell's highlight changes. */
        juce::RectangleList<int> getCrosshairArea (int row, int column) const;

        /** The context menu of a hole, and what becomes of its result. The result
            holds only a weak reference to the board: a board that is gone, or has no
            model, or a cell that is no longer a hole of its layout, edits nothing. */
        HoleMenu createMenu (Cell) const;
        static void menuItemChosen (juce::Component::SafePointer<PinMatrix>, Cell, int result,
                                    float value, float defaultValue);
        void showMenu (Cell);

        StatusText statusText() const;
        static HelpCardText helpCardText (const juce::StringArray& legend);

        /** The enamel form of a colour: its own hue, saturated, as bright as it can be
            with a relative luminance below 0.118; alpha kept. Cached per colour. */
        static juce::Colour enamelOf (juce::Colour);

        /** One pin of the screen look, with depth 0 to 1 of its range. */
        static void paintPin (juce::Graphics&, juce::Point<float> centre, float size, juce::Colour colour,
                              float depth, bool negative, float alpha);

        /** The whole board in the Vintage look: a brushed metal plate. What does not move
            with the pins is rendered once at the device's pixel density and kept until
            something it shows changes; the lit labels, crosshair, pins and plugs are
            drawn over it at every paint. */
        void paintPlate (juce::Graphics&);

        void paintHeaders (juce::Graphics&, Lit);
        void paintRowLabels (juce::Graphics&, Lit);
        void paintStatus (juce::Graphics&);
        void paintHelpCard (juce::Graphics&);

        juce::String getTooltip() override;
        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
        void paint (juce::Graphics&) override;
        void resized() override;
        void timerCallback() override;
        /** Rests with the window; woken, it catches up at once. */
        void restingChanged() override;

        static constexpr int pollIntervalMs = 50;

        /** Run after every layout that found a model with rows and columns. */
        std::function<void()> onLayout;

        /** Test hook: told of every area the board asks to have repainted, after
            clipping to its bounds. */
        std::function<void (juce::Rectangle<int>)> repaintedForTest;

        /** Test hook: told of every new plate image, as soon as it is rendered. */
        std::function<void (const juce::Image&)> plateRenderedForTest;

        // Read by the owner (to line other things up with the rows) and by the painters.
        juce::StringArray legend;
        float rowLabelWidth = 104.0f;
        float maxCellWidth = 44.0f, maxCellHeight = 40.0f;
        float rowLabelInset = 0.0f;
        std::vector<float> columnX, rowY;
        float cellWidth = 20.0f, cellHeight = 20.0f;
        juce::Rectangle<float> plateArea, statusArea;

    private:
        bool hasLayout() const noexcept;
        bool isInLayout (Cell) const noexcept;
        bool isHole (Cell) const;
        float valueOf (Cell) const;
        void setClamped (Cell, float value);
        juce::Rectangle<int> pinArea (Cell) const;
        juce::Rectangle<int> pinSquare (Cell) const;
        void repaintArea (juce::Rectangle<int>);
        void repaintArea (const juce::RectangleList<int>&);
        void repaintAll();
        void setHover (Cell);
        /** Ends an open press's gesture; the cell it was on, or no cell. */
        Cell endPress();
        void paintScreen (juce::Graphics&);
        void paintPlateLayer (juce::Graphics&);
        juce::uint64 plateKeyFor (float scale, float fx, float fy) const;
        juce::Point<float> centreOf (int row, int column) const noexcept;

        Model* model = nullptr;
        std::vector<float> valueCache;
        juce::int64 appearanceKey = 0;
        Cell hover, pressed;
        /** The parameter the press began its gesture on, kept so that the gesture ends
            on it even when the model has moved on under the press. */
        juce::RangedAudioParameter* pressedParameter = nullptr;
        float dragStartValue = 0.0f;
        float dragStartY = 0.0f;

        /** The plate's static layer and the key of what it was rendered from. */
        juce::Image plateImage;
        juce::uint64 plateKey = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PinMatrix)
    };
}
