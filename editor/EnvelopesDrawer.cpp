/*
 * Builds the four modulation envelope columns and keeps their controls in step with the
 * parameters. Each column binds its mode and sync choices, nine knobs and six note-length boxes to
 * parameters named "env1" to "env4" plus a field, and feeds its display from
 * EnvelopeShapes::modEnvelope at the tracked tempo. Each update() call reads the raw mode and sync
 * values, swaps time knobs for their note-length twins while synced, and greys what the mode does
 * not run. The Knob enum order is shared by knobLooks, the twin table, stagesOfMode's bits and the
 * layout table, so all of them must change together.
 */
#include "EnvelopesDrawer.h"
#include "EnvelopeShapes.h"
#include "../processor/KovraProcessor.h"
#include "../processor/ParameterLayout.h"

namespace
{
    // How one knob is built: `field` is appended to the column's prefix to name its parameter, so
    // "env2" + "attack" gives "env2attack".
    struct KnobLook
    {
        const char* field;
        const char* label;
        const char* tooltip;
    };

    constexpr const char* stageTimeTip = "Stage time (Shift-drag for fine; click the readout to type a value)";

    // Indexed by Knob, because the constructor pushes one knob per entry in this order and
    // update() and resized() look knobs up by Knob.
    const KnobLook knobLooks[EnvelopesDrawer::knobCount] {
        { "delay", "Delay", stageTimeTip },
        { "attack", "Attack", stageTimeTip },
        { "hold", "Hold/On", stageTimeTip },
        { "decay", "Decay", stageTimeTip },
        { "sustain", "Sustain", "Level while the key is held" },
        { "release", "Release", stageTimeTip },
        { "off", "Off", stageTimeTip },
        { "curve", "D/R Curve", "Decay and release shape: 0% = straight, higher = exponential (fast drop, long tail)" },
        { "attackCurve", "A Curve", "Attack shape: left = exponential (slow start, fast finish), centre = linear, right = "
                                    "logarithmic (fast start, easing in). You can also drag the diamond on the attack in the display" },
    };

    /** The division fields, in the order of the time knobs they stand in for. */
    const char* const divisionFields[] { "delayDiv", "attackDiv", "holdDiv", "decayDiv", "releaseDiv", "offDiv" };

    /** The stages each mode runs, one bit per knob (bit k for knob k), curves aside:
        AD, ASR, ADSR, AHDSR, DADSR, Trapezoid. */
    constexpr int bit (EnvelopesDrawer::Knob k) { return 1 << (int) k; }
    using K = EnvelopesDrawer::Knob;
    // Indexed by the mode choice's item order in Column's constructor. For ADSR the bits are
    // attack 2, decay 8, sustain 16 and release 32, giving 58.
    constexpr int stagesOfMode[] {
        bit (K::attack) | bit (K::decay),
        bit (K::attack) | bit (K::release),
        bit (K::attack) | bit (K::decay) | bit (K::sustain) | bit (K::release),
        bit (K::attack) | bit (K::hold) | bit (K::decay) | bit (K::sustain) | bit (K::release),
        bit (K::delay) | bit (K::attack) | bit (K::decay) | bit (K::sustain) | bit (K::release),
        bit (K::attack) | bit (K::hold) | bit (K::decay) | bit (K::off),
    };
}

// Maps a knob to its index in divisionFields and in a column's `divisions`.
int EnvelopesDrawer::twinOf (int knob) noexcept
{
    // Release (knob 5) maps to 4, "releaseDiv". Sustain and both curves have no note-length form.
    constexpr int twins[knobCount] { 0, 1, 2, 3, -1, 4, 5, -1, -1 };
    return juce::isPositiveAndBelow (knob, (int) knobCount) ? twins[knob] : -1;
}

bool EnvelopesDrawer::usedIn (int mode, int knob) noexcept
{
    // The curves are used in every mode, including modes with no row in stagesOfMode.
    if (knob == curve || knob == attackCurve)
        return true;

    // A mode outside the table, such as -1, uses no stage knobs.
    return juce::isPositiveAndBelow (mode, (int) std::size (stagesOfMode)) && (stagesOfMode[mode] & (1 << knob)) != 0;
}

//==============================================================================
EnvelopesDrawer::Column::Column (KovraProcessor& processor, int index)
    : prefix ("env" + juce::String (index + 1)),
      mode (processor.parameterTree, prefix + "mode", juce::StringArray { "AD", "ASR", "ADSR", "AHDSR", "DADSR", "Trapezoid" },
            "Envelope mode"),
      sync (processor.parameterTree, prefix + "sync", juce::StringArray { "Free", "Sync" },
            "Stage times in seconds, or as note lengths at the tempo"),
      modeValue (processor.parameterTree.getRawParameterValue (prefix + "mode")),
      syncValue (processor.parameterTree.getRawParameterValue (prefix + "sync"))
{
    // Knobs are pushed in knobLooks order, so `knobs[k]` is knob k.
    for (const auto& look : knobLooks)
        knobs.push_back (std::make_unique<ui::LabelledKnob> (processor.parameterTree, prefix + look.field, look.label, look.tooltip));

    // Pushed in divisionFields order, which matches the indices twinOf returns.
    for (auto* field : divisionFields)
        divisions.push_back (std::make_unique<ui::AttachedChoice> (processor.parameterTree, prefix + field,
                                                                   getEnvelopeDivisionNames(), "Note length"));

    // Captures the processor by reference and reads the tempo on every call, so the processor must
    // outlive the display.
    display.shapeSource = [&processor, index]
    {
        return EnvelopeShapes::modEnvelope (processor.parameterTree, index, (double) processor.tempoTracker.bpm.load());
    };
    display.playheadSource = envelopePlayhead (processor, processor.modEnvelopeLevels[(size_t) index]);
    display.setCurveColour (ui::palette().slot (19));
    display.setLabelsShown (true);
    // Read once at construction: a later theme change does not update it.
    display.setTextsShown (ui::themeInUse != ui::ThemeName::Vintage);
    display.setEditable (true);
}

