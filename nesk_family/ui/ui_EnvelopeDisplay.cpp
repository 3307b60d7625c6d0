/*
 * Draws an envelope shape as segments across a screen, with an optional repeated loop, a release
 * part, stage labels, a fading playhead trail and handles that edit parameters. update runs on a
 * timer while the display is visible and not resting. It pulls the shape and playhead from source
 * callbacks, makes their numbers finite, and lays the display out again only when the shape
 * changes. layOut turns stages into segments and anchors handles on them, and pointAt maps a
 * segment fraction to a curve point for both handles and painting. Hovered and dragged handles are
 * kept as grips so they survive each relayout. Every drag runs inside a host change gesture that
 * endDrag closes.
 */
namespace ui
{
    namespace
    {
        /** Levels are kept finite and within a generous range, so a wild value from a
            source can neither poison a path nor push it past what the rasteriser takes. */
        float envelopeLevel (float v) noexcept
        {
            // Infinite or NaN levels become 0; a level of 1e9 becomes 16.
            return std::isfinite (v) ? juce::jlimit (-16.0f, 16.0f, v) : 0.0f;
        }

        /** Bends likewise; far past ±1 every bend is a step already. */
        float envelopeBend (float v) noexcept
        {
            // A bend of 1000 becomes 100, which with k = 6 |c| is already a step.
            return std::isfinite (v) ? juce::jlimit (-100.0f, 100.0f, v) : 0.0f;
        }

        /** The shape as the display works with it: nothing that is not a number. */
        EnvelopeShape finiteShape (EnvelopeShape s)
        {
            for (auto& stage : s.stages)
            {
                stage.time = std::isfinite (stage.time) ? stage.time : 0.0f;
                stage.level = envelopeLevel (stage.level);

                // An absent curve stays absent, so the stage keeps using the shape's shared
                // curvature.
                if (stage.curve.has_value())
                    stage.curve = envelopeBend (*stage.curve);
            }

            s.startLevel = envelopeLevel (s.startLevel);
            s.curvature = envelopeBend (s.curvature);
            return s;
        }

        EnvelopePlayhead finitePlayhead (EnvelopePlayhead p)
        {
            if (! std::isfinite (p.sinceNoteOn))   p.sinceNoteOn = 0.0;
            // A negative sinceNoteOff means no note-off; headPoint reads it as still held.
            if (! std::isfinite (p.sinceNoteOff))  p.sinceNoteOff = -1.0;
            return p;
        }

        /** The end of the held part: releaseIndex within the stages, or all of them. */
        int heldEnd (const EnvelopeShape& s) noexcept
        {
            const auto n = (int) s.stages.size();
            // A negative releaseIndex means there is no release part. An index past the end is
            // clamped, so with 4 stages a releaseIndex of 9 holds all 4.
            return s.releaseIndex >= 0 ? juce::jmin (s.releaseIndex, n) : n;
        }

        /** A loop is drawn and followed only when it starts inside the held part. */
        bool hasLoop (const EnvelopeShape& s) noexcept
        {
            return s.loopStart >= 0 && s.loopStart < heldEnd (s);
        }

        /** Fast start for positive k: 0 at t = 0, 1 at t = 1. */
        float fastStart (float k, float t) noexcept
        {
            // Valid only for k > 0; k = 0 would divide 0 by 0, which is why callers check k first.
            // For example k = 6 and t = 0.5 give about 0.95.
            return (1.0f - std::exp (-k * t)) / (1.0f - std::exp (-k));
        }

        /** Slow start for positive k. Where e^k overflows the curve is a step at the
            end, which e^(k (t - 1)) follows without dividing infinities. */
        float slowStart (float k, float t) noexcept
        {
            // For k = 6 and t = 0.5 this gives about 0.047. A bend of 100 makes k = 600, where e^k
            // overflows a float and the fallback is used.
            const auto ek = std::exp (k);
            return std::isfinite (ek) ? (std::exp (k * t) - 1.0f) / (ek - 1.0f)
                                      : std::exp (k * (t - 1.0f));
        }

        constexpr const char* envelopeTooltip =
            "Drag the handles: stage ends sideways for their times, the sustain up / down, "
            "a diamond up / down to bend the attack (Shift = fine, double-click = default)";
    }

    EnvelopeDisplay::EnvelopeDisplay()
    {
        // The display ignores the mouse until setEditable(true) turns clicks on.
        setInterceptsMouseClicks (false, false);
    }

    EnvelopeDisplay::~EnvelopeDisplay()
    {
        // Stopping the timer first means no update runs while the display is being torn down.
        stopTimer();
        // A display taken down in mid-drag still closes the host's gesture.
        endDrag();
    }

