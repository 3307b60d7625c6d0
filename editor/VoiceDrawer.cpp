/*
 * Builds the VOICE drawer page and keeps it current. The constructor adds every control and styles
 * the four caption labels. resized() cuts the page into three side-by-side areas, stores them in
 * `sections` and places each section's controls inside its area. paint() reads those stored areas,
 * so it draws nothing useful until a layout has run. update() reads three raw parameter values and
 * greys the controls that have no effect under them.
 */
#include "VoiceDrawer.h"
#include "../processor/KovraProcessor.h"
#include "../processor/ParameterLayout.h"

namespace
{
    // The look of one section. Entries are matched to `sections` by index, so entry i decorates
    // `sections[i]`.
    struct Section
    {
        const char* title;
        int colourSlot;
        bool faintTitle;     // Night and Panel: the title at alpha 0xcc
    };

    // The order must match the order in which resized() fills `sections` (left to right), because
    // paint() indexes both arrays with the same i.
    const Section sectionLooks[] {
        { "Voice & unison", 4, true },
        { "Vibrato", 18, false },
        { "Pitch bend & MPE", 4, true },
    };

    /** A row of a section, cut from the left: each piece takes at most what is left. */
    struct Row
    {
        // What is still uncut. Each take() narrows it from the left.
        juce::Rectangle<int> rest;

        // removeFromLeft never takes more than `rest` holds, and a negative width is raised to 0.
        // On a narrow page the later pieces therefore come out zero wide instead of overlapping or
        // running past the right edge.
        juce::Rectangle<int> take (int width)           { return rest.removeFromLeft (juce::jmax (0, width)); }
        // A gap. When less than the gap is left, it takes only what remains.
        void skip (int width)                           { take (width); }
    };
}

VoiceDrawer::VoiceDrawer (KovraProcessor& p)
    : DrawerPage (p),
      voiceMode (parameters, "voiceMode", juce::StringArray { "Poly", "Mono", "Legato" },
                 "Poly: chords. Mono: one note at a time. Legato: one note, and overlapping notes don't restart the envelopes"),
      unison (parameters, "unison", juce::StringArray { "1", "2", "3", "4", "5", "6", "7", "8" },
              "Voices per note, detuned and spread out (uses more CPU)"),
      glide (parameters, "glide", "Glide", "Mono / Legato: time to slide from one note to the next"),
      detune (parameters, "unisonDetune", "Detune", "Unison: how far the outermost voices are detuned"),
      width (parameters, "unisonWidth", "Width", "Unison: how widely the voices are spread across the stereo field"),
      spread (parameters, "spread", "Spread", "Places successive notes left and right"),
      vibratoOn (parameters, "vibOn", "On", ui::palette().slot (18), "Vibrato on / off"),
      vibratoWheel (parameters, "vibWheel", "Mod wheel", ui::palette().slot (18),
                    "Let the mod wheel set the vibrato amount (up to Depth)"),
      vibratoRate (parameters, "vibRate", "Rate", "Vibrato speed"),
      vibratoDepth (parameters, "vibDepth", "Depth", "Vibrato depth in cents"),
      vibratoFade (parameters, "vibFade", "Fade", "Time for the vibrato to fade in after each note starts"),
      bendRange (parameters, "bendRange", getBendRangeNames(),
                 "How far the pitch-bend wheel bends, in semitones up and down"),
      mpeBendRange (parameters, "mpeBendRange", getMpeBendRangeNames(),
                    "MPE: how far each note's own pitch bend reaches (the MPE standard is 48 semitones)"),
      mpe (parameters, "mpe", "MPE", ui::palette().slot (21),
           "MPE: each note on its own MIDI channel (2-16) has its own pitch bend, pressure (Aftertouch) and slide "
           "(CC 74). Channel 1 still bends / sustains every note. Leave off for ordinary keyboards."),
      unisonValue (parameters.getRawParameterValue ("unison")),
      voiceModeValue (parameters.getRawParameterValue ("voiceMode")),
      mpeValue (parameters.getRawParameterValue ("mpe"))
{
    // Every control and label is a child of the page. Controls that update() greys stay visible
    // and are only dimmed.
    for (auto* c : std::initializer_list<juce::Component*> { &voiceMode, &unison, &glide, &detune, &width, &spread,
                                                             &vibratoOn, &vibratoWheel, &vibratoRate, &vibratoDepth,
                                                             &vibratoFade, &bendRange, &rangeLabel, &modeLabel,
                                                             &unisonLabel, &mpe, &mpeBendRange, &noteBendLabel })
        addAndMakeVisible (*c);

    // The Vintage theme uses a slightly larger engraved caption size.
    const auto font = ui::fonts::engraved (ui::themeInUse == ui::ThemeName::Vintage ? 13.0f : 12.5f, false);

    using Text = std::pair<juce::Label*, const char*>;
    // The captions never change after construction, so no notification is sent.
    for (auto [label, text] : std::initializer_list<Text> { { &rangeLabel, "RANGE" }, { &modeLabel, "MODE" },
                                                             { &unisonLabel, "UNISON" }, { &noteBendLabel, "NOTE BEND" } })
    {
        label->setText (text, juce::dontSendNotification);
        label->setFont (font);
        label->setColour (juce::Label::textColourId, ui::palette().slot (5));
    }
}

