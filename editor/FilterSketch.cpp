/*
 * Draws a small plot of a filter's magnitude response. A 66 ms timer polls the bound type and
 * frequency atomics and repaints only when either has moved since it was last shown. paint() draws
 * the grid, builds the curve with responseCurve (responseDb for each pixel, then yOfDb), fills the
 * area beneath it, and marks the cutoff and the type's title. The static helpers depend only on
 * their arguments.
 */
#include "FilterSketch.h"
#include "DrawerPage.h"

namespace
{
    /** The plot's grid: 100 Hz, 1 kHz and 10 kHz on the 20 Hz to 20 kHz axis. */
    constexpr float gridLines[] { 0.23299f, 0.56632334f, 0.89965665f };

    /** A cutoff as drawn: at least 1 Hz, and finite, so that bad values draw a curve. */
    float drawnCutoff (float f)
    {
        // Values at or below 1 Hz become 1 Hz, and large ones are capped at 10 MHz, so G below
        // stays finite.
        return f > 1.0f ? juce::jmin (f, 1.0e7f) : 1.0f;
    }

    bool sameFrequency (float a, float b)
    {
        // NaN never equals itself, so without the second test a NaN frequency would repaint on
        // every tick.
        return a == b || (std::isnan (a) && std::isnan (b));
    }
}

FilterSketch::FilterSketch (const std::atomic<float>& type, const std::atomic<float>& freq)
    : filterType (type), frequency (freq)
{
    setInterceptsMouseClicks (false, false);
    startTimer (intervalMs);
}

FilterSketch::~FilterSketch()
{
    stopTimer();
}

void FilterSketch::timerCallback()
{
    // shownType starts at -1, so any type read here other than -1 forces the first repaint.
    const auto t = DrawerPage::truncated (filterType.load(), -1000, 1000);
    const auto f = frequency.load();

    if (t == shownType && sameFrequency (f, shownFrequency))
        return;

    shownType = t;
    shownFrequency = f;
    repaint();
}

void FilterSketch::restingChanged()
{
    ui::restOrCatchUp (*this, *this, intervalMs);
}

float FilterSketch::responseDb (int type, float cutoff, double frequency)
{
    const auto G = frequency / (double) drawnCutoff (cutoff);
    // At the cutoff (G = 1), J = 1/0.7071 ≈ 1.414. Low-pass and high-pass then give about 0.707
    // (-3 dB), and band-pass gives 1 (0 dB).
    const auto J = std::sqrt ((1.0 - G * G) * (1.0 - G * G) + (G / 0.7071) * (G / 0.7071));

    double magnitude = 1.0;
    switch (type)
    {
        case 1:  magnitude = 1.0 / J; break;
        case 2:  magnitude = G * G / J; break;
        case 3:  magnitude = (G / 0.7071) / J; break;
        default: break;
    }

    // The floor of 0.000001 stops log10 of zero at -120 dB. That is far below yOfDb's -36 dB
    // bottom.
    return (float) (20.0 * std::log10 (std::max (magnitude, 0.000001)));
}

float FilterSketch::yOfDb (float dB, float y0, float ph)
{
    // At +3 dB s = 0 (top) and at -36 dB s = 39/39 = 1 (bottom). Levels above +3 dB are pinned to
    // the top.
    const auto s = dB < -36.0f ? 1.0f : (3.0f - juce::jmin (dB, 3.0f)) / 39.0f;
    return y0 + ph * s;
}

juce::Path FilterSketch::responseCurve (int type, float cutoff, float pw, float ph)
{
    juce::Path curve;
    const auto n = (int) pw;
    for (int i = 0; i <= n; ++i)
    {
        // With no width, i / pw would be 0 / 0.
        const auto exponent = pw > 0.0f ? (double) i / pw : 0.0;
        // x runs in whole pixels from 6, and the frequency is 20·1000^(i/pw). With pw = 100, i =
        // 50 gives about 632 Hz. Truncating pw to n can stop the last point short of 20 kHz.
        const juce::Point<float> point (6.0f + (float) i, yOfDb (responseDb (type, cutoff, 20.0 * std::pow (1000.0, exponent)), 5.0f, ph));
        if (i == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }
    return curve;
}

void FilterSketch::paint (juce::Graphics& g)
{
    const auto& p = ui::palette();
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto t = shownType;
    const auto fc = drawnCutoff (shownFrequency);

    ui::drawScreen (g, { 0.0f, 0.0f, w, h }, 4.0f);

    // The plot has a 6 px margin at the sides and 5 px at the top and bottom, clamped at zero for
    // tiny components.
    const auto pw = juce::jmax (w - 12.0f, 0.0f), ph = juce::jmax (h - 10.0f, 0.0f);

    g.setColour (p.slot (12));
    for (auto r : gridLines)
        g.fillRect (juce::Rectangle<float> (6.0f + pw * r - 0.25f, 5.0f, 0.5f, ph));

    const auto curve = responseCurve (t, fc, pw, ph);

    // While the filter is off, the flat line uses the title colour.
    const auto colour = t != 0 ? p.slot (20) : p.slot (8);

    // The copy of the curve is closed down to the plot's bottom corners to make the translucent
    // area beneath it.
    auto fill = curve;
    fill.lineTo (6.0f + pw, 5.0f + ph);
    fill.lineTo (6.0f, 5.0f + ph);
    fill.closeSubPath();
    g.setColour (colour.withAlpha ((juce::uint8) 0x26));
    g.fillPath (fill);

    g.setColour (colour);
    g.strokePath (curve, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    if (t != 0)
    {
        g.setColour (p.slot (20).withAlpha ((juce::uint8) 0x99));
        // The cutoff's x is its fraction along the log axis. At 1 kHz, log(50)/log(1000) ≈ 0.566,
        // which lands on the 1 kHz grid line.
        g.fillRect (juce::Rectangle<float> (6.0f + pw * std::log (fc / 20.0f) / std::log (1000.0f) - 0.5f, 5.0f, 1.0f, ph));
    }

    static const juce::StringArray titles { "NO FILTER", "LOW-PASS", "HIGH-PASS", "BAND-PASS" };
    g.setColour (p.slot (8));
    g.setFont (ui::fonts::engraved (ui::themeInUse == ui::ThemeName::Vintage ? 13.0f : 10.5f, true));
    // A type outside 0 to 3 draws no title.
    g.drawText (juce::isPositiveAndBelow (t, titles.size()) ? titles[t] : juce::String(),
                juce::Rectangle<float> (6.0f, 5.0f, pw, 12.0f), juce::Justification::topRight, true);
}