    //==============================================================================
    EnvelopeDisplay::Geometry EnvelopeDisplay::geometry() const noexcept
    {
        // a is the height less a 4 px margin above and below, b is a band of up to 6 px for the
        // loop arrow, and r is the label row. For h = 100 with a loop and labels outside Vintage:
        // a = 92, b = 6, r = 18, top = 10, height = 68.
        const auto w = (float) getWidth(), h = (float) getHeight();
        const auto a = juce::jmax (h - 8.0f, 0.0f);
        const auto b = shape.loopStart >= 0 && h >= 30.0f ? juce::jmin (a, 6.0f) : 0.0f;
        const auto rowHeight = themeInUse == ThemeName::Vintage && textsShown ? 26.0f : 18.0f;
        const auto r = labelsShown ? juce::jmin (a - b, rowHeight) : 0.0f;

        Geometry g;
        g.loopBand = b;
        g.top = 4.0f + b;
        g.height = a - b - r;
        g.left = 5.0f;
        g.width = juce::jmax (w - 10.0f, 0.0f);
        return g;
    }

    void EnvelopeDisplay::setEditable (bool shouldBeEditable)
    {
        // Clicks, tooltip and drag state all follow this flag together.
        editable = shouldBeEditable;
        setInterceptsMouseClicks (shouldBeEditable, false);
        setTooltip (shouldBeEditable ? envelopeTooltip : "");

        // Turning editing off in mid-drag still closes the open gesture.
        if (! shouldBeEditable)
            endDrag();

        repaint();
    }

    void EnvelopeDisplay::setCurveColour (juce::Colour colour)
    {
        // An unchanged colour skips the repaint.
        if (colour == curveColour)
            return;

        curveColour = colour;
        repaint();
    }

    void EnvelopeDisplay::setLabelsShown (bool shown)
    {
        labelsShown = shown;
        // The label row changes the plot height, and handle positions are cached points, so the
        // layout must be rebuilt.
        layOut();
        repaint();
    }

    void EnvelopeDisplay::setTextsShown (bool shown)
    {
        textsShown = shown;
        layOut();
        repaint();
    }

    //==============================================================================
    void EnvelopeDisplay::layOut()
    {
        // All three are reset first, so a shape with no stages leaves no segments, no release
        // marker and no handles.
        segments.clear();
        releaseX = -1.0f;
        handles.clear();

        const auto& stages = shape.stages;
        const auto n = (int) stages.size();

        if (n > 0)
        {
            // stage indexes the shape; released marks the release part; repeat marks the loop's
            // second drawing.
            struct Drawn { int stage; bool released, repeat; };

            const auto j = heldEnd (shape);
            std::vector<Drawn> order;
            // Held stages, the loop repeat and the released stages come to at most n + j entries,
            // which is never more than 2n.
            order.reserve ((size_t) (2 * n));

            for (int i = 0; i < j; ++i)
                order.push_back ({ i, false, false });

            if (hasLoop (shape))
                for (int i = shape.loopStart; i < j; ++i)
                    order.push_back ({ i, false, true });

            for (int i = j; i < n; ++i)
                order.push_back ({ i, true, false });

            // Widths follow the square roots of the stage times; a sustain takes 30 %
            // of the timed stages' weight, at least 0.35.
            const auto isSustain = [&] (const Drawn& d) { return stages[(size_t) d.stage].kind == EnvelopeShape::Stage::sustain; };
            float total = 0.0f;

            for (const auto& d : order)
                if (! isSustain (d))
                    total += std::sqrt (juce::jmax (stages[(size_t) d.stage].time, 0.0f));

            // For timed stages of 0.01, 0.25 and 1 s the square roots add to 1.6. A sustain then
            // weighs max(0.48, 0.35) = 0.48, about 23 % of the total of 2.08.
            const auto sustainWeight = juce::jmax (0.3f * total, 0.35f);

            for (const auto& d : order)
                if (isSustain (d))
                    total += sustainWeight;

            // The total is 0 only when there is no sustain and every time is 0 or less. Every
            // segment then gets zero width at the left instead of dividing by zero.
            if (total <= 0.0f)
                total = 1.0f;

            const auto g = geometry();
            auto x = g.left;
            auto level = shape.startLevel;

            for (const auto& d : order)
            {
                const auto& stage = stages[(size_t) d.stage];

                // releaseX marks the first released segment. With releaseFromFull the release is
                // drawn from level 1, not from where the held part ended.
                if (d.released && releaseX < 0.0f)
                {
                    releaseX = x;

                    if (shape.releaseFromFull)
                        level = 1.0f;
                }

                const auto weight = isSustain (d) ? sustainWeight : std::sqrt (juce::jmax (stage.time, 0.0f));
                Segment s;
                s.stage = d.stage;
                s.x0 = x;
                s.x1 = x + g.width * weight / total;
                s.startLevel = level;
                // Only ramps move the level; any other kind draws flat at the level it inherits.
                s.endLevel = stage.kind == EnvelopeShape::Stage::ramp ? stage.level : level;
                s.released = d.released;
                s.repeat = d.repeat;
                segments.push_back (s);

                level = s.endLevel;
                x = s.x1;
            }

            for (const auto& s : segments)
            {
                // Repeat drawings get no handles, so each stage's parameters have one handle each.
                if (s.repeat)
                    continue;

                const auto& stage = stages[(size_t) s.stage];

                // A sustain gets a vertical handle at its middle for its level, and a timed stage
                // gets a horizontal handle at its end for its time.
                if (stage.kind == EnvelopeShape::Stage::sustain)
                {
                    if (stage.levelParameter != nullptr)
                        handles.push_back ({ pointAt (s, 0.5f), stage.levelParameter, true, false });
                }
                else if (stage.timeParameter != nullptr)
                {
                    handles.push_back ({ pointAt (s, 1.0f), stage.timeParameter, false, false });
                }

                // A curve diamond goes at the middle, only on segments at least 18 px wide, and
                // sits on the same point as a sustain handle would.
                if (stage.curveParameter != nullptr && s.x1 - s.x0 >= 18.0f)
                    handles.push_back ({ pointAt (s, 0.5f), stage.curveParameter, true, true });
            }
        }

        // The handles are new: find the hovered and the dragged one again by what they move.
        hoveredHandle = hovered.parameter != nullptr ? indexOf (hovered) : -1;
        draggedHandle = dragged.parameter != nullptr ? indexOf (dragged) : -1;
    }

