/*
 * Builds seven strips of envelope controls, one per operator, each bound to that operator's
 * parameters. The type menu is bound to no parameter: pickType splits the picked item into the
 * envMode and envSync parameters. update() reads those two raw values back to choose between time
 * knobs and note-length boxes, and between ADSR and trapezoid controls. It keeps the menu in step
 * with them and, when the algorithm changes, resets each amount knob's double-click value.
 * resized() stacks the menu and display at the top of each column and lays the knobs in a 3 by 3
 * grid, where pairs of controls share a cell because only one of each pair is ever visible.
 */
#include "OperatorEnvelopesDrawer.h"
#include "../engine/ModulationTables.h"
#include "../processor/KovraProcessor.h"
#include "../processor/ParameterLayout.h"

namespace
{
    // Shared by the attack, decay and release knobs.
    const juce::String stageTimeTip ("Stage time (Shift-drag for fine; click the readout to type a value)");

    /** A readout that drops the parameter's leading "On " or "Off ": the knob's label says it. */
    void dropStagePrefix (juce::Slider& dial)
    {
        // The previous formatter is captured by value, so the new lambda calls the old one rather
        // than itself; for example "On 1.20 s" reads "1.20 s", and text without either prefix
        // passes through unchanged. With no previous formatter it falls back to the plain number.
        dial.textFromValueFunction = [previous = dial.textFromValueFunction] (double v)
        {
            const auto text = previous ? previous (v) : juce::String (v);
            return text.startsWith ("On ") || text.startsWith ("Off ") ? text.fromFirstOccurrenceOf (" ", false, false)
                                                                       : text;
        };
        // Reformats the readout now, not only at the next value change.
        dial.updateText();
    }
}

//==============================================================================
OperatorEnvelopesDrawer::Strip::Strip (KovraProcessor& processor, int stripIndex)
    : index (stripIndex),
      typeMenu (processor.parameterTree, {}, { "ADSR", "ADSR Sync", "Trapezoid", "Trap Sync" },
                "Envelope type (ADSR, or a looping trapezoid) and whether its times are note lengths at the tempo"),
      envCurve (processor.parameterTree, operatorId (stripIndex, "envCurve"), "D/R Curve",
                "Decay and release shape: 0% = straight, higher = exponential (fast drop, long tail)"),
      attackCurve (processor.parameterTree, operatorId (stripIndex, "attackCurve"), "A Curve",
                   "Attack shape: left = exponential (slow start, fast finish), centre = linear, right = logarithmic "
                   "(fast start, easing in). You can also drag the diamond on the attack in the display"),
      amount (processor.parameterTree, operatorId (stripIndex, "envAmount"), "Amount",
              "How much the envelope shapes the level (double-click: 0 for modulators, 100% for carriers)"),
      attack (processor.parameterTree, operatorId (stripIndex, "attack"), "Attack", stageTimeTip),
      decay (processor.parameterTree, operatorId (stripIndex, "decay"), "Decay", stageTimeTip),
      sustain (processor.parameterTree, operatorId (stripIndex, "sustain"), "Sustain", "Level while the key is held"),
      release (processor.parameterTree, operatorId (stripIndex, "release"), "Release", stageTimeTip),
      hold (processor.parameterTree, operatorId (stripIndex, "hold"), "On", "Trapezoid: time at the top of each loop"),
      off (processor.parameterTree, operatorId (stripIndex, "off"), "Off", "Trapezoid: time at the bottom of each loop"),
      keyRate (processor.parameterTree, operatorId (stripIndex, "keyRate"), "Key Rate",
               "Shortens the envelope for higher notes (and lengthens it for lower ones), relative to middle C"),
      keyLevel (processor.parameterTree, operatorId (stripIndex, "keyLevel"), "Key Lvl",
                "Level change per octave away from middle C: negative = quieter (or less bright) up the keyboard"),
      attackDiv (processor.parameterTree, operatorId (stripIndex, "attackDiv"), getEnvelopeDivisionNames(), "Attack (note length)"),
      decayDiv (processor.parameterTree, operatorId (stripIndex, "decayDiv"), getEnvelopeDivisionNames(), "Decay (note length)"),
      releaseDiv (processor.parameterTree, operatorId (stripIndex, "releaseDiv"), getEnvelopeDivisionNames(), "Release (note length)"),
      holdDiv (processor.parameterTree, operatorId (stripIndex, "holdDiv"), getEnvelopeDivisionNames(), "On time (note length)"),
      offDiv (processor.parameterTree, operatorId (stripIndex, "offDiv"), getEnvelopeDivisionNames(), "Off time (note length)"),
      modeValue (processor.parameterTree.getRawParameterValue (operatorId (stripIndex, "envMode"))),
      syncValue (processor.parameterTree.getRawParameterValue (operatorId (stripIndex, "envSync")))
{

    // The display's labels always show; its texts show only outside the Vintage theme.
    const auto vintage = ui::themeInUse == ui::ThemeName::Vintage;
    envelope.setLabelsShown (true);
    envelope.setTextsShown (! vintage);

    if (vintage)
    {
        keyLevel.label.setText ("KEY dB/oct", juce::dontSendNotification);
        keyLevel.resized();
        // The "+" is added only above 0.05, so 1.5 reads "+1.5" while 0.03 gets no sign.
        keyLevel.knob.textFromValueFunction = [] (double v)
        {
            return (v > 0.05 ? "+" : "") + dv::params::fixedText (v, 1);
        };
        keyLevel.knob.updateText();

        // The readouts for On and Off drop their prefix only in Vintage, where the label names the
        // stage.
        dropStagePrefix (hold.knob);
        dropStagePrefix (off.knob);
    }

    envelope.setEditable (true);
    showOperatorEnvelope (envelope, processor, index);
}