// Popping from the back destroys the controls in the reverse of the order they were made,
// divisions before knobs.
EnvelopesDrawer::Column::~Column()
{
    while (! divisions.empty())
        divisions.pop_back();
    while (! knobs.empty())
        knobs.pop_back();
}

//==============================================================================
EnvelopesDrawer::EnvelopesDrawer (KovraProcessor& p)
    : DrawerPage (p)
{
    for (int i = 0; i < 4; ++i)
    {
        // Each Column lives on the heap, so its controls keep their addresses when `envelopes`
        // grows. The drawer holds them as children by reference.
        auto& c = *envelopes.emplace_back (std::make_unique<Column> (processor, i));

        addAndMakeVisible (c.mode);
        addAndMakeVisible (c.sync);
        addAndMakeVisible (c.display);
        for (auto& k : c.knobs)
            addAndMakeVisible (*k);
        for (auto& d : c.divisions)
            addAndMakeVisible (*d);
    }
}

// Columns go last-made first, each tearing down its own controls as above.
EnvelopesDrawer::~EnvelopesDrawer()
{
    while (! envelopes.empty())
        envelopes.pop_back();
}

//==============================================================================
void EnvelopesDrawer::update()
{
    for (auto& column : envelopes)
    {
        auto& c = *column;
        const bool synced = c.syncValue->load() > 0.5f;
        // An out-of-range mode greys every stage knob through usedIn, while the curves stay
        // active.
        const auto m = truncated (c.modeValue->load(), -1, 1000);

        for (int k = 0; k < knobCount; ++k)
        {
            auto& knob = *c.knobs[(size_t) k];
            const auto used = usedIn (m, k);
            const auto twin = twinOf (k);

            // The label stays: a synced stage reads its name over its note-length box.
            knob.knob.setVisible (! synced || twin < 0);
            // A greyed knob stays visible. Only the sync state hides it.
            setGreyed (knob, ! used);

            if (twin >= 0)
            {
                auto& division = *c.divisions[(size_t) twin];
                // The twin shares its knob's greying, so a synced stage the mode does not run is
                // greyed as well.
                division.setVisible (synced);
                setGreyed (division, ! used);
            }
        }
    }
}

//==============================================================================
void EnvelopesDrawer::paint (juce::Graphics& g)
{
    // `columns` is filled only by resized(), so nothing is painted before the first layout.
    for (size_t i = 0; i < columns.size(); ++i)
        paintPlatedColumn (g, columns[i], "ENV " + juce::String ((int) i + 1), ui::palette().slot (19));
}

void EnvelopesDrawer::resized()
{
    columns = columnsAcross (getWidth(), getHeight(), 4, 12);

    for (size_t i = 0; i < envelopes.size(); ++i)
    {
        auto& c = *envelopes[i];
        auto area = belowHeaderPlate (columns[i]);
        const auto iw = area.getWidth();

        // The top row is 22 px. Mode takes three fifths of the width, then a 4 px gap, and sync
        // takes the rest. With iw = 150, mode gets 90 px and sync 56 px.
        auto row = area.removeFromTop (22);
        c.mode.setBounds (row.removeFromLeft (iw * 3 / 5));
        row.removeFromLeft (4);
        c.sync.setBounds (row);
        area.removeFromTop (4);
        c.display.setBounds (area.removeFromTop (74));
        area.removeFromTop (4);

        // The grid is five cells across and two rows down. Integer division can leave a few pixels
        // unused at the right edge.
        const auto kw = iw / 5, rh = area.getHeight() / 2;
        const auto cell = [&] (int column, int line) { return juce::Rectangle<int> (area.getX() + column * kw, area.getY() + line * rh, kw, rh); };

        // Delay, Attack, Hold/On, Decay, Sustain; then Release, Off, A Curve, D/R Curve.
        const std::pair<int, int> places[knobCount] { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 }, { 4, 0 },
                                                      { 0, 1 }, { 1, 1 }, { 3, 1 }, { 2, 1 } };
        for (int k = 0; k < knobCount; ++k)
        {
            const auto place = cell (places[k].first, places[k].second);
            c.knobs[(size_t) k]->setBounds (place);
            // The note-length box sits inside the knob's own cell, so a synced stage keeps its
            // label above the box.
            if (const auto twin = twinOf (k); twin >= 0)
                c.divisions[(size_t) twin]->setBounds (inDialsPlace (place));
        }
    }
}
