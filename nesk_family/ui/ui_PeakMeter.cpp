/*
 * Draws the two-bar stereo meter from the public `left` and `right` levels: Vintage lights LED
 * segments bottom up, the other themes fill gradient bars in dark tracks. The two bars split the
 * width equally, with 2 px between them.
 */
namespace ui
{
    PeakMeter::PeakMeter() = default;
    PeakMeter::~PeakMeter() = default;

    // A segment is about 3.5 px tall but there are never fewer than 6: a height of 70 gives 20
    // segments, while 12 gives 3.43, which rounds to 3 and is raised to 6.
    int PeakMeter::segmentsFor (float height) noexcept
    {
        // Nearest integer with halves to even, as the default rounding mode gives.
        return juce::jmax (6, (int) std::nearbyint (juce::jmax (height, 0.0f) / 3.5f));
    }

    void PeakMeter::paint (juce::Graphics& g)
    {
        const auto& p = palette();
        const auto w = (float) getWidth(), h = (float) getHeight();
        const auto barWidth = juce::jmax ((w - 2.0f) / 2.0f, 0.0f);
        const float levels[] { proportion (left), proportion (right) };
        const float barX[] { 0.0f, barWidth + 2.0f };

        if (themeInUse == ThemeName::Vintage)
        {
            const auto n = segmentsFor (h);
            const auto segment = h / (float) n;

            for (int bar = 0; bar < 2; ++bar)
            {
                for (int i = 1; i <= n; ++i)
                {
                    // Segment 1 is at the bottom. The top segment takes slot 37, the two below it
                    // slot 6, and the rest slot 18.
                    const auto colour = i <= n - 3 ? p.slot (18) : (i < n ? p.slot (6) : p.slot (37));
                    // A segment lights once the level passes its centre. With 20 segments, segment
                    // 1 lights above 0.025 and the top one above 0.975.
                    const auto lit = ((float) i - 0.5f) / (float) n < levels[bar];

                    g.setColour (lit ? colour.brighter (0.2f)
                                     : colour.withMultipliedSaturation (0.6f)
                                             .withMultipliedBrightness (p.unlitLedBrightness));
                    // Each segment leaves a 1 px gap above the next, and the half-pixel offset
                    // keeps the gaps on pixel rows.
                    g.fillRect (juce::Rectangle<float> (barX[bar], h - (float) i * segment + 0.5f,
                                                        barWidth, juce::jmax (segment - 1.0f, 0.0f)));
                }
            }

            return;
        }

        for (int bar = 0; bar < 2; ++bar)
        {
            g.setColour (p.slot (2));
            g.fillRoundedRectangle (barX[bar], 0.0f, barWidth, h, 1.5f);

            const auto height = levels[bar] * h;

            if (height <= 0.0f)
                continue;

            // The gradient spans the whole track, slot 14 at the top to slot 18 at the bottom, so
            // a louder bar reaches further into the top colour rather than restretching it.
            g.setGradientFill (juce::ColourGradient (p.slot (14), 0.0f, 0.0f, p.slot (18), 0.0f, h, false));
            g.fillRoundedRectangle (barX[bar], h - height, barWidth, height, 1.5f);
        }
    }
}
