#pragma once

// Short scenes that take the rarer paths of the voice render: hard and soft
// sync, glides that move the band-limited copies, frames blended by the
// position, notes that end inside a block, stolen voices fading out, odd block
// sizes, a mono output, and LFOs (global and the operators' own) on every
// operator's pitch. The hash bench hashes everything they render; a
// test compares what they render with a reference kept from an earlier build.

#include "BenchSupport.h"

namespace bench
{
    struct VoicePathScene
    {
        const char* name;
        int algorithm, quality, voiceMode, channels, block;
        float glide;
        bool lfos = false;
    };

    constexpr VoicePathScene voicePathScenes[] {
        { "stack-sync-4x",    0, 2, 0, 2, 300, 0.0f },
        { "stack-sync-2x",    0, 1, 0, 2, 97,  0.0f },
        { "mixed-glide-1x",   5, 0, 1, 2, 256, 0.3f },
        { "legato-glide-4x",  3, 2, 2, 2, 512, 0.5f },
        { "additive-mono-1x", 11, 0, 0, 1, 128, 0.0f },
        { "lfo-pitch-1x",     0, 0, 0, 2, 256, 0.0f, true },
    };

    /** Renders two seconds of a scene. audio (const float*, size_t) receives,
        in order, every span the voices render (at the oversampled rate, every
        channel) and every host block; voices (const FMVoice&) then receives
        each voice object as the scene leaves it. */
    template <typename Audio, typename Voices>
    void renderVoicePaths (const VoicePathScene& scene, Audio&& audio, Voices&& voices)
    {
        constexpr double rate = 48000.0;
        KovraProcessor p;
        p.prepareToPlay (rate, scene.block);
        set (p, "algorithm", (float) scene.algorithm);
        set (p, "quality", (float) scene.quality);
        set (p, "voiceMode", (float) scene.voiceMode);
        set (p, "glide", scene.glide);
        set (p, "feedback", 0.4f);
        for (int n = 1; n <= 7; ++n)
        {
            const auto op = "op" + juce::String (n);
            set (p, op + "level", 0.6f);
            set (p, op + "sustain", 0.7f);
            set (p, op + "release", 0.02f * (float) n);
            set (p, op + "ratio", 0.5f + 0.37f * (float) n);
            set (p, op + "wave", (float) (n % 4));
            set (p, op + "position", 0.13f * (float) n);
            if (n < 7)
                set (p, op + "sync", (float) (n % 3));
            if (scene.lfos)
            {
                set (p, op + "lfoDepth", 0.1f + 0.05f * (float) n);
                set (p, op + "lfoRate", 1.5f + 0.7f * (float) n);
                set (p, "mod_lfo1_" + op + "pitch", 0.02f);
            }
        }
        if (scene.lfos)
        {
            set (p, "lfo1shape", 0.0f);
            set (p, "lfo1rate", 3.0f);
        }

        p.afterSpanRenderForTest = [&] (juce::AudioBuffer<float>& rendered, int start, int length, int factor)
        {
            for (int c = 0; c < rendered.getNumChannels(); ++c)
                audio (rendered.getReadPointer (c, start * factor), (size_t) (length * factor));
        };

        juce::AudioBuffer<float> buffer (scene.channels, scene.block);
        juce::MidiBuffer midi;
        const int blocks = (int) (2.0 * rate / scene.block);
        for (int b = 0; b < blocks; ++b)
        {
            // A new chord every 40 blocks, released 25 blocks later: more notes
            // than voices, so some are stolen, and releases end inside blocks.
            if (b % 40 == 0)
                for (int v = 0; v < 9; ++v)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 36 + (b / 40 * 5 + v * 7) % 60, (juce::uint8) (60 + v * 7)), (b * 7 + v) % scene.block);
            if (b % 40 == 25)
                for (int v = 0; v < 9; ++v)
                    midi.addEvent (juce::MidiMessage::noteOff (1, 36 + (b / 40 * 5 + v * 7) % 60), (b * 3 + v * 11) % scene.block);

            buffer.clear();
            p.processBlock (buffer, midi);
            midi.clear();
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                audio (buffer.getReadPointer (c), (size_t) scene.block);
        }

        for (int v = 0; v < p.synthesiser.getNumVoices(); ++v)
            if (auto* voice = dynamic_cast<FMVoice*> (p.synthesiser.getVoice (v)))
                voices (*voice);
    }
}
