namespace ui
{
    namespace
    {
        /** Marks the points a polyline needs so that every point left out lies within
            `tolerance` of the line that replaces it (the ends are always kept). */
        void keepCorners (const std::vector<juce::Point<float>>& points, std::vector<bool>& keep,
                          std::vector<std::pair<size_t, size_t>>& stack, float tolerance)
        {
            keep.assign (points.size(), false);
            keep.front() = keep.back() = true;
            stack.clear();
            stack.emplace_back (0, points.size() - 1);

            while (! stack.empty())
            {
                const auto [first, last] = stack.back();
                stack.pop_back();

                const juce::Line<float> chord (points[first], points[last]);
                float furthest = tolerance;
                size_t corner = 0;
                juce::Point<float> nearest;

                for (auto i = first + 1; i < last; ++i)
                {
                    const auto d = chord.getDistanceFromPoint (points[i], nearest);

                    if (d > furthest)
                        furthest = d, corner = i;
                }

                if (corner != 0)
                {
                    keep[corner] = true;
                    stack.emplace_back (first, corner);
                    stack.emplace_back (corner, last);
                }
            }
        }
    }

    struct PhosphorScope::Window : public juce::Component
    {
        explicit Window (PhosphorScope& s) : scope (s)
        {
            setOpaque (true);
            setInterceptsMouseClicks (false, false);
        }

        void paint (juce::Graphics& g) override
        {
            g.setOrigin (-getPosition());
            scope.drawScreen (g);
        }

        PhosphorScope& scope;
    };

    PhosphorScope::PhosphorScope (Fill f)
        : fill (std::move (f)),
          samples ((size_t) bufferSize, 0.0f),
          window (std::make_unique<Window> (*this))
    {
        addAndMakeVisible (*window);

        // Not opaque: the glass has rounded corners, and what lies behind them
        // must be painted by the parent, or stale pixels would show there.
        if (fill)
            startTimer (framePeriodMs);
    }

    PhosphorScope::~PhosphorScope()
    {
        stopTimer();
        removeChildComponent (window.get());
    }

    void PhosphorScope::setCaption (const juce::String& text)
    {
        caption = text;
        glass = {};
        window->setBounds (windowArea());
        columns.assign ((size_t) (window->getWidth() + columnWidth - 1) / columnWidth, {});
        repaint();
    }

    juce::Font PhosphorScope::captionFont()
    {
        return fonts::readout (themeInUse == ThemeName::Vintage ? 14.0f : 11.0f, false);
    }

    juce::Rectangle<int> PhosphorScope::captionArea() const
    {
        if (caption.isEmpty())
            return {};

        const auto line = (int) std::ceil (captionFont().getHeight());
        return { 12, 10, juce::jmax (getWidth() - 2 * margin - 8, 0), juce::jmin (line, juce::jmax (getHeight() - 2 * margin - 4, 0)) };
    }

    juce::Rectangle<int> PhosphorScope::traceArea() const
    {
        const auto top = caption.isEmpty() ? margin : captionArea().getBottom() + captionGap;
        return { margin, top, juce::jmax (getWidth() - 2 * margin, 0), juce::jmax (getHeight() - margin - top, 0) };
    }

    void PhosphorScope::resized()
    {
        persistence = juce::Image (juce::Image::ARGB, juce::jmax (getWidth(), 1), juce::jmax (getHeight(), 1), true);
        glass = {};
        window->setBounds (windowArea());
        columns.assign ((size_t) (window->getWidth() + columnWidth - 1) / columnWidth, {});
    }

    juce::Rectangle<int> PhosphorScope::windowArea() const
    {
        // The glow's reach around the trace area stays clear of the frame and its
        // rounded corners, where the screen is not opaque.
        return traceArea().expanded (4).getIntersection (getLocalBounds().reduced (4));
    }

    void PhosphorScope::timerCallback()
    {
        // A hidden scope keeps its last picture instead of fading it away. Whether
        // its window can be seen at all is asked once for the whole panel, which
        // puts the scope to rest while it can't.
        if (isOnScreen (*this))
            takeFrame();
    }

