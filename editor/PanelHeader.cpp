/*
 * Lays out and paints the header band: layoutFor places the status area and the OVERSAMPLING and
 * GAIN legends from the bounds of the quality menu and the gain knob. paint draws the band and the
 * legends, then either the status text or, when that text is empty, the tempo readout with its
 * clock source. statusLine chooses the text: the newer of a posted notice and the MIDI-learn
 * message while either is still standing, then the learn prompt while learn is armed. The meter
 * functions map a peak to a 0 to 1 scale over 60 dB and let the shown value fall gradually.
 */
#include "PanelHeader.h"

namespace
{
    // The status row spans y = 10 to 46.
    constexpr float statusTop = 10.0f, statusHeight = 36.0f;
    constexpr float tempoWindowWidth = 62.0f, tempoTextWidth = 56.0f, tempoLabelGap = 6.0f;
    constexpr int helpButtonRoom = 70;

    juce::Rectangle<float> printedArea (float x, float w)
    {
        return { x, statusTop, w, statusHeight };
    }
}

PanelHeader::Layout PanelHeader::layoutFor (juce::Rectangle<int> qualityChoice, juce::Rectangle<int> gainKnob, bool vintage)
{
    const auto x0 = qualityChoice.getRight() + 18;
    // For example, with the quality menu's right edge at 200 and the gain knob at x = 600, x0 is
    // 218 and the width is 600 - 44 - 218 = 338, or 268 in Vintage. The width can come out zero or
    // negative.
    const auto width = gainKnob.getX() - 44 - x0 - (vintage ? helpButtonRoom : 0);

    Layout layout;
    layout.status = printedArea ((float) x0, (float) width);
    // The oversampling legend ends 4 px before the quality menu; the gain legend ends 4 px before
    // the knob.
    layout.oversamplingLegend = printedArea ((float) qualityChoice.getX() - 96.0f, 92.0f);
    layout.gainLegend = printedArea ((float) gainKnob.getX() - 38.0f, 34.0f);
    return layout;
}

void PanelHeader::paint (juce::Graphics& g, int width, const Layout& layout,
                         const juce::String& statusText, float tempo, int clockSource, bool performShown)
{
    const auto& p = ui::palette();
    const bool vintage = ui::themeInUse == ui::ThemeName::Vintage;
    const auto w = (float) width;

    g.fillAll (p.slot (0));

    // Vintage draws only an inset 1 px rule at the foot of the band; other themes draw a
    // translucent band with a full-width line under it.
    if (vintage)
    {
        g.setColour (p.slot (5));
        g.fillRect (juce::Rectangle<float> (12.0f, (float) bandHeight, w - 24.0f, 1.0f));
    }
    else
    {
        g.setColour (p.slot (1).withAlpha ((juce::uint8) 0x80));
        g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, w, (float) bandHeight));
        g.setColour (p.slot (3));
        g.fillRect (juce::Rectangle<float> (0.0f, (float) bandHeight, w, 1.0f));
    }

    g.setColour (p.slot (5));
    g.setFont (ui::fonts::engraved (13.0f, true));
    g.drawText ("OVERSAMPLING", layout.oversamplingLegend, juce::Justification::centredRight, true);
    g.drawText ("GAIN", layout.gainLegend, juce::Justification::centredRight, true);

    // A status area with no width gets neither text nor tempo.
    if (layout.status.getWidth() > 0.0f)
    {
        if (statusText.isNotEmpty())
        {
            // The carrier colour, shaded where the light theme's band would swallow it.
            const auto band = vintage ? p.slot (0) : p.slot (0).overlaidWith (p.slot (1).withAlpha ((juce::uint8) 0x80));
            g.setColour (ui::withContrast (p.slot (16), band, 4.5f));
            g.setFont (ui::fonts::legend (14.0f, false));
            // The text may wrap to two lines and may be squeezed to 80% of its width before being
            // cut.
            g.drawFittedText (statusText, layout.status.toNearestInt(), juce::Justification::centredLeft, 2, 0.8f);
        }
        else
        {
            paintTempo (g, layout.status, tempo, clockSource);
        }
    }

    // Outside Vintage, and only while the perform view is hidden, this draws a fixed rounded panel
    // from y = 590 to 890.
    if (! performShown && ! vintage)
    {
        g.setColour (p.slot (2).withAlpha ((juce::uint8) 0x59));
        g.fillRoundedRectangle ({ 8.0f, 590.0f, w - 16.0f, 300.0f }, 6.0f);
        g.setColour (p.slot (3).withAlpha ((juce::uint8) 0xB2));
        g.drawRoundedRectangle ({ 8.5f, 590.5f, juce::jmax (w - 17.0f, 0.0f), 299.0f }, 6.0f, 1.0f);
    }
}

