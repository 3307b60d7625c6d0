#pragma once

#include <nesk_family/nesk_family.h>

/**
    The header's MIDI learn controls over the processor's `dv::MidiLearn`: the
    switch that arms and disarms learning, and the menu that lists the learnt
    controller mappings, removing one when it is chosen or all of them with
    "Clear all mappings". The menu is answered asynchronously; an answer that
    arrives after its panel is gone does nothing. Message thread only.
*/
class MidiMappingsMenu
{
public:
    using Mapping = dv::MidiLearn::Mapping;

    static constexpr int clearAllItemID = 10000;

    /** Arms or disarms learning; either way a new learn starts from nothing and a
        message still shown is cleared. */
    static void setLearning (dv::MidiLearn&, bool armed);

    /** The mappings in controller order: channel first, then controller number. */
    static std::vector<Mapping> listMappings (const dv::MidiLearn&);

    /** The menu for these mappings: item n (from 1) removes the n-th. */
    static juce::PopupMenu createMenu (const std::vector<Mapping>& listed, const juce::AudioProcessorValueTreeState&);

    /** Acts on the menu's answer: 0 nothing, clearAllItemID every mapping, n the
        n-th listed mapping if its controller still maps to the same parameter (it
        may have been learnt anew while the menu was open). A removal or clearing
        saves the mappings; an ID beyond the list does nothing. */
    static void itemChosen (dv::MidiLearn&, const std::vector<Mapping>& listed, int itemID);

    /** Shows the menu below `button`; the answer counts only while `panel` exists. */
    static void show (dv::MidiLearn&, juce::Component& button, juce::Component& panel);

    /** What show() does with the answer: itemChosen on the mappings listed now,
        or nothing once `panel` is gone. */
    static std::function<void (int)> answerHandler (dv::MidiLearn&, juce::Component& panel);
};