    void PhosphorScope::restingChanged()
    {
        if (! fill)
            stopTimer();
        else
            restOrCatchUp (*this, *this, framePeriodMs);
    }

    void PhosphorScope::takeFrame()
    {
        if (! persistence.isValid())
            return;

        // Only what still glows is faded; the rest of the image is already clear.
        // A clipped image shares the pixels, so the fade happens in place.
        const auto origin = window->getPosition();
        juce::RectangleList<int> changed;

        for (auto& column : columns)
        {
            if (column.lit.isEmpty())
                continue;

            changed.addWithoutMerging (column.lit);
            persistence.getClippedImage (column.lit).multiplyAllAlphas (fade);

            if (++column.fadesSinceTrace >= framesToClear)
                column.lit = {};
        }

        // The owner's count is trusted no further than the buffer reaches.
        const int n = fill ? juce::jlimit (0, bufferSize, fill (samples.data(), bufferSize)) : 0;

        if (n < 2)
        {
            hadSignal = false;
            for (const auto& r : changed)
                window->repaint (r - origin);
            return;
        }

        float peak = 0.0f;

        for (int i = 0; i < n; ++i)
        {
            if (! std::isfinite (samples[(size_t) i]))
                samples[(size_t) i] = 0.0f;

            peak = juce::jmax (peak, std::abs (samples[(size_t) i]));
        }

        const auto target = juce::jmin (targetPeak / juce::jmax (peak, peakFloor), gainCeiling);

        if (! hadSignal || target < traceGain)
            traceGain = target;
        else
            traceGain = juce::jmin (traceGain * rise, target);

        hadSignal = true;

        const auto area = traceArea().toFloat();
        const auto gw = area.getWidth(), gh = area.getHeight();
        const auto middle = area.getY() + gh / 2.0f;

        points.resize ((size_t) n);

        for (int i = 0; i < n; ++i)
        {
            const auto v = juce::jlimit (-traceLimit, traceLimit, samples[(size_t) i] * traceGain);
            points[(size_t) i] = { gw * (float) i / (float) (n - 1) + area.getX(), middle - 0.5f * gh * v };
        }

        // Stroking costs by the corner: points that lie within a tenth of a pixel of
        // the line through their neighbours are left out, which the eye cannot see.
        keepCorners (points, keep, stack, 0.1f);

        juce::Path trace;
        trace.preallocateSpace (3 * n + 3);
        trace.startNewSubPath (points.front());

        for (size_t i = 1; i < points.size(); ++i)
            if (keep[i])
                trace.lineTo (points[i]);

        const auto phosphor = palette().slot (32);
        juce::Graphics g (persistence);
        g.reduceClipRegion (window->getBounds());

        // Wide glow, then the halo, then the bright core.
        const std::pair<juce::uint8, float> layers[] { { 0x12, 7.0f }, { 0x2e, 3.5f }, { 0xf2, 1.6f } };

        for (const auto& [alpha, width] : layers)
        {
            g.setColour (phosphor.withAlpha (alpha));
            g.strokePath (trace, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        // Each column takes the rows its part of the trace reaches, with the wide
        // glow's half width and a pixel more for the antialiased edge.
        const auto r = layers[0].second / 2.0f + 1.0f;
        const auto left = (float) origin.x;
        reach.assign (columns.size(), {});

        for (size_t i = 0; i + 1 < points.size(); ++i)
        {
            const auto a = points[i], b = points[i + 1];
            const auto rows = juce::Range<float> (juce::jmin (a.y, b.y) - r, juce::jmax (a.y, b.y) + r);
            const auto first = juce::jlimit (0, (int) columns.size() - 1, (int) std::floor ((juce::jmin (a.x, b.x) - r - left) / (float) columnWidth));
            const auto last = juce::jlimit (0, (int) columns.size() - 1, (int) std::floor ((juce::jmax (a.x, b.x) + r - left) / (float) columnWidth));

            for (auto k = (size_t) first; k <= (size_t) last; ++k)
                reach[k] = reach[k].isEmpty() ? rows : reach[k].getUnionWith (rows);
        }

        for (size_t k = 0; k < columns.size(); ++k)
        {
            if (reach[k].isEmpty())
                continue;

            const auto x = origin.x + (int) k * columnWidth;
            const auto top = (int) std::floor (reach[k].getStart()), bottom = (int) std::ceil (reach[k].getEnd());
            const auto drawn = juce::Rectangle<int> (x, top, columnWidth, bottom - top).getIntersection (window->getBounds());
            auto& column = columns[k];
            column.lit = column.lit.isEmpty() ? drawn : column.lit.getUnion (drawn);
            column.fadesSinceTrace = 0;
            changed.addWithoutMerging (drawn);
        }

        for (const auto& rect : changed)
            window->repaint (rect - origin);
    }

    void PhosphorScope::paint (juce::Graphics& g)
    {
        drawScreen (g);
    }

    void PhosphorScope::drawScreen (juce::Graphics& g)
    {
        const auto& p = palette();
        const std::array<juce::uint32, 4> colours { p.slot (31).getARGB(), p.slot (32).getARGB(),
                                                    p.slot (23).getARGB(), p.slot (24).getARGB() };

        if (! glass.isValid() || glassColours != colours || glassTheme != themeInUse)
        {
            glass = juce::Image (juce::Image::ARGB, juce::jmax (getWidth(), 1), juce::jmax (getHeight(), 1), true);
            juce::Graphics gg (glass);
            drawGlass (gg);
            glassColours = colours;
            glassTheme = themeInUse;
        }

        // An image is drawn at the opacity of the colour in use: both go on at full.
        // The trace stays inside its area with the glow's reach, clear of the caption
        // and the frame, so laying it over the whole glass looks as if it lay between.
        g.setOpacity (1.0f);
        g.drawImageAt (glass, 0, 0);

        if (persistence.isValid())
            g.drawImageAt (persistence, 0, 0);
    }

    void PhosphorScope::drawGlass (juce::Graphics& g) const
    {
        const auto& p = palette();
        const auto w = getWidth(), h = getHeight();
        const auto area = traceArea();
        const auto gx = area.getX(), gy = area.getY(), gw = area.getWidth(), gh = area.getHeight();
        const auto vintage = themeInUse == ThemeName::Vintage;

        g.setColour (p.slot (31));
        g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 6.0f);

        g.setColour (p.slot (32).withAlpha ((juce::uint8) 0x14));

        if (gh > 0)
            for (int k = 1; k <= 9; ++k)
                g.fillRect ((int) ((float) gw * (float) k / 10.0f + (float) gx), gy, 1, gh);

        if (gw > 0)
            for (int k = 1; k <= 7; ++k)
                g.fillRect (gx, (int) ((float) gh * (float) k / 8.0f + (float) gy), gw, 1);

        if (gw > 0)
        {
            g.setColour (p.slot (32).withAlpha ((juce::uint8) 0x29));
            g.fillRect (gx, (int) ((float) gh / 2.0f + (float) gy), gw, 1);
        }

        if (caption.isNotEmpty())
        {
            g.setColour (p.slot (32).withAlpha ((juce::uint8) (vintage ? 0xe6 : 0x8c)));
            g.setFont (captionFont());
            g.drawText (caption, captionArea(), juce::Justification::topLeft, true);
        }

        g.setColour (p.slot (23).withAlpha ((juce::uint8) 0x99));
        g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (w - 1, 0), (float) juce::jmax (h - 1, 0), 6.0f, 1.5f);

        g.setColour (p.slot (24).withAlpha ((juce::uint8) 0x0d));
        g.drawRoundedRectangle (2.0f, 2.0f, (float) juce::jmax (w - 4, 0), (float) juce::jmax (h - 4, 0), 5.0f, 1.0f);
    }
}