void PanelHeader::paintTempo (juce::Graphics& g, juce::Rectangle<float> status, float tempo, int clockSource)
{
    const auto& p = ui::palette();
    const bool vintage = ui::themeInUse == ui::ThemeName::Vintage;
    const auto x = status.getX();
    const auto available = status.getWidth();

    if (available <= 0.0f)
        return;

    // The readout is 56 px wide, or less when the status area is narrower.
    const auto readoutWidth = juce::jmin (available, tempoTextWidth);
    const auto text = tempoText (tempo);

    if (vintage)
    {
        g.setColour (p.slot (43));
        g.fillRoundedRectangle ({ x, 15.0f, tempoWindowWidth, 26.0f }, 2.5f);
        g.setColour (juce::Colour (0xff100302));
        g.fillRoundedRectangle ({ x + 1.5f, 16.5f, 59.0f, 23.0f }, 1.2f);
        ui::drawSevenSegment (g, { x + 5.0f, 18.5f, 52.0f, 19.0f }, text);
    }
    else
    {
        g.setColour (p.slot (2));
        g.fillRoundedRectangle ({ x, 16.0f, tempoWindowWidth, 24.0f }, 3.0f);
        g.setColour (p.slot (6));
        g.setFont (ui::fonts::readout (15.0f, true));
        g.drawText (text, printedArea (x, readoutWidth), juce::Justification::centredRight, true);
    }

    g.setColour (p.slot (5));
    g.setFont (ui::fonts::engraved (vintage ? 13.0f : 12.0f, true));
    // The label starts 6 px right of the readout and gets the remaining width, never less than 0.
    g.drawText ("BPM  " + clockSourceName (clockSource),
                printedArea (x + readoutWidth + tempoLabelGap, juce::jmax (available - readoutWidth - tempoLabelGap, 0.0f)),
                juce::Justification::centredLeft, ! vintage);
}

// The area is clipped to the component; for a height of 30 it spans y = 10 to 30. When nothing is
// left, the result is empty.
juce::Rectangle<int> PanelHeader::statusRepaintArea (const Layout& layout, int width, int height)
{
    if (layout.status.getWidth() <= 0.0f)
        return {};

    const auto left = juce::jmax (0, (int) layout.status.getX());
    const auto right = juce::jmin (width, (int) layout.status.getRight());
    const auto top = (int) statusTop;
    const auto bottom = top + juce::jmin (height - top, (int) statusHeight);

    if (right <= left || bottom <= top)
        return {};

    return { left, top, right - left, bottom - top };
}

juce::String PanelHeader::clockSourceName (int source)
{
    // Out-of-range sources are clamped: -1 reads INT and 5 reads CLOCK.
    static const char* const names[] { "INT", "HOST", "CLOCK" };
    return names[juce::jlimit (0, 2, source)];
}

juce::String PanelHeader::tempoText (float bpm)
{
    // Always one decimal: 120 gives "120.0".
    return juce::String (bpm, 1);
}

bool PanelHeader::Notice::standsAt (juce::uint32 now) const noexcept
{
    // The unsigned subtraction gives the correct age even after the millisecond counter wraps.
    // Empty text never stands.
    return text.isNotEmpty() && now - time < messageMilliseconds;
}

juce::String PanelHeader::statusLine (const dv::MidiLearn& learn, juce::uint32 now)
{
    return statusLine (learn, now, Notice {});
}

juce::String PanelHeader::statusLine (const dv::MidiLearn& learn, juce::uint32 now, const Notice& notice)
{
    // The MIDI-learn message is treated as a notice, so both can be aged the same way.
    const Notice learnt { learn.statusText, learn.statusTime };
    const bool learntStands = learnt.standsAt (now), noticeStands = notice.standsAt (now);

    // Ages, not times: the counter may have wrapped between the two postings.
    if (noticeStands && (! learntStands || now - notice.time <= now - learnt.time))
        return notice.text;

    if (learntStands)
        return learnt.text;

    // When learn is not armed the line is empty, and paint shows the tempo instead.
    if (! learn.armed.load())
        return {};

    const auto index = learn.pendingParameter.load();

    // When the pending index names a real parameter, the prompt quotes its name (cut to 40
    // characters); otherwise the generic prompt shows.
    if (juce::isPositiveAndBelow (index, learn.parameters.size()))
        if (auto* parameter = learn.parameters.getUnchecked (index))
            return "Now move a control on your MIDI controller for "
                 + dv::compat::utf8 ("\xe2\x80\x9c") + parameter->getName (40) + dv::compat::utf8 ("\xe2\x80\x9d");

    return "MIDI Learn: touch a control in the synth";
}

float PanelHeader::meterLevel (float peak)
{
    if (! std::isfinite (peak) || peak <= 0.0f)
        return 0.0f;

    // For example, a peak of 0.1 is -20 dB and gives 40 / 60 ≈ 0.67. Peaks at or below 0.001 give
    // 0, and peaks above 1 clamp to 1.
    const auto decibels = juce::jmax (20.0f * std::log10 (peak), -60.0f);
    return juce::jlimit (0.0f, 1.0f, (decibels + 60.0f) / 60.0f);
}

float PanelHeader::nextShownLevel (float peak, float shown)
{
    // The shown level rises at once and falls by at most meterFallPerTick per call.
    return juce::jmax (meterLevel (peak), shown - meterFallPerTick);
}
