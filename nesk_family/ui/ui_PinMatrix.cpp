/*
 * Draws a board of cells laid out in rows and columns that a Model supplies, where each cell is a
 * hole holding a signed depth, a switch, or a blank, and edits hole values through the model's
 * parameters. resized() turns the model's shape and the component's size into the columnX and rowY
 * positions that hit testing, painting and repaint areas all index. Mouse handlers bracket every
 * edit in a begin/end gesture and never open a second one while a press holds one. A timer polls
 * the model into valueCache and repaints only the pins whose values changed. Painting picks the
 * Vintage plate, with its static layer cached in an image keyed by a hash, or the screen look
 * drawn live each time, and both finish with the status line.
 */
namespace ui
{
    namespace
    {
        /** Between a row name and a column title in a cell's description. */
        const juce::String& arrow()
        {
            // Built once on first use and shared by every call; describe() puts it between the row
            // name and the column title.
            static const auto text = dv::compat::utf8 (u8"  \u2192  ");
            return text;
        }

        /** Unlit grid lines and the dots of blanked cells. */
        juce::Colour boardGridColour()
        {
            // Read from the palette on each call, so a theme change shows on the next paint
            // without any cached colour.
            return palette().slot (12);
        }

        bool vintage() noexcept
        {
            // Read again on every call: painting, the crosshair area, pin repaint areas and the
            // plate key all branch on it, so they follow a theme switch at once.
            return themeInUse == ThemeName::Vintage;
        }

        /** Whole pixels, halves to even. */
        int roundEven (float v) noexcept
        {
            // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4; repaint rectangles and
            // label boxes use it for their edges and sizes.
            return (int) std::nearbyint (v);
        }

        /** A rectangle with whole-pixel edges that covers the given one. */
        juce::Rectangle<int> covering (float left, float top, float right, float bottom)
        {
            // Edges move outwards: left 3.2 and right 7.1 give x 3 and width ceil (7.1) - 3 = 5,
            // which spans 3 to 8. A right edge left of the left one gives width 0, not a negative
            // size.
            const auto x0 = (int) std::floor (left), y0 = (int) std::floor (top);
            return { x0, y0, juce::jmax (0, (int) std::ceil (right) - x0), juce::jmax (0, (int) std::ceil (bottom) - y0) };
        }

        /** Hole radius and pin size for a cell size. */
        float holeRadius (float cellW, float cellH) noexcept   { return juce::jlimit (2.5f, 5.0f, 0.17f * juce::jmin (cellW, cellH)); }
        // Pin size is 36% of the smaller side, held to 5..13 px, and is used as a radius: a 24 x
        // 20 cell gives 7.2, so the drawn pin is about 14 px across, wider than its hole.
        float pinSize (float cellW, float cellH) noexcept      { return juce::jlimit (5.0f, 13.0f, 0.36f * juce::jmin (cellW, cellH)); }

