/*
 * Implements the X/Y pad. The mouse handlers map pointer positions to two parameter values through
 * Geometry, and wrap each press in a paired host gesture that endGesture closes at most once. A 33
 * ms timer reads the parameters into position, or the recorder's playback point while it plays. It
 * keeps a short trail of earlier positions and mirrors the recorder's atomic switches onto the
 * REC, PLAY and SYNC buttons. When the recorder's revision changes, it copies a thinned path under
 * the recorder's lock. paint and the mouse handlers both work from geometry(), so drawing and hit
 * mapping follow the current size.
 */
namespace ui
{
    namespace
    {
        const char* const padTooltip = "Joystick: drag to move (Shift = fine), double-click to centre. Patch Joystick X / Y on the matrix";

        // Each axis is clamped on its own, so a point past a corner lands on the corner, for
        // example (1.4, -2) becomes (1, -1), not a point on a circle.
        juce::Point<float> limited (juce::Point<float> p) noexcept
        {
            return { juce::jlimit (-1.0f, 1.0f, p.x), juce::jlimit (-1.0f, 1.0f, p.y) };
        }
    }

    // getParameter gives nullptr for an unknown ID. One missing ID leaves isBound false, and the
    // pad then takes no input.
    Joystick::Joystick (juce::AudioProcessorValueTreeState& parameters,
                        const juce::String& xParameterID, const juce::String& yParameterID)
        : xParameter (parameters.getParameter (xParameterID)),
          yParameter (parameters.getParameter (yParameterID))
    {
        setTooltip (padTooltip);

        // Seeding position from the parameters means the first timer tick sees no movement and
        // adds no trail point.
        if (isBound())
            position = parameterValues();

        // The timer runs even when unbound, so the trail and the recorder's buttons still update.
        startTimer (framePeriodMs);
    }

    Joystick::~Joystick()
    {
        // Stopped first so no tick runs while the pad is being torn down.
        stopTimer();

        // A pad taken away in mid-press leaves no gesture open.
        endGesture();
    }

    juce::StringArray Joystick::parameterIds() const
    {
        if (! isBound())
            return {};
        return { xParameter->paramID, yParameter->paramID };
    }

    //==============================================================================
    juce::Point<float> Joystick::Geometry::toScreen (juce::Point<float> p) const noexcept
    {
        const auto c = centre();
        // Half the travel lies each side of the centre, and Y is flipped so +1 is at the top. With
        // travel 100 and centre (60, 60), the position (1, 1) lands at (110, 10).
        return { c.x + 0.5f * travel * p.x, c.y - 0.5f * travel * p.y };
    }

    juce::Point<float> Joystick::Geometry::toPosition (juce::Point<float> m) const noexcept
    {
        const auto c = centre();
        // This is the inverse of toScreen. Dividing by travel is why callers refuse travel <= 0.
        // With the same numbers, the mouse at (130, 60) gives x = 2.8, clamped to 1.
        return limited ({ 2.0f * (m.x - c.x) / travel, 2.0f * (c.y - m.y) / travel });
    }

    Joystick::Geometry Joystick::geometry() const noexcept
    {
        const auto w = (float) getWidth(), h = (float) getHeight();
        // With a recorder, the bottom buttonStrip (26 px) is kept for the buttons. A component
        // shorter than that gets a pad of height 0.
        const auto padHeight = recorder == nullptr ? h : (h < (float) buttonStrip ? 0.0f : h - (float) buttonStrip);
        const auto side = juce::jmin (w, padHeight);
        // The plate is the largest square that fits, centred, inset 2 px. For example, w 200 and h
        // 226 with a recorder give padHeight 200, plate at (2, 2) with side 196.
        const auto plateX = (w - side) / 2.0f + 2.0f, plateY = (padHeight - side) / 2.0f + 2.0f;
        const auto plateSide = juce::jmax (side - 4.0f, 0.0f);
        // The travel square sits 14 px inside the plate on each side. With the example above,
        // travelLeft is 16 and travel is 168.
        return { padHeight, plateX, plateY, plateSide, plateX + 14.0f, plateY + 14.0f, juce::jmax (plateSide - 28.0f, 0.0f) };
    }

