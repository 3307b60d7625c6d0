// Times building and tearing down the whole processor, and the parameter layout alone.
#include "BenchSupport.h"

#include <chrono>
#include <cstdio>

using bench::millisecondsPerRun;

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;

    // The first processor also computes the built-in wavetables once for the process.
    const auto first = millisecondsPerRun (1, [] { KovraProcessor processor; });
    const auto perProcessor = millisecondsPerRun (10, [] { KovraProcessor processor; });
    const auto layout = millisecondsPerRun (10, [] { auto l = KovraProcessor::createParameterLayout(); });

    std::printf ("first processor (with wavetable catalogue): %8.2f ms\n", first);
    std::printf ("processor construct + destroy:              %8.2f ms\n", perProcessor);
    std::printf ("parameter layout alone (2666 parameters):   %8.2f ms\n", layout);
    return 0;
}
