#include "ModMatrix.h"
#include "../engine/ModulationTables.h"

void ModMatrix::attach (juce::AudioProcessorValueTreeState& tree)
{
    const auto& sources = getModSources();
    const auto& destinations = getModDestinations();

    for (size_t s = 0; s < sources.size(); ++s)
        for (size_t d = 0; d < destinations.size(); ++d)
            depth[s][d] = tree.getRawParameterValue ("mod_" + sources[s].id + "_" + destinations[d].id);

    for (size_t d = 0; d < destinations.size(); ++d)
        if (destinations[d].kind == ModDestination::opEnvStage)
            opEnvStageDestination[destinations[d].index][destinations[d].stage] = (int64_t) d;
}

void ModMatrix::refill() {}
