/*
 * Draws the routing of one seven-operator algorithm: numbered boxes in rows by how far each
 * operator is from the output, links from each modulator to its targets, carriers down to an OUT
 * bar, and feedback loops. paint draws a rounded look on a raised ground, or hands over to
 * paintPrinted for the Vintage theme, which draws a one-ink printed look from getPrintedLayout.
 * Both looks take rows from depthsOf and spread each row across with placeColumns, differing only
 * in the RowRules they pass. The algorithm index is clamped into the table, and operator 7's loop
 * is drawn whatever its flag.
 */
#include "AlgorithmDiagram.h"
#include "../engine/ModulationTables.h"

namespace
{
    using Positions = std::array<float, 7>;

    // The index is clamped to [0, size - 1], so an out-of-range value shows the first or last
    // algorithm.
    const Algorithm& algorithmAt (int index)
    {
        const auto& all = getAlgorithms();
        return all[(size_t) juce::jlimit (0, (int) all.size() - 1, index)];
    }

    /** Each operator's row: carriers and operator 1 at the bottom, a modulator one
        row above the highest operator it modulates. */
    struct Depths
    {
        std::array<int, 7> of {};
        int deepest = 0;
    };

    // One pass upward from operator 2 works because a modulator only reaches lower-numbered
    // operators (t < k), so every target's row is final before its modulator is met. Carriers, and
    // operator 1, which is never visited, stay in row 0. For example, with 3 → 2 → 1 and 1 the
    // only carrier, 2 gets row 1, 3 gets row 2, and deepest is 2.
    Depths depthsOf (const Algorithm& a)
    {
        Depths d;

        for (int k = 1; k < 7; ++k)
        {
            if (a.carrier[k] != 0)
                continue;

            for (int t = 0; t < k; ++t)
                if (a.connects[k][t] != 0)
                    d.of[(size_t) k] = std::max (d.of[(size_t) k], d.of[(size_t) t] + 1);

            d.deepest = std::max (d.deepest, d.of[(size_t) k]);
        }

        return d;
    }

    /** How one look spreads its rows. */
    struct RowRules
    {
        // pitch is the least distance between two centres in a row; the bounds limit the first and
        // last centres.
        float pitch, leftBound, rightBound;
        /** Row 0 spreads evenly over [origin, origin + span]. */
        float origin, span;
        /** How far each row stands left of the mean of its targets. */
        float stagger;
        // When set, final centres are truncated to whole pixels; the printed look asks for this.
        bool wholePixels;
    };

    /** The box centres across, row by row from the bottom: each box as near as it
        may to where it wants to be, no two closer than the pitch, the row moved
        back towards its wants as far as the bounds allow (the right bound winning). */
    Positions placeColumns (const Algorithm& a, const Depths& depths, const RowRules& rules)
    {
        Positions x {};

        // Rows go bottom up so that every target of a modulator, lying in a lower row, already has
        // its x when the modulator's want is worked out.
        for (int row = 0; row <= depths.deepest; ++row)
        {
            std::array<int, 7> ops {};
            int n = 0;

            for (int k = 0; k < 7; ++k)
                if (depths.of[(size_t) k] == row)
                    ops[(size_t) n++] = k;

            if (n == 0)
                continue;

            Positions want {};

            for (int j = 0; j < n; ++j)
            {
                const auto k = ops[(size_t) j];

                if (row == 0)
                {
                    // Row 0 puts n boxes at the middles of n equal slots. For example, origin 8,
                    // span 100 and n = 2 give centres 33 and 83.
                    want[(size_t) k] = rules.origin + rules.span * ((float) j + 0.5f) / (float) n;
                    continue;
                }

                float sum = 0.0f;
                int targets = 0;

                for (int c = 0; c < k; ++c)
                    if (a.connects[k][c] != 0)
                    {
                        sum += x[(size_t) c];
                        ++targets;
                    }

                // A modulator wants the mean x of its targets, less the stagger; with no targets
                // it falls back to the origin.
                want[(size_t) k] = (targets > 0 ? sum / (float) targets : rules.origin) - rules.stagger;
            }

            // Boxes are sorted by want, and the stable sort keeps operator order among equal
            // wants.
            std::stable_sort (ops.begin(), ops.begin() + n,
                              [&want] (int p, int q) { return want[(size_t) p] < want[(size_t) q]; });

            Positions p {};
            float drift = 0.0f;

            for (int j = 0; j < n; ++j)
            {
                const auto k = (size_t) ops[(size_t) j];
                // Going left to right, each box sits at its want or one pitch right of its
                // neighbour, whichever lies further right. So every term of drift is zero or
                // negative.
                p[k] = j == 0 ? want[k] : std::max (p[(size_t) ops[(size_t) j - 1]] + rules.pitch, want[k]);
                drift += want[k] - p[k];
            }

            const auto first = p[(size_t) ops[0]], last = p[(size_t) ops[(size_t) n - 1]];
            // The row moves left by the mean push, but never so far that the first box passes
            // leftBound. The outer min then enforces rightBound even over that. For example, pitch
            // 30 and two wants of 50 give 50 and 80, drift -30, shift -15, then 35 and 65.
            const auto shift = std::min (std::max (drift / (float) n, rules.leftBound - first), rules.rightBound - last);

            for (int j = 0; j < n; ++j)
            {
                const auto k = (size_t) ops[(size_t) j];
                x[k] = rules.wholePixels ? std::trunc (p[k] + shift) : p[k] + shift;
            }
        }

        return x;
    }