    Joystick::ReadoutLayout Joystick::readoutLayout() const
    {
        const auto geo = geometry();
        const auto vintage = themeInUse == ThemeName::Vintage;
        ReadoutLayout layout { {}, fonts::readout (vintage ? 14.0f : 11.0f, false), false };

        // Under the grid's bottom line (one pixel at the travel square's lower edge), over the
        // plate's outline: the readout never crosses the grid nor reaches the plate's edge.
        const auto top = geo.travel > 0.0f ? std::floor (geo.travelTop + geo.travel) + 1.0f : geo.plateY + 1.0f;
        const auto bottom = geo.plateY + geo.plateSide - 1.0f;
        // The strip runs 8 px in from each side of the plate.
        layout.strip = { geo.plateX + 8.0f, top, juce::jmax (geo.plateSide - 16.0f, 0.0f), juce::jmax (bottom - top, 0.0f) };

        // A narrow Vintage pad sets X at the strip's left end and Y at its right, squeezed
        // sideways when even the two halves would run into each other.
        if (vintage && layout.font.getStringWidthFloat (sampleReadout) > layout.strip.getWidth())
        {
            layout.split = true;
            // The split needs room for two of the widest halves plus readoutGap. If even that is
            // too wide, the font is squeezed horizontally, but never below half width. For
            // example, halves of 120 in a 90-wide strip give a scale of 0.75.
            const auto halves = 2.0f * layout.font.getStringWidthFloat ("X -0.00") + readoutGap;

            if (halves > layout.strip.getWidth())
                layout.font = layout.font.withHorizontalScale (juce::jmax (0.5f, layout.strip.getWidth() / halves));
        }

        return layout;
    }

    juce::String Joystick::readoutText (float value, bool vertical)
    {
        return (vertical ? "Y " : "X ") + dv::params::fixedText (value, 2);
    }

    //==============================================================================
    juce::Point<float> Joystick::parameterValues() const
    {
        return { xParameter->convertFrom0to1 (xParameter->getValue()),
                 yParameter->convertFrom0to1 (yParameter->getValue()) };
    }

    void Joystick::setBoth (juce::Point<float> value)
    {
        // X is written before Y, each converted from its own range to the normalised value the
        // host sees.
        xParameter->setValueNotifyingHost (xParameter->convertTo0to1 (value.x));
        yParameter->setValueNotifyingHost (yParameter->convertTo0to1 (value.y));
    }

    void Joystick::beginGesture()
    {
        // The flag is raised before the begin calls, so a later endGesture always pairs with them.
        gestureOpen = true;
        xParameter->beginChangeGesture();
        yParameter->beginChangeGesture();
    }

    void Joystick::endGesture()
    {
        // exchange clears the flag and tests its old value in one step. This makes a repeated
        // endGesture (from the destructor, mouseUp, a new press or a double-click) a no-op when no
        // gesture is open.
        if (! std::exchange (gestureOpen, false))
            return;

        xParameter->endChangeGesture();
        yParameter->endChangeGesture();
    }

    //==============================================================================
    void Joystick::mouseDown (const juce::MouseEvent& e)
    {
        // A press that arrives while one is open first closes that one's gesture.
        endGesture();

        // Without both parameters, or without room for the stick to travel (where
        // the mapping would divide by zero), the pad does nothing.
        const auto geo = geometry();

        if (! isBound() || geo.travel <= 0.0f)
            return;

        // The gesture begins only after the checks, so an inert press leaves nothing to close.
        beginGesture();

        // Alt-click centres inside the press's gesture and sets no drag anchor.
        if (e.mods.isAltDown())
        {
            setBoth ({});
            return;
        }

        // This is the anchor for Shift dragging. A Shift press keeps the current value instead of
        // jumping to the pointer.
        dragStartValue = position;
        dragStartMouse = e.position;

        if (! e.mods.isShiftDown())
            setBoth (geo.toPosition (e.position));
    }