    juce::Point<float> EnvelopeDisplay::pointAt (const Segment& s, float t) const
    {
        const auto g = geometry();
        auto level = s.startLevel;

        // A segment whose stage index is out of range draws flat at its start level.
        if (const auto* stage = stageOf (s))
        {
            if (stage->kind == EnvelopeShape::Stage::ramp)
            {
                auto f = t;

                if (stage->curve.has_value())
                {
                    const auto c = *stage->curve;
                    // A positive bend starts fast and a negative one slow, with k = 6 |c|. A bend
                    // of 0.5 gives k = 3, and halfway along the rise reaches about 82 %.
                    const auto k = 6.0f * std::abs (c);

                    if (k > 0.0f)
                        f = c > 0.0f ? fastStart (k, t) : slowStart (k, t);
                }
                else
                {
                    // Without a bend of its own, a ramp uses the shape's curvature: 4 times it
                    // when rising and 8 times it when falling. A curvature of 0 or less draws a
                    // straight line.
                    const auto k = (s.endLevel > s.startLevel ? 4.0f : 8.0f) * shape.curvature;

                    if (k > 0.0f)
                        f = fastStart (k, t);
                }

                level = s.startLevel + (s.endLevel - s.startLevel) * f;
            }
        }

        return { s.x0 + t * (s.x1 - s.x0), g.yOf (level) };
    }

    //==============================================================================
    void EnvelopeDisplay::update()
    {
        // Nothing is pulled or repainted while any parent is hidden.
        if (! isVisibleBelowTopLevel (*this))
            return;

        if (shapeSource)
            setShape (finiteShape (shapeSource()));

        std::optional<EnvelopePlayhead> head;

        if (playheadSource)
            head = playheadSource();

        if (head.has_value())
        {
            movePlayhead (finitePlayhead (*head));
        }
        else if (playhead.has_value())
        {
            playhead.reset();
            trailCount = 0;
            repaint();
        }
    }

    void EnvelopeDisplay::setShape (EnvelopeShape newShape)
    {
        // Equal shapes skip layOut, so a steady shape costs only this comparison each tick.
        if (newShape == shape)
            return;

        shape = std::move (newShape);
        layOut();
        repaint();
    }

    void EnvelopeDisplay::movePlayhead (const EnvelopePlayhead& head)
    {
        playhead = head;

        // The playhead is stored even when there are no segments, but no trail point is made.
        if (segments.empty())
            return;

        const auto p = headPoint (head);

        // Moves of a quarter pixel or less add no trail point and no repaint, so a stalled head
        // keeps its trail.
        if (trailCount > 0 && p.getDistanceFrom (trail[0]) <= 0.25f)
            return;

        for (int i = trailLength - 1; i > 0; --i)
            trail[(size_t) i] = trail[(size_t) (i - 1)];

        trail[0] = p;
        // trail[0] is always the newest point; the count grows by one per move until it reaches
        // trailLength.
        trailCount = juce::jmin (trailCount, trailLength - 1) + 1;
        repaint();
    }