OperatorEnvelopesDrawer::Strip::~Strip() = default;

//==============================================================================
OperatorEnvelopesDrawer::OperatorEnvelopesDrawer (KovraProcessor& p)
    : DrawerPage (p)
{
    // Strips are held through unique_ptr, so the reference captured by onChange stays valid as the
    // vector grows.
    for (int i = 0; i < 7; ++i)
    {
        auto& s = *strips.emplace_back (std::make_unique<Strip> (processor, i));
        s.typeMenu.onChange = [this, &s] { pickType (s); };

        // Every control is a direct child of the drawer, not of its strip.
        for (auto* c : std::initializer_list<juce::Component*> { &s.typeMenu, &s.envelope, &s.envCurve, &s.attackCurve,
                                                                 &s.amount, &s.attack, &s.decay, &s.sustain, &s.release,
                                                                 &s.hold, &s.off, &s.keyRate, &s.keyLevel, &s.attackDiv,
                                                                 &s.decayDiv, &s.releaseDiv, &s.holdDiv, &s.offDiv })
            addAndMakeVisible (*c);
    }
}

OperatorEnvelopesDrawer::~OperatorEnvelopesDrawer()
{
    // Destroys the strips, newest first, inside the body, so they go before columns and the base
    // class.
    while (! strips.empty())
        strips.pop_back();
}

void OperatorEnvelopesDrawer::pickType (Strip& s)
{
    // An id of 0 means nothing is selected.
    const auto id = s.typeMenu.getSelectedId();
    if (id < 1)
        return;

    // Both halves are written on every pick, as two gestures, even when one holds already.
    setAsGesture (operatorId (s.index, "envMode"), (float) ((id - 1) / 2));
    setAsGesture (operatorId (s.index, "envSync"), (float) ((id - 1) % 2));
}