    void Joystick::mouseDrag (const juce::MouseEvent& e)
    {
        const auto geo = geometry();

        // Drags act only inside a gesture that mouseDown opened, so a refused press drags nothing.
        if (! gestureOpen || geo.travel <= 0.0f)
            return;

        if (e.mods.isShiftDown())
        {
            // From the anchor, at a tenth of the plain rate.
            const auto d = (e.position - dragStartMouse) * (0.1f * 2.0f / geo.travel);
            setBoth (limited ({ dragStartValue.x + d.x, dragStartValue.y - d.y }));
            return;
        }

        setBoth (geo.toPosition (e.position));

        // Pressing Shift next goes on finely from here.
        dragStartMouse = e.position;
        // The anchor takes what the parameters now hold, not the computed point.
        dragStartValue = parameterValues();
    }

    void Joystick::mouseUp (const juce::MouseEvent&)
    {
        endGesture();
    }

    void Joystick::mouseDoubleClick (const juce::MouseEvent&)
    {
        if (! isBound())
            return;

        // The framework sends the double-click after the second release, which has
        // closed the press's gesture: the centring is a gesture of its own then.
        // Should it come while a press is still open, it joins that one instead.
        if (gestureOpen)
        {
            // A click during an open press centres within that gesture, with no extra begin or
            // end.
            setBoth ({});
            return;
        }

        beginGesture();
        setBoth ({});
        endGesture();
    }

    //==============================================================================
    void Joystick::setRecorder (dv::JoystickRecorder* r)
    {
        recorder = r;

        recButton.setTooltip ("Record a gesture: press REC, move the joystick (recording starts with the first movement), press REC again. It then loops");
        playButton.setTooltip ("Play the recorded gesture as a loop. Moving the joystick takes over again");
        syncButton.setTooltip ("Sync: the loop is rounded to whole beats and follows the tempo and song position");

        // The buttons' on colours come from fixed palette slots, so they follow the theme in use
        // when this is called.
        const auto& p = palette();
        recButton.setColour (juce::TextButton::buttonOnColourId, p.slot (14));
        playButton.setColour (juce::TextButton::buttonOnColourId, p.slot (21));
        syncButton.setColour (juce::TextButton::buttonOnColourId, p.slot (16).darker (0.2f));

        for (auto* b : { &recButton, &playButton, &syncButton })
        {
            b->setClickingTogglesState (true);
            addAndMakeVisible (b);
        }

        // Each button publishes its toggle state to a recorder atomic with release order, to pair
        // with the recorder's acquiring loads. PLAY is sent as 1 or 0.
        recButton.onClick = [this]
        {
            if (recorder != nullptr)
                recorder->recordArmed.store (recButton.getToggleState(), std::memory_order_release);
        };
        playButton.onClick = [this]
        {
            if (recorder != nullptr)
                recorder->playRequest.store (playButton.getToggleState() ? 1 : 0, std::memory_order_release);
        };
        syncButton.onClick = [this]
        {
            if (recorder != nullptr)
                recorder->synced.store (syncButton.getToggleState(), std::memory_order_release);
        };

        // The path is sized to maxPathPoints here. copyRecording later trims it to the points
        // actually copied.
        recordedPath.assign ((size_t) maxPathPoints, {});
        // The buttons were added after any earlier layout, so they are placed now for the present
        // size.
        resized();
    }

