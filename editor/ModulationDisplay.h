#pragma once

#include <nesk_family/nesk_family.h>

class KovraProcessor;

/**
    The modulation rings of the panel's knobs and faders. The modulatable
    parameters are numbered by the modulation slots that the voice, the
    processor's live modulation values and the rings all share; this is where a
    parameter ID finds its slot, and where a knob or fader gets the value source
    its tracker polls to draw where the modulated value is right now.
*/
namespace ModulationDisplay
{
    /** The parameter ID of slot 0 to 128; empty outside. */
    juce::String parameterId (int slot);

    /** The slot of a parameter ID (case-sensitive), or -1 when it has none. */
    int slotFor (const juce::String& parameterID);

    /** What a ring shows of a slot: nothing while the slot is not live (or its
        value is not a number), otherwise the live value's position on the
        parameter's range, clamped to 0..1. Reads the processor's live values
        without locks and allocates nothing; the processor must outlive it. */
    std::function<std::optional<float>()> valueSource (const KovraProcessor& processor, int slot,
                                                       const juce::RangedAudioParameter& parameter);

    /** Gives every ui::LabelledKnob and ui::Fader below `root`, shown or hidden,
        whose parameter has a slot in the processor's tree, its ring. Knobs and
        faders are not searched further; any other component is, depth first. */
    void connectModulationDisplays (KovraProcessor& processor, juce::Component& root);
}