VoiceDrawer::~VoiceDrawer() = default;

void VoiceDrawer::update()
{
    // The unison choice lists "1" to "8", so index 0 means one voice per note. In that case detune
    // and width have nothing to spread.
    const auto voices = truncated (unisonValue->load(), 0, 7);
    setGreyed (detune, voices == 0);
    setGreyed (width, voices == 0);

    // Index 0 of the voice mode choice is "Poly". Glide only acts in Mono and Legato.
    setGreyed (glide, truncated (voiceModeValue->load(), 0, 2) == 0);

    // Written as a negated `>=` so that a NaN value counts as MPE off.
    const bool mpeOff = ! (mpeValue->load() >= 0.5f);
    setGreyed (mpeBendRange, mpeOff);
    setGreyed (noteBendLabel, mpeOff);
}

void VoiceDrawer::paint (juce::Graphics& g)
{
    const auto& p = ui::palette();
    const bool vintage = ui::themeInUse == ui::ThemeName::Vintage;

    // `sections` and `sectionLooks` both hold three entries.
    for (size_t i = 0; i < sections.size(); ++i)
    {
        const auto& look = sectionLooks[i];
        const auto area = sections[i];
        const auto colour = p.slot (look.colourSlot);

        // Vintage draws one printed box with its title in place of the column background and
        // header.
        if (vintage)
        {
            ui::drawPrintedBox (g, area.toFloat(), look.title, colour);
            continue;
        }

        paintColumnBackground (g, area);
        // The header sits 6 px below the section's top, is inset 10 px on each side and is 22 px
        // high. The section's controls therefore start at y + 36.
        ui::drawSectionHeader (g, juce::Rectangle<int> (area.getX() + 10, area.getY() + 6, juce::jmax (area.getWidth() - 20, 0), 22).toFloat(),
                               look.title, look.faintTitle ? colour.withAlpha ((juce::uint8) 0xcc) : colour);
    }
}