    juce::Point<float> EnvelopeDisplay::headPoint (const EnvelopePlayhead& head) const
    {
        const auto& stages = shape.stages;
        const auto j = heldEnd (shape);
        const auto looping = hasLoop (shape);
        // The head counts from note-off only when there is a release part to run on; otherwise it
        // keeps counting from note-on.
        const auto released = head.sinceNoteOff >= 0.0 && shape.releaseIndex >= 0;
        auto t = released ? head.sinceNoteOff : head.sinceNoteOn;
        auto parity = false;

        if (! released && looping)
        {
            double before = 0.0, loop = 0.0;

            for (int i = 0; i < shape.loopStart; ++i)
                before += stages[(size_t) i].time;

            for (int i = shape.loopStart; i < j; ++i)
                loop += stages[(size_t) i].time;

            // Odd passes of the loop run on its repeat drawing, even ones on the first.
            if (t > before && loop > 0.0)
            {
                // The time past the pre-loop stages is folded into one loop length. With before =
                // 0.1, loop = 0.5 and t = 1.25 there are 2 passes, so parity is even and t becomes
                // 0.25, 0.15 into the first drawing.
                const auto passes = std::floor ((t - before) / loop);
                parity = std::fmod (passes, 2.0) == 1.0;
                t = before + (t - before) - passes * loop;
            }
        }

        std::optional<float> x;

        for (const auto& s : segments)
        {
            if (s.released != released)
                continue;

            // Pre-loop segments always count. Loop segments count only on the drawing that matches
            // the parity, and without a loop every segment of the right part counts.
            if (! (s.repeat == parity || s.stage < shape.loopStart || ! looping))
                continue;

            const auto* stage = stageOf (s);

            if (stage == nullptr)
                continue;

            const auto width = (double) (s.x1 - s.x0);

            if (stage->kind == EnvelopeShape::Stage::sustain)
            {
                // The head creeps towards 90 % of the sustain with a time constant of 1.5 s.
                x = (float) (s.x0 + 0.9 * (1.0 - std::exp (-t / 1.5)) * width);
                break;
            }

            const auto T = (double) stage->time;

            if (t <= T)
            {
                // A stage of zero time puts the head at its end.
                x = (float) (s.x0 + (T > 0.0 ? t / T : 1.0) * width);
                break;
            }

            t -= T;
        }

        if (! x.has_value())
        {
            // A head past every matching stage rests at the last x1 of its part, or at the last
            // segment's end if no segment matches.
            x = segments.back().x1;

            for (const auto& s : segments)
                if (s.released == released)
                    x = s.x1;
        }

        // The height comes from the reported level, not from the drawn curve, so the dot shows the
        // actual output.
        return { *x, geometry().yOf (proportion (head.level)) };
    }

    //==============================================================================
    const EnvelopeShape::Stage* EnvelopeDisplay::stageOf (const Segment& s) const noexcept
    {
        // Returns null for an index outside the stages, which every caller checks before using the
        // stage.
        return juce::isPositiveAndBelow (s.stage, (int) shape.stages.size()) ? &shape.stages[(size_t) s.stage] : nullptr;
    }

    bool EnvelopeDisplay::isHandle (int index) const noexcept
    {
        return juce::isPositiveAndBelow (index, (int) handles.size());
    }

    EnvelopeDisplay::Grip EnvelopeDisplay::gripOf (int index) const noexcept
    {
        // An invalid index gives an empty grip whose null parameter callers treat as no handle.
        if (! isHandle (index))
            return {};

        const auto& h = handles[(size_t) index];
        return { h.parameter, h.vertical, h.diamond };
    }

    int EnvelopeDisplay::indexOf (const Grip& grip) const noexcept
    {
        // The first handle whose grip matches wins.
        for (size_t i = 0; i < handles.size(); ++i)
            if (grip.matches (handles[i]))
                return (int) i;

        return -1;
    }

    int EnvelopeDisplay::handleAt (juce::Point<float> position) const
    {
        int nearest = -1;
        // Only handles strictly closer than 9 px are found; the nearest wins, and the earlier one
        // wins a tie.
        auto best = 9.0f;

        for (size_t i = 0; i < handles.size(); ++i)
        {
            const auto distance = handles[i].position.getDistanceFrom (position);

            if (distance < best)
            {
                best = distance;
                nearest = (int) i;
            }
        }

        return nearest;
    }

