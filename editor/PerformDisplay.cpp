/*
 * Feeds the Perform page's screen from the processor on a 33 ms timer. Each visible tick, update()
 * decays the seven lamp levels, reads the algorithm parameter and repaints only the strip when
 * something moved; paint() draws the lamps from those cached values alone. The scope pulls its
 * frames itself through readScopeFrame, which copies the processor's shared frame under its spin
 * lock and resamples it.
 */
#include "PerformDisplay.h"
#include "../engine/ModulationTables.h"
#include "../processor/KovraProcessor.h"

PerformDisplay::PerformDisplay (KovraProcessor& p)
    : processor (p),
      scope ([&p] (float* samples, int count) { return readScopeFrame (p, samples, count); }),
      algorithm (p.parameterTree.getRawParameterValue ("algorithm"))
{
    scope.setCaption ("one cycle, newest note");
    addAndMakeVisible (scope);
    startTimer (intervalMs);
}

PerformDisplay::~PerformDisplay()
{
    stopTimer();
}

void PerformDisplay::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto s = juce::jmin (h, stripHeight);
    strip = { 0, h - s, w, s };
    // The scope fills the space above the strip less an 8 px gap, and the gap shrinks so the
    // height never goes negative: at h = 200 the strip sits at y 156 and the scope is 148 px tall.
    scope.setBounds (0, 0, w, (h - s) - juce::jmin (h - s, 8));
}

void PerformDisplay::timerCallback()
{
    // Hidden, the lamps keep their levels; the first tick on screen catches up.
    // Whether the window can be seen at all is asked once for the whole panel.
    if (ui::isOnScreen (*this))
        update();
}

void PerformDisplay::restingChanged()
{
    ui::restOrCatchUp (*this, *this, intervalMs);
}

void PerformDisplay::update()
{
    bool changed = false;

    for (size_t i = 0; i < levels.size(); ++i)
    {
        auto v = processor.operatorLevels[i].load (std::memory_order_relaxed);
        if (! std::isfinite (v))
            v = 0.0f;

        // Without input a lamp falls to 0.8 of its last level each tick, so 0.5 goes to 0.4 and
        // then 0.32.
        auto s = juce::jmax (v, 0.8f * levels[i]);
        if (s < 0.003f)
            s = 0.0f;

        // The zero clause catches a lamp snapping dark by less than the threshold: 0.0035 decays
        // to 0.0028, is cut to 0, and differs by only 0.0035.
        changed = changed || std::abs (s - levels[i]) > 0.004f || (s == 0.0f && levels[i] != 0.0f);
        levels[i] = s;
    }

    // Out-of-table values are kept as they come and clamped where they are drawn.
    const auto raw = algorithm != nullptr ? algorithm->load (std::memory_order_relaxed) : 0.0f;
    // Clamping before the cast keeps the float inside int range; NaN or infinity reads as
    // algorithm 0.
    const auto a = std::isfinite (raw) ? (int) juce::jlimit (-1000.0f, 1000.0f, raw) : 0;

    if (a != shownAlgorithm)
    {
        shownAlgorithm = a;
        changed = true;
    }

    if (const auto area = strip.getIntersection (getLocalBounds()); changed && ! area.isEmpty())
        repaint (area);
}

void PerformDisplay::paint (juce::Graphics& g)
{
    const auto& p = ui::palette();
    const auto area = strip.toFloat();
    ui::drawScreen (g, area, 4.0f);

    const auto& algorithms = getAlgorithms();
    // Clamped so a stored algorithm outside the table still picks a row.
    const auto& carriers = algorithms[(size_t) juce::jlimit (0, (int) algorithms.size() - 1, shownAlgorithm)].carrier;
    const auto cw = area.getWidth() / 7.0f;
    const auto lamp = (float) lampSize;

    g.setFont (ui::fonts::engraved (13.0f, true));

    for (int i = 0; i < 7; ++i)
    {
        const auto f = area.getX() + cw * (float) i;
        const auto c = p.slot (carriers[i] != 0 ? 16 : 17);
        const auto u = juce::jlimit (0.0f, 1.0f, levels[(size_t) i]);
        // Centred in its column, then pushed right by 12% of the column width to leave room for
        // the label on its left.
        const auto lx = f + (cw - lamp) * 0.5f + cw * 0.12f;
        const auto ly = area.getY() + (area.getHeight() - lamp) * 0.5f;

        if (u > 0.0f)
        {
            // The halo reaches 5 px past the lamp on each side, and its alpha is at most 0.28 ×
            // 255, about 71, at full level.
            g.setColour (c.withAlpha ((juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, u * 0.28f) * 255.0f)));
            g.fillEllipse (lx - 5.0f, ly - 5.0f, lamp + 10.0f, lamp + 10.0f);
        }

        // The square root brightens low levels: a level of 0.25 already sits halfway between the
        // dim and the bright colour.
        g.setColour (c.withMultipliedBrightness (0.25f).interpolatedWith (c.brighter (0.3f), std::sqrt (u)));
        g.fillEllipse (lx, ly, lamp, lamp);

        // The label ends 6 px left of its lamp.
        g.setColour (p.slot (8));
        g.drawText ("OP " + juce::String (i + 1),
                    juce::Rectangle<float> (juce::jmin (lx - 6.0f, f), area.getY(),
                                            juce::jmax (lx - 6.0f - f, 0.0f), area.getHeight()),
                    juce::Justification::centredRight, true);
    }
}

int PerformDisplay::readScopeFrame (KovraProcessor& p, float* out, int n)
{
    const auto sequence = p.scopeSequence.load (std::memory_order_acquire);
    // scopeReadSequence holds the last sequence read, so the same frame is never handed out twice.
    if (n < 2 || sequence == p.scopeReadSequence)
        return 0;

    p.scopeReadSequence = sequence;

    // The lock is held for the copy alone: the audio thread only tries it and
    // skips a frame rather than wait.
    std::array<float, 512> frame;
    {
        const juce::SpinLock::ScopedLockType lock (p.scopeLock);
        frame = p.scopeSamples;
    }

    constexpr auto last = (int) frame.size() - 1;
    for (int i = 0; i < n; ++i)
    {
        const auto position = (float) i * (float) last / (float) (n - 1);
        // Capping k at 510 keeps k + 1 inside the frame; with n = 3 the positions are 0, 255.5 and
        // 511.
        const auto k = juce::jmin ((int) position, last - 1);
        const auto t = position - (float) k;
        // Weighted this way, both ends land on their samples exactly.
        out[i] = (1.0f - t) * frame[(size_t) k] + t * frame[(size_t) k + 1];
    }

    return n;
}
