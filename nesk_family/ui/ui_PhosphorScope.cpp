namespace ui
{
    PhosphorScope::PhosphorScope (Fill f)
        : fill (std::move (f)),
          samples ((size_t) bufferSize, 0.0f)
    {
        // Not opaque: the glass has rounded corners, and what lies behind them
        // must be painted by the parent, or stale pixels would show there.
        if (fill)
            startTimer (framePeriodMs);
    }

    PhosphorScope::~PhosphorScope()
    {
        stopTimer();
    }

    void PhosphorScope::setCaption (const juce::String& text)
    {
        caption = text;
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
    }

    void PhosphorScope::timerCallback()
    {
        // A hidden scope keeps its last picture instead of fading it away.
        if (isShowing())
            takeFrame();
    }

    void PhosphorScope::takeFrame()
    {
        if (! persistence.isValid())
            return;

        persistence.multiplyAllAlphas (fade);

        // The owner's count is trusted no further than the buffer reaches.
        const int n = fill ? juce::jlimit (0, bufferSize, fill (samples.data(), bufferSize)) : 0;

        if (n < 2)
        {
            hadSignal = false;
            repaint();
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

        juce::Path trace;

        for (int i = 0; i < n; ++i)
        {
            const auto v = juce::jlimit (-traceLimit, traceLimit, samples[(size_t) i] * traceGain);
            const juce::Point<float> point (gw * (float) i / (float) (n - 1) + area.getX(), middle - 0.5f * gh * v);

            if (i == 0)
                trace.startNewSubPath (point);
            else
                trace.lineTo (point);
        }

        const auto phosphor = palette().slot (32);
        juce::Graphics g (persistence);

        // Wide glow, then the halo, then the bright core.
        const std::pair<juce::uint8, float> layers[] { { 0x12, 7.0f }, { 0x2e, 3.5f }, { 0xf2, 1.6f } };

        for (const auto& [alpha, width] : layers)
        {
            g.setColour (phosphor.withAlpha (alpha));
            g.strokePath (trace, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        repaint();
    }

    void PhosphorScope::paint (juce::Graphics& g)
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

        // An image is drawn at the opacity of the colour in use: the glow goes on at full.
        if (persistence.isValid())
        {
            g.setOpacity (1.0f);
            g.drawImageAt (persistence, 0, 0);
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