        /** How far a value reaches towards the larger end of its range, 0 to 1. */
        float depthOf (float value, juce::Range<float> range) noexcept
        {
            // The reach is the larger magnitude of the two ends: for -1..0.5 it is 1, so -0.5
            // gives 0.5. A range of zero reach yields 0 instead of dividing by zero.
            const auto reach = juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd()));
            return reach > 0.0f ? juce::jmin (std::abs (value) / reach, 1.0f) : 0.0f;
        }

        /** The menu's depth items, ids 10 to 17 in this order. */
        constexpr float menuDepths[] { 1.0f, 0.75f, 0.5f, 0.25f, -0.25f, -0.5f, -0.75f, -1.0f };
        constexpr int firstDepthItem = 10;

        /** A colour for text on the panel, as it shows there: the colour itself where it
            stands at least 4.5 : 1 against the panel, else the nearest shade that does,
            so that colour-coded text stays legible and keeps its hue. */
        juce::Colour legible (juce::Colour colour)
        {
            // The colour is first composited over the window colour, so a translucent colour is
            // judged as it will actually appear.
            const auto ground = palette().windowColour;
            return withContrast (ground.overlaidWith (colour), ground, 4.5f);
        }

        /** Text for the LCD status line with each lone space between words doubled. The
            LCD's glow spreads every letter a pixel to each side, which at small scales
            closes the condensed face's narrow word spaces ("OP1LEVEL"). */
        juce::String withLcdWordSpaces (const juce::String& text)
        {
            juce::String spaced;
            auto previous = juce::juce_wchar (0);

            // getAndAdvance returns the current character and moves p on, so inside the loop *p is
            // already the following character.
            for (auto p = text.getCharPointer(); ! p.isEmpty();)
            {
                const auto c = p.getAndAdvance();
                spaced << juce::String::charToString (c);

                // Only a single space between two non-space characters is doubled: "OP1 LEVEL"
                // becomes "OP1  LEVEL". A leading space (previous still 0), a trailing space (p at
                // the end) and any run of two or more spaces are copied unchanged.
                if (c == ' ' && previous != ' ' && previous != 0 && *p != ' ' && ! p.isEmpty())
                    spaced << " ";

                previous = c;
            }

            return spaced;
        }

        /** The help card's tidying of one line: trimmed, without a closing full stop,
            starting with a capital. */
        juce::String cardLine (const juce::String& line)
        {
            // Trimming comes first, so a line ending in ". " still loses its full stop.
            auto text = line.trim();

            if (text.endsWithChar ('.'))
                text = text.dropLastCharacters (1);

            // Only the first character is raised: "use shift." gives "Use shift". An empty line
            // stays empty.
            return text.substring (0, 1).toUpperCase() + text.substring (1);
        }

        juce::TextLayout cardLayout (const juce::String& line, float width)
        {
            juce::AttributedString text;
            text.setJustification (juce::Justification::topLeft);
            text.setWordWrap (juce::AttributedString::byWord);
            text.append (line, fonts::legend (14.0f, false), palette().textColour);

            juce::TextLayout layout;
            // The width is held at 1 or more, so a card squeezed to nothing still gets a valid
            // layout.
            layout.createLayout (text, juce::jmax (1.0f, width));
            return layout;
        }

        //==============================================================================
        /** The fixed colours of the Vintage plate. */
        namespace plate
        {
            const juce::Colour surface             { 0xffc6c9cd };   // top-left of the surface
            const juce::Colour surfaceShade        { 0xffb3b6bb };   // bottom-right of the surface
            const juce::Colour bezel               { 0xff060607 };
            const juce::Colour cut                 { 0xc0202226 };   // an engraved rule's dark line
            const juce::Colour cutLight            { 0xa0ffffff };   // and the light line beside it
            const juce::Colour ring                { 0xff1b1c1f };   // a positive pin's depth ring
            const juce::Colour ringNegative        { 0xffa81808 };   // a negative pin's, red
            const juce::Colour ringNegativeEdge    { 0xfff4f1ea };
            const juce::Colour plug                { 0xffaeb1b6 };   // a blanking plug's face
            const juce::Colour collarLight         { 0xff53565c };
            const juce::Colour collarDark          { 0xff050506 };
            const juce::Colour seatLight           { 0xff2a2b2e };
            const juce::Colour collarLightNegative { 0xffb5281c };
            const juce::Colour collarDarkNegative  { 0xff3a0705 };
        }

        // Opaque black and white, used by the drawing helpers together with at() to set each
        // layer's opacity.
        const juce::Colour black { 0xff000000 }, white { 0xffffffff };

        /** The colour at an opacity; 0 or less is transparent, 1 or more opaque. */
        juce::Colour at (juce::Colour colour, float alpha)
        {
            // Alpha is held to 0..1: 1.3 gives 1, -0.2 gives 0, and NaN also gives 0 because the
            // comparison with 0 fails.
            return colour.withAlpha (alpha > 0.0f ? juce::jmin (alpha, 1.0f) : 0.0f);
        }

        void fillCircle (juce::Graphics& g, juce::Point<float> centre, float radius)
        {
            // The bounding box is a square of side 2r centred on the point.
            g.fillEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
        }

        /** An outline inset from the circle of a radius by a margin, never of negative size. */
        void outlineCircle (juce::Graphics& g, juce::Point<float> centre, float radius, float inset, float line)
        {
            // The circle shrinks by the inset on every side: radius 5 and inset 0.25 give a 9.5 px
            // circle, while radius 2 and inset 3 give size 0, not a negative one.
            const auto size = juce::jmax (2.0f * radius - 2.0f * inset, 0.0f);
            g.drawEllipse (centre.x - radius + inset, centre.y - radius + inset, size, size, line);
        }

        void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to, float width)
        {
            juce::Path arc;
            // JUCE measures arc angles in radians clockwise from twelve o'clock, which is why the
            // depth rings start at the top and a negative end angle runs anticlockwise.
            arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
            g.strokePath (arc, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        /** Three soft ellipses under a pin or a plug; the last and darkest at its own opacity. */
        void dropShadow (juce::Graphics& g, juce::Point<float> centre, float s, float a, float core)
        {
            // From widest and faintest to narrowest and darkest, each ellipse 10% flatter than it
            // is wide; a scales all three together and core sets only the inner one.
            g.setColour (at (black, 0.17f * a));
            g.fillEllipse (juce::Rectangle<float> (2.6f * s, 2.34f * s).withCentre (centre));
            g.setColour (at (black, 0.27f * a));
            g.fillEllipse (juce::Rectangle<float> (2.24f * s, 2.016f * s).withCentre (centre));
            g.setColour (at (black, core * a));
            g.fillEllipse (juce::Rectangle<float> (2.0f * s, 1.8f * s).withCentre (centre));
        }

        /** A gradient along the falling diagonal through a centre, from reach up-left to reach down-right. */
        juce::ColourGradient diagonal (juce::Colour from, juce::Colour to, juce::Point<float> c, float reachFrom, float reachTo)
        {
            // A linear gradient, not a radial one. A reach of 0.7071 * r on each axis puts its
            // ends about r from the centre along the diagonal, which is how the pin and plug
            // helpers call it.
            return { from, c.x - reachFrom, c.y - reachFrom, to, c.x + reachTo, c.y + reachTo, false };
        }

        /** A plate pin of size s: a collar (red for a negative depth), an enamel head,
            and a ring round it that shows the depth, clockwise from twelve o'clock when
            positive and anticlockwise when negative. A held pin casts a longer shadow. */
        void drawPlatePin (juce::Graphics& g, juce::Point<float> c, float s, juce::Colour colour,
                           float depth, bool negative, float a, bool held)
        {
            // A held pin's shadow moves 0.85 s right and 1.06 s down instead of 0.5 s and 0.625 s,
            // and its core is fainter (0.34 rather than 0.51), so the pin reads as lifted off the
            // plate.
            const auto lift = held ? 0.85f : 0.5f;
            dropShadow (g, { c.x + lift * s, c.y + 1.25f * lift * s }, s, a, held ? 0.34f : 0.51f);

            // The collar fills the full radius s; the enamel head drawn next covers its centre,
            // leaving a rim.
            g.setGradientFill (diagonal (at (negative ? plate::collarLightNegative : plate::collarLight, a),
                                         at (negative ? plate::collarDarkNegative : plate::collarDark, a), c, 0.7071f * s, 0.7071f * s));
            fillCircle (g, c, s);
            g.setColour (at (black, 0.55f * a));
            outlineCircle (g, c, s, 0.25f, 0.5f);

            // The head's radius is 0.76 s. Its radial gradient runs from a bright spot up and to
            // the left to a dark edge down and to the right, and the stop at 0.42 keeps the true
            // colour across the middle.
            const auto q = 0.76f * s;
            juce::ColourGradient head (at (colour.brighter (0.9f), a), c.x - 0.38f * q, c.y - 0.42f * q,
                                       at (colour.darker (0.72f), a), c.x + 0.95f * q, c.y + 0.95f * q, true);
            head.addColour (0.42, at (colour, a));
            g.setGradientFill (head);
            fillCircle (g, c, q);
            g.setColour (at (black, 0.45f * a));
            outlineCircle (g, c, q, 0.2f, 0.5f);

            // A glossy highlight above and left of the centre, followed by a faint arc along the
            // lower right of the head.
            g.setColour (at (white, 0.85f * a));
            g.fillEllipse (juce::Rectangle<float> (0.62f * q, 0.4f * q).withCentre ({ c.x - 0.34f * q, c.y - 0.44f * q }));

            g.setColour (at (white, 0.22f * a));
            strokeArc (g, c, 0.78f * q, 1.7f, 2.9f, juce::jmax (0.1f * s, 0.5f));

            // A depth of 0 draws no ring, which is how the hover preview shows a bare pin.
            if (depth <= 0.0f)
                return;

            const auto ringColour = negative ? plate::ringNegative : plate::ring;

            if (negative)
            {
                g.setColour (at (plate::ringNegativeEdge, a));
                // On a negative pin a light edge just past the collar sets the red ring apart from
                // the red collar.
                outlineCircle (g, c, s + 0.75f, 0.0f, 0.8f);
            }

            // A faint full circle serves as the ring's track, and the depth arc is drawn over it
            // at the same radius.
            g.setColour (at (ringColour, 0.2f * a));
            outlineCircle (g, c, s + 2.2f, 0.0f, 1.0f);

            // Depth 0.25 gives a quarter turn, π/2, ending at three o'clock when positive and at
            // nine o'clock when negative.
            const auto turn = juce::jmin (depth, 1.0f) * juce::MathConstants<float>::twoPi;
            g.setColour (at (ringColour, a));
            strokeArc (g, c, s + 2.2f, 0.0f, negative ? -turn : turn, 2.2f);
        }

        /** The round brass plug of a wired switch, in its dark seat. */
        void drawPlatePlug (juce::Graphics& g, juce::Point<float> c, float s, juce::Colour colour, float a)
        {
            // The plug's shadow uses the same offset and core as a pin at rest.
            dropShadow (g, { c.x + 0.5f * s, c.y + 0.62f * s }, s, a, 0.51f);

            // The dark seat is 1.16 s across in radius, so it shows as a ring round the brass body
            // of radius 0.8 s.
            g.setGradientFill (diagonal (at (plate::seatLight, a), at (plate::collarDark, a), c, 0.7071f * s, 0.7071f * s));
            fillCircle (g, c, 1.16f * s);
            g.setColour (at (black, 0.6f * a));
            outlineCircle (g, c, 1.16f * s, 0.25f, 0.5f);

            const auto body = 0.8f * s;
            g.setGradientFill (diagonal (at (colour.brighter (0.55f), a), at (colour.darker (0.35f), a), c, 0.7071f * body, 0.7071f * body));
            fillCircle (g, c, body);
            g.setColour (at (colour.darker (0.75f), 0.8f * a));
            outlineCircle (g, c, body, 0.3f, 0.7f);
            // The inner ring sits at about half the body's radius, with a line width of at least
            // 0.7 px so that it stays visible on small cells.
            outlineCircle (g, c, 0.52f * body, 0.0f, juce::jmax (0.09f * s, 0.7f));

            g.setColour (at (white, 0.55f * a));
            // An arc from -2.2 to -0.6 rad lies on the upper left, the side the light comes from.
            strokeArc (g, c, 0.64f * s, -2.2f, -0.6f, juce::jmax (0.1f * s, 0.6f));
        }

        /** The plate's grain: a fixed sequence, so that equal plates look alike. Each
            draw moves a 64-bit state on and reads bits 16 to 47 of it as a fraction. */
        struct Grain
        {
            // Each Grain starts from the same state, so every call to paintPlateLayer draws the
            // same streaks for the same surface size.
            juce::uint64 state = 0x5cda;

            // Unsigned arithmetic wraps at 2^64, so the update never overflows into undefined
            // behaviour.
            void step() noexcept   { state = state * 0x5DEECE66Dull + 0xBull; }

            double uniform() noexcept
            {
                step();
                // The 32 bits divided by 2^32 give a value in [0, 1); the cap keeps it just under
                // 1 after rounding.
                return juce::jmin ((double) ((state >> 16) & 0xffffffffull) / 4294967296.0, 0.9999998807907104);
            }
        };

        /** Folds values into a 64-bit FNV-1a hash. */
        struct KeyHash
        {
            // plateKeyFor feeds every input that shapes the cached plate through these overloads.
            // int goes by way of int64 and then uint64, so an int and an int64 of the same value
            // add the same bits.
            juce::uint64 hash = 0x14650fb0739d0383ull;

            void add (juce::uint64 v) noexcept            { hash ^= v; hash *= 0x100000001b3ull; }
            void add (juce::int64 v) noexcept             { add ((juce::uint64) v); }
            void add (int v) noexcept                     { add ((juce::int64) v); }
            void add (juce::Colour c) noexcept            { add ((juce::uint64) c.getARGB()); }
            // A string enters as its 64-bit hash code, so the key follows the text and not where
            // it is stored.
            void add (const juce::String& s) noexcept     { add (s.hashCode64()); }
        };

        /** Rounded half to even, as a 64-bit integer. */
        juce::int64 rounded (float v) noexcept
        {
            // Layout values are scaled before this call so that small shifts change the key: a
            // rowY of 80.03 times 16 is 1280.48, which gives 1280.
            return (juce::int64) std::nearbyint ((double) v);
        }
    }

    //==============================================================================
    int PinMatrix::Model::getRowSection (int) const                  { return 0; }
    bool PinMatrix::Model::hasHole (int row, int column) const       { return getParameter (row, column) != nullptr; }
    bool PinMatrix::Model::isDimmed (int, int) const                 { return false; }
    float PinMatrix::Model::getInsertValue (int, int) const          { return 0.5f; }
    int PinMatrix::Model::getSwitch (int, int) const                 { return 0; }
    void PinMatrix::Model::switchClicked (int, int)                  {}

    // The parameter's normalised value is converted back into its real range. A cell with no
    // parameter reads 0, which painting treats as an empty hole.
    float PinMatrix::Model::getHoleValue (int row, int column) const
    {
        if (auto* p = getParameter (row, column))
            return p->convertFrom0to1 (p->getValue());
        return 0.0f;
    }

    void PinMatrix::Model::setHoleValue (int row, int column, float value)
    {
        // The value is clipped to the hole's range, normalised, and then sent so that the host is
        // notified.
        if (auto* p = getParameter (row, column))
            p->setValueNotifyingHost (p->convertTo0to1 (getHoleRange (row, column).clipValue (value)));
    }

    float PinMatrix::Model::getHoleDefault (int row, int column) const
    {
        // With no parameter the default is 0, which leaves createMenu without its reset item.
        if (auto* p = getParameter (row, column))
            return dv::compat::exactDefault (*p);
        return 0.0f;
    }

    juce::Range<float> PinMatrix::Model::getHoleRange (int row, int column) const
    {
        if (auto* p = getParameter (row, column))
        {
            const auto& range = p->getNormalisableRange();
            // The end is raised to the start if it lies below it, so the range is never inverted.
            // Without a parameter the range is -1..1.
            return { range.start, juce::jmax (range.start, range.end) };
        }

        return { -1.0f, 1.0f };
    }

    void PinMatrix::Model::beginHoleGesture (int row, int column)
    {
        // Gestures run only on a real parameter; mouseDown opens one and endPress closes it.
        if (auto* p = getParameter (row, column))
            p->beginChangeGesture();
    }

    void PinMatrix::Model::endHoleGesture (int row, int column)
    {
        if (auto* p = getParameter (row, column))
            p->endChangeGesture();
    }

    //==============================================================================
    PinMatrix::PinMatrix()
    {
        // Polling starts at construction and runs even without a model; timerCallback returns
        // early until a layout exists.
        startTimer (pollIntervalMs);
    }

    PinMatrix::~PinMatrix()
    {
        // The timer stops first so no poll runs during teardown.
        stopTimer();

        // A board taken away in mid-press leaves no gesture open.
        endPress();
    }

    void PinMatrix::setModel (Model* m)
    {
        // The owner may already have reshaped the old model (a page change), so the
        // press's gesture ends on the parameter it began on, not on what the cell means now.
        endPress();

        // The old hover may name a cell the new model lacks, and the cached values belong to the
        // old model.
        model = m;
        hover = {};
        valueCache.clear();

        if (model != nullptr)
        {
            // One entry per cell in row-major order, all set to -1. The first poll repaints each
            // pin whose value differs, and repaintAll below covers the rest. jmax stops a negative
            // count from wrapping to a huge size.
            valueCache.assign ((size_t) juce::jmax (0, model->getNumRows()) * (size_t) juce::jmax (0, model->getNumColumns()), -1.0f);
            // Storing the key here means the first poll does not repaint everything a second time.
            appearanceKey = model->getAppearanceKey();
        }

        // Layout depends on the model's row and column counts and groups, so it is rebuilt before
        // the full repaint.
        resized();
        repaintAll();
    }

    void PinMatrix::setRowLabelWidth (float width)
    {
        // The width moves every column and the plate, so layout is rebuilt.
        rowLabelWidth = width;
        resized();
        repaintAll();
    }

    void PinMatrix::setMaxCellSize (float width, float height)
    {
        // These are upper limits on cell size, applied in resized().
        maxCellWidth = width;
        maxCellHeight = height;
        resized();
        repaintAll();
    }

    void PinMatrix::setLegend (const juce::StringArray& lines)
    {
        // The legend's line count sets the status area's height, so layout is rebuilt.
        legend = lines;
        resized();
        repaintAll();
    }

    void PinMatrix::setRowLabelInset (float inset)
    {
        // The inset only moves where labels are drawn, not the layout, so a repaint is enough.
        rowLabelInset = inset;
        repaintAll();
    }

    //==============================================================================
    void PinMatrix::resized()
    {
        // Clearing first means that with no model or an empty one hasLayout() is false, and paint,
        // hit testing and polling all do nothing.
        columnX.clear();
        rowY.clear();

        if (model == nullptr)
            return;

        const auto rows = model->getNumRows(), columns = model->getNumColumns();

        if (rows <= 0 || columns <= 0)
            return;

        // Each change of group between neighbouring columns, and of section between neighbouring
        // rows, adds an 8 px gap that the cell size must leave room for.
        int groupChanges = 0, sectionChanges = 0;

        for (int c = 1; c < columns; ++c)
            groupChanges += model->getColumnGroup (c) != model->getColumnGroup (c - 1) ? 1 : 0;

        for (int r = 1; r < rows; ++r)
            sectionChanges += model->getRowSection (r) != model->getRowSection (r - 1) ? 1 : 0;

        // Without a legend the status area is 24 px. With one it is 17 px per line plus 30, so two
        // lines give 64.
        const auto statusHeight = legend.isEmpty() ? 24.0f : 17.0f * (float) legend.size() + 30.0f;
        const auto w = (float) getWidth(), h = (float) getHeight();

        // Where an upper clamp lies below the lower one, the lower one wins.
        cellWidth  = juce::jmax (12.0f, juce::jmin (maxCellWidth,
                                                    std::floor ((w - rowLabelWidth - 58.0f - 8.0f * (float) groupChanges) / (float) columns)));
        // Width 600, label width 120, 16 columns and one group change give floor ((600 - 120 - 58
        // - 8) / 16) = 25, which is then capped by maxCellWidth. Height 500 with no legend, 8 rows
        // and no section change gives floor ((500 - 102 - 24) / 8) = 46.
        cellHeight = juce::jmax (14.0f, juce::jmin (maxCellHeight,
                                                    std::floor ((h - 102.0f - statusHeight - 8.0f * (float) sectionChanges) / (float) rows)));

        // The first column starts 12 px to the right of the label column; each later one adds the
        // cell width, plus 8 px where its group differs from the one before.
        columnX.push_back (rowLabelWidth + 12.0f);

        for (int c = 1; c < columns; ++c)
            columnX.push_back (columnX.back() + cellWidth
                               + (model->getColumnGroup (c) != model->getColumnGroup (c - 1) ? 8.0f : 0.0f));

        // Rows start at y 80, leaving the band above for the group titles (y 0 to 15, bar at 16)
        // and the slanted column names around y 64 drawn by paintHeaders.
        rowY.push_back (80.0f);

        for (int r = 1; r < rows; ++r)
            rowY.push_back (rowY.back() + cellHeight
                            + (model->getRowSection (r) != model->getRowSection (r - 1) ? 8.0f : 0.0f));

        // The plate spans from the label column and y 68 to 12 px past the last cell; the status
        // area sits 10 px below it and takes the rest of the width.
        plateArea = juce::Rectangle<float>::leftTopRightBottom (rowLabelWidth, 68.0f,
                                                                columnX.back() + cellWidth + 12.0f,
                                                                rowY.back() + cellHeight + 12.0f);
        statusArea = { rowLabelWidth, plateArea.getBottom() + 10.0f, juce::jmax (0.0f, w - rowLabelWidth), statusHeight };

        // Fired only after the positions and both areas are final, and not on the early returns
        // above.
        if (onLayout != nullptr)
            onLayout();
    }

    bool PinMatrix::hasLayout() const noexcept
    {
        // Every index into columnX and rowY is guarded by this or isInLayout.
        return model != nullptr && ! columnX.empty() && ! rowY.empty();
    }

    bool PinMatrix::isInLayout (Cell c) const noexcept
    {
        // Indices are checked against the stored positions rather than the model, so a model that
        // has grown since the last resized() cannot lead to reads past the end.
        return hasLayout() && c.isValid() && c.row < (int) rowY.size() && c.column < (int) columnX.size();
    }

    bool PinMatrix::isHole (Cell c) const
    {
        return isInLayout (c) && model->hasHole (c.row, c.column);
    }

    float PinMatrix::valueOf (Cell c) const
    {
        // Unchecked: callers first make sure the cell is a hole.
        return model->getHoleValue (c.row, c.column);
    }

    void PinMatrix::setClamped (Cell c, float value)
    {
        // NaN and infinities are dropped instead of being passed to the host; the value is clipped
        // here and again in setHoleValue.
        if (std::isfinite (value))
            model->setHoleValue (c.row, c.column, model->getHoleRange (c.row, c.column).clipValue (value));
    }

    PinMatrix::Cell PinMatrix::cellAt (juce::Point<float> p) const
    {
        // Points in the gaps between groups or sections, or off the plate, fall into no cell and
        // give an empty Cell.
        if (! hasLayout() || ! plateArea.contains (p))
            return {};

        for (int r = 0; r < (int) rowY.size(); ++r)
        {
            // Bounds are half-open, so a point on the line shared by two rows belongs to the lower
            // one.
            if (p.y < rowY[(size_t) r] || p.y >= rowY[(size_t) r] + cellHeight)
                continue;

            for (int c = 0; c < (int) columnX.size(); ++c)
                if (p.x >= columnX[(size_t) c] && p.x < columnX[(size_t) c] + cellWidth)
                    return { r, c };
        }

        return {};
    }

    juce::Rectangle<float> PinMatrix::cellBounds (Cell c) const
    {
        if (! isInLayout (c))
            return {};

        return { columnX[(size_t) c.column], rowY[(size_t) c.row], cellWidth, cellHeight };
    }

    juce::Point<float> PinMatrix::centreOf (int row, int column) const noexcept
    {
        // Unchecked: the painting loops and the crosshair pass only indices that exist in the
        // layout.
        return { columnX[(size_t) column] + cellWidth / 2.0f, rowY[(size_t) row] + cellHeight / 2.0f };
    }

    PinMatrix::Cell PinMatrix::shownCell() const noexcept
    {
        // A press wins over hover, so the crosshair and status stay on the dragged cell even when
        // the pointer wanders.
        return pressed.isValid() ? pressed : hover;
    }

    //==============================================================================
    juce::RectangleList<int> PinMatrix::getCrosshairArea (int row, int column) const
    {
        // The area that must be repainted when this cell's highlight comes or goes: its row band
        // across the full width, its column band from the top, the status line, and in Vintage the
        // pin's square.
        juce::RectangleList<int> area;

        if (! isInLayout ({ row, column }))
            return area;

        // Empty pieces are skipped; the rest are kept unmerged so each becomes its own repaint
        // call.
        const auto add = [&area] (juce::Rectangle<int> r)
        {
            if (r.getWidth() > 0 && r.getHeight() > 0)
                area.addWithoutMerging (r);
        };

        // 3 px above and below the row, so the 2 px highlight line and the swatch are covered.
        add ({ 0, roundEven (rowY[(size_t) row] - 3.0f), getWidth(), roundEven (cellHeight + 6.0f) });
        // 40 px extra to the right takes in the column name, which slants up and to the right from
        // the cell's centre.
        add ({ roundEven (columnX[(size_t) column] - 3.0f), 0, roundEven (cellWidth + 40.0f), roundEven (plateArea.getBottom() + 2.0f) });
        add ({ roundEven (statusArea.getX()), roundEven (statusArea.getY()), roundEven (statusArea.getWidth()), roundEven (statusArea.getHeight()) });

        if (vintage())
            add (pinSquare ({ row, column }));

        return area;
    }

    juce::Rectangle<int> PinMatrix::pinSquare (Cell c) const
    {
        // The half side is 2.3 times the pin size plus 3: for size 7.2 that is 19.56 px. It covers
        // the depth ring at s + 2.2 and a held pin's shadow, which reaches about 2.23 s below the
        // centre.
        const auto half = 2.3f * pinSize (cellWidth, cellHeight) + 3.0f;
        const auto centre = centreOf (c.row, c.column);
        return covering (centre.x - half, centre.y - half, centre.x + half, centre.y + half);
    }

    juce::Rectangle<int> PinMatrix::pinArea (Cell c) const
    {
        // Vintage pins and shadows overflow their cell. The screen look repaints the cell with 3
        // px to spare, the same padding its paint loop tests.
        if (vintage())
            return pinSquare (c);

        const auto r = cellBounds (c).expanded (3.0f);
        return covering (r.getX(), r.getY(), r.getRight(), r.getBottom());
    }

    void PinMatrix::repaintArea (juce::Rectangle<int> area)
    {
        // Clipping to the component here keeps an empty or off-screen rectangle from reaching
        // repaint or the test hook.
        area = area.getIntersection (getLocalBounds());

        if (area.isEmpty())
            return;

        repaint (area);

        // The test hook sees each rectangle actually sent to repaint, after clipping.
        if (repaintedForTest != nullptr)
            repaintedForTest (area);
    }

    void PinMatrix::repaintArea (const juce::RectangleList<int>& area)
    {
        for (const auto& r : area)
            repaintArea (r);
    }

    void PinMatrix::repaintAll()
    {
        repaintArea (getLocalBounds());
    }

    void PinMatrix::setHover (Cell c)
    {
        // Nothing happens for the same cell. Otherwise both the old crosshair and the new one are
        // repainted.
        if (c == hover)
            return;

        if (hover.isValid())
            repaintArea (getCrosshairArea (hover.row, hover.column));

        hover = c;

        if (hover.isValid())
            repaintArea (getCrosshairArea (hover.row, hover.column));
    }

    //==============================================================================
    void PinMatrix::setValueAsGesture (Cell c, float value)
    {
        // A single-step edit never runs inside a press's open gesture: hosts and the
        // framework take a nested gesture for a fault.
        if (pressed.isValid() || ! isHole (c))
            return;

        // Begin, set and end run together, so the host receives one complete gesture for a single
        // edit.
        model->beginHoleGesture (c.row, c.column);
        setClamped (c, value);
        model->endHoleGesture (c.row, c.column);
        repaintArea (getCrosshairArea (c.row, c.column));
    }

    PinMatrix::Cell PinMatrix::endPress()
    {
        if (! pressed.isValid())
            return {};

        // Both fields are cleared before the gesture ends, so a call made while ending finds no
        // open press.
        const auto c = std::exchange (pressed, Cell {});
        auto* parameter = std::exchange (pressedParameter, nullptr);

        // When the cell still maps to the parameter the press began on, the model ends the
        // gesture. Otherwise the gesture is ended straight on that parameter, and with no
        // parameter there is nothing to end.
        if (isHole (c) && model->getParameter (c.row, c.column) == parameter)
            model->endHoleGesture (c.row, c.column);
        else if (parameter != nullptr)
            parameter->endChangeGesture();

        return c;
    }

    juce::String PinMatrix::formatValue (float v)
    {
        // The sign goes with the digits shown: a depth that reads 0.00 has none.
        const auto digits = dv::params::fixedText (std::isnan (v) ? 0.0f : std::abs (v), 2);

        // A value such as -0.004 rounds to 0.00 and so gets no sign.
        if (digits == "0.00")
            return digits;

        // 0.5 gives "+0.50"; -0.5 gives the minus sign from the literal followed by "0.50".
        return (v > 0.0f ? juce::String ("+") : dv::compat::utf8 (u8"\u2212")) + digits;
    }

    juce::String PinMatrix::describe (Cell c) const
    {
        if (! isInLayout (c))
            return {};

        // The row name, the arrow and the column title, for example a row "LFO" and a column
        // "Pitch".
        auto text = model->getRowName (c.row) + arrow() + model->getColumnTitle (c.column);

        // The blanked reason is added only for a cell with neither a hole nor a switch.
        if (! model->hasHole (c.row, c.column) && model->getSwitch (c.row, c.column) == 0)
            text << ": " << model->getBlankedReason (c.row, c.column);

        return text;
    }

    //==============================================================================
    void PinMatrix::mouseMove (const juce::MouseEvent& e)
    {
        setHover (cellAt (e.position));
    }

    void PinMatrix::mouseExit (const juce::MouseEvent&)
    {
        // The status area is repainted even without a hover, because it falls back to the prompt
        // shown when no cell is under the pointer.
        if (hover.isValid())
            repaintArea (getCrosshairArea (hover.row, hover.column));

        hover = {};
        repaintArea (statusArea.getSmallestIntegerContainer());
    }

    void PinMatrix::mouseDown (const juce::MouseEvent& e)
    {
        const auto c = cellAt (e.position);

        if (! c.isValid())
            return;

        // Ctrl-click counts as a popup click too, which is the right-click form on single-button
        // mice.
        const auto popupMenuClick = e.mods.isPopupMenu() || e.mods.isCtrlDown();

        // Off holes, only switch states 1 and 2 react to a click, and a popup click does nothing.
        // The whole board is repainted because the model may change more than this cell.
        if (! model->hasHole (c.row, c.column))
        {
            if (popupMenuClick)
                return;

            const auto state = model->getSwitch (c.row, c.column);

            if (state == 1 || state == 2)
            {
                model->switchClicked (c.row, c.column);
                repaintAll();
            }

            return;
        }

        if (popupMenuClick)
        {
            showMenu (c);
            return;
        }

        // Alt-click resets to the default as a single gesture, with no press left open.
        if (e.mods.isAltDown())
        {
            setValueAsGesture (c, model->getHoleDefault (c.row, c.column));
            return;
        }

        // A press that arrives while another is open (a lost release) closes that one first.
        if (const auto lost = endPress(); lost.isValid())
            repaintArea (getCrosshairArea (lost.row, lost.column));

        // The parameter is recorded so the gesture can end on it even if the cell is remapped
        // before release.
        pressed = c;
        pressedParameter = model->getParameter (c.row, c.column);
        model->beginHoleGesture (c.row, c.column);

        // A click on an empty hole first sets the model's insert value, so there is something to
        // drag; the start value is then read back after clipping.
        if (valueOf (c) == 0.0f)
            setClamped (c, model->getInsertValue (c.row, c.column));

        dragStartValue = valueOf (c);
        dragStartY = e.position.y;
        repaintArea (getCrosshairArea (c.row, c.column));
    }

    void PinMatrix::mouseDrag (const juce::MouseEvent& e)
    {
        // The drag goes on only while the cell is the hole the press began on.
        if (! isHole (pressed) || model->getParameter (pressed.row, pressed.column) != pressedParameter)
            return;

        // 160 px per unit, or 800 with Shift: from 0.5, a drag up of 80 px gives 1.0 and a drag
        // down of 80 px gives 0, each clipped to the range.
        const auto pixelsPerUnit = e.mods.isShiftDown() ? 800.0f : 160.0f;
        setClamped (pressed, dragStartValue + (dragStartY - e.position.y) / pixelsPerUnit);
    }

    void PinMatrix::mouseUp (const juce::MouseEvent& e)
    {
        // The press ends whatever the pointer is over, then hover is set to the cell under the
        // release point.
        if (const auto ended = endPress(); ended.isValid())
            repaintArea (getCrosshairArea (ended.row, ended.column));

        const auto c = cellAt (e.position);
        hover = c;

        if (c.isValid())
            repaintArea (getCrosshairArea (c.row, c.column));
    }

    void PinMatrix::mouseDoubleClick (const juce::MouseEvent& e)
    {
        const auto c = cellAt (e.position);

        if (isHole (c))
            setValueAsGesture (c, model->getHoleDefault (c.row, c.column));
    }

    void PinMatrix::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
    {
        // While a press is active its gesture is open: a wheel step would nest a second one.
        if (pressed.isValid())
            return;

        const auto c = cellAt (e.position);
        // A mainly horizontal scroll is used instead, negated so that scrolling right lowers the
        // value.
        auto d = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;

        if (d == 0.0f || ! isHole (c))
            return;

        if (wheel.isReversed)
            d = -d;

        // Each notch moves 0.05, or 0.01 with Shift, and the result is rounded to two places:
        // 0.333 plus 0.05 gives 0.38.
        const auto step = (e.mods.isShiftDown() ? 0.01 : 0.05) * (d > 0.0f ? 1.0 : -1.0);
        const auto value = std::round (((double) valueOf (c) + step) * 100.0) / 100.0;
        setValueAsGesture (c, (float) value);
    }

    //==============================================================================
    PinMatrix::HoleMenu PinMatrix::createMenu (Cell c) const
    {
        // The value and default at this moment go into the result, so the async callback acts on
        // what the menu showed.
        HoleMenu result;

        if (! isHole (c))
            return result;

        const auto h = valueOf (c), d = model->getHoleDefault (c.row, c.column);
        result.value = h;
        result.defaultValue = d;

        auto& menu = result.menu;
        menu.addSectionHeader (describe (c));
        // Invert and Remove are greyed out on an empty hole. Reset appears only for a non-zero
        // default and is greyed out when the value already equals it.
        menu.addItem (1, "Invert (" + formatValue (-h) + ")", h != 0.0f, false);
        menu.addItem (2, "Remove pin", h != 0.0f, false);

        if (d != 0.0f)
            menu.addItem (3, "Reset to default (" + formatValue (d) + ")", h != d, false);

        menu.addSeparator();

        // A depth item is ticked only on exact equality with the current value.
        for (int i = 0; i < (int) std::size (menuDepths); ++i)
            menu.addItem (firstDepthItem + i, "Depth " + formatValue (menuDepths[i]), true, h == menuDepths[i]);

        return result;
    }

    void PinMatrix::menuItemChosen (juce::Component::SafePointer<PinMatrix> board, Cell c, int result,
                                    float value, float defaultValue)
    {
        // 0 means the menu was dismissed. The SafePointer is null if the board was deleted while
        // the menu was open.
        if (result == 0 || board == nullptr || board->model == nullptr)
            return;

        float chosen = 0.0f;

        // Invert flips the value captured when the menu opened, not the current one.
        if (result == 1)        chosen = -value;
        else if (result == 2)   chosen = 0.0f;
        else if (result == 3)   chosen = defaultValue;
        else if (result >= firstDepthItem && result < firstDepthItem + (int) std::size (menuDepths))
            chosen = menuDepths[result - firstDepthItem];
        else
            return;

        board->setValueAsGesture (c, chosen);
    }

    void PinMatrix::showMenu (Cell c)
    {
        if (! isHole (c))
            return;

        auto built = createMenu (c);
        const auto target = localAreaToGlobal (cellBounds (c)).toNearestInt();
        juce::Component::SafePointer<PinMatrix> board (this);

        // The menu is asynchronous, so the lambda captures copies and a SafePointer rather than
        // this.
        built.menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (target),
                                  [board, c, h = built.value, d = built.defaultValue] (int result)
                                  {
                                      menuItemChosen (board, c, result, h, d);
                                  });
    }

    juce::String PinMatrix::getTooltip()
    {
        // Built from hover alone; no tooltip shows while a press is open.
        const auto c = hover;

        if (! isInLayout (c) || pressed.isValid())
            return {};

        const auto note = model->getNote (c.row, c.column);
        auto text = describe (c);

        if (model->hasHole (c.row, c.column))
        {
            const auto v = valueOf (c);

            if (v != 0.0f)
                text << ": " << formatValue (v);

            if (note.isNotEmpty())
                text << " (" << note << ")";

            // The hint depends on whether the hole already holds a pin.
            text << (v != 0.0f ? "\nDrag to set the depth, double-click to remove, right-click for more"
                               : "\nClick to insert a pin, then drag to set its depth");
            return text;
        }

        if (note.isNotEmpty())
            text << "\n" << note;

        return text;
    }

    //==============================================================================
    void PinMatrix::restingChanged()
    {
        // This board is passed both as the component and as the timer, with the poll interval to
        // resume at.
        restOrCatchUp (*this, *this, pollIntervalMs);
    }

    void PinMatrix::timerCallback()
    {
        if (! hasLayout())
            return;

        // A changed appearance key means anything may look different, so the whole board is
        // repainted.
        const auto key = model->getAppearanceKey();

        if (key != appearanceKey)
        {
            appearanceKey = key;
            repaintAll();
        }

        const auto rows = (int) rowY.size(), columns = (int) columnX.size();

        // The cache is rebuilt whenever the layout size no longer matches it, for example after
        // the model changed shape.
        if (valueCache.size() != (size_t) rows * (size_t) columns)
            valueCache.assign ((size_t) rows * (size_t) columns, -1.0f);

        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
            {
                // Blanked and switch cells are cached as 0, so they trigger no repaint.
                const auto v = model->hasHole (r, c) ? model->getHoleValue (r, c) : 0.0f;
                auto& cached = valueCache[(size_t) (r * columns + c)];

                if (v == cached)
                    continue;

                cached = v;
                const Cell cell { r, c };
                repaintArea (pinArea (cell));

                // The status line shows the value of the pressed or hovered cell, so it is
                // repainted when that cell changes.
                if (cell == pressed || cell == hover)
                    repaintArea (statusArea.getSmallestIntegerContainer());
            }
    }

    //==============================================================================
    void PinMatrix::paint (juce::Graphics& g)
    {
        if (! hasLayout())
            return;

        if (vintage())
            paintPlate (g);
        else
            paintScreen (g);
    }

    //==============================================================================
    juce::uint64 PinMatrix::plateKeyFor (float scale, float fx, float fy) const
    {
        // Every input to paintPlateLayer goes into the key: size, pixel scale, sub-pixel offset,
        // label geometry, appearance, whether help shows, the legend, names, colours, positions
        // and each cell's kind.
        KeyHash key;
        key.add (getWidth());
        key.add (getHeight());
        // Scale is kept to 1/4096. The offsets are kept to 1/256 px and packed as fx * 256 * 1024
        // + fy * 256; since fy * 256 stays below 256, the two parts never overlap.
        key.add (rounded (scale * 4096.0f));
        key.add (rounded (fx * 256.0f) * 1024 + rounded (fy * 256.0f));
        // Label width and inset are kept to 1/16 px and packed into one value.
        key.add (rounded (rowLabelWidth * 16.0f) * 65536 + rounded (rowLabelInset * 16.0f));
        key.add (model->getAppearanceKey());
        // Outside Vintage no help card is drawn into the layer, so a constant stands in for it.
        key.add (vintage() ? (helpIsShown ? 1 : 0) : 1);
        key.add (legend.joinIntoString ("\n"));

        const auto rows = (int) rowY.size(), columns = (int) columnX.size();

        for (int r = 0; r < rows; ++r)
        {
            key.add (model->getRowName (r));
            key.add (model->getRowColour (r));
            key.add (rounded (rowY[(size_t) r] * 16.0f));
        }

        for (int c = 0; c < columns; ++c)
        {
            key.add (model->getColumnName (c));
            key.add (model->getColumnGroup (c));
            key.add (model->getColumnGroupColour (c));
            key.add (rounded (columnX[(size_t) c] * 16.0f));
        }

        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                key.add ((model->hasHole (r, c) ? 1 : 0) + (model->isDimmed (r, c) ? 2 : 0) + 4 * model->getSwitch (r, c));

        return key.hash;
    }

    void PinMatrix::paintPlate (juce::Graphics& g)
    {
        if (! hasLayout())
            return;

        const auto& p = palette();
        const auto shown = shownCell();
        const auto showing = isInLayout (shown);

        {
            // The saved state limits the exclusion to drawing the cached image; the live overlay
            // drawn after it sees the full clip.
            juce::Graphics::ScopedSaveState state (g);

            // The lit row label is drawn live: the cached one stays out from under it.
            if (showing)
                g.excludeClipRegion ({ roundEven (rowLabelInset), roundEven (rowY[(size_t) shown.row]),
                                       roundEven (rowLabelWidth - rowLabelInset - 4.0f), roundEven (cellHeight) });

            // The static layer is rendered at the context's own pixel density, offset by
            // where the board's origin falls between device pixels, so that each image
            // pixel lands on one device pixel whatever scales the panel.
            auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

            // A zero, negative, NaN or infinite scale falls back to 1.
            if (! (scale > 0.0f) || ! std::isfinite (scale))
                scale = 1.0f;

            const auto* top = getTopLevelComponent();
            // How far one local unit lies in top-level coordinates. Dividing the device scale by
            // it gives device pixels per board unit, even when the board or its parents are
            // transformed.
            const auto origin = top->getLocalPoint (this, juce::Point<float>());
            const auto unit = top->getLocalPoint (this, juce::Point<float> (1.0f, 0.0f)).getDistanceFrom (origin);
            const auto toDevice = unit > 0.0f ? scale / unit : scale;
            const auto fraction = [] (float v)
            {
                const auto f = v - std::floor (v);
                // The part of the origin that lies between device pixels: 10.5 gives 0.5. Anything
                // within 0.01 of a whole pixel counts as 0, which keeps the key from changing over
                // rounding noise.
                return f < 0.01f || f > 0.99f || ! std::isfinite (f) ? 0.0f : f;
            };
            const auto fx = fraction (origin.x * toDevice), fy = fraction (origin.y * toDevice);
            const auto key = plateKeyFor (scale, fx, fy);

            if (! plateImage.isValid() || key != plateKey)
            {
                // One spare pixel beyond the scaled size and offset: a width of 400 at scale 2
                // with fx 0.5 gives ceil (800.5) + 1 = 802.
                juce::Image image (juce::Image::ARGB,
                                   (int) std::ceil ((float) getWidth() * scale + fx) + 1,
                                   (int) std::ceil ((float) getHeight() * scale + fy) + 1,
                                   true, juce::SoftwareImageType());
                {
                    juce::Graphics layer (image);
                    // The layer is drawn in board units but shifted by the sub-pixel offset in
                    // device pixels.
                    layer.addTransform (juce::AffineTransform::scale (scale).translated (fx, fy));
                    paintPlateLayer (layer);
                }

                plateImage = image;
                plateKey = key;

                if (plateRenderedForTest != nullptr)
                    plateRenderedForTest (plateImage);
            }

            if (! g.isClipEmpty())
            {
                g.setOpacity (1.0f);
                g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
                // The inverse of the layer's transform: undo the offset, then scale back down, so
                // image pixels fall on device pixels and low-quality resampling loses nothing.
                g.drawImageTransformed (plateImage, juce::AffineTransform::translation (-fx, -fy).scaled (1.0f / scale));
            }
        }

        const auto rows = (int) rowY.size(), columns = (int) columnX.size();

        // Over the cached plate, the lit column name, the lit row label and two 2 px lines through
        // the shown cell are drawn live in the enamel of its row and its column group.
        if (showing)
        {
            paintHeaders (g, Lit::litOnly);
            paintRowLabels (g, Lit::litOnly);

            const auto x0 = centreOf (0, 0).x, x1 = centreOf (0, columns - 1).x;
            const auto y0 = centreOf (0, 0).y, y1 = centreOf (rows - 1, 0).y;
            const auto centre = centreOf (shown.row, shown.column);
            g.setColour (enamelOf (model->getRowColour (shown.row)));
            g.fillRect (juce::Rectangle<float> (x0, centre.y - 1.0f, x1 - x0, 2.0f));
            g.setColour (enamelOf (model->getColumnGroupColour (shown.column)));
            g.fillRect (juce::Rectangle<float> (centre.x - 1.0f, y0, 2.0f, y1 - y0));
        }

        const auto size = pinSize (cellWidth, cellHeight);

        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
            {
                const Cell cell { r, c };

                // Only cells whose pin square meets the clip are drawn, so a single pin's repaint
                // touches one or a few cells.
                if (! g.clipRegionIntersects (pinSquare (cell)))
                    continue;

                const auto centre = centreOf (r, c);
                const auto hovered = hover == cell;

                if (model->hasHole (r, c))
                {
                    const auto v = model->getHoleValue (r, c);
                    const auto colour = enamelOf (model->getRowColour (r));

                    // An empty hole shows a half-opacity pin only while hovered with no press
                    // open.
                    if (v == 0.0f)
                    {
                        if (hovered && ! pressed.isValid())
                            drawPlatePin (g, centre, size, colour, 0.0f, false, 0.5f, false);
                    }
                    else
                    {
                        // The pressed cell is drawn held, with its longer shadow.
                        drawPlatePin (g, centre, size, colour, depthOf (v, model->getHoleRange (r, c)), v < 0.0f,
                                      model->isDimmed (r, c) ? p.dimmedPinAlpha : 1.0f, cell == pressed);
                    }

                    continue;
                }

                const auto state = model->getSwitch (r, c);

                // State 2 shows the plug, and state 1 shows a half-opacity plug on hover; other
                // states draw nothing over the socket.
                if (state == 2)
                    drawPlatePlug (g, centre, size, p.brassColour, 1.0f);
                else if (state == 1 && hovered)
                    drawPlatePlug (g, centre, size, p.brassColour, 0.5f);
            }

        // The status line goes last, over whatever the cached layer drew there.
        paintStatus (g);
    }

    void PinMatrix::paintPlateLayer (juce::Graphics& g)
    {
        // Draws everything that does not change with the pointer or with values: bezel, brushed
        // surface, edge shading, unlit labels, rules, sockets and the help card. It is only ever
        // drawn into the cached image.
        const auto area = plateArea;
        g.setColour (plate::bezel);
        g.fillRoundedRectangle (area, 4.0f);
        g.setColour (juce::Colour (0x38ffffff));
        g.drawRoundedRectangle (area.getX() + 0.5f, area.getY() + 0.5f, juce::jmax (area.getWidth() - 1.0f, 0.0f),
                                juce::jmax (area.getHeight() - 1.0f, 0.0f), 4.0f, 1.0f);

        const juce::Rectangle<float> surface (area.getX() + 4.0f, area.getY() + 4.0f,
                                              juce::jmax (area.getWidth() - 8.0f, 0.0f), juce::jmax (area.getHeight() - 8.0f, 0.0f));
        const auto sx = surface.getX(), sy = surface.getY(), sw = surface.getWidth(), sh = surface.getHeight();
        g.setGradientFill (juce::ColourGradient (plate::surface, sx, sy, plate::surfaceShade, sx + sw, sy + sh, false));
        g.fillRect (surface);

        {
            // Brushed streaks, the same for every plate of the same surface size.
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (surface.toNearestInt());

            Grain grain;
            // The number of streaks grows with the area: a 300 x 200 surface gets 2000.
            const auto streaks = (int) (sw * sh / 30.0f);

            for (int i = 0; i < streaks; ++i)
            {
                // An extra step, whose bit 46 chooses a light or a dark streak, followed by four
                // uniform draws for opacity, position and length.
                grain.step();
                const auto light = ((grain.state >> 46) & 1) != 0;
                const auto alpha = 0.035 + 0.03 * grain.uniform();
                const auto x = sx + sw * (float) grain.uniform();
                const auto y = sy + sh * (float) grain.uniform();
                const auto length = 14.0f + 60.0f * (float) grain.uniform();
                g.setColour (at (light ? white : black, (float) alpha));
                g.fillRect (juce::Rectangle<float> (x, y, length, 0.45f));
            }
        }

        const auto shading = [&g] (juce::Colour from, juce::Point<float> start, juce::Colour to, juce::Point<float> end,
                                   juce::Rectangle<float> strip)
        {
            g.setGradientFill (juce::ColourGradient (from, start, to, end, false));
            g.fillRect (strip);
        };

        // Dark fades 7 px deep along the top and left edges and light fades 3 px deep along the
        // bottom and right, so the surface looks set into the bezel.
        shading (juce::Colour (0x4c000000), { sx, sy }, juce::Colour (0x00000000), { sx, sy + 7.0f }, { sx, sy, sw, 7.0f });
        shading (juce::Colour (0x42000000), { sx, sy }, juce::Colour (0x00000000), { sx + 7.0f, sy }, { sx, sy, 7.0f, sh });
        shading (juce::Colour (0x00ffffff), { sx, sy + sh - 3.0f }, juce::Colour (0x59ffffff), { sx, sy + sh }, { sx, sy + sh - 3.0f, sw, 3.0f });
        shading (juce::Colour (0x00ffffff), { sx + sw - 3.0f, sy }, juce::Colour (0x47ffffff), { sx + sw, sy }, { sx + sw - 3.0f, sy, 3.0f, sh });

        paintHeaders (g, Lit::unlit);
        paintRowLabels (g, Lit::unlit);

        // Engraved rules through the cell centres: the dark cut, and light beside it.
        const auto rows = (int) rowY.size(), columns = (int) columnX.size();
        const auto x0 = centreOf (0, 0).x, x1 = centreOf (0, columns - 1).x;
        const auto y0 = centreOf (0, 0).y, y1 = centreOf (rows - 1, 0).y;

        for (int r = 0; r < rows; ++r)
        {
            // Each rule is a 0.55 px dark line centred on the cell centres, with a light line of
            // the same width just below it, or to its right for columns.
            const auto y = centreOf (r, 0).y - 0.275f;
            g.setColour (plate::cutLight);
            g.fillRect (juce::Rectangle<float> (x0, y + 0.55f, x1 - x0, 0.55f));
            g.setColour (plate::cut);
            g.fillRect (juce::Rectangle<float> (x0, y, x1 - x0, 0.55f));
        }

        for (int c = 0; c < columns; ++c)
        {
            const auto x = centreOf (0, c).x - 0.275f;
            g.setColour (plate::cutLight);
            g.fillRect (juce::Rectangle<float> (x + 0.55f, y0, 0.55f, y1 - y0));
            g.setColour (plate::cut);
            g.fillRect (juce::Rectangle<float> (x, y0, 0.55f, y1 - y0));
        }

        // Sockets: countersunk holes, and flat slotted plugs where nothing can go.
        const auto radius = holeRadius (cellWidth, cellHeight);
        const auto diag = 0.7071f * radius;

        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
            {
                const auto centre = centreOf (r, c);
                const auto hole = model->hasHole (r, c);
                // The switch state is read only for cells without a hole.
                const auto state = hole ? 0 : model->getSwitch (r, c);

                // Blanked cells get a flat plug with a slot, and no countersink.
                if (! hole && state == 0)
                {
                    g.setColour (plate::plug);
                    fillCircle (g, centre, radius);
                    g.setColour (juce::Colour (0x38000000));
                    outlineCircle (g, centre, radius, 0.3f, 0.7f);
                    g.drawLine (centre.x - 0.55f * radius, centre.y, centre.x + 0.55f * radius, centre.y, 0.8f);
                    continue;
                }

                // Dimmed holes and switches in state 3 draw their socket at 0.42 strength.
                const auto k = model->isDimmed (r, c) || state == 3 ? 0.42f : 1.0f;
                // The countersink is dark at the upper left and light at the lower right, 1.5 px
                // wider than the bore. The bore and a darker, smaller circle offset up and left
                // follow.
                g.setGradientFill (diagonal (at (black, 0.42f * k), at (white, 0.75f * k), centre, diag, diag));
                fillCircle (g, centre, radius + 1.5f);
                g.setGradientFill (diagonal (at (juce::Colour (0xff020202), k), at (juce::Colour (0xff3a3c40), k), centre, 0.6f * diag, diag));
                fillCircle (g, centre, radius);
                g.setColour (at (black, 0.85f * k));
                fillCircle (g, { centre.x - 0.12f * radius, centre.y - 0.12f * radius }, 0.66f * radius);
            }

        // The help card is part of the cached layer, which is why helpIsShown enters the key.
        if (vintage() && helpIsShown && ! legend.isEmpty())
            paintHelpCard (g);
    }

    // The screen look caches nothing: the plate, grid and pins are drawn again on every paint,
    // limited by the clip.
    void PinMatrix::paintScreen (juce::Graphics& g)
    {
        const auto& p = palette();
        const auto plate = plateArea;

        // A shadow 2 px below the plate, drawn before the plate covers all of it but that lower
        // edge.
        g.setColour (p.shadowColour.withAlpha ((juce::uint8) 0x59));
        g.fillRoundedRectangle (plate.translated (0.0f, 2.0f), 6.0f);
        g.setColour (p.slot (11));
        g.fillRoundedRectangle (plate, 6.0f);
        g.setColour (p.slot (3));
        g.drawRoundedRectangle (plate.getX() + 0.5f, plate.getY() + 0.5f, juce::jmax (plate.getWidth() - 1.0f, 0.0f),
                                juce::jmax (plate.getHeight() - 1.0f, 0.0f), 6.0f, 1.0f);

        // Four screws, each 6.5 px in from its corner.
        const juce::Point<float> screws[] {
            { plate.getX() + 6.5f, plate.getY() + 6.5f }, { plate.getRight() - 6.5f, plate.getY() + 6.5f },
            { plate.getX() + 6.5f, plate.getBottom() - 6.5f }, { plate.getRight() - 6.5f, plate.getBottom() - 6.5f } };

        // Each screw is a 7 px disc with a diagonal slot from lower left to upper right.
        for (const auto& centre : screws)
        {
            const auto square = juce::Rectangle<float> (7.0f, 7.0f).withCentre (centre);
            g.setGradientFill (juce::ColourGradient (p.dimTextColour.brighter (0.3f), square.getTopLeft(),
                                                     p.dimTextColour.darker (0.6f), square.getBottomRight(), false));
            g.fillEllipse (square);
            g.setColour (p.holeColour.withAlpha ((juce::uint8) 0xcc));
            g.drawLine (square.getX() + 1.5f, square.getBottom() - 1.5f, square.getRight() - 1.5f, square.getY() + 1.5f, 1.0f);
        }

        // Every header and row label is drawn, with the shown cell's column and row brighter.
        paintHeaders (g, Lit::highlighted);
        paintRowLabels (g, Lit::highlighted);

        const auto rows = (int) rowY.size(), columns = (int) columnX.size();
        const auto shown = shownCell();
        const auto x0 = centreOf (0, 0).x, x1 = centreOf (0, columns - 1).x;
        const auto y0 = centreOf (0, 0).y, y1 = centreOf (rows - 1, 0).y;

        for (int r = 0; r < rows; ++r)
        {
            // The shown cell's row and column lines are 2 px thick in their own colours; every
            // other line is 1 px of grid colour.
            const auto lit = r == shown.row;
            const auto thickness = lit ? 2.0f : 1.0f;
            g.setColour (lit ? model->getRowColour (r).withAlpha ((juce::uint8) 0xb2) : boardGridColour());
            g.fillRect (juce::Rectangle<float> (x0, centreOf (r, 0).y - thickness / 2.0f, x1 - x0, thickness));
        }

        for (int c = 0; c < columns; ++c)
        {
            const auto lit = c == shown.column;
            const auto thickness = lit ? 2.0f : 1.0f;
            g.setColour (lit ? model->getColumnGroupColour (c).withAlpha ((juce::uint8) 0xb2) : boardGridColour());
            g.fillRect (juce::Rectangle<float> (centreOf (0, c).x - thickness / 2.0f, y0, thickness, y1 - y0));
        }

        const auto radius = holeRadius (cellWidth, cellHeight);
        const auto size = pinSize (cellWidth, cellHeight);

        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
            {
                const auto padded = cellBounds ({ r, c }).expanded (3.0f);

                // Cells are tested with the same padding that pinArea repaints in this look.
                if (! g.clipRegionIntersects (covering (padded.getX(), padded.getY(), padded.getRight(), padded.getBottom())))
                    continue;

                const auto centre = centreOf (r, c);
                const auto hole = model->hasHole (r, c);
                const auto state = hole ? 0 : model->getSwitch (r, c);
                const auto hovered = hover == Cell { r, c };

                if (! hole && state == 0)
                {
                    g.setColour (boardGridColour());
                    g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre));
                    continue;
                }

                // Dimmed holes and switches in state 3 use the palette's dimmed opacity for the
                // socket and the pin.
                const auto fade = model->isDimmed (r, c) || state == 3 ? p.dimmedPinAlpha : 1.0f;

                g.setColour (p.holeColour.withMultipliedAlpha (fade));
                g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre));

                juce::Path rim;
                // From 0.6π to 1.4π, measured clockwise from the top, the rim arc runs along the
                // lower half of the hole.
                rim.addCentredArc (centre.x, centre.y, radius, radius, 0.0f,
                                   0.6f * juce::MathConstants<float>::pi, 1.4f * juce::MathConstants<float>::pi, true);
                g.setColour (p.highlightColour.withAlpha (0.1f * fade));
                g.strokePath (rim, juce::PathStrokeType (0.8f));

                // A wired switch gets a brass pin with a darker outline; an open one shows a faint
                // brass pin only on hover.
                if (state == 2)
                {
                    paintPin (g, centre, size, p.brassColour, 0.0f, false, 1.0f);
                    g.setColour (p.brassColour.darker (0.7f).withAlpha ((juce::uint8) 0xb2));
                    g.drawEllipse (juce::Rectangle<float> (size, size).withCentre (centre), 1.0f);
                }
                else if (state == 1 && hovered)
                {
                    paintPin (g, centre, size, p.brassColour, 0.0f, false, 0.28f);
                }
                else if (hole)
                {
                    const auto v = model->getHoleValue (r, c);

                    if (v == 0.0f)
                    {
                        if (hovered && ! pressed.isValid())
                            paintPin (g, centre, size, model->getRowColour (r), 0.0f, false, 0.28f);
                    }
                    else
                    {
                        paintPin (g, centre, size, model->getRowColour (r),
                                  depthOf (v, model->getHoleRange (r, c)), v < 0.0f, fade);
                    }
                }
            }

        paintStatus (g);
    }

    void PinMatrix::paintPin (juce::Graphics& g, juce::Point<float> c, float size, juce::Colour colour,
                              float depth, bool negative, float alpha)
    {
        const auto& p = palette();
        const auto s = size;
        // The opacity is held to 0..1 for every layer drawn below.
        const auto a = juce::jlimit (0.0f, 1.0f, alpha);

        g.setColour (p.shadowColour.withAlpha (0.45f * a));
        // A full-size shadow set a little right and lower.
        g.fillEllipse (c.x - s + 0.12f * s, c.y - s + 0.2f * s, 2.0f * s, 2.0f * s);

        auto r = s;

        // A negative pin shows a dark socket disc and a head shrunk to 0.66 s, so it looks sunk
        // in. Its ring runs anticlockwise in the alert colour.
        if (negative)
        {
            g.setColour (p.socketColour.withAlpha (a));
            g.fillEllipse (juce::Rectangle<float> (2.0f * s, 2.0f * s).withCentre (c));
            g.setColour (p.highlightColour.withAlpha (0.25f * a));
            g.drawEllipse (c.x - s + 0.6f, c.y - s + 0.6f, juce::jmax (2.0f * s - 1.2f, 0.0f), juce::jmax (2.0f * s - 1.2f, 0.0f), 1.0f);
            r = 0.66f * s;
        }

        const auto head = juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (c);
        juce::ColourGradient shading (colour.brighter (0.7f).withAlpha (a), c.x - 0.35f * r, c.y - 0.4f * r,
                                      colour.darker (0.55f).withAlpha (a), c.x + r, c.y + r, true);
        shading.addColour (0.45, colour.withAlpha (a));
        g.setGradientFill (shading);
        g.fillEllipse (head);
        g.setColour (p.shadowColour.withAlpha (0.35f * a));
        g.drawEllipse (head, 0.7f);

        g.setColour (p.highlightColour.withAlpha (0.55f * a));
        g.fillEllipse (juce::Rectangle<float> (0.55f * r, 0.4f * r).withCentre ({ c.x - 0.3f * r, c.y - 0.45f * r }));

        // As on the plate, depth 1 or more closes the ring into a full circle.
        if (depth > 0.0f)
        {
            const auto ring = s + 2.2f;
            const auto turn = juce::jmin (depth, 1.0f) * juce::MathConstants<float>::twoPi;
            juce::Path arc;
            arc.addCentredArc (c.x, c.y, ring, ring, 0.0f, 0.0f, negative ? -turn : turn, true);
            g.setColour (negative ? p.alertColour.withAlpha (a) : p.holeColour.withAlpha (0.8f * a));
            g.strokePath (arc, juce::PathStrokeType (negative ? 1.8f : 1.4f, juce::PathStrokeType::curved,
                                                     juce::PathStrokeType::rounded));
        }
    }

    //==============================================================================
    void PinMatrix::paintHeaders (juce::Graphics& g, Lit lit)
    {
        if (! hasLayout())
            return;

        const auto& p = palette();
        const auto columns = (int) columnX.size();
        // unlit highlights no column (for the cached layer), litOnly draws just the shown column's
        // name, and highlighted draws every name with the shown one brighter.
        const auto litColumn = lit == Lit::unlit ? -1 : shownCell().column;

        // Group titles and bars appear in the cached layer or in the full screen paint, never in
        // the live overlay.
        if (lit != Lit::litOnly)
        {
            g.setFont (fonts::engraved (13.0f, true));

            // Runs of equal groups form one title: groups A, A, B give A over columns 0 to 1 and B
            // over column 2.
            for (int first = 0; first < columns;)
            {
                const auto group = model->getColumnGroup (first);
                auto last = first;

                while (last + 1 < columns && model->getColumnGroup (last + 1) == group)
                    ++last;

                const auto x0 = columnX[(size_t) first], x1 = columnX[(size_t) last] + cellWidth;
                g.setColour (legible (model->getColumnGroupColour (first)));
                // The title is fitted into a 15 px band and may shrink to 70% width; a 2 px bar in
                // the group colour sits at y 16, 1 px in from each end.
                g.drawFittedText (group, { roundEven (x0), 0, roundEven (x1 - x0), 15 }, juce::Justification::centred, 1, 0.7f);
                g.setColour (model->getColumnGroupColour (first));
                g.fillRect (juce::Rectangle<float> (x0 + 1.0f, 16.0f, juce::jmax (0.0f, x1 - x0 - 2.0f), 2.0f));
                first = last + 1;
            }
        }

        g.setFont (fonts::engraved (fonts::smallestLegibleHeight, false));

        for (int c = 0; c < columns; ++c)
        {
            if (lit == Lit::litOnly && c != litColumn)
                continue;

            const auto cx = columnX[(size_t) c] + cellWidth / 2.0f;
            juce::Graphics::ScopedSaveState state (g);
            // Each name is rotated by -0.87 rad about its column's centre at y 64, so it rises to
            // the right from a box starting there.
            g.addTransform (juce::AffineTransform::rotation (-0.87f, cx, 64.0f));
            g.setColour (legible (c == litColumn ? p.textColour : p.dimTextColour));
            g.drawText (model->getColumnName (c).toUpperCase(), juce::Rectangle<float> (cx, 57.0f, 60.0f, 14.0f),
                        juce::Justification::centredLeft, true);
        }
    }

    void PinMatrix::paintRowLabels (juce::Graphics& g, Lit lit)
    {
        if (! hasLayout())
            return;

        const auto& p = palette();
        const auto litRow = lit == Lit::unlit ? -1 : shownCell().row;
        // Small rows keep legible names in every look.
        const auto size = juce::jmin (juce::jmax (0.62f * cellHeight, fonts::smallestLegibleHeight), 15.0f);

        // The font is 62% of the row height, held between the smallest legible height and 15 px: a
        // 30 px row gets 15, not 18.6.
        for (int r = 0; r < (int) rowY.size(); ++r)
        {
            if (lit == Lit::litOnly && r != litRow)
                continue;

            const auto y = rowY[(size_t) r];
            const auto isLit = r == litRow;
            const auto colour = model->getRowColour (r);
            const juce::Rectangle<float> swatch (rowLabelInset + 4.0f, y + cellHeight / 2.0f - 5.0f, 10.0f, 10.0f);

            // The Vintage swatch uses the enamel shade, as the pins on the plate do.
            if (vintage())
            {
                g.setColour (enamelOf (colour));
                g.fillEllipse (swatch);
                g.setColour (p.textColour.withAlpha ((juce::uint8) 0xcc));
                g.drawEllipse (swatch.reduced (0.2f), 0.9f);
            }
            else
            {
                g.setColour (colour.withAlpha (isLit ? 1.0f : 0.85f));
                g.fillEllipse (swatch);
                g.setColour (p.shadowColour.withAlpha ((juce::uint8) 0x59));
                g.drawEllipse (swatch.reduced (0.2f), 0.8f);
            }

            // Labels go through legible, so a dimmed label still meets the contrast target against
            // the panel.
            g.setColour (legible (isLit ? p.textColour : p.textColour.withAlpha ((juce::uint8) 0xcc)));
            g.setFont (fonts::engraved (size, isLit));
            g.drawFittedText (model->getRowName (r).toUpperCase(),
                              { roundEven (rowLabelInset + 20.0f), roundEven (y),
                                juce::jmax (0, roundEven (rowLabelWidth - rowLabelInset - 26.0f)), roundEven (cellHeight) },
                              juce::Justification::centredLeft, 1, 0.8f);
        }
    }

    //==============================================================================
    PinMatrix::StatusText PinMatrix::statusText() const
    {
        // The text splits into a value, a description and a note; the painters lay these out
        // differently for each look.
        StatusText text;
        const auto c = shownCell();

        if (! isInLayout (c))
        {
            // With no cell shown, the description is a prompt and nothing else is set.
            text.description = vintage() ? "Hover a hole for routing" : "Hover over a hole to see its routing";
            return text;
        }

        const auto hole = model->hasHole (c.row, c.column);
        const auto state = hole ? 0 : model->getSwitch (c.row, c.column);
        text.description = describe (c);

        // A blanked cell shows its description (with the blanked reason) and no value.
        if (! hole && state == 0)
            return text;

        // A hole shows its signed depth; a switch shows WIRED in state 2 and OPEN otherwise.
        text.value = hole ? formatValue (valueOf (c)) : state == 2 ? "WIRED" : "OPEN";
        text.description = text.description.toUpperCase();
        text.note = model->getNote (c.row, c.column);
        return text;
    }

    void PinMatrix::paintStatus (juce::Graphics& g)
    {
        if (! hasLayout())
            return;

        const auto& p = palette();
        const auto a = statusArea;
        const auto line = juce::jmin (a.getHeight(), 24.0f);
        const auto text = statusText();
        const auto c = shownCell();

        if (vintage())
        {
            // The Vintage status is an LCD strip up to 560 px wide and one line high; drawLcd
            // returns its inner area.
            const auto inner = drawLcd (g, { a.getX(), a.getY(), juce::jmax (juce::jmin (a.getWidth(), 560.0f), 0.0f), line }, false);
            const juce::Rectangle<float> t (inner.getX() + 4.0f, inner.getY(), juce::jmax (inner.getWidth() - 8.0f, 0.0f),
                                            juce::jmax (inner.getHeight(), 0.0f));

            if (text.value.isEmpty())
            {
                drawLcdText (g, withLcdWordSpaces (text.description), { t.getX() + 4.0f, t.getY(), juce::jmax (t.getWidth() - 4.0f, 0.0f), t.getHeight() },
                             fonts::legend (15.0f, true), juce::Justification::centredLeft, 0.7f, 1.0f, false);
                return;
            }

            // The value takes a field up to 66 px wide, followed by a 1 px divider centred in a
            // gap of up to 9 px.
            const auto field = juce::jmin (t.getWidth(), 66.0f);
            drawLcdText (g, text.value, t.withWidth (field), fonts::readout (15.0f, true), juce::Justification::centred, 0.7f, 1.0f, false);

            const auto x = t.getX() + field, rest = t.getWidth() - field, gap = juce::jmin (rest, 9.0f);
            g.setColour (p.slot (40).withAlpha ((juce::uint8) 0x4c));
            g.fillRect (juce::Rectangle<float> (x + (gap - 1.0f) / 2.0f, t.getY() + (t.getHeight() - (line - 8.0f)) / 2.0f,
                                                1.0f, juce::jmax (line - 8.0f, 0.0f)));

            auto words = withLcdWordSpaces (text.description);

            if (text.note.isNotEmpty())
                words << "   (" << withLcdWordSpaces (text.note) << ")";

            drawLcdText (g, words, { x + gap, t.getY(), juce::jmax (rest - gap, 0.0f), t.getHeight() },
                         fonts::legend (15.0f, true), juce::Justification::centredLeft, 0.7f, 1.0f, false);
            return;
        }

        // In the screen look the value sits in a 74 px badge, with the description 12 px to its
        // right.
        const auto badgeWidth = juce::jmin (a.getWidth(), 74.0f);
        const juce::Rectangle<float> badge (a.getX(), a.getY(), badgeWidth, line);
        g.setColour (p.slot (2));
        g.fillRoundedRectangle (badge, 3.0f);

        const auto rest = a.getWidth() - badgeWidth;
        const juce::Rectangle<float> words (badge.getRight() + juce::jmin (rest, 12.0f), a.getY(), rest - juce::jmin (rest, 12.0f), line);

        if (text.value.isEmpty())
        {
            g.setColour (legible (p.dimTextColour));
            g.setFont (fonts::legend (15.0f, false));
            g.drawText (text.description, words, juce::Justification::centredLeft, true);
        }
        else
        {
            g.setColour (p.slot (6));
            g.setFont (fonts::readout (15.0f, true));
            g.drawText (text.value, badge, juce::Justification::centred, true);

            const auto font = fonts::engraved (16.0f, true);
            g.setColour (legible (model->getRowColour (c.row)));
            g.setFont (font);
            g.drawText (text.description, words, juce::Justification::centredLeft, true);

            if (text.note.isNotEmpty())
            {
                // The note starts 14 px after the description's measured width and is clipped at
                // the right of the area.
                const auto start = words.getX() + font.getStringWidthFloat (text.description) + 14.0f;
                g.setColour (legible (p.dimTextColour));
                g.setFont (fonts::legend (14.0f, false));
                g.drawText ("(" + text.note + ")",
                            juce::Rectangle<float> (start, words.getY(), juce::jmax (0.0f, words.getRight() - start), line),
                            juce::Justification::centredLeft, true);
            }
        }

        if (legend.isEmpty())
            return;

        g.setColour (legible (p.dimTextColour));
        g.setFont (fonts::legend (14.0f, false));
        // Legend lines follow the status line, each up to 17 px tall and cut off at the area's
        // bottom; resized() sized the area at 17 px a line plus 30.
        auto y = a.getY() + line + juce::jmin (a.getHeight() - line, 6.0f);

        for (const auto& entry : legend)
        {
            const auto height = juce::jmin (a.getBottom() - y, 17.0f);
            g.drawFittedText (entry, { roundEven (a.getX()), roundEven (y), roundEven (a.getWidth()), juce::jmax (0, roundEven (height)) },
                              juce::Justification::centredLeft, 1, 0.75f);
            y += height;
        }
    }

    //==============================================================================
    PinMatrix::HelpCardText PinMatrix::helpCardText (const juce::StringArray& legend)
    {
        // The first legend entry holds usage hints separated by a middle dot, and each becomes a
        // line; each later entry is split into sentences for the page section.
        HelpCardText card;

        if (legend.isEmpty())
            return card;

        juce::StringArray lines;
        // "Click a hole · drag to set." becomes two lines, which cardLine turns into "Click a
        // hole" and "Drag to set".
        lines.addLines (legend[0].replace (dv::compat::utf8 (u8" \u00b7 "), "\n"));

        for (const auto& l : lines)
            card.usage.add (cardLine (l));

        for (int i = 1; i < legend.size(); ++i)
        {
            juce::StringArray sentences;
            // Breaking after each ". " gives one sentence per line, and cardLine then drops each
            // closing full stop.
            sentences.addLines (legend[i].replace (". ", ".\n"));

            for (const auto& s : sentences)
                card.page.add (cardLine (s));
        }

        return card;
    }

    void PinMatrix::paintHelpCard (juce::Graphics& g)
    {
        if (! hasLayout() || legend.isEmpty())
            return;

        const auto& p = palette();
        const auto w = (float) getWidth(), plateRight = plateArea.getRight();
        // The card goes to the right of the plate, 44 px from it, when at least 250 px is free
        // there; otherwise the legend is boxed under the status line. It also goes to the side
        // when the status area has no width.
        const auto free = w - plateRight - 46.0f;
        const auto a = statusArea;

        if (free >= 250.0f || a.getWidth() <= 0.0f)
        {
            const auto card = helpCardText (legend);
            // The card is at most 340 px wide, with text 10 px in from each side.
            const auto cardWidth = juce::jmax (0.0f, juce::jmin (free, 340.0f)), textWidth = juce::jmax (0.0f, cardWidth - 20.0f);

            std::vector<juce::TextLayout> usage, page;
            // The height starts at 30 for the title bar and the gap under it, adds each line's
            // height plus 1, and adds 26 for the page heading when there is one.
            float height = 30.0f;

            for (const auto& l : card.usage)
            {
                usage.push_back (cardLayout (l, textWidth));
                height += usage.back().getHeight() + 1.0f;
            }

            for (const auto& l : card.page)
            {
                page.push_back (cardLayout (l, textWidth));
                height += page.back().getHeight() + 1.0f;
            }

            if (! page.empty())
                height += 26.0f;

            const auto x = plateRight + 44.0f, top = plateArea.getY();
            g.setColour (p.textColour);
            g.drawRect (juce::Rectangle<float> (x, top, juce::jmax (0.0f, cardWidth), height + 7.0f), 1.0f);
            g.fillRect (juce::Rectangle<float> (x, top, juce::jmax (0.0f, cardWidth), 22.0f));
            g.setColour (p.slot (0));
            g.setFont (fonts::engraved (14.0f, true));
            g.drawText ("USING THE MATRIX", juce::Rectangle<float> (x + 10.0f, top, juce::jmax (0.0f, textWidth), 22.0f),
                        juce::Justification::centredLeft, true);

            auto y = top + 30.0f;

            for (auto& layout : usage)
            {
                layout.draw (g, { x + 10.0f, y, textWidth, layout.getHeight() });
                y += layout.getHeight() + 1.0f;
            }

            if (page.empty())
                return;

            g.setColour (p.textColour.withAlpha ((juce::uint8) 0x80));
            g.fillRect (juce::Rectangle<float> (x + 10.0f, y + 6.0f, juce::jmax (0.0f, textWidth), 1.0f));
            g.setColour (p.textColour);
            g.setFont (fonts::engraved (13.0f, true));
            g.drawText ("ON THIS PAGE", juce::Rectangle<float> (x + 10.0f, y + 10.0f, juce::jmax (0.0f, textWidth), 15.0f),
                        juce::Justification::centredLeft, true);
            y += 26.0f;

            for (auto& layout : page)
            {
                layout.draw (g, { x + 10.0f, y, textWidth, layout.getHeight() });
                y += layout.getHeight() + 1.0f;
            }

            return;
        }

        // The fallback box starts 28 px below the status line's top and allows 15 px per legend
        // line plus 2.
        const auto boxHeight = 15.0f * (float) legend.size() + 2.0f;
        g.setColour (p.textColour);
        g.drawRect (juce::Rectangle<float> (a.getX(), a.getY() + 28.0f, a.getWidth(), boxHeight), 1.0f);

        auto x = a.getX(), width = a.getWidth();

        // The filled title block appears only when the area is at least 420 px wide.
        if (a.getWidth() >= 420.0f)
        {
            const auto block = juce::jmin (a.getWidth(), 116.0f);
            const juce::Rectangle<float> title (a.getX(), a.getY() + 28.0f, block, boxHeight);
            g.fillRect (title);
            g.setColour (p.slot (0));
            g.setFont (fonts::engraved (13.0f, true));
            g.drawText ("USING THE MATRIX", title, juce::Justification::centred, true);
            x += block;
            width -= block;
        }

        const auto inset = width >= 300.0f ? 8.0f : 5.0f;
        g.setColour (p.textColour);
        g.setFont (fonts::legend (14.0f, false));
        // left holds the height not yet used, so the last line never runs below the box.
        auto y = a.getY() + 29.0f, left = 15.0f * (float) legend.size();

        for (const auto& entry : legend)
        {
            const auto height = juce::jmin (left, 15.0f);
            g.drawFittedText (entry, { roundEven (x + inset), roundEven (y), juce::jmax (0, roundEven (width - 2.0f * inset)), roundEven (height) },
                              juce::Justification::centredLeft, 1, 0.75f);
            y += height;
            left -= height;
        }
    }

    //==============================================================================
    juce::Colour PinMatrix::enamelOf (juce::Colour colour)
    {
        // Results are cached for each distinct ARGB value for the life of the program, so the
        // search below runs once per colour.
        static std::map<juce::uint32, juce::Colour> known;

        const auto argb = colour.getARGB();

        if (const auto found = known.find (argb); found != known.end())
            return found->second;

        const auto red = colour.getRed(), green = colour.getGreen(), blue = colour.getBlue();
        const auto high = juce::jmax (red, green, blue), low = juce::jmin (red, green, blue);
        // A grey has no hue, so 0 is used.
        const auto hue = high == low ? 0.0f : colour.getHue();
        // The saturation is the colour's own plus 0.5, held to 0.78..1: pure red gives 1.5, which
        // becomes 1, and a grey gives 0.5, which becomes 0.78.
        const auto saturation = juce::jlimit (0.78f, 1.0f, (high == 0 ? 0.0f : (float) (high - low) / (float) high) + 0.5f);

        float lower = 0.0f, upper = 1.0f;

        // A bisection on brightness for the highest value whose luminance stays below 0.118; after
        // 24 halvings the interval is 2^-24 wide, and lower always lies on the dark side.
        for (int i = 0; i < 24; ++i)
        {
            const auto middle = (lower + upper) / 2.0f;

            if (relativeLuminance (juce::Colour (hue, saturation, middle, (juce::uint8) 255)) < 0.118f)
                lower = middle;
            else
                upper = middle;
        }

        // The input's alpha is kept, so a translucent colour gives a translucent enamel.
        const auto enamel = juce::Colour (hue, saturation, lower, colour.getAlpha());
        known.emplace (argb, enamel);
        return enamel;
    }
}