void VoiceDrawer::resized()
{
    // Sections of at most 380 and 470 px with 16-px gaps; the last takes the rest.
    Row across { getLocalBounds() };
    // Example with a 1000 px page: section 0 covers 0–380, section 1 covers 396–866 and section 2
    // covers 882–1000 (118 px). On a 500 px page, section 1 gets 104 px and section 2 gets
    // nothing.
    sections[0] = across.take (380);
    across.skip (16);
    sections[1] = across.take (470);
    across.skip (16);
    sections[2] = across.rest;

    // Voice and unison: the two menus in a row, four knobs under them.
    {
        const auto s = sections[0];
        // The menu row sits just below the header, inset 10 px to match it.
        Row row { { s.getX() + 10, s.getY() + 36, juce::jmax (s.getWidth() - 20, 0), 22 } };
        modeLabel.setBounds (row.take (44));
        voiceMode.setBounds (row.take (100));
        row.skip (24);
        unisonLabel.setBounds (row.take (58));
        unison.setBounds (row.take (60));

        // `k` is the usable width inside 8 px margins. Three 6 px gaps leave (k - 18) / 4 per
        // knob. Example: a 380 px section gives k = 364 and kw = 86, with knobs at offsets 8, 100,
        // 192 and 284.
        const auto k = juce::jmax (s.getWidth() - 16, 0);
        const auto kw = (k - 18) / 4;
        int i = 0;
        for (auto* knob : { &glide, &detune, &width, &spread })
            knob->setBounds (s.getX() + 8 + i++ * (kw + 6), s.getY() + 70, kw, 110);
    }

    // Vibrato: two switches, three knobs under them.
    {
        const auto s = sections[1];
        const auto k = juce::jmax (s.getWidth() - 16, 0);
        // `r` is the height below the header. The switch row takes up to 26 px of it.
        const auto r = juce::jmax (s.getHeight() - 36, 0);
        const auto t = juce::jmin (r, 26);

        Row row { { s.getX() + 8, s.getY() + 36, k, t } };
        vibratoOn.setBounds (row.take (70));
        row.skip (8);
        vibratoWheel.setBounds (row.take (120));

        // The knobs start below the switch row, after a gap of up to 8 px that shrinks when the
        // section is too short.
        const auto y = s.getY() + 36 + t + juce::jmin (r - t, 8);
        // Two 8 px gaps leave (k - 16) / 3 per knob. Example: a 470 px section gives k = 454 and
        // kw = 146.
        const auto kw = (k - 16) / 3;
        int i = 0;
        for (auto* knob : { &vibratoRate, &vibratoDepth, &vibratoFade })
            knob->setBounds (s.getX() + 8 + i++ * (kw + 8), y, kw, 110);
    }

    // Pitch bend and MPE: the bend range on the left, the MPE switch and its
    // note bend range on the right.
    {
        const auto s = sections[2];
        const auto k = juce::jmax (s.getWidth() - 16, 0);
        const auto r = juce::jmax (s.getHeight() - 36, 0);
        const auto top = s.getY() + 36;

        // The left column is at most 100 px wide. Its menu is at most 90 px wide.
        auto left = juce::Rectangle<int> (s.getX() + 8, top, juce::jmin (k, 100), r);
        rangeLabel.setBounds (left.removeFromTop (18));
        bendRange.setBounds (left.removeFromTop (22).withWidth (juce::jmin (left.getWidth(), 90)));

        const auto lw = left.getWidth();
        // The gap between the columns is up to 16 px and shrinks to whatever `k` leaves. The right
        // column takes everything after it.
        const auto g = juce::jmin (k - lw, 16);
        auto right = juce::Rectangle<int> (s.getX() + 8 + lw + g, top, k - lw - g, r);
        const auto switchRow = right.removeFromTop (40);
        // The MPE switch is 22 px high, sits at the bottom of its 40 px row so that it lines up
        // with the bend range menu on the left, and is at most 70 px wide.
        mpe.setBounds (switchRow.withTrimmedTop (switchRow.getHeight() - juce::jmin (switchRow.getHeight(), 22))
                                .withWidth (juce::jmin (right.getWidth(), 70)));
        // A 10 px gap before the note bend caption.
        right.removeFromTop (10);
        noteBendLabel.setBounds (right.removeFromTop (18));
        mpeBendRange.setBounds (right.removeFromTop (22).withWidth (juce::jmin (right.getWidth(), 90)));
    }
}
