/*
 * Paints the live source strip's thirteen small screens and drives its four LFO views and four
 * envelope views, all reading display values that the processor publishes. Rows 0 to 7 are child
 * views placed by resized; rows 8 to 20 are painted here from shownValues. A 33 ms timer reads
 * each of the 16 values through currentValue. Only when one moves past its threshold does it store
 * the value and repaint that row's screen, which paint then draws through paintRow. The views are
 * placed once 8 cells exist; the painted rows wait for all 21.
 */
#include "SourceDisplays.h"
#include "../editor/EnvelopeShapes.h"
#include "../processor/KovraProcessor.h"

namespace
{
    // Rows 0 to 3 hold the LFO views and rows 4 to 7 the envelope views, so painting starts at row
    // 8.
    constexpr int firstPaintedRow = 8;
    constexpr int firstPerformanceValue = 10;   // joystick X, Y and the macros
    constexpr int firstNoteValue = 6;           // velocity, release velocity, aftertouch, slide

    /** A value no row can show, so that the first tick paints every note row. */
    constexpr float neverShown = -9.0f;

    // Performance controls repaint on smaller moves than followers and note values.
    float threshold (int index) noexcept
    {
        return index >= firstPerformanceValue ? 0.005f : 0.01f;
    }

    float unit (float v) noexcept
    {
        return juce::jlimit (0.0f, 1.0f, v);
    }

    /** A level's colour as it shows on the dark glass, taken further from the glass
        where it would not stand out 3 : 1 (the light theme's dark inks). */
    juce::Colour onGlass (juce::Colour colour)
    {
        const auto glass = ui::palette().screenColour;
        return ui::withContrast (glass.overlaidWith (colour), glass, 3.0f);
    }
}

SourceDisplays::SourceDisplays (KovraProcessor& p)
    : processor (p)
{
    // Neither the strip nor its views take the mouse, so clicks and hovers reach the board
    // beneath.
    setInterceptsMouseClicks (false, false);

    for (int i = 0; i < numShownValues; ++i)
        shownValues[(size_t) i] = i < firstPerformanceValue ? neverShown : 0.0f;

    for (int n = 0; n < 4; ++n)
    {
        auto& view = lfoViews[(size_t) n];
        const auto* shape = processor.parameterTree.getRawParameterValue ("lfo" + juce::String (n + 1) + "shape");

        // Sample and hold draws from a random stream: the view shows a fixed staircase instead.
        view.shapeAt = [shape] (double phase)
        {
            const auto kind = (int) shape->load();

            if (kind == Lfo::sampleAndHold)
                return (float) std::sin (std::floor (4.0 * phase) * 2.3);

            return Lfo().atPhase (kind, phase);
        };
        view.shapeKey = [shape] { return (int) shape->load(); };
        view.liveValue = [this, n]() -> std::optional<float>
        {
            return processor.displayLfoValues[(size_t) n].load (std::memory_order_acquire);
        };
        addAndMakeVisible (view);
    }

    for (int n = 0; n < 4; ++n)
    {
        auto& display = envelopeDisplays[(size_t) n];
        display.setCurveColour (ui::palette().envelopeColour);
        display.shapeSource = [this, n]
        {
            // Rebuilt from the parameters and the current tempo on each call, so the drawn shape
            // follows tempo changes.
            return EnvelopeShapes::modEnvelope (processor.parameterTree, n, (double) processor.tempoTracker.bpm.load());
        };
        display.playheadSource = [this, n]() -> std::optional<ui::EnvelopePlayhead>
        {
            // No playhead while no voice sounds.
            if (! processor.displayVoiceActive.load (std::memory_order_acquire))
                return {};

            ui::EnvelopePlayhead playhead;
            playhead.sinceNoteOn = processor.displaySinceNoteOn.load (std::memory_order_acquire);
            playhead.sinceNoteOff = processor.displaySinceNoteOff.load (std::memory_order_acquire);
            playhead.level = processor.modEnvelopeLevels[(size_t) n].load (std::memory_order_acquire);
            return playhead;
        };
        addAndMakeVisible (display);
    }

    startTimer (intervalMs);
}

SourceDisplays::~SourceDisplays()
{
    stopTimer();
}

