// Prints the real-time factor (render time / audio time) of 23 held notes of
// seven operators each, for two algorithms at 1x, 2x and 4x oversampling, plain
// and (for the stack) modulated, and the cost per operator-sample at the
// oversampled rate. The hash (64-bit FNV-1a over the raw bits of every sample
// the voices rendered, the host output, and each voice's scope ring and display
// values at the end) lets an optimisation show that it changed no bit.

#include "BenchSupport.h"
#include <engine/ModulationTables.h>

#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
    using bench::set;
    using bench::Fnv1a;

    void addBuffer (Fnv1a& hash, const juce::AudioBuffer<float>& buffer, int start, int length)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            hash.add (buffer.getReadPointer (c, start), (size_t) length);
    }

    /** Four global LFOs (free, synced, random), two modulation envelopes,
        operator 1's own LFO, the joystick and a follower on the side chain,
        routed to every operator's pitch and level. */
    void modulate (KovraProcessor& p)
    {
        const float shapes[] { 0.0f, 1.0f, 5.0f, 2.0f }, rates[] { 3.0f, 1.0f, 5.0f, 0.5f }, synced[] { 0.0f, 1.0f, 0.0f, 0.0f };
        for (int n = 1; n <= 4; ++n)
        {
            const auto lfo = "lfo" + juce::String (n);
            set (p, lfo + "shape", shapes[n - 1]);
            set (p, lfo + "rate", rates[n - 1]);
            set (p, lfo + "sync", synced[n - 1]);
            set (p, lfo + "division", 12.0f);
        }

        for (int e = 1; e <= 2; ++e)
        {
            const auto env = "env" + juce::String (e);
            set (p, env + "attack", 0.05f * (float) e);
            set (p, env + "decay", 0.4f * (float) e);
            set (p, env + "sustain", 0.3f);
        }

        set (p, "op1lfoDepth", 0.3f);
        set (p, "op1lfoRate", 6.0f);

        set (p, "joyX", 0.4f);
        set (p, "followerSource", 2.0f);   // the side chain, which the render loop feeds

        // The sources routed to every operator.
        const char* sources[] { "lfo1", "lfo2", "lfo3", "lfo4", "env1", "env2", "joyx", "fol1" };
        for (int n = 1; n <= 7; ++n)
        {
            const auto op = "op" + juce::String (n);
            for (size_t s = 0; s < std::size (sources); ++s)
            {
                const auto route = "mod_" + juce::String (sources[s]) + "_" + op;
                set (p, route + "pitch", 0.002f * (float) (s + 1));
                set (p, route + "level", 0.05f * (float) (s + 1));
            }
        }
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    constexpr double rate = 48000.0;
    constexpr int block = 512;
    // Seconds of audio per case: 10, or the first argument (shorter runs for a profiler).
    const int seconds = argc > 1 ? std::max (1, std::atoi (argv[1])) : 10;
    constexpr int voices = 23;
    const auto names = getAlgorithmNames();

    std::printf ("%-24s %6s %10s %12s %18s\n", "algorithm", "factor", "RTF", "ns/op-sample", "hash");

    struct Scene { int algorithm; bool modulated; };
    for (const auto scene : { Scene { 0, false }, Scene { 11, false }, Scene { 0, true } })
    {
        const int algorithm = scene.algorithm;
        for (const int quality : { 0, 1, 2 })
        {
            KovraProcessor p;
            // A fixed project seed, so that the random LFOs repeat from run to run.
            p.projectSeed.store (20240611u);
            p.applyProjectSeed();
            p.prepareToPlay (rate, block);
            set (p, "algorithm", (float) algorithm);
            set (p, "quality", (float) quality);
            set (p, "feedback", 0.3f);
            for (int n = 1; n <= 7; ++n)
            {
                const auto op = "op" + juce::String (n);
                set (p, op + "level", 0.5f);
                set (p, op + "sustain", 1.0f);
                set (p, op + "position", 0.3f);
            }
            if (scene.modulated)
                modulate (p);

            juce::AudioBuffer<float> buffer (4, block);
            juce::MidiBuffer midi;
            for (int v = 0; v < voices; ++v)
                midi.addEvent (juce::MidiMessage::noteOn (1, 40 + v * 2, (juce::uint8) 100), 0);

            // The voices' own render, before any downsampling, hashed outside the timing.
            Fnv1a hash;
            double hashSeconds = 0.0;
            p.afterSpanRenderForTest = [&] (juce::AudioBuffer<float>& rendered, int start, int length, int factor)
            {
                const auto t0 = std::chrono::steady_clock::now();
                addBuffer (hash, rendered, start * factor, length * factor);
                hashSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
            };

            const int blocks = (int) (seconds * rate / block);
            const auto start = std::chrono::steady_clock::now();
            for (int b = 0; b < blocks; ++b)
            {
                buffer.clear();
                if (scene.modulated)
                    for (int c = 2; c < 4; ++c)
                        for (int i = 0; i < block; ++i)
                            buffer.setSample (c, i, 0.5f * (float) std::sin (0.05 * (double) (b * block + i)));
                p.processBlock (buffer, midi);
                midi.clear();
                const auto t0 = std::chrono::steady_clock::now();
                addBuffer (hash, buffer, 0, block);
                hashSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
            }
            const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count() - hashSeconds;

            for (int v = 0; v < p.synthesiser.getNumVoices(); ++v)
                if (auto* voice = dynamic_cast<FMVoice*> (p.synthesiser.getVoice (v)))
                {
                    hash.add (voice->scopeRing.data(), voice->scopeRing.size());
                    hash.add (voice->slotValues.data(), voice->slotValues.size());
                    const double cycle[] { voice->cycleStart, voice->cycleEnd, voice->scopeCyclePhase };
                    hash.add (cycle, 3);
                    for (const auto& op : voice->operators)
                    {
                        const double state[] { op.oscillator.getPhase(), op.oscillator.getOutput(), (double) op.meterLevel };
                        hash.add (state, 3);
                    }
                }

            const int factor = 1 << quality;
            const double operatorSamples = (double) blocks * block * factor * voices * 7;
            const auto name = names[algorithm] + (scene.modulated ? ", modulated" : "");
            std::printf ("%-24s %5dx %10.4f %12.2f   %016" PRIx64 "\n", name.toRawUTF8(), factor,
                         elapsed / seconds, elapsed * 1.0e9 / operatorSamples, hash.value);
        }
    }
    return 0;
}
