#include <gtest/gtest.h>
#include <bench/VoicePathReference.h>

#include <cmath>
#include <iostream>

// The voice path scenes rendered now against the reference rendered by the
// build before the render's faster forms: a form that rounds differently must
// stay below -120 dB of full scale at every compared sample.
TEST (VoicePathsReference, EveryScenePlaysAsTheReferenceWithinMinus120dB)
{
    const auto reference = bench::readVoicePathReference (juce::File (KOVRA_TEST_DATA).getChildFile ("voice-paths-reference.bin"));
    ASSERT_EQ (reference.size(), std::size (bench::voicePathScenes));

    for (size_t s = 0; s < reference.size(); ++s)
    {
        const auto& scene = bench::voicePathScenes[s];
        const auto now = bench::sampleVoicePaths (scene);
        ASSERT_EQ (now.size(), reference[s].size()) << scene.name;

        double largest = 0.0, loudest = 0.0;
        for (size_t i = 0; i < now.size(); ++i)
        {
            largest = std::max (largest, std::abs ((double) now[i] - (double) reference[s][i]));
            loudest = std::max (loudest, std::abs ((double) reference[s][i]));
        }

        const auto decibels = largest > 0.0 ? 20.0 * std::log10 (largest) : -1000.0;
        std::cout << scene.name << ": largest difference " << (largest > 0.0 ? juce::String (decibels, 1) + " dB" : "none")
                  << " of full scale over " << now.size() << " samples\n";
        EXPECT_GT (loudest, 0.01) << scene.name << " renders sound";
        EXPECT_LT (largest, 1.0e-6) << scene.name << ": " << decibels << " dB";
    }
}
