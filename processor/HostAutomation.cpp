#include "HostAutomation.h"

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
    return false;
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