//==============================================================================
juce::Rectangle<float> SourceDisplays::displayArea (juce::Rectangle<float> cell) noexcept
{
    // A 20 px row gets 2.4 px at top and bottom, and any row of 25 px or more gets 3 px; width and
    // height floor at 0 for tiny cells.
    const auto pad = juce::jmin (0.12f * cell.getHeight(), 3.0f);
    return { cell.getX() + 2.0f, cell.getY() + pad,
             juce::jmax (cell.getWidth() - 4.0f, 0.0f), juce::jmax (cell.getHeight() - 2.0f * pad, 0.0f) };
}

juce::Rectangle<float> SourceDisplays::innerArea (juce::Rectangle<float> cell) noexcept
{
    const auto d = displayArea (cell);
    return { d.getX() + 3.0f, d.getY() + 3.0f, juce::jmax (d.getWidth() - 6.0f, 0.0f), juce::jmax (d.getHeight() - 6.0f, 0.0f) };
}

int SourceDisplays::rowOf (int index) noexcept
{
    // Followers share a row, two values each: indices 0 and 1 go to row 8, 4 and 5 to row 10. The
    // rest take a row each, index 6 (velocity) on row 11 up to index 15 on row 20.
    return index < firstNoteValue ? firstPaintedRow + index / 2 : index + 5;
}

float SourceDisplays::shownValue (int index) const noexcept
{
    return shownValues[(size_t) juce::jlimit (0, numShownValues - 1, index)];
}

float SourceDisplays::meterLevel (float peak) noexcept
{
    // The negated test also sends zero, negative and not-a-number peaks to 0.
    if (! (peak > 0.0f))
        return 0.0f;

    // A peak of 0.1 is -20 dB, shown as 40 / 60 = 0.667; anything at or below -60 dB shows 0.
    const auto decibels = juce::jmax (20.0f * std::log10 (peak), -60.0f);
    return juce::jlimit (0.0f, 1.0f, (decibels + 60.0f) / 60.0f);
}

float SourceDisplays::currentValue (int index) const noexcept
{
    constexpr auto acquire = std::memory_order_acquire;

    if (index < firstNoteValue)
    {
        const auto& detector = processor.followers[(size_t) (index / 2)].detector;
        // Even indices are a follower's input, turned into a meter level; odd ones are its output
        // level, passed through as read.
        return index % 2 == 0 ? meterLevel (detector.inputLevel.load (acquire)) : detector.outputLevel.load (acquire);
    }

    if (index >= firstPerformanceValue)
        return processor.liveControls[(size_t) (index - firstPerformanceValue)].load (std::memory_order_relaxed);

    if (! processor.displayVoiceActive.load (acquire))
        return -1.0f;

    switch (index)
    {
        case 6:  return processor.displayVelocity.load (acquire);
        case 7:  return processor.displayReleaseVelocity.load (acquire);
        case 8:  return processor.displayAftertouch.load (acquire);
        // Index 9, slide, is the only value that reaches the default.
        default: return processor.displaySlide.load (acquire);
    }
}

//==============================================================================
void SourceDisplays::resized()
{
    // The views need only the first eight cells.
    if (cells.size() < 8)
        return;

    for (int n = 0; n < 4; ++n)
    {
        lfoViews[(size_t) n].setBounds (displayArea (cells[(size_t) n]).getSmallestIntegerContainer());
        envelopeDisplays[(size_t) n].setBounds (displayArea (cells[(size_t) (4 + n)]).getSmallestIntegerContainer());
    }
}

void SourceDisplays::restingChanged()
{
    ui::restOrCatchUp (*this, *this, intervalMs);
}

void SourceDisplays::timerCallback()
{
    if ((int) cells.size() < numRows)
        return;

    for (int i = 0; i < numShownValues; ++i)
    {
        const auto v = currentValue (i);
        auto& shown = shownValues[(size_t) i];

        // A value that is not a number never passes the test, so it never shows.
        if (! (std::abs (v - shown) > threshold (i)))
            continue;

        shown = v;
        // The repaint reaches 2 px past the display and stays within the strip; a follower row can
        // be repainted twice in one tick, once per value.
        const auto area = displayArea (cells[(size_t) rowOf (i)]).expanded (2.0f)
                              .getSmallestIntegerContainer().getIntersection (getLocalBounds());

        if (area.isEmpty())
            continue;

        repaint (area);

        if (repaintedForTest != nullptr)
            repaintedForTest (area);
    }
}

