/*
 * Numbers the modulatable parameters by the voice's modulation slots and connects panel knobs and
 * faders to the processor's live modulation values. parameterId turns a slot into its parameter
 * ID, and slotFor builds the reverse table from it on first use. connectModulationDisplays walks a
 * component tree and gives each knob or fader with a slot a value source, which reads the
 * processor's per-slot active flag and value without locks.
 */
#include "ModulationDisplay.h"
#include "../engine/ModulationTables.h"
#include "../processor/KovraProcessor.h"

namespace ModulationDisplay
{
juce::String parameterId (int slot)
{
    // The operator fields in slot order, as their parameters are named.
    static const std::array<const char*, FMVoice::slotsPerOperator> names {
        "position", "pan", "level", "ratio", "freq", "lfoRate", "lfoDepth",
        "attack", "decay", "sustain", "hold", "release", "off"
    };
    // These checks tie the ID table to the voice's slot layout: if a constant moves, compilation
    // fails rather than IDs pointing at the wrong slot.
    static_assert (FMVoice::firstModEnvelopeSlot == 7 * FMVoice::slotsPerOperator);
    static_assert ((size_t) FMVoice::slotsPerModEnvelope == modEnvStageIds.size());
    static_assert (FMVoice::firstLfoRateSlot == FMVoice::firstModEnvelopeSlot + 4 * FMVoice::slotsPerModEnvelope);
    static_assert (FMVoice::firstLfoAmountSlot == FMVoice::firstLfoRateSlot + 4);
    static_assert (FMVoice::feedbackSlot == FMVoice::firstLfoAmountSlot + 4);
    static_assert (FMVoice::gainSlot == FMVoice::feedbackSlot + 1 && FMVoice::slotCount == FMVoice::gainSlot + 1);

    if (slot < 0 || slot >= FMVoice::slotCount)
        return {};

    // Operator slots come in runs of slotsPerOperator. Slot 20 gives 20 / 13 + 1 = 2 and 20 % 13 =
    // 7, so "op2attack".
    if (slot < FMVoice::firstModEnvelopeSlot)
        return "op" + juce::String (slot / FMVoice::slotsPerOperator + 1)
                    + names[(size_t) (slot % FMVoice::slotsPerOperator)];

    if (slot < FMVoice::firstLfoRateSlot)
    {
        const auto s = slot - FMVoice::firstModEnvelopeSlot;
        return "env" + juce::String (s / FMVoice::slotsPerModEnvelope + 1)
                     + modEnvStageIds[(size_t) (s % FMVoice::slotsPerModEnvelope)];
    }

    if (slot < FMVoice::firstLfoAmountSlot)
        return "lfo" + juce::String (slot - FMVoice::firstLfoRateSlot + 1) + "rate";

    if (slot < FMVoice::feedbackSlot)
        return "lfo" + juce::String (slot - FMVoice::firstLfoAmountSlot + 1) + "amount";

    return slot == FMVoice::feedbackSlot ? "feedback" : "gain";
}

int slotFor (const juce::String& parameterID)
{
    // Built once, by whichever thread asks first, and only read afterwards.
    static const std::map<juce::String, int> slots = []
    {
        std::map<juce::String, int> table;
        for (int slot = 0; slot < FMVoice::slotCount; ++slot)
            table.emplace (parameterId (slot), slot);
        // Fails when two slots produce the same ID, since emplace keeps only the first.
        jassert ((int) table.size() == FMVoice::slotCount);
        return table;
    }();

    const auto found = slots.find (parameterID);
    return found != slots.end() ? found->second : -1;
}

std::function<std::optional<float>()> valueSource (const KovraProcessor& processor, int slot,
                                                   const juce::RangedAudioParameter& parameter)
{
    jassert (juce::isPositiveAndBelow (slot, FMVoice::slotCount));

    // Only pointers are captured, so calling the source allocates nothing.
    return [p = &processor, s = (size_t) slot, parameter = &parameter]() -> std::optional<float>
    {
        // Each element on its own: a flag and its value may be a block apart,
        // which shows for one frame at most.
        if (! p->liveModulationActive[s].load (std::memory_order_relaxed))
            return {};

        const auto v = p->liveModulation[s].load (std::memory_order_relaxed);
        // A NaN or infinite value shows as no ring, not as a wrong position.
        if (! std::isfinite (v))
            return {};

        const auto& range = parameter->getNormalisableRange();
        // The value is clamped before conversion: on a 0 to 10 range a live 12 becomes 10 and
        // shows at 1.
        return parameter->convertTo0to1 (juce::jlimit (range.start, range.end, v));
    };
}

void connectModulationDisplays (KovraProcessor& processor, juce::Component& root)
{
    const auto connect = [&processor] (ui::ModulationTracker& tracker, const juce::String& id)
    {
        const auto slot = slotFor (id);
        // Parameters missing from the tree or without a slot keep their tracker unchanged.
        if (auto* parameter = processor.parameterTree.getParameter (id); parameter != nullptr && slot >= 0)
            tracker.setSource (valueSource (processor, slot, *parameter));
    };

    for (auto* child : root.getChildren())
    {
        // A knob or fader is connected and not searched further; any other child is searched depth
        // first.
        if (auto* knob = dynamic_cast<ui::LabelledKnob*> (child))
            connect (knob->knob.tracker, knob->parameterId);
        else if (auto* fader = dynamic_cast<ui::Fader*> (child))
            connect (fader->tracker, fader->parameter.paramID);
        else
            connectModulationDisplays (processor, *child);
    }
}
}
