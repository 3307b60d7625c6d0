#pragma once

#include <juce_core/juce_core.h>
#include <array>
#include <vector>

/** One modulation source; its row in getModSources() is its number. */
struct ModSource
{
    enum Kind { globalLfo = 0, modEnvelope, follower, velocity, aftertouch, slide, joystick, macro, releaseVelocity };

    juce::String id;
    juce::String name;
    int32_t kind = 0;
    int32_t index = 0;
};

/** One modulation destination; its ID is a key, not always a parameter ID. */
struct ModDestination
{
    enum Kind
    {
        allPitch = 1, volume, feedback, allPosition, operatorPitch, operatorLevel, operatorPosition,
        allPan, operatorPan, lfoRate, lfoDepth, operatorLfoRate, operatorLfoDepth, modEnvStage, opEnvStage
    };

    juce::String id;
    juce::String name;
    juce::String label;
    int32_t kind = 0;
    int32_t index = -1;
    juce::String group;
    int32_t page = 0;
    int32_t stage = -1;
};

/** One operator wiring: connects[m-1][c-1] when operator m modulates operator c. */
struct Algorithm
{
    juce::String name;
    uint8_t connects[7][7] {};
    uint8_t carrier[7] {};
    int32_t carrierCount = 0;
};

extern const std::array<const char*, 7> modEnvStageIds;
extern const std::array<const char*, 7> modEnvStageNames;
extern const std::array<const char*, 4> opEnvStageIds;
extern const std::array<const char*, 4> opEnvStageNames;

const std::vector<ModSource>& getModSources();
const std::vector<ModDestination>& getModDestinations();
const std::vector<Algorithm>& getAlgorithms();
juce::StringArray getAlgorithmNames();

/** How many of the three tables above have been built in this process: each is
    built once, on its first use from any thread. */
int getModulationTableBuildCount() noexcept;
