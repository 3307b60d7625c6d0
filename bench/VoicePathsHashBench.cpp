// Prints a 64-bit hash (FNV-1a over the raw bits) of everything the voices
// render in the short scenes of VoicePathScenes.h, beside the hash the scene
// is expected to have. An optimisation of the render must leave every hash as
// it was; one that changes float rounding updates the expected hashes here,
// saying why, and VoicePathsReferenceTest shows that the sound moved by less
// than -120 dB of full scale.
//
// With the argument "--write-reference FILE" it writes instead the reference
// that test compares with (see VoicePathReference.h).

#include "VoicePathScenes.h"
#include "VoicePathReference.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace
{
    // The hashes of the scenes in order. The glide scenes changed when the
    // pitch factors 2^(shift / 12) came to be worked out for a chunk's samples
    // at once by the voice kernels' polynomial instead of the library's exp2:
    // a factor can differ in its last bit, which moves the phases by far less
    // than -120 dB of full scale (VoicePathsReferenceTest). The sync scenes,
    // whose notes do not glide, are as they were before the render rework.
    constexpr uint64_t expectedHashes[] {
        0x1a7825bae1f598f0ull, 0xdc46d11525bbb239ull, 0xccebdbca95f7909aull, 0x3e977cf18eeb0bf7ull, 0xc40fc564f7efcb68ull,
        0x1da714527971b193ull
    };

    uint64_t hashScene (const bench::VoicePathScene& scene)
    {
        bench::Fnv1a hash;
        bench::renderVoicePaths (scene,
            [&] (const float* samples, size_t count) { hash.add (samples, count); },
            [&] (const FMVoice& voice)
            {
                hash.add (voice.scopeRing.data(), voice.scopeRing.size());
                const double cycle[] { voice.cycleStart, voice.cycleEnd, voice.scopeCyclePhase };
                hash.add (cycle, 3);
                for (const auto& op : voice.operators)
                {
                    const double state[] { op.oscillator.getPhase(), op.oscillator.getOutput(), op.oscillator.getDirection() };
                    hash.add (state, 3);
                }
            });
        return hash.value;
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc > 2 && std::strcmp (argv[1], "--write-reference") == 0)
    {
        const auto ok = bench::writeVoicePathReference (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
        std::printf ("%s %s\n", ok ? "wrote" : "could not write", argv[2]);
        return ok ? 0 : 1;
    }

    int changed = 0;
    for (size_t s = 0; s < std::size (bench::voicePathScenes); ++s)
    {
        const auto& scene = bench::voicePathScenes[s];
        const auto hash = hashScene (scene);
        const bool same = hash == expectedHashes[s];
        changed += same ? 0 : 1;
        std::printf ("%-18s %016" PRIx64 "  %s\n", scene.name, hash, same ? "as expected" : "CHANGED");
    }
    return changed == 0 ? 0 : 1;
}