void SourceDisplays::paint (juce::Graphics& g)
{
    if ((int) cells.size() < numRows)
        return;

    for (int row = firstPaintedRow; row < numRows; ++row)
    {
        const auto cell = cells[(size_t) row];
        const auto display = displayArea (cell);

        // Rows outside the area being repainted are skipped, so one moving value costs one screen.
        if (! g.clipRegionIntersects (display.getSmallestIntegerContainer()))
            continue;

        ui::drawScreen (g, display, 2.5f);

        // Each row's first shown value; a follower row shows two.
        const auto index = row < firstPaintedRow + 3 ? 2 * (row - firstPaintedRow) : row - 5;
        // Rows 8, 9 and 10 give 0, 2 and 4, the inverse of rowOf; row 11 gives 6 and row 20 gives
        // 15.
        paintRow (g, index, cell);
    }
}

void SourceDisplays::paintRow (juce::Graphics& g, int index, juce::Rectangle<float> cell) const
{
    const auto& p = ui::palette();
    const auto inner = innerArea (cell);
    const auto ix = inner.getX(), iy = inner.getY(), iw = inner.getWidth(), ih = inner.getHeight();
    const auto v = shownValues[(size_t) index];
    const auto dim = p.performColour.withAlpha ((juce::uint8) 0x59);

    if (index < firstNoteValue)
    {
        const auto input = unit (v), output = unit (shownValues[(size_t) index + 1]);
        // Two bars share the height around a gap of up to 2 px: with ih = 12 each bar is 5 px; on
        // very short areas the heights floor at 0.
        const auto barHeight = juce::jmin (ih, (ih - 2.0f) / 2.0f);
        const auto gap = juce::jmin (ih - barHeight, 2.0f);
        const juce::Rectangle<float> inputBar (ix, iy, iw, juce::jmax (barHeight, 0.0f));
        const juce::Rectangle<float> outputBar (ix, iy + barHeight + gap, iw, juce::jmax (ih - barHeight - gap, 0.0f));

        // With LED meters the palette draws ladders in place of the plain bars below.
        if (p.ledMeters)
        {
            ui::drawLedLadder (g, inputBar, input, p.followerColour, true, 4.0f);
            ui::drawLedLadder (g, outputBar, output, p.followerColour, false, 4.0f);
            return;
        }

        g.setColour (onGlass (p.textColour.withAlpha ((juce::uint8) 0x73)));
        g.fillRect (inputBar.withWidth (iw * input));
        g.setColour (onGlass (p.followerColour));
        g.fillRect (outputBar.withWidth (iw * output));
        return;
    }

    if (index == firstNoteValue)
    {
        // Velocity: a rising wedge, lit from the left as far as the note's velocity.
        juce::Path wedge;
        wedge.addTriangle (ix, iy + ih, ix + iw, iy + ih, ix + iw, iy);
        g.setColour (dim);
        g.fillPath (wedge);

        // The -1 of an idle voice leaves only the dim wedge.
        if (v >= 0.0f)
        {
            // The saved state restores the clip after the lit part, so later drawing is not
            // limited to it.
            juce::Graphics::ScopedSaveState state (g);
            juce::Path lit;
            lit.addRectangle (ix, iy, iw * juce::jmin (v, 1.0f), ih);
            g.reduceClipRegion (lit);
            g.setColour (onGlass (p.performColour));
            g.fillPath (wedge);
        }

        return;
    }

    // The remaining rows share a dim 1 px outline.
    g.setColour (dim);
    g.drawRect (inner, 1.0f);
    g.setColour (onGlass (p.performColour));

    if (index == firstPerformanceValue || index == firstPerformanceValue + 1)
    {
        // The joystick: a bar from the centre to either side, and the centre tick.
        const auto centre = ix + iw / 2.0f;
        // With iw = 40 and v = -0.5, end lies 10 px left of centre, giving a 10 px bar from there
        // to the centre.
        const auto end = centre + iw / 2.0f * juce::jlimit (-1.0f, 1.0f, v);
        g.fillRect (juce::Rectangle<float> (juce::jmin (centre, end), iy, std::abs (end - centre), ih));
        g.fillRect (juce::Rectangle<float> (centre - 0.5f, iy, 1.0f, ih));
        return;
    }

    // Release velocity, aftertouch, slide and the macros fill from the left; -1 or 0 leaves just
    // the outline.
    if (v > 0.0f)
        g.fillRect (juce::Rectangle<float> (ix, iy, iw * juce::jmin (v, 1.0f), ih));
}
