#include "HostAutomation.h"
#include <nesk_family/nesk_family_core.h>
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
    const auto count = (size_t) list.size();

    segments.reserve (maxSegments);
    groups.reserve (count);
    rampStart.assign (count, 0.0f);
    applied.assign (count, 0.0f);
    known.assign (count, false);
    externalChange = std::make_unique<std::atomic<bool>[]> (count);
    dirty = std::make_unique<std::atomic<bool>[]> (count);

    for (size_t i = 0; i < count; ++i)
    {
        auto* parameter = list[(int) i];
        parameter->addListener (this);
        parameters.push_back (parameter);

        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        rawValues.push_back (ranged != nullptr ? tree.getRawParameterValue (ranged->paramID) : nullptr);
        externalChange[i].store (false);
        dirty[i].store (false);
        snapshot.push_back (rawValues.back() != nullptr ? rawValues.back()->load() : engineNumber (*parameter));
    }
}

void HostAutomation::add (juce::AudioProcessorParameter& parameter, const hostautomation::TimedPoint* points, int count)
{
    if (count < 1 || points == nullptr)
        return;

    // A parameter that is not this processor's (index -1, or another
    // processor's at the same index) is never written from here.
    const int i = parameter.getParameterIndex();
    if (i < 0 || (size_t) i >= parameters.size() || parameters[(size_t) i] != &parameter)
        return;

    // The storage reserved for a block is all there is: a call that would pass
    // it is dropped whole rather than allocate on the audio thread.
    if (segments.size() + (size_t) count > maxSegments || groups.size() >= groups.capacity())
        return;

    // A value that is no number cannot be reached; the call is dropped whole.
    for (int k = 0; k < count; ++k)
        if (! std::isfinite (points[k].value))
            return;

    const auto index = (size_t) i;
    if (externalChange[index].exchange (false, std::memory_order_acq_rel) || ! known[index])
    {
        const auto v = parameter.getValue();
        rampStart[index] = v;
        applied[index] = v;
        known[index] = true;
    }

    // A point not later than the one before it arrives one sample after it.
    const auto first = (uint64_t) segments.size();
    int previousEnd = -1;
    auto previous = rampStart[index];
    for (int k = 0; k < count; ++k)
    {
        const int end = previousEnd == std::numeric_limits<int>::max() ? previousEnd
                                                                      : juce::jmax (previousEnd + 1, points[k].sample);
        const auto to = juce::jlimit (0.0f, 1.0f, points[k].value);
        segments.push_back ({ previousEnd, end, (double) previous, (double) to });
        previousEnd = end;
        previous = to;
    }

    rampStart[index] = previous;
    groups.push_back ({ &parameter, i, first, (uint64_t) count });
}

uint64_t HostAutomation::gridPosition (int t) const noexcept
{
    // Unsigned arithmetic wraps where a song position at the end of the range would overflow.
    const auto offset = [] (juce::int64 base, juce::int64 by) { return (uint64_t) base + (uint64_t) by; };

    if (usePositions && positions != nullptr && positionCount > 0)
    {
        if (t < 0)
            return offset (positions[0], t);
        if (t < positionCount)
            return (uint64_t) positions[t];
        return offset (positions[positionCount - 1], (juce::int64) t - (positionCount - 1));
    }

    return offset (gridOrigin, t);
}

int HostAutomation::nextGridSample (int t, int limit) const noexcept
{
    if (! usePositions)
    {
        const auto ahead = (juce::int64) ((0u - gridPosition (t + 1)) & 7u);
        return (int) juce::jmin ((juce::int64) t + 1 + ahead, (juce::int64) limit);
    }

    // Song positions may jump inside the block: look for the grid sample by sample.
    for (int k = t + 1; k < limit; ++k)
        if (isGridSample (k))
            return k;
    return limit;
}

bool HostAutomation::stepAt (const Group& group, int t, float& value) const noexcept
{
    // The group's segment that reaches t: the ends rise from segment to segment.
    const auto* first = segments.data() + group.firstSegment;
    const auto* last = first + group.segmentCount;
    const auto* s = std::lower_bound (first, last, t, [] (const Segment& segment, int sample) { return segment.end < sample; });
    if (s == last || s->start >= t)
        return false;

    if (t == s->end)
    {
        value = (float) s->to;
        return true;
    }

    if (t != s->start + 1 && ! isGridSample (t))
        return false;

    // The ramp's value in the middle of the samples this step covers.
    const auto covered = nextGridSample (t, s->end);
    const auto x = (double) ((juce::int64) t - s->start) + 0.5 * (double) (covered - t - 1);
    const auto length = (double) s->end - (double) s->start;
    value = (float) (x >= length ? s->to : s->from + x * (s->to - s->from) / length);
    return true;
}

void HostAutomation::applyAt (int t)
{
    for (const auto& group : groups)
    {
        float v = 0.0f;
        auto& last = applied[(size_t) group.index];
        if (! stepAt (group, t, v) || v == last)
            continue;

        last = v;
        settingOwnParameter() = true;
        group.parameter->setValueNotifyingHost (v);
        settingOwnParameter() = false;
    }
}

int HostAutomation::cutAfter (int t, int end) const
{
    for (const auto& group : groups)
    {
        if (group.segmentCount == 0)
            continue;

        const int lastEnd = segments[(size_t) (group.firstSegment + group.segmentCount - 1)].end;
        if (t >= lastEnd || t + 1 >= end)
            continue;

        const auto current = applied[(size_t) group.index];
        for (int k = t + 1; k < end && k <= lastEnd; ++k)
        {
            float v = 0.0f;
            if (stepAt (group, k, v) && v != current)
            {
                end = k;
                break;
            }
        }
    }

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
    groups.clear();
    sampleCounter += numSamples;
}

void HostAutomation::parameterValueChanged (int parameterIndex, float)
{
    if (parameterIndex < 0 || parameterIndex >= (int) parameters.size())
        return;

    dirty[(size_t) parameterIndex].store (true, std::memory_order_release);
    anyDirty.store (true, std::memory_order_release);

    if (! settingOwnParameter())
        externalChange[(size_t) parameterIndex].store (true, std::memory_order_release);
}
}
