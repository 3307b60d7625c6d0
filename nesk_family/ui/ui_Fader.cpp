/*
 * A vertical fader bound to one parameter through an attachment that repaints on every change.
 * geometry() places the track, the cap and the readout for the current size, and painting, hit
 * areas and drag scaling all read it. A drag runs inside one gesture from mouseDown to mouseUp,
 * while a reset or a wheel step is a complete gesture of its own. Painting goes through the flat
 * or vintage theme, then overlays the modulation range that the tracker reports and, when shown,
 * the value readout.
 */
namespace ui
{
    Fader::Fader (juce::RangedAudioParameter& p)
        : parameter (p),
          colour (palette().slot (17)),
          tracker (*this, {}),
          attachment (p, [this] (float) { repaint(); }, nullptr)
    {
        // Runs the repaint callback once with the current value, so the fader shows the parameter
        // from the start.
        attachment.sendInitialUpdate();
        setRepaintsOnMouseActivity (true);
        tracker.onChange = [this] { repaint(); };
    }

    // Stops the tracker's timer and drops its callbacks first, so no tick can reach this fader
    // while its members are being destroyed.
    Fader::~Fader()
    {
        tracker.stopTimer();
        tracker.onChange = nullptr;
        tracker.valueSource = nullptr;
    }

    Fader::Geometry Fader::geometry() const noexcept
    {
        // The value line keeps a cap's reach from the top and from the readout, so that the
        // cap never leaves the fader nor runs under the value it sets.
        const auto h = (float) getHeight();
        const auto travel = juce::jmax (h - (readoutShown ? readoutHeight : 0.0f) - 2.0f * capReach, 0.0f);
        // trackLeft is half the width less 11.5, which centres the 23 px from the 12-px track to
        // the end of the meter slot 17 px in; for a width of 60, trackLeft is 18.5. Travel falls
        // to 0, never below, when the fader is too short.
        return { travel, capReach, travel + capReach, (float) getWidth() / 2.0f - 11.5f };
    }

    // Both caps are centred on y and on the track's middle line at trackLeft + 6: vintage spans
    // trackLeft - 5 to + 17, flat spans trackLeft - 9 to + 21.
    juce::Rectangle<float> Fader::capAt (float trackLeft, float y, bool vintage) noexcept
    {
        return vintage ? juce::Rectangle<float> (trackLeft - 5.0f, y - 9.0f, 22.0f, 18.0f)
                       : juce::Rectangle<float> (trackLeft - 9.0f, y - 7.0f, 30.0f, 14.0f);
    }

    juce::Rectangle<float> Fader::capBounds() const
    {
        const auto geo = geometry();
        return capAt (geo.trackLeft, geo.yOf (proportion (parameter.getValue())), themeInUse == ThemeName::Vintage);
    }

    // Empty when the readout is hidden; otherwise a band along the bottom, at most readoutHeight
    // tall and never taller than the fader.
    juce::Rectangle<float> Fader::readoutBounds() const
    {
        if (! readoutShown)
            return {};

        const auto w = (float) getWidth(), h = (float) getHeight();
        const auto band = juce::jmin (h, readoutHeight);

        // Vintage sets the value in an LCD window a pixel in from either side.
        return themeInUse == ThemeName::Vintage ? juce::Rectangle<float> (1.0f, h - band, juce::jmax (w - 2.0f, 0.0f), band)
                                                : juce::Rectangle<float> (0.0f, h - band, w, band);
    }

    // One LED per 7 px of travel, never fewer than 8: a travel of 140 gives 20, a travel of 30
    // rounds to 4 and is raised to 8.
    int Fader::ledsFor (float travel) noexcept
    {
        return juce::jmax (8, juce::roundToInt (juce::jmax (travel, 0.0f) / 7.0f));
    }

