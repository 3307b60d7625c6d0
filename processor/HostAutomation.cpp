#include "HostAutomation.h"
#include <nesk_family/nesk_family.h>
#include <cmath>

namespace dv
{
bool& settingOwnParameter() noexcept
{
    static thread_local bool ownWrite = false;
    return ownWrite;
}

HostAutomation::~HostAutomation()
{
    for (auto* parameter : parameters)
        parameter->removeListener (this);
}

void HostAutomation::attach (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& tree)
{
    const auto& list = processor.getParameters();
    segments.reserve (16384);
    dirty = std::make_unique<std::atomic<bool>[]> ((size_t) list.size());

    for (int i = 0; i < list.size(); ++i)
    {
        auto* parameter = list[i];
        parameter->addListener (this);
        parameters.push_back (parameter);

        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        rawValues.push_back (ranged != nullptr ? tree.getRawParameterValue (ranged->paramID) : nullptr);
        dirty[(size_t) i].store (false);
        snapshot.push_back (rawValues.back() != nullptr ? rawValues.back()->load() : engineNumber (*parameter));
    }
}

void HostAutomation::add (juce::AudioProcessorParameter&, const hostautomation::TimedPoint*, int)
{
}

void HostAutomation::applyAt (int) {}

int HostAutomation::cutAfter (int, int end)
{
    return end;
}

bool HostAutomation::refreshChanges()
{
    if (! anyDirty.exchange (false, std::memory_order_acq_rel))
        return false;

    // A write that leaves the engine's number as it was changes nothing.
    bool changed = false;
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        // A plain read first, so that the clean flags cost no read-modify-write.
        if (! dirty[i].load (std::memory_order_relaxed) || ! dirty[i].exchange (false, std::memory_order_acq_rel))
            continue;

        const auto value = rawValues[i] != nullptr ? rawValues[i]->load() : engineNumber (*parameters[i]);
        if (value != snapshot[i])
        {
            snapshot[i] = value;
            changed = true;
        }
    }
    return changed;
}

float HostAutomation::engineNumber (const juce::AudioProcessorParameter& parameter)
{
    if (auto* exact = dynamic_cast<const params::ExactFloat*> (&parameter))
        return exact->getPlainValue();
    if (auto* plain = dynamic_cast<const juce::AudioParameterFloat*> (&parameter))
        return plain->get();
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return std::nearbyint ((float) choice->getIndex());
    if (auto* boolean = dynamic_cast<const juce::AudioParameterBool*> (&parameter))
        return boolean->get() ? 1.0f : 0.0f;
    if (auto* integer = dynamic_cast<const juce::AudioParameterInt*> (&parameter))
        return std::nearbyint ((float) integer->get());
    return parameter.getValue();
}

void HostAutomation::endBlock (int numSamples)
{
    segments.clear();
    sampleCounter += numSamples;
}

void HostAutomation::parameterValueChanged (int parameterIndex, float)
{
    if (parameterIndex >= 0 && parameterIndex < (int) parameters.size())
    {
        dirty[(size_t) parameterIndex].store (true, std::memory_order_release);
        anyDirty.store (true, std::memory_order_release);
    }
}
}