    void EnvelopeDisplay::endDrag()
    {
        // dragged is cleared before the gesture ends, so a second call finds no parameter and does
        // nothing.
        if (auto* parameter = std::exchange (dragged, {}).parameter)
            parameter->endChangeGesture();

        draggedHandle = -1;
    }

    void EnvelopeDisplay::mouseMove (const juce::MouseEvent& e)
    {
        if (! editable)
            return;

        const auto h = handles.empty() ? -1 : handleAt (e.position);

        // Only a change of hovered handle sets the cursor and repaints.
        if (h == hoveredHandle)
            return;

        hoveredHandle = h;
        hovered = gripOf (h);

        if (! isHandle (h))
            setMouseCursor (juce::MouseCursor::NormalCursor);
        else
            setMouseCursor (handles[(size_t) h].vertical ? juce::MouseCursor::UpDownResizeCursor
                                                         : juce::MouseCursor::LeftRightResizeCursor);
        repaint();
    }

    void EnvelopeDisplay::mouseEnter (const juce::MouseEvent& e)
    {
        mouseOver = true;
        // Entering goes through mouseMove so a handle already under the pointer lights at once.
        mouseMove (e);
        repaint();
    }

    void EnvelopeDisplay::mouseExit (const juce::MouseEvent&)
    {
        mouseOver = false;
        hoveredHandle = -1;
        hovered = {};
        setMouseCursor (juce::MouseCursor::NormalCursor);
        repaint();
    }

    void EnvelopeDisplay::mouseDown (const juce::MouseEvent& e)
    {
        // A press that arrives while a drag is open first closes that drag's gesture.
        endDrag();

        if (! editable || handles.empty())
            return;

        const auto grip = gripOf (handleAt (e.position));
        auto* parameter = grip.parameter;

        if (parameter == nullptr)
            return;

        parameter->beginChangeGesture();

        // Alt-click resets the parameter to its default as one complete gesture, without starting
        // a drag.
        if (e.mods.isAltDown())
        {
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
            parameter->endChangeGesture();
            return;
        }

        dragged = grip;
        draggedHandle = indexOf (grip);
        // The drag works from the value and position at the press, so each move is measured from
        // there and not added up step by step.
        dragStartValue = parameter->getValue();
        dragStartPosition = e.position;
        dragFine = e.mods.isShiftDown();
        repaint();
    }