    //==============================================================================
    void Fader::setProportion (float proportion)
    {
        // Clamps to 0..1 and converts to the plain value the attachment takes; valid only between
        // the beginGesture in mouseDown and the endGesture in mouseUp.
        attachment.setValueAsPartOfGesture (parameter.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, proportion)));
    }

    void Fader::setDefaultValue()
    {
        // The default is normalised, so it is converted like a dragged value, and the gesture
        // opens and closes around this one change.
        attachment.setValueAsCompleteGesture (parameter.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getDefaultValue())));
    }

    void Fader::mouseDown (const juce::MouseEvent& e)
    {
        // A press that arrives while a drag is open first closes that drag's gesture.
        if (dragging)
            mouseUp (e);

        // Returns before dragging is set, so mouseDrag and mouseUp then do nothing and no gesture
        // is left open.
        if (e.mods.isAltDown())
        {
            setDefaultValue();
            return;
        }

        dragging = true;
        fine = e.mods.isShiftDown();
        // The anchor: each drag position is measured from this value and this y, not from the last
        // event.
        dragStartValue = parameter.getValue();
        dragStartY = e.position.y;
        attachment.beginGesture();
    }

    void Fader::mouseDrag (const juce::MouseEvent& e)
    {
        if (! dragging)
            return;

        // Pressing or releasing Shift anchors the drag again where it stands.
        if (e.mods.isShiftDown() != fine)
        {
            fine = e.mods.isShiftDown();
            dragStartValue = parameter.getValue();
            dragStartY = e.position.y;
        }

        const auto travel = juce::jmax (geometry().travel, 1.0f);
        // Moving up raises the value by the distance over the travel. With a travel of 200, 50 px
        // up from 0.3 gives 0.55, or 0.325 with Shift. The floor of 1 keeps a zero travel from
        // dividing by zero.
        setProportion (dragStartValue + (dragStartY - e.position.y) / travel * (fine ? 0.1f : 1.0f));
    }

    void Fader::mouseUp (const juce::MouseEvent&)
    {
        // Ends a gesture only when mouseDown began one, so a release after an Alt-click or after a
        // second mouseUp sends nothing.
        if (dragging)
            attachment.endGesture();

        dragging = false;
    }

    void Fader::mouseDoubleClick (const juce::MouseEvent&)
    {
        setDefaultValue();
    }

    void Fader::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
    {
        // A step during a drag would open its gesture inside the drag's.
        if (dragging || e.mods.isAnyMouseButtonDown())
            return;

        // A mostly horizontal scroll counts with its sign flipped; otherwise the vertical delta is
        // used.
        auto delta = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;

        if (delta == 0.0f)
            return;

        // A reversed wheel is turned back, so one direction of scroll always moves the value the
        // same way.
        if (wheel.isReversed)
            delta = -delta;

        // Each event moves one fixed normalised step, a tenth of it with Shift, however large the
        // wheel delta is.
        const auto step = e.mods.isShiftDown() ? wheelStep / 10.0f : wheelStep;
        auto value = juce::jlimit (0.0f, 1.0f, parameter.getValue() + (delta > 0.0f ? step : -step));

        // Each step goes through the parameter's plain range and back, which can leave
        // the value a few ulps short of an end that whole steps should reach.
        if (value < endTolerance)        value = 0.0f;
        if (value > 1.0f - endTolerance) value = 1.0f;

        attachment.setValueAsCompleteGesture (parameter.convertFrom0to1 (value));
    }

    //==============================================================================
    void Fader::paint (juce::Graphics& g)
    {
        const auto geo = geometry();
        // The cap follows the parameter's normalised value, and the meter converts its plain level
        // to the same scale.
        const auto yValue = geo.yOf (proportion (parameter.getValue()));
        // The range's conversion asserts on a level that is not a number.
        const auto meter = std::isnan (meterValue) ? 0.0f : proportion (parameter.convertTo0to1 (meterValue));
        const auto vintage = themeInUse == ThemeName::Vintage;

        // Flat takes the meter as a y position for its bar, while vintage takes it as a fraction
        // to count lit LEDs.
        if (vintage)
            paintVintage (g, geo, yValue, meter);
        else
            paintFlat (g, geo, yValue, geo.yOf (meter));

        if (readoutShown)
            paintReadout (g, vintage);
    }

    // Layers in order: the track, the fill from the value down, the meter slot and its fill, the
    // modulation range, and then the cap above them all.
    void Fader::paintFlat (juce::Graphics& g, const Geometry& geo, float yv, float ym)
    {
        const auto& p = palette();
        const auto xL = geo.trackLeft;

        g.setColour (p.slot (2));
        g.fillRoundedRectangle (xL, geo.top, 12.0f, geo.travel, 6.0f);

        g.setColour (colour.withAlpha ((juce::uint8) 0xd9));
        g.fillRoundedRectangle (xL, yv, 12.0f, juce::jmax (geo.bottom - yv, 0.0f), 6.0f);

        g.setColour (p.slot (2));
        g.fillRoundedRectangle (xL + 17.0f, geo.top, 6.0f, geo.travel, 2.0f);

        g.setColour (colour.brighter (0.4f));
        g.fillRoundedRectangle (xL + 17.0f, ym, 6.0f, juce::jmax (geo.bottom - ym, 0.0f), 2.0f);

        paintModulation (g, geo);

        const auto cap = capAt (xL, yv, false);

        g.setColour (p.slot (23).withAlpha ((juce::uint8) 0x59));
        // The shadow is the cap moved 1.5 px down, since the cap itself starts at yv - 7.
        g.fillRoundedRectangle (cap.withY (yv - 5.5f), 3.0f);

        g.setGradientFill (juce::ColourGradient (p.slot (4), 0.0f, yv - 7.0f, p.slot (4).darker (0.35f), 0.0f, yv + 7.0f, false));
        g.fillRoundedRectangle (cap, 3.0f);

        g.setColour (p.slot (0).withAlpha ((juce::uint8) 0xcc));
        // A one-pixel line across the cap at the value's exact y.
        g.fillRect (juce::Rectangle<float> (xL - 4.0f, yv - 0.5f, 20.0f, 1.0f));

        if (isMouseOverOrDragging())
        {
            g.setColour (p.slot (24).withAlpha ((juce::uint8) 0x26));
            g.fillRoundedRectangle (cap, 3.0f);
        }
    }

    void Fader::paintVintage (juce::Graphics& g, const Geometry& geo, float yv, float meter)
    {
        const auto& p = palette();
        const auto xL = geo.trackLeft;
        const auto T = geo.travel, B = geo.bottom;

        // Printed scale: long ticks at the ends and the middle.
        g.setColour (p.slot (5));

        // Eleven ticks, one every tenth of the travel up from the bottom; i = 0, 5 and 10 get the
        // long ones.
        for (int i = 0; i <= 10; ++i)
        {
            const auto y = B - T * (float) i / 10.0f - 0.5f;
            const auto major = i % 5 == 0;
            g.fillRect (juce::Rectangle<float> (major ? xL - 9.0f : xL - 6.0f, y, major ? 6.0f : 3.0f, 1.0f));
        }

        g.setColour (p.slot (24).withAlpha ((juce::uint8) 0x1a));
        // A faint copy 0.8 px down and right of the dark slot edges it with light.
        g.fillRoundedRectangle (xL + 4.3f, 5.8f, 5.0f, T + 6.0f, 2.5f);
        g.setColour (juce::Colour (0xff070504));
        g.fillRoundedRectangle (xL + 3.5f, 5.0f, 5.0f, T + 6.0f, 2.5f);

        // LED column.
        const auto x = xL + 18.0f;
        const auto n = ledsFor (T);
        const auto cell = T / (float) n;
        const auto unlit = colour.withMultipliedSaturation (0.55f).withMultipliedBrightness (0.22f);

        for (int i = 0; i < n; ++i)
        {
            // Cells stack up from the bottom, each 1 px in from the top of its cell and 2 px
            // shorter than it.
            const auto y = B - (float) (i + 1) * cell + 1.0f;

            // An LED is lit when its centre lies below the meter: with 20 LEDs and a meter of 0.5,
            // LEDs 0 to 9 are lit.
            if ((float) i + 0.5f < meter * (float) n)
            {
                // A wider, translucent glow is painted first, behind the lit LED.
                g.setColour (colour.withAlpha ((juce::uint8) 0x47));
                g.fillRoundedRectangle (x - 1.5f, y - 1.5f, 7.0f, juce::jmax (cell + 1.0f, 0.0f), 2.0f);
                g.setColour (colour.brighter (0.25f));
            }
            else
            {
                g.setColour (unlit);
            }

            g.fillRoundedRectangle (x, y, 4.0f, juce::jmax (cell - 2.0f, 0.0f), 1.0f);
        }

        paintModulation (g, geo);

        // The ridged cap.
        const auto cap = capAt (xL, yv, true);
        const auto cx = cap.getX(), cy = cap.getY();

        g.setColour (p.slot (23).withAlpha ((juce::uint8) 0x29));
        // Two layered shadows offset down and right, then a diagonal gradient body and highlights
        // along its top and left edges.
        g.fillRoundedRectangle (cx + 2.0f, cy + 3.0f, 24.0f, 20.0f, 3.0f);
        g.setColour (p.slot (23).withAlpha ((juce::uint8) 0x4c));
        g.fillRoundedRectangle (cx + 1.5f, cy + 2.5f, 22.0f, 18.0f, 2.5f);

        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff616164), cx, cy,
                                                 juce::Colour (0xff1d1d1f), cx + 22.0f, cy + 18.0f, false));
        g.fillRoundedRectangle (cap, 2.5f);

        g.setColour (p.slot (24).withAlpha ((juce::uint8) 0x38));
        g.fillRect (juce::Rectangle<float> (cx + 2.0f, cy + 0.8f, 18.0f, 1.0f));
        g.fillRect (juce::Rectangle<float> (cx + 0.8f, cy + 2.0f, 1.0f, 14.0f));

        // Ridges 3.5 and 6 px above and below the value, each a dark line with a light line under
        // it.
        for (auto d : { -6.0f, -3.5f, 3.5f, 6.0f })
        {
            g.setColour (p.slot (23).withAlpha ((juce::uint8) 0x73));
            g.fillRect (juce::Rectangle<float> (cx + 3.0f, yv + d - 0.5f, 16.0f, 1.0f));
            g.setColour (p.slot (24).withAlpha ((juce::uint8) 0x1a));
            g.fillRect (juce::Rectangle<float> (cx + 3.0f, yv + d + 0.5f, 16.0f, 0.8f));
        }

        g.setColour (p.slot (4));
        g.fillRect (juce::Rectangle<float> (cx + 2.0f, yv - 1.0f, 18.0f, 2.0f));

        if (isMouseOverOrDragging())
        {
            g.setColour (p.slot (24).withAlpha ((juce::uint8) 0x1f));
            g.fillRoundedRectangle (cap, 2.5f);
        }
    }

    void Fader::paintModulation (juce::Graphics& g, const Geometry& geo)
    {
        // Draws nothing until the tracker reports a value; the range from lowest to highest is
        // kept at least 1 px tall.
        if (! tracker.latest.has_value())
            return;

        const auto& p = palette();
        const auto xL = geo.trackLeft;
        const auto yLatest = geo.yOf (proportion (*tracker.latest));
        const auto yLo = geo.yOf (proportion (tracker.lowest));
        const auto yHi = geo.yOf (proportion (tracker.highest));

        g.setColour (p.slot (22).withAlpha ((juce::uint8) 0x4c));
        g.fillRoundedRectangle (xL - 3.0f, yHi, 18.0f, juce::jmax (yLo - yHi, 1.0f), 2.0f);
        g.setColour (modulationMark());
        g.fillRect (juce::Rectangle<float> (xL - 5.0f, yLatest - 1.0f, 22.0f, 2.0f));
    }

    void Fader::paintReadout (juce::Graphics& g, bool vintage)
    {
        const auto area = readoutBounds();
        const auto text = parameter.getCurrentValueAsText();

        if (vintage)
        {
            // The text is set inside the glass area that drawLcd returns, not inside the whole
            // band.
            const auto glass = drawLcd (g, area, false);
            drawLcdText (g, text, glass, fonts::readout (14.0f, true), juce::Justification::centred, 0.75f, 1.0f, false);
            return;
        }

        g.setColour (palette().slot (4));
        g.setFont (fonts::readout (12.0f, true));
        g.drawText (text, area, juce::Justification::centred, true);
    }

    juce::Colour Fader::modulationMark()
    {
        // The mark crosses the dark track: the light theme's deep teal is lifted to show on it.
        const auto& p = palette();
        // Contrast is taken against slot 2, the colour that paintFlat fills its track with.
        return withContrast (p.slot (22), p.slot (2), 3.0f);
    }
}