    void Joystick::resized()
    {
        if (recorder == nullptr)
            return;

        const auto w = getWidth(), h = getHeight();
        // The strip is at most 26 px tall, and the buttons start 4 px below its top.
        const auto b = juce::jmin (h, buttonStrip);
        const auto y = h - b + 4, height = juce::jmax (b - 4, 0);
        // There are three columns with a 2 px margin each side. For example, w 200 gives c 66: REC
        // at x 2, PLAY at x 68 and SYNC at x 134, each 62 wide. SYNC takes any remainder.
        const auto c = w / 3;

        recButton.setBounds (2, y, juce::jmax (c - 4, 0), height);
        playButton.setBounds (c + 2, y, juce::jmax (c - 4, 0), height);
        syncButton.setBounds (2 * c + 2, y, juce::jmax (w - 2 * c - 4, 0), height);
    }

    //==============================================================================
    void Joystick::copyRecording()
    {
        // The path is restored to full size before filling, since the last copy may have shrunk
        // it.
        recordedPath.resize ((size_t) maxPathPoints);

        int n = 0;
        {
            // The recorder's points are read only while its spin lock is held. The lock is
            // released before the repaint.
            const juce::SpinLock::ScopedLockType hold (recorder->lock);

            const auto available = (int) recorder->points.size();
            // The published count is clamped to the storage that exists, so a count beyond the
            // buffer cannot index past it.
            const auto count = juce::jlimit (0, available, recorder->pointCount.load (std::memory_order_acquire));
            n = juce::jmin (maxPathPoints, count);

            // Spread over the whole take, always keeping its first and last points.
            for (int i = 0; i < n; ++i)
            {
                // Indices are spaced evenly over the take using a 64-bit product. For example,
                // count 1000 and n 256 give i 1 → 3 and i 255 → 999. The case n == 1 avoids
                // dividing by zero.
                const auto source = n == 1 ? 0 : (int) ((juce::int64) i * (count - 1) / (n - 1));
                const auto& point = recorder->points[(size_t) source];
                recordedPath[(size_t) i] = { point.x, point.y };
            }
        }

        // The path is trimmed to the copied points, and is empty when nothing was recorded.
        recordedPath.resize ((size_t) n);
        repaint();
    }

    void Joystick::restingChanged()
    {
        restOrCatchUp (*this, *this, framePeriodMs);
    }

    void Joystick::timerCallback()
    {
        // Unbound and not playing, now equals position, so the trail only drains.
        auto now = isBound() ? parameterValues() : position;

        if (recorder != nullptr)
        {
            const auto armed = recorder->recordArmed.load (std::memory_order_acquire);
            const auto recording = recorder->recording.load (std::memory_order_acquire);
            const auto playing = recorder->playing.load (std::memory_order_acquire);

            // The buttons mirror the recorder without notification, so their onClick handlers do
            // not write back. REC stays lit while armed or recording.
            recButton.setToggleState (armed || recording, juce::dontSendNotification);
            playButton.setToggleState (playing, juce::dontSendNotification);
            syncButton.setToggleState (recorder->synced.load (std::memory_order_acquire), juce::dontSendNotification);
            // PLAY is usable only once at least two points are recorded.
            playButton.setEnabled (recorder->pointCount.load (std::memory_order_acquire) > 1);

            // While the loop plays, its position replaces the parameter values for drawing.
            if (playing)
                now = { recorder->playX.load (std::memory_order_acquire), recorder->playY.load (std::memory_order_acquire) };

            const auto revision = recorder->revision.load (std::memory_order_acquire);

            if (revision != lastRevision)
            {
                lastRevision = revision;
                copyRecording();
            }
        }

        // With no movement, one trail point is dropped per tick until the trail is empty, and then
        // repainting stops. A full trail of 14 fades in about 0.46 s.
        if (now == position)
        {
            if (trail.empty())
                return;

            trail.pop_back();
        }
        else
        {
            // The previous position goes to the front, so the trail runs from newest to oldest and
            // is capped at maxTrail.
            trail.push_front (position);
            position = now;

            while (trail.size() > (size_t) maxTrail)
                trail.pop_back();
        }

        repaint();
    }