//==============================================================================
void OperatorEnvelopesDrawer::update()
{
    for (auto& strip : strips)
    {
        auto& s = *strip;
        // Both parameters are read as flags by comparing their raw values against 0.5.
        const bool synced = s.syncValue->load() > 0.5f;
        const bool trapezoid = s.modeValue->load() > 0.5f;

        // Only the dials are hidden, so the rest of each LabelledKnob stays shown while the
        // note-length box sits in the dial's place.
        for (auto* dial : { &s.attack.knob, &s.decay.knob, &s.release.knob, &s.hold.knob, &s.off.knob })
            dial->setVisible (! synced);

        s.attackDiv.setVisible (synced);
        s.decayDiv.setVisible (synced);
        // Sustain and hold share one cell, and release and off share another; exactly one control
        // of each pair is visible.
        s.sustain.setVisible (! trapezoid);
        s.release.setVisible (! trapezoid);
        s.hold.setVisible (trapezoid);
        s.off.setVisible (trapezoid);
        // On and off boxes show only for a synced trapezoid; the release box shows only for a
        // synced ADSR.
        s.holdDiv.setVisible (synced && trapezoid);
        s.offDiv.setVisible (synced && trapezoid);
        s.releaseDiv.setVisible (synced && ! trapezoid);

        // The menu follows the mode and sync when they change. A pick reaches
        // them a moment after the list closes (the menu tells of its change
        // through a message): until then the menu keeps what was picked.
        const auto id = Strip::typeId (trapezoid, synced);
        // typeShown starts at 0, which no item uses, so the first pass always sets the menu.
        if (id != s.typeShown)
        {
            s.typeShown = id;

            // The change is made without notification, so pickType does not run again and write
            // the parameters back.
            if (s.typeMenu.getSelectedId() != id)
                s.typeMenu.setSelectedId (id, juce::dontSendNotification);
        }

        s.envelope.setCurveColour (operatorColour (s.index));    // repaints only on a change
    }

    // The carrier-dependent work below runs only when the algorithm differs from the one last
    // handled.
    const auto algorithm = currentAlgorithm();
    if (algorithm != shownAlgorithm)
    {
        shownAlgorithm = algorithm;
        // A value of 1 in the carrier table marks the operator as a carrier.
        const auto& carriers = getAlgorithms()[(size_t) algorithm].carrier;

        // A double-click sets a carrier's amount to full and a modulator's to none.
        for (auto& s : strips)
            s->amount.knob.setDoubleClickReturnValue (true, carriers[s->index] == 1 ? 1.0 : 0.0,
                                                      juce::ModifierKeys::altModifier);
        // Repaints so the column plates are drawn again for the new algorithm.
        repaint();
    }
}

//==============================================================================
void OperatorEnvelopesDrawer::paint (juce::Graphics& g)
{
    // Before the first resized() call, columns is empty and nothing is painted.
    for (size_t i = 0; i < columns.size(); ++i)
        paintPlatedColumn (g, columns[i], "OP " + juce::String ((int) i + 1) + " ENV", operatorColour ((int) i));
}

void OperatorEnvelopesDrawer::resized()
{
    columns = columnsAcross (getWidth(), getHeight(), 7, 8);

    for (auto& strip : strips)
    {
        auto& s = *strip;
        // The strip's index also selects its column.
        auto area = belowHeaderPlate (columns[(size_t) s.index]);

        // From the top down: a 22 px menu, a 4 px gap, a 54 px display, another 4 px gap, and then
        // the knob grid.
        s.typeMenu.setBounds (area.removeFromTop (22));
        area.removeFromTop (4);
        s.envelope.setBounds (area.removeFromTop (54));
        area.removeFromTop (4);

        // Integer division leaves the spare pixels unused; for example, a 91 by 121 area gives 30
        // by 40 cells.
        const auto cw = area.getWidth() / 3, rh = area.getHeight() / 3;
        const auto cell = [&] (int column, int row) { return juce::Rectangle<int> (area.getX() + column * cw, area.getY() + row * rh, cw, rh); };

        s.attack.setBounds (cell (0, 0));
        s.decay.setBounds (cell (1, 0));
        s.sustain.setBounds (cell (2, 0));
        // Hold takes the same cell as sustain; update() keeps one of the two hidden.
        s.hold.setBounds (cell (2, 0));
        s.release.setBounds (cell (0, 1));
        s.off.setBounds (cell (0, 1));
        s.attackCurve.setBounds (cell (1, 1));
        s.envCurve.setBounds (cell (2, 1));
        s.amount.setBounds (cell (0, 2));
        s.keyRate.setBounds (cell (1, 2));
        s.keyLevel.setBounds (cell (2, 2));

        // Each note-length box takes the place of the dial it replaces when synced.
        s.attackDiv.setBounds (inDialsPlace (cell (0, 0)));
        s.decayDiv.setBounds (inDialsPlace (cell (1, 0)));
        s.holdDiv.setBounds (inDialsPlace (cell (2, 0)));
        s.releaseDiv.setBounds (inDialsPlace (cell (0, 1)));
        s.offDiv.setBounds (inDialsPlace (cell (0, 1)));
    }
}