    void EnvelopeDisplay::mouseDrag (const juce::MouseEvent& e)
    {
        auto* parameter = dragged.parameter;

        if (parameter == nullptr)
            return;

        // Pressing or releasing Shift anchors the drag again where it stands.
        if (e.mods.isShiftDown() != dragFine)
        {
            dragFine = e.mods.isShiftDown();
            dragStartValue = parameter->getValue();
            dragStartPosition = e.position;
        }

        // Diamonds move the whole range per 120 px up, vertical handles per plot height (at least
        // 10 px), and time handles per 160 px right. A time at 0.3 dragged 16 px right becomes
        // 0.4, or 0.31 with Shift.
        const auto moved = dragged.diamond ? (dragStartPosition.y - e.position.y) / 120.0f
                         : dragged.vertical ? (dragStartPosition.y - e.position.y) / juce::jmax (geometry().height, 10.0f)
                                            : (e.position.x - dragStartPosition.x) / 160.0f;

        parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, dragStartValue + moved * (dragFine ? 0.1f : 1.0f)));
        // Pulling the shape at once makes the handle follow the drag without waiting for the next
        // timer tick.
        update();
    }

    void EnvelopeDisplay::mouseUp (const juce::MouseEvent& e)
    {
        endDrag();
        // Re-runs hover detection so the cursor and highlight match the handle now under the
        // pointer.
        mouseMove (e);
        repaint();
    }

    void EnvelopeDisplay::mouseDoubleClick (const juce::MouseEvent& e)
    {
        if (! editable)
            return;

        auto* parameter = gripOf (handleAt (e.position)).parameter;

        if (parameter == nullptr)
            return;

        // The default is a gesture of its own, never one inside a drag.
        endDrag();
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
        parameter->endChangeGesture();
    }

    //==============================================================================
    void EnvelopeDisplay::visibilityChanged()
    {
        followVisibility();
    }

    void EnvelopeDisplay::restingChanged()
    {
        followVisibility();
    }

    void EnvelopeDisplay::followVisibility()
    {
        // The timer runs only while the display is visible and not resting; any other state stops
        // it.
        if (isVisible() && ! isResting (*this))
        {
            update();
            startTimer (intervalMs);
        }
        else
        {
            stopTimer();
        }
    }

    void EnvelopeDisplay::resized()
    {
        // Segment widths and handle points depend on the size, so every resize lays out again.
        layOut();
    }

    void EnvelopeDisplay::timerCallback()
    {
        update();
    }

    //==============================================================================
    void EnvelopeDisplay::paint (juce::Graphics& g)
    {
        const auto& p = palette();
        const auto geo = geometry();

        drawScreen (g, getLocalBounds().toFloat(), 3.0f);

        g.setColour (p.slot (12).withAlpha ((juce::uint8) 0x99));
        // A faint line at half the plot height.
        g.fillRect (juce::Rectangle<float> (geo.left, geo.top + geo.height / 2.0f, geo.width, 0.5f));

        if (segments.empty())
            return;

        paintCurve (g, geo);

        // The arrow runs from the end of the last held segment at or after loopStart back to the
        // start of the first. It spans both drawings of the loop and is drawn only if that is
        // wider than 12 px.
        if (shape.loopStart >= 0 && getHeight() >= 30)
        {
            std::optional<float> xa, xb;

            for (const auto& s : segments)
            {
                if (s.released || s.stage < shape.loopStart)
                    continue;

                if (! xa.has_value())
                    xa = s.x0;

                xb = s.x1;
            }

            if (xa.has_value() && *xb - *xa > 12.0f)
            {
                g.setColour (p.slot (8));
                g.drawArrow ({ *xb, geo.top - 4.0f, *xa + 1.0f, geo.top - 4.0f }, 1.0f, 5.0f, 5.0f);
            }
        }

        if (labelsShown)
            paintLabels (g);

        // Handles show only while the pointer is over the display or a drag is open.
        if (editable && (mouseOver || dragged.parameter != nullptr))
            paintHandles (g);

        paintReadout (g);
        paintPlayhead (g);
    }

    void EnvelopeDisplay::paintCurve (juce::Graphics& g, const Geometry& geo)
    {
        const auto& p = palette();
        const float boundaryDashes[] { 2.0f, 3.0f };

        g.setColour (p.slot (12).withAlpha ((juce::uint8) 0xcc));

        // A dashed boundary marks the start of each segment after the first.
        for (size_t i = 1; i < segments.size(); ++i)
            g.drawDashedLine ({ segments[i].x0, geo.top, segments[i].x0, geo.top + geo.height },
                              boundaryDashes, 2, 0.8f);

        juce::Path held, release;

        // The held and released parts are separate paths. A later segment joins its predecessor
        // with a line, so a release from full shows a jump up at the release.
        for (const auto& s : segments)
        {
            auto& path = s.released ? release : held;
            const auto start = pointAt (s, 0.0f);

            if (path.isEmpty())
                path.startNewSubPath (start);
            else
                path.lineTo (start);

            const auto* stage = stageOf (s);
            // Ramps are sampled at 20 steps and every other kind is a single straight step.
            const auto steps = stage != nullptr && stage->kind == EnvelopeShape::Stage::ramp ? 20 : 1;

            for (int i = 1; i <= steps; ++i)
                path.lineTo (pointAt (s, (float) i / (float) steps));
        }

        // The area closes the path down to the plot's bottom between the path's own leftmost and
        // rightmost points.
        const auto fillUnder = [&] (const juce::Path& path)
        {
            if (path.isEmpty())
                return;

            const auto bounds = path.getBounds();
            auto area = path;
            area.lineTo (bounds.getRight(), geo.top + geo.height);
            area.lineTo (bounds.getX(), geo.top + geo.height);
            area.closeSubPath();
            g.setColour (curveColour.withAlpha ((juce::uint8) 0x29));
            g.fillPath (area);
        };

        fillUnder (held);

        // A release drawn from full is dashed and left unfilled.
        if (! shape.releaseFromFull)
            fillUnder (release);

        const juce::PathStrokeType solid (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        g.setColour (curveColour);
        g.strokePath (held, solid);

        if (shape.releaseFromFull)
        {
            const float dashes[] { 4.0f, 3.0f };
            juce::Path dashed;
            juce::PathStrokeType (1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
                .createDashedStroke (dashed, release, dashes, 2);
            g.fillPath (dashed);
        }
        else
        {
            g.strokePath (release, solid);
        }

        if (releaseX >= 0.0f)
        {
            g.setColour (p.slot (8).withAlpha ((juce::uint8) 0xb2));
            g.fillRect (juce::Rectangle<float> (releaseX - 0.5f, geo.top, 1.0f, geo.height));
        }
    }

    juce::Font EnvelopeDisplay::stageNameFont()
    {
        return fonts::engraved (themeInUse == ThemeName::Vintage ? 13.0f : 10.5f, true);
    }

    std::vector<EnvelopeDisplay::StageLabel> EnvelopeDisplay::stageLabels() const
    {
        std::vector<StageLabel> labels;

        if (! labelsShown)
            return labels;

        const auto geo = geometry();
        const auto top = geo.top + geo.height + 2.0f;
        const auto rowHeight = juce::jmax ((float) getHeight() - top, 0.0f);
        const auto nameFont = stageNameFont();
        bool anyText = false;

        for (size_t i = 0; i < segments.size(); ++i)
        {
            const auto& s = segments[i];
            const auto width = s.x1 - s.x0;
            const auto* stage = stageOf (s);

            // Repeat drawings, segments under 12 px and stages that are missing or unnamed get no
            // label.
            if (s.repeat || width < 12.0f || stage == nullptr || stage->name.isEmpty())
                continue;

            // A name that does not fit is left out, never cut short.
            juce::GlyphArrangement whole, fitted;
            whole.addLineOfText (nameFont, stage->name, 0.0f, 0.0f);
            fitted.addCurtailedLineOfText (nameFont, stage->name, 0.0f, 0.0f, width, false);

            // Comparing glyph counts with the width-curtailed layout detects a name that would be
            // cut short.
            if (fitted.getNumGlyphs() < whole.getNumGlyphs())
                continue;

            // A text is shown only when texts are on, the stage has one and the segment is wider
            // than 34 px.
            const auto withText = textsShown && stage->text.isNotEmpty() && width > 34.0f;
            anyText = anyText || withText;
            labels.push_back ({ i, { s.x0, top, width, rowHeight }, {}, withText });
        }

        // Once one stage prints its text under its name, every name moves up into the name
        // line, so that all names stand on one baseline whether or not a text follows.
        if (anyText)
        {
            // The name line is 15 px in Vintage and half the row otherwise; the text takes the
            // rest of the row below it.
            const auto nameHeight = juce::jmax (themeInUse == ThemeName::Vintage ? 15.0f : rowHeight / 2.0f, 0.0f);

            for (auto& label : labels)
            {
                const auto area = label.name;
                label.name = area.withHeight (nameHeight);

                if (label.withText)
                    label.text = { juce::roundToInt (area.getX()), juce::roundToInt (top + nameHeight), juce::roundToInt (area.getWidth()),
                                   juce::roundToInt (juce::jmax (rowHeight - nameHeight, 0.0f)) };
            }
        }

        return labels;
    }

    void EnvelopeDisplay::paintLabels (juce::Graphics& g)
    {
        const auto& p = palette();
        const auto nameFont = stageNameFont();
        const auto textFont = fonts::readout (fonts::smallestReadoutHeight, false);

        for (const auto& label : stageLabels())
        {
            // stageLabels keeps only segments whose stage exists, and segments are unchanged
            // within this paint.
            const auto& stage = *stageOf (segments[label.segment]);

            g.setColour (p.slot (8));
            g.setFont (nameFont);
            g.drawText (stage.name, label.name, juce::Justification::centred, true);

            if (label.withText)
            {
                g.setColour (p.slot (6).withAlpha ((juce::uint8) 0xd9));
                g.setFont (textFont);
                g.drawFittedText (stage.text, label.text, juce::Justification::centred, 1, 0.7f);
            }
        }
    }

    void EnvelopeDisplay::paintHandles (juce::Graphics& g)
    {
        const auto& p = palette();

        for (size_t i = 0; i < handles.size(); ++i)
        {
            const auto& handle = handles[i];
            // Hovered or dragged handles draw larger, thicker and in the highlight colour.
            const auto active = (int) i == hoveredHandle || (int) i == draggedHandle;
            const auto size = active ? 9.0f : 6.0f;
            const auto outline = active ? p.slot (7) : curveColour.brighter (0.4f);
            const auto thickness = active ? 1.6f : 1.2f;
            const auto c = handle.position;

            if (handle.diamond)
            {
                // The diamond reaches one pixel past half its size, so it matches the discs'
                // visual weight.
                const auto r = size / 2.0f + 1.0f;
                juce::Path diamond;
                diamond.startNewSubPath (c.x, c.y - r);
                diamond.lineTo (c.x + r, c.y);
                diamond.lineTo (c.x, c.y + r);
                diamond.lineTo (c.x - r, c.y);
                diamond.closeSubPath();

                g.setColour (p.slot (2));
                g.fillPath (diamond);
                g.setColour (outline);
                g.strokePath (diamond, juce::PathStrokeType (thickness, juce::PathStrokeType::mitered,
                                                             juce::PathStrokeType::butt));
            }
            else
            {
                const juce::Rectangle<float> disc (c.x - size / 2.0f, c.y - size / 2.0f, size, size);
                g.setColour (p.slot (2));
                g.fillEllipse (disc);
                g.setColour (outline);
                g.drawEllipse (disc, thickness);
            }
        }
    }

    void EnvelopeDisplay::paintReadout (juce::Graphics& g)
    {
        // The value is shown only during a drag whose handle still exists after relayout.
        if (dragged.parameter == nullptr || ! isHandle (draggedHandle))
            return;

        const auto& p = palette();
        const auto vintage = themeInUse == ThemeName::Vintage;
        const auto& handle = handles[(size_t) draggedHandle];
        const auto text = handle.parameter->getCurrentValueAsText();
        const auto font = readoutFont();
        const auto box = readoutBox (handle.position, font.getStringWidthFloat (text));

        if (vintage)
        {
            const auto bezel = box.expanded (1.0f);
            // Vintage shows the value in an unlit LCD whose bezel sits one pixel outside the box.
            const auto glass = drawLcd (g, bezel.withSize (juce::jmax (bezel.getWidth(), 0.0f),
                                                           juce::jmax (bezel.getHeight(), 0.0f)), false);
            drawLcdText (g, text, glass, font, juce::Justification::centred, 0.7f, 1.0f, false);
            return;
        }

        g.setColour (p.slot (2).withAlpha ((juce::uint8) 0xeb));
        g.fillRoundedRectangle (box, 3.0f);
        g.setColour (p.slot (6));
        g.setFont (font);
        g.drawText (text, box, juce::Justification::centred, true);
    }

    juce::Font EnvelopeDisplay::readoutFont()
    {
        return fonts::readout (themeInUse == ThemeName::Vintage ? 14.0f : 11.0f, true);
    }

    juce::Rectangle<float> EnvelopeDisplay::readoutBox (juce::Point<float> handle, float textWidth) const
    {
        const auto bw = textWidth + 10.0f;
        const auto mw = juce::jmax ((float) getWidth() - 2.0f, 0.0f);
        const auto mh = juce::jmax ((float) getHeight() - 2.0f, 0.0f);
        const auto bx = handle.x - bw / 2.0f;
        // The box is the text width plus 10 px, centred on the handle and kept within 1 px of the
        // left and right edges.
        const auto x = bx < 1.0f ? 1.0f : juce::jmin (bx, juce::jmax (mw - bw, 0.0f) + 1.0f);

        // 22 px above the handle (a pixel more for Vintage's LCD bezel); a handle too near the
        // top (an attack's peak) has its value below it instead, as far clear, rather than
        // pushed down over it.
        const auto clear = themeInUse == ThemeName::Vintage ? 7.0f : 6.0f;
        const auto above = handle.y - 16.0f - clear;
        // For a handle at y = 30 outside Vintage the box goes at 8, ending 6 px above it. A handle
        // at y = 10 would need -12, so the box goes at 16, 6 px below.
        const auto by = above >= 1.0f ? above : handle.y + clear;
        const auto y = juce::jmin (by, juce::jmax (mh - 16.0f, 0.0f) + 1.0f);

        return { x, juce::jmax (y, 1.0f), juce::jmin (mw, bw), juce::jmin (mh, 16.0f) };
    }

    void EnvelopeDisplay::paintPlayhead (juce::Graphics& g)
    {
        if (! playhead.has_value() || trailCount < 1)
            return;

        const auto disc = [&g] (juce::Point<float> centre, float diameter)
        {
            g.fillEllipse (centre.x - diameter / 2.0f, centre.y - diameter / 2.0f, diameter, diameter);
        };

        const auto dot = curveColour.brighter (0.5f);

        // Older points fade with age: point 1 at about 0.32 opacity and point 9 at about 0.04.
        for (int k = juce::jmin (trailCount, trailLength) - 1; k >= 1; --k)
        {
            g.setColour (dot.withAlpha ((1.0f - (float) k / 10.0f) * 0.35f));
            disc (trail[(size_t) k], 4.0f);
        }

        // The head is 0.3 of the height, clamped to 6..12 px, so a 30 px display gets a 9 px glow
        // with a 4.5 px core.
        const auto d = juce::jlimit (6.0f, 12.0f, 0.3f * (float) getHeight());
        g.setColour (curveColour.brighter (0.4f).withAlpha ((juce::uint8) 0x59));
        disc (trail[0], d);
        g.setColour (curveColour.brighter (0.9f));
        disc (trail[0], d / 2.0f);
    }
}