    //==============================================================================
    void Joystick::paint (juce::Graphics& g)
    {
        const auto& p = palette();
        const auto geo = geometry();
        const auto plate = juce::Rectangle<float> (geo.plateX, geo.plateY, geo.plateSide, geo.plateSide);

        g.setColour (p.slot (2));
        g.fillRoundedRectangle (plate, 8.0f);
        g.setColour (p.slot (3));
        // The outline is inset half a pixel so the 1 px stroke falls on whole pixels.
        g.drawRoundedRectangle (geo.plateX + 0.5f, geo.plateY + 0.5f, juce::jmax (geo.plateSide - 1.0f, 0.0f),
                                juce::jmax (geo.plateSide - 1.0f, 0.0f), 8.0f, 1.0f);

        const auto r = geo.travel;

        if (r > 0.0f)
        {
            // Five lines each way mark the quarters. The middle pair (i == 2) is stronger (alpha
            // 0x73 against 0x2e), and the int casts snap each line to a pixel.
            for (int i = 0; i <= 4; ++i)
            {
                g.setColour (p.slot (8).withAlpha ((juce::uint8) (i == 2 ? 0x73 : 0x2e)));
                g.fillRect ((float) (int) (geo.travelLeft + r * (float) i / 4.0f), geo.travelTop, 1.0f, r);
                g.fillRect (geo.travelLeft, (float) (int) (geo.travelTop + r * (float) i / 4.0f), r, 1.0f);
            }
        }

        // The ball and its marks stand out from the plate; the light theme's deep rose is lifted for it.
        const auto perform = withContrast (p.slot (21), p.slot (2), 3.0f);

        // The recorded gesture is drawn from two points up, and is stronger while playing.
        if (recorder != nullptr && recordedPath.size() >= 2)
        {
            juce::Path gesture;
            gesture.startNewSubPath (geo.toScreen (recordedPath.front()));

            for (size_t i = 1; i < recordedPath.size(); ++i)
                gesture.lineTo (geo.toScreen (recordedPath[i]));

            const auto playing = recorder->playing.load (std::memory_order_acquire);
            g.setColour (perform.withAlpha ((juce::uint8) (playing ? 0x73 : 0x33)));
            g.strokePath (gesture, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        // The dots fade by 0.8 per step from 0.35, giving 0.35, 0.28, 0.224 and so on, oldest
        // faintest.
        auto opacity = 0.35f;

        for (const auto& point : trail)
        {
            g.setColour (perform.withAlpha (opacity));
            g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (geo.toScreen (point)));
            opacity *= 0.8f;
        }

        // The order is: stick from the centre, then a faint 30 px halo, then the 18 px ball with a
        // radial gradient whose light side is up and to the left.
        const auto ball = geo.toScreen (position);

        g.setColour (perform.withAlpha ((juce::uint8) 0x59));
        g.drawLine ({ geo.centre(), ball }, 2.0f);

        g.setColour (perform.withAlpha ((juce::uint8) 0x40));
        g.fillEllipse (juce::Rectangle<float> (30.0f, 30.0f).withCentre (ball));

        g.setGradientFill (juce::ColourGradient (perform.brighter (0.6f), ball.x - 4.0f, ball.y - 5.0f,
                                                 perform.darker (0.5f), ball.x + 6.0f, ball.y + 7.0f, true));
        g.fillEllipse (juce::Rectangle<float> (18.0f, 18.0f).withCentre (ball));

        const auto readout = readoutLayout();
        const auto xText = readoutText (position.x, false), yText = readoutText (position.y, true);
        g.setColour (p.slot (8));
        g.setFont (readout.font);

        // Split, X is set left and Y right. Otherwise both go on one line that may end in an
        // ellipsis.
        if (readout.split)
        {
            g.drawText (xText, readout.strip, juce::Justification::centredLeft, false);
            g.drawText (yText, readout.strip, juce::Justification::centredRight, false);
        }
        else
        {
            g.drawText (xText + "   " + yText, readout.strip, juce::Justification::centredLeft, true);
        }
    }
}
