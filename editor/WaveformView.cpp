/*
 * Draws one operator's current wavetable frame on a small screen. refresh() polls the operator's
 * wave and position parameters and the user tables' change count, caches what it read, and
 * repaints only when something differs. paint() draws from that cache rather than from the
 * parameters, so it shows what the last refresh() saw. Before the first refresh() the cached wave
 * is -1 and only the empty screen is drawn.
 */
#include "WaveformView.h"
#include "DrawerPage.h"
#include "../processor/UserWavetables.h"

// `slot` is zero-based while parameter IDs count from 1: slot 0 reads "op1wave" and "op1position".
WaveformView::WaveformView (UserWavetables& t, juce::AudioProcessorValueTreeState& parameters, int slot)
    : tables (t),
      index (slot),
      wave (parameters.getRawParameterValue ("op" + juce::String (slot + 1) + "wave")),
      position (parameters.getRawParameterValue ("op" + juce::String (slot + 1) + "position"))
{
    // The view takes no clicks, so they go to whatever lies beneath it.
    setInterceptsMouseClicks (false, false);
}

WaveformView::~WaveformView() = default;

void WaveformView::refresh()
{
    const auto w = DrawerPage::truncated (wave->load(), 0, dv::wavetable::builtInTableCount - 1);
    // A change to the user tables bumps this count. That triggers a repaint even when the wave and
    // position are unchanged.
    const auto generation = tables.changeCount.load();
    const auto raw = position->load();
    // A non-finite position is drawn as 0, and any other value is held to 0–1.
    const auto p = std::isfinite (raw) ? juce::jlimit (0.0f, 1.0f, raw) : 0.0f;

    if (w == shownWave && generation == shownGeneration && p == shownPosition)
        return;

    shownWave = w;
    shownGeneration = generation;
    shownPosition = p;
    repaint();
}

void WaveformView::paint (juce::Graphics& g)
{
    using dv::wavetable::Wavetable;

    const auto W = getWidth(), H = getHeight();
    const auto w = juce::jmax (W - 6, 0), h = juce::jmax (H - 6, 0);
    const auto& p = ui::palette();

    ui::drawScreen (g, juce::Rectangle<int> (0, 0, W, H).toFloat(), 3.0f);

    if (shownWave < 0)
        return;

    const Wavetable* table = nullptr;

    // With the "User" wave selected, the operator's own slot is drawn. When nothing is loaded in
    // it, a prompt is shown instead of a trace.
    if (shownWave == dv::wavetable::userTableIndex)
    {
        if (tables.owners[(size_t) index] == nullptr)
        {
            g.setColour (p.slot (8));
            g.setFont (ui::fonts::make (ui::fonts::Typefaces::getInstance()->condensedMedium, 12.0f));
            g.drawText ("Empty: press LOAD", juce::Rectangle<int> (3, 3, w, h), juce::Justification::centred, true);
            return;
        }

        table = tables.get (index);
    }
    else
    {
        table = &dv::wavetable::getWavetables()[(size_t) shownWave];
    }

    const auto frames = table->frames;
    // Example with 64 frames and position 0.5: at = 31.5, so frame 31 is blended halfway toward
    // frame 32. At position 1, f = 63 and t = 0, and the next frame is never read.
    const auto at = shownPosition * (float) (frames - 1);
    const auto f = juce::jlimit (0, frames - 1, (int) at);
    const auto t = at - (float) f;

    const auto valueAt = [table] (int frame, double phase)
    {
        const auto* row = table->getRow (frame, 0);
        // Linear interpolation between the two samples around a fractional phase in frame `frame`.
        const auto j = juce::jlimit (0, Wavetable::cycleLength - 1, (int) phase);
        const auto frac = (float) (phase - j);
        return row[j] + (row[j + 1] - row[j]) * frac;
    };

    juce::Path trace;
    // The trace is centred vertically in the 3 px inset. A value of ±1 reaches the inset's top or
    // bottom edge.
    const auto middle = 3.0f + (float) h / 2.0f;

    for (int i = 0; i <= w; ++i)
    {
        // A view too narrow for a trace has w = 0: its one point reads phase 0.
        const auto phase = w > 0 ? juce::jmin ((double) i / (double) w, 0.9999) * Wavetable::cycleLength : 0.0;
        auto value = valueAt (f, phase);
        if (f < frames - 1)
            value += (valueAt (f + 1, phase) - value) * t;

        // The x position is offset by 3 to match the screen's inset, with one point per pixel
        // column.
        const juce::Point<float> point (3.0f + (float) i, middle - value * (float) h / 2.0f);
        if (i == 0)
            trace.startNewSubPath (point);
        else
            trace.lineTo (point);
    }

    // The trace colour is drawn at alpha 0xd9.
    g.setColour (p.slot (7).withAlpha ((juce::uint8) 0xd9));
    g.strokePath (trace, juce::PathStrokeType (1.2f));
}
