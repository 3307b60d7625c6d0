// How the modulation matrix moves a voice. The matrix's sums are not applied
// yet: every operation here gives the unmodulated values, so the renderer
// already calls them where the modulation takes effect.

#include "FMVoice.h"

void FMVoice::computeLfoDepths (const float* lfo, const float*, float* amount, float* output) const noexcept
{
    for (int j = 0; j < 4; ++j)
    {
        amount[j] = juce::jlimit (0.0f, 1.0f, globalValue (GlobalParameter::lfo1amount + j));
        output[j] = amount[j] * lfo[j];
    }
}

FMVoice::OperatorModulation FMVoice::matrixModulation (size_t op, const float*, const float*, const float*,
                                                       const float*, const float*) noexcept
{
    OperatorModulation r;
    r.lfoDepth = operators[op].value (OperatorParameter::lfoDepth);
    return r;
}

FMVoice::StageModulation FMVoice::stageModulationFrom (const float*, const float*) const noexcept
{
    return {};
}

FMVoice::StageModulation FMVoice::stageModulation (int) const noexcept
{
    return {};
}

void FMVoice::storeStageDisplay (const StageModulation&) noexcept {}

void FMVoice::stepOperatorLfo (size_t, OperatorModulation&) noexcept {}

float FMVoice::modulatedFeedback (const float*, const float*, const float*) const noexcept
{
    return juce::jlimit (0.0f, 1.0f, globalValue (GlobalParameter::feedback));
}

void FMVoice::storeOperatorDisplay (size_t, const OperatorModulation&) noexcept {}
