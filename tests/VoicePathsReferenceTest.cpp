#include <gtest/gtest.h>
#include <bench/VoicePathReference.h>
#include <engine/VoiceKernels.h>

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

// The voice kernels and the voice's control arithmetic run in a form for any
// x86-64 and in an AVX2 form where the processor has it: both must render
// every scene to the same bits.
TEST (VoicePathsReference, BothKernelPathsRenderTheSameBits)
{
    const auto hashOf = [] (const bench::VoicePathScene& scene)
    {
        bench::Fnv1a hash;
        bench::renderVoicePaths (scene, [&] (const float* samples, size_t count) { hash.add (samples, count); },
                                 [&] (const FMVoice& voice)
                                 {
                                     for (const auto& op : voice.operators)
                                     {
                                         const double state[] { op.oscillator.getPhase(), op.oscillator.getOutput() };
                                         hash.add (state, 2);
                                     }
                                 });
        return hash.value;
    };

    const auto chosen = voicekernels::currentPath();
    if (! voicekernels::usePath (voicekernels::Path::avx2))
        GTEST_SKIP() << "this processor has no AVX2: only the SSE2 form runs here";

    for (const auto& scene : bench::voicePathScenes)
    {
        ASSERT_TRUE (voicekernels::usePath (voicekernels::Path::avx2));
        const auto avx2 = hashOf (scene);
        ASSERT_TRUE (voicekernels::usePath (voicekernels::Path::baseline));
        const auto baseline = hashOf (scene);
        EXPECT_EQ (avx2, baseline) << scene.name;
    }
    voicekernels::usePath (chosen);
}
