#include "KovraProcessor.h"
#include "ParameterBuilder.h"
#include "Readouts.h"
#include "../engine/ModulationTables.h"

juce::AudioProcessorValueTreeState::ParameterLayout KovraProcessor::createParameterLayout()
{
    dv::params::ParameterList list;

    dv::params::addChoice (list, "algorithm", "Algorithm", getAlgorithmNames(), 0);
    dv::params::addFloat (list, "gain", "Gain", { -48.0f, 12.0f }, 0.0f, dv::params::decibelText);
    dv::params::addChoice (list, "quality", "Quality", { "1x", "2x", "4x" }, 0);

    return { list.begin(), list.end() };
}