    /** The number's colour on a box: the panel colour, unless it would not stand
        out well enough (the light Panel theme's boxes are mid-tones), in which case
        the palette's black or white, whichever stands out more. */
    juce::Colour digitColourOn (juce::Colour box, const ui::Palette& palette)
    {
        if (ui::contrastRatio (palette.windowColour, box) >= 4.5f)
            return palette.windowColour;

        // When both ratios are equal, the shadow colour is used.
        return ui::contrastRatio (palette.shadowColour, box) >= ui::contrastRatio (palette.highlightColour, box) ? palette.shadowColour
                                                                                                : palette.highlightColour;
    }

    juce::Colour boxColour (const Algorithm& a, int k, const ui::Palette& palette)
    {
        return a.carrier[k] != 0 ? palette.carrierColour : palette.modulatorColour;
    }

    void strokeWire (juce::Graphics& g, const juce::Path& path, float width)
    {
        g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    bool hasLoop (const bool (&feedback)[7], int k)
    {
        // Operator 7's feedback is always wired; only its amount changes.
        return k == 6 || feedback[k];
    }
}

AlgorithmDiagram::AlgorithmDiagram() = default;
AlgorithmDiagram::~AlgorithmDiagram() = default;

// Layout of the rounded look: an 8 px margin, an OUT bar up to 12 px tall at the bottom, a gap of
// up to 6 px above it, and the rest split into deepest + 1 equal rows. For example, height 140
// gives inner 124, rest 112, rows 106, and three rows of about 35.3 px.
void AlgorithmDiagram::paint (juce::Graphics& g)
{
    if (ui::themeInUse == ui::ThemeName::Vintage)
    {
        paintPrinted (g);
        return;
    }

    const auto& palette = ui::palette();
    const auto& a = algorithmAt (algorithm);
    const auto depths = depthsOf (a);

    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto innerWidth = std::max (w - 16.0f, 0.0f), innerHeight = std::max (h - 16.0f, 0.0f);
    const auto outHeight = std::min (innerHeight, 12.0f);
    const auto outTop = innerHeight + 8.0f - outHeight;
    const auto rest = innerHeight - outHeight;
    const auto rowsHeight = rest - std::min (rest, 6.0f);
    const auto rowHeight = rowsHeight / (float) (depths.deepest + 1);

    // The box side is the least of 72% of a row, an 8.5th of the inner width, and 26 px;
    // arrowheads are 35% of it, at most 6 px.
    const auto box = juce::jmin (0.72f * rowHeight, innerWidth / 8.5f, 26.0f);
    const auto head = std::min (0.35f * box, 6.0f);
    // The pitch is the box plus a gap of 20% of it, at least 2 px. The bounds keep whole boxes
    // inside the margin, and row 0 spreads over the inner width from x = 8, with no stagger.
    const auto x = placeColumns (a, depths, { box + std::max (0.2f * box, 2.0f), 8.0f + box / 2.0f,
                                              innerWidth + 8.0f - box / 2.0f, 8.0f, innerWidth, 0.0f, false });
    Positions y {};
    for (size_t k = 0; k < 7; ++k)
        y[k] = rowsHeight + 8.0f - rowHeight * ((float) depths.of[k] + 0.5f);

    g.setColour (palette.raisedColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);

    g.setColour (palette.textColour.withAlpha ((juce::uint8) 0x99));

    // Only pairs with m > c are checked, matching depthsOf. Each arrow runs from the modulator's
    // bottom edge to the target's top edge.
    for (size_t m = 1; m < 7; ++m)
        for (size_t c = 0; c < m; ++c)
            if (a.connects[m][c] != 0)
                g.drawArrow ({ x[m], y[m] + box / 2.0f, x[c], y[c] - box / 2.0f }, 1.2f, head, head);

    for (size_t k = 0; k < 7; ++k)
        if (a.carrier[k] != 0)
            g.drawArrow ({ x[k], y[k] + box / 2.0f, x[k], outTop }, 1.2f, head, head);

    const auto reach = std::max (0.25f * box, 3.0f);

    // Each loop leaves the box's right side, rises above the box, runs back over its centre and
    // drops into its top.
    for (int k = 0; k < 7; ++k)
        if (hasLoop (feedback, k))
        {
            const auto cx = x[(size_t) k], cy = y[(size_t) k];
            const auto right = cx + box / 2.0f, top = cy - box / 2.0f;
            juce::Path loop;
            loop.startNewSubPath (right, cy);
            loop.lineTo (right + reach, cy);
            loop.lineTo (right + reach, top - reach);
            loop.lineTo (cx, top - reach);
            loop.lineTo (cx, top);
            strokeWire (g, loop, 1.5f);
        }

    // Operator numbers keep a legible height even in the small boxes of a deep
    // algorithm: a figure is narrower and shorter than the smallest box.
    g.setFont (dv::compat::boldFont (ui::fonts::smallestLegibleHeight));

    for (int k = 0; k < 7; ++k)
    {
        const auto colour = boxColour (a, k, palette);
        const juce::Rectangle<float> area (x[(size_t) k] - box / 2.0f, y[(size_t) k] - box / 2.0f, box, box);
        g.setColour (colour);
        g.fillRoundedRectangle (area, 4.0f);
        g.setColour (digitColourOn (colour, palette));
        g.drawText (juce::String (k + 1), area, juce::Justification::centred, true);
    }

    // The bar spans the inner width; its label uses the same font as the box numbers.
    const juce::Rectangle<float> out (8.0f, outTop, innerWidth, outHeight);
    g.setColour (palette.textColour.withAlpha ((juce::uint8) 0x40));
    g.fillRoundedRectangle (out, 3.0f);
    g.setColour (palette.textColour);
    g.setFont (dv::compat::boldFont (ui::fonts::smallestLegibleHeight));
    g.drawText ("OUT", out, juce::Justification::centred, true);
}

// Row height comes from the printed area, and the box is that height less 9, clamped to 15..22 px.
// When rows stand closer than the box plus 5 px the layout is tight: each row staggers box + 7 px
// left of its targets, and row 0 starts further right by stagger times deepest so the deepest row
// stays inside the left edge.
AlgorithmDiagram::PrintedLayout AlgorithmDiagram::getPrintedLayout() const
{
    const auto& a = algorithmAt (algorithm);
    const auto depths = depthsOf (a);

    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto printWidth = std::max (w - 12.0f, 0.0f), printHeight = std::max (h - 4.0f, 0.0f);
    const auto busY = printHeight - 6.0f;
    const auto rest = printHeight - std::min (printHeight, 18.0f);
    const auto topGap = std::min (rest, 5.0f);
    const auto top = topGap + 2.0f;
    const auto layoutWidth = std::max (printWidth - 10.0f, 0.0f);
    const auto layoutHeight = std::max (rest - topGap, 0.0f);
    const auto bottom = top + layoutHeight;
    const auto right = layoutWidth + 11.0f;

    const auto rowHeight = layoutHeight / (float) (depths.deepest + 1);
    const auto box = juce::jlimit (15.0f, 22.0f, rowHeight - 9.0f);
    const auto tight = rowHeight < box + 5.0f;
    const auto stagger = tight ? box + 7.0f : 0.0f;
    const auto left = 11.0f + stagger * (float) depths.deepest;

    const auto x = placeColumns (a, depths, { box + std::max (0.4f * box, 6.0f), 11.0f + box / 2.0f, right - box / 2.0f,
                                              left, right - left, stagger, true });
    PrintedLayout layout;
    layout.boxSize = box;
    layout.tight = tight;

    auto firstCarrier = right;

    for (size_t k = 0; k < 7; ++k)
    {
        // y is truncated to a whole pixel like the x positions.
        layout.centres[k] = { x[k], std::trunc (bottom - rowHeight * ((float) depths.of[k] + 0.5f)) };

        if (a.carrier[k] != 0)
            firstCarrier = std::min (firstCarrier, x[k]);
    }

    // The bus starts at the leftmost carrier and stops 38 px short of the right edge, where OUT is
    // drawn; the half-pixel offsets centre its 1 px line.
    layout.bus = { firstCarrier - 0.5f, busY - 0.5f, std::max (w - 38.0f - firstCarrier, 0.0f), 1.0f };
    return layout;
}

void AlgorithmDiagram::paintPrinted (juce::Graphics& g)
{
    const auto& palette = ui::palette();
    const auto& a = algorithmAt (algorithm);
    const auto layout = getPrintedLayout();
    const auto b = layout.boxSize;
    const auto busY = layout.bus.getCentreY();

    // A box is the centred square of side b around an operator's centre.
    const auto boxOf = [&layout, b] (size_t k)
    {
        return juce::Rectangle<float> (layout.centres[k].x - b / 2.0f, layout.centres[k].y - b / 2.0f, b, b);
    };

    // Printed straight on the panel, in one ink: no ground of its own.
    g.setColour (palette.textColour.withAlpha ((juce::uint8) 0xff));

    for (size_t m = 1; m < 7; ++m)
        for (size_t c = 0; c < m; ++c)
        {
            if (a.connects[m][c] == 0)
                continue;

            const auto from = boxOf (m), to = boxOf (c);
            const auto toX = layout.centres[c].x;
            juce::Path wire;

            if (layout.tight)
            {
                // Rows too close to run between: leave by the side and drop in.
                wire.startNewSubPath (from.getRight(), layout.centres[m].y);
                wire.lineTo (toX, layout.centres[m].y);
            }
            else
            {
                // Across halfway between the boxes, but never more than 9 px above the target.
                const auto across = to.getY() - std::min ((to.getY() - from.getBottom()) / 2.0f, 9.0f);
                wire.startNewSubPath (layout.centres[m].x, from.getBottom());
                wire.lineTo (layout.centres[m].x, across);
                wire.lineTo (toX, across);
            }

            // Every wire ends on the target's top edge at its centre x.
            wire.lineTo (toX, to.getY());
            strokeWire (g, wire, 1.0f);
        }

    for (size_t k = 0; k < 7; ++k)
        if (a.carrier[k] != 0)
        {
            const auto boxBottom = boxOf (k).getBottom();
            // Each carrier stem is 1 px wide from the box's bottom to the bus, with zero height if
            // the box lies below the bus.
            g.fillRect (juce::Rectangle<float> (layout.centres[k].x - 0.5f, boxBottom, 1.0f, std::max (busY - boxBottom, 0.0f)));
        }

    g.fillRect (layout.bus);
    g.setFont (ui::fonts::engraved (13.0f, true));
    g.drawText ("OUT", juce::Rectangle<float> ((float) getWidth() - 34.0f, busY - 8.0f, 28.0f, 16.0f),
                juce::Justification::centredRight, false);

    // Loops stand on the outer side: left of the middle on the left, else on the right.
    float middle = 0.5f;
    // middle is the mean x of the seven centres, plus half a pixel.
    for (const auto& c : layout.centres)
        middle += c.x / 7.0f;

    for (int k = 0; k < 7; ++k)
    {
        if (! hasLoop (feedback, k))
            continue;

        const auto area = boxOf ((size_t) k);
        const auto cy = layout.centres[(size_t) k].y;
        const bool onLeft = layout.centres[(size_t) k].x <= middle;
        const auto side = onLeft ? area.getX() : area.getRight();
        const auto out = onLeft ? -4.0f : 4.0f;
        const auto drop = onLeft ? area.getX() + b / 4.0f : area.getRight() - b / 4.0f;

        juce::Path loop;
        loop.startNewSubPath (side, cy);
        loop.lineTo (side + out, cy);
        loop.lineTo (side + out, area.getY() - 4.0f);
        loop.lineTo (drop, area.getY() - 4.0f);
        loop.lineTo (drop, area.getY());
        strokeWire (g, loop, 1.0f);
    }

    g.setFont (ui::fonts::legend (13.0f, true));

    // Boxes are filled after the wires and loops so that they cover the wire ends; the digit is
    // raised half a pixel in the box.
    for (int k = 0; k < 7; ++k)
    {
        const auto area = boxOf ((size_t) k);
        g.setColour (boxColour (a, k, palette));
        g.fillRect (area);
        g.setColour (palette.keyInkColour);
        g.drawText (juce::String (k + 1), area.translated (0.0f, -0.5f), juce::Justification::centred, false);
    }
}
