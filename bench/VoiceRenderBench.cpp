// Prints the real-time factor (render time / audio time) of 23 held notes of
// seven operators each, for two algorithms at 1x, 2x and 4x oversampling, plain
// and (for the stack) modulated, and the cost per operator-sample at the
// oversampled rate. The hash (64-bit FNV-1a over the raw bits of every sample
// the voices rendered, the host output, and each voice's scope ring and display
// values at the end) lets an optimisation show that it changed no bit.
//
// Then the modulated stack with the display feed on and off, in alternating
// rounds, the best of each: what the feed adds to the callback.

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

    struct Scene { int algorithm; bool modulated; };
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    constexpr int voices = 23;

    void setUp (KovraProcessor& p, Scene scene, int quality)
    {
        // A fixed project seed, so that the random LFOs repeat from run to run.
        p.projectSeed.store (20240611u);
        p.applyProjectSeed();
        p.prepareToPlay (rate, block);
        set (p, "algorithm", (float) scene.algorithm);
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
    }

    /** The held notes, all at the first sample. */
    juce::MidiBuffer notes()
    {
        juce::MidiBuffer midi;
        for (int v = 0; v < voices; ++v)
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + v * 2, (juce::uint8) 100), 0);
        return midi;
    }

    /** The display feed's own time per block, in microseconds: empty blocks,
        which render nothing but still publish, with the feed on less with it
        off, the best of many runs of each. */
    double feedMicroseconds (Scene scene, int quality)
    {
        KovraProcessor p;
        setUp (p, scene, quality);
        juce::AudioBuffer<float> buffer (4, block), empty (4, 0);
        auto midi = notes();
        for (int b = 0; b < 100; ++b)   // the notes sound and the scope has cycles to show
        {
            p.processBlock (buffer, midi);
            midi.clear();
        }

        double best[2] { 1.0e9, 1.0e9 };
        for (int round = 0; round < 40; ++round)
            for (int on = 0; on < 2; ++on)
            {
                p.displayFeedEnabled = on == 1;
                constexpr int count = 500;
                const auto start = std::chrono::steady_clock::now();
                for (int b = 0; b < count; ++b)
                    p.processBlock (empty, midi);
                const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
                best[on] = std::min (best[on], elapsed / count);
            }
        return (best[1] - best[0]) * 1.0e6;
    }
    struct Result { double seconds; double samples; uint64_t hash; };

    /** Renders the scene for a number of seconds of audio; returns the time it
        took (hashing left out) and the hash. */
    Result render (Scene scene, int quality, bool displayFeed, int seconds)
    {
        KovraProcessor p;
        setUp (p, scene, quality);
        p.displayFeedEnabled = displayFeed;

        juce::AudioBuffer<float> buffer (4, block);
        auto midi = notes();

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

        return { elapsed, (double) blocks * block, hash.value };
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    // Seconds of audio per case: 10, or the first argument (shorter runs for a profiler).
    const int seconds = argc > 1 ? std::max (1, std::atoi (argv[1])) : 10;
    const auto names = getAlgorithmNames();

    std::printf ("%-24s %6s %10s %12s %18s\n", "algorithm", "factor", "RTF", "ns/op-sample", "hash");

    for (const auto scene : { Scene { 0, false }, Scene { 11, false }, Scene { 0, true } })
    {
        for (const int quality : { 0, 1, 2 })
        {
            const auto result = render (scene, quality, true, seconds);
            const int factor = 1 << quality;
            const double operatorSamples = result.samples * factor * voices * 7;
            const auto name = names[scene.algorithm] + (scene.modulated ? ", modulated" : "");
            std::printf ("%-24s %5dx %10.4f %12.2f   %016" PRIx64 "\n", name.toRawUTF8(), factor,
                         result.seconds / seconds, result.seconds * 1.0e9 / operatorSamples, result.hash);
        }
    }

    // The display feed's share: rounds of 2 s with the feed on and off in turn,
    // the best round of each, since other work on the machine only adds time;
    // then the feed's own time per block against the scene's time per block.
    constexpr int rounds = 7, roundSeconds = 2;
    std::printf ("\nDisplay feed, modulated stack, best of %d rounds of %d s\n", rounds, roundSeconds);
    std::printf ("%6s %12s %12s %10s %18s %14s %10s\n", "factor", "RTF off", "RTF on", "feed adds",
                 "hash on = off", "feed us/block", "of block");
    for (const int quality : { 0, 1, 2 })
    {
        double best[2] { 1.0e9, 1.0e9 };
        uint64_t hashes[2] {};
        for (int r = 0; r < rounds; ++r)
            for (int on = 0; on < 2; ++on)
            {
                const auto result = render ({ 0, true }, quality, on == 1, roundSeconds);
                best[on] = std::min (best[on], result.seconds / roundSeconds);
                hashes[on] = result.hash;
            }
        const auto feed = feedMicroseconds ({ 0, true }, quality);
        const auto blockMicroseconds = best[0] * block / rate * 1.0e6;
        std::printf ("%5dx %12.4f %12.4f %9.2f%% %18s %14.2f %9.3f%%\n", 1 << quality, best[0], best[1],
                     100.0 * (best[1] - best[0]) / best[0], hashes[0] == hashes[1] ? "yes" : "NO",
                     feed, 100.0 * feed / blockMicroseconds);
    }
    return 0;
}
