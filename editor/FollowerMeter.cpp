/*
 * Shows a follower's input and output levels as two bars and flags silence. A 33 ms timer calls
 * tick(), which records when the input last rose above heardLevel, decides whether it has been
 * quiet for longer than silenceMs, and repaints. paint() maps the input to a 0 to 1 dB scale with
 * a per-paint fall, then draws both bars through paintBar, as LED ladders when the palette asks
 * for them.
 */
#include "FollowerMeter.h"
#include "../engine/EnvelopeFollower.h"

const juce::String FollowerMeter::noInputText ("NO INPUT ON THIS SOURCE");

FollowerMeter::FollowerMeter (const EnvelopeFollower& f)
    : follower (f)
{
    setInterceptsMouseClicks (false, false);
    startTimer (intervalMs);
}

FollowerMeter::~FollowerMeter()
{
    stopTimer();
}

void FollowerMeter::timerCallback()
{
    tick (juce::Time::getMillisecondCounter());
}

void FollowerMeter::restingChanged()
{
    ui::restOrCatchUp (*this, *this, intervalMs);
}

void FollowerMeter::tick (juce::uint32 now)
{
    if (follower.detector.inputLevel.load() > heardLevel)
        lastHeard = now;

    // The unsigned subtraction stays correct when the counter wraps. Until input is first heard,
    // silence is counted from a reading of 0.
    silent = (juce::uint32) (now - lastHeard) > silenceMs;
    repaint();
}

void FollowerMeter::paint (juce::Graphics& g)
{
    const auto& p = ui::palette();
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto vintage = ui::themeInUse == ui::ThemeName::Vintage;

    ui::drawScreen (g, { 0.0f, 0.0f, w, h }, 4.0f);

    // On -60..0 dB; within 0..1 whatever the level, so that a level above full
    // scale or an infinite one cannot hold the bar up for ever.
    const auto level = follower.detector.inputLevel.load();
    // A level of 0.1 is -20 dB, which draws at (−20 + 60) / 60 ≈ 0.667. Levels below -60 dB draw
    // as 0.
    const auto d = level > 0.0f ? juce::jlimit (0.0f, 1.0f, (juce::jmax (20.0f * std::log10 (level), -60.0f) + 60.0f) / 60.0f)
                                : 0.0f;
    // The fall is per paint, not per millisecond. A full bar empties in 50 paints unless new input
    // holds it up.
    shownInput = juce::jmax (d, shownInput - inputFall);

    const auto bw = juce::jmax (w - 14.0f, 0.0f);
    const auto ih = juce::jmax (h - 12.0f, 0.0f);
    // Each bar gets half of the inner height less a 5 px gap. With h = 60, ih = 48 and each bar is
    // 21.5 px tall.
    const auto bh = (ih - 5.0f) * 0.5f;
    const auto b1 = juce::jmin (ih, bh);
    const auto gap = juce::jmin (ih - b1, 5.0f);

    paintBar (g, "IN", { 7.0f, 6.0f, bw, b1 }, p.slot (7).withAlpha ((juce::uint8) 0x80), shownInput, true);
    // The output bar shows the published level with no fall.
    paintBar (g, "OUT", { 7.0f, 6.0f + b1 + gap, bw, juce::jmin (ih - b1 - gap, bh) }, p.slot (20),
              follower.detector.outputLevel.load(), false);

    if (silent)
    {
        g.setColour (p.slot (8));
        g.setFont (ui::fonts::engraved (vintage ? 13.0f : 11.0f, true));
        // The notice starts at x = 43, clear of the IN label, and spans the rest of the input bar.
        g.drawText (noInputText, juce::Rectangle<float> (43.0f, 6.0f, juce::jmax (bw + 7.0f - 43.0f, 0.0f), b1),
                    juce::Justification::centred, true);
    }
}

void FollowerMeter::paintBar (juce::Graphics& g, const juce::String& label, juce::Rectangle<float> area,
                              juce::Colour colour, float value, bool input) const
{
    const auto& p = ui::palette();
    const auto vintage = ui::themeInUse == ui::ThemeName::Vintage;
    const auto lw = juce::jmin (area.getWidth(), 30.0f);

    g.setColour (p.slot (8));
    g.setFont (ui::fonts::engraved (vintage ? 13.0f : 11.0f, true));
    g.drawText (label, area.withWidth (lw), juce::Justification::centredLeft, true);

    const auto bar = area.withTrimmedLeft (lw);
    // Drawn from 0 to 1; a level that is not a number shows as none.
    const auto shown = value > 0.0f ? juce::jmin (value, 1.0f) : 0.0f;

    if (p.ledMeters)
    {
        // LED ladders use the palette's slot 20 rather than the bar colour passed in.
        ui::drawLedLadder (g, bar, shown, p.slot (20), input, 7.0f);
        return;
    }

    g.setColour (p.slot (1));
    g.fillRoundedRectangle (bar, 2.0f);
    g.setColour (colour);
    g.fillRoundedRectangle (bar.withWidth (juce::jmax (bar.getWidth() * shown, 0.0f)), 2.0f);
}
