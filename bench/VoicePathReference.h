#pragma once

// The reference of the voice path scenes: every stride-th sample of all the
// audio a scene renders (the voices' spans at the oversampled rate and the
// host blocks), for each scene in turn, as 32-bit floats. It is written by an
// earlier build (VoicePathsHashBench --write-reference) and read by
// VoicePathsReferenceTest, which renders the scenes again and compares.

#include "VoicePathScenes.h"

#include <vector>

namespace bench
{
    constexpr size_t voicePathReferenceStride = 101;

    /** Every stride-th audio sample of a scene, from the first. */
    inline std::vector<float> sampleVoicePaths (const VoicePathScene& scene)
    {
        std::vector<float> picked;
        size_t position = 0;
        renderVoicePaths (scene,
            [&] (const float* samples, size_t count)
            {
                for (size_t i = 0; i < count; ++i, ++position)
                    if (position % voicePathReferenceStride == 0)
                        picked.push_back (samples[i]);
            },
            [] (const FMVoice&) {});
        return picked;
    }

    /** The file: per scene, the count of values (32-bit) and the values. */
    inline bool writeVoicePathReference (const juce::File& file)
    {
        juce::MemoryOutputStream out;
        for (const auto& scene : voicePathScenes)
        {
            const auto picked = sampleVoicePaths (scene);
            out.writeInt ((int) picked.size());
            for (auto v : picked)
                out.writeFloat (v);
        }
        return file.replaceWithData (out.getData(), out.getDataSize());
    }

    inline std::vector<std::vector<float>> readVoicePathReference (const juce::File& file)
    {
        std::vector<std::vector<float>> scenes;
        juce::FileInputStream in (file);
        if (! in.openedOk())
            return scenes;
        for (size_t s = 0; s < std::size (voicePathScenes) && ! in.isExhausted(); ++s)
        {
            std::vector<float> values ((size_t) juce::jmax (0, in.readInt()));
            for (auto& v : values)
                v = in.readFloat();
            scenes.push_back (std::move (values));
        }
        return scenes;
    }
}
