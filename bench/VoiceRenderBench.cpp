// Prints the real-time factor (render time / audio time) of 23 held notes of
// seven operators each at 1x, 2x and 4x oversampling: the stack plain and
// modulated, the additive algorithm plain, the stack with every operator's
// table position moving by depths of its own ("positions"), and with each
// operator's pitch, level and position moving by its own ("mixed"); the cost per operator-sample at
// the oversampled rate; and beside it the floor, the same voices' operators as
// a bare phase-modulation chain reading the same table rows, written as plainly
// as possible, with the ratio of the two. Times are the best of several rounds,
// since other work on the machine only adds time.
//
// The hash (64-bit FNV-1a over the raw bits of every sample the voices
// rendered, the host output, and each voice's scope ring and display values at
// the end) lets an optimisation show that it changed no bit.
//
// Then the modulated stack with the display feed on and off, in alternating
// rounds, the best of each: what the feed adds to the callback.
//
// Arguments, all optional: seconds per round (default 4), then any of
// "plain", "additive", "modulated", "positions", "mixed" (scenes), "1x", "2x", "4x" (factors),
// "rounds=N" (default 3), "nofloor", "nofeed", and "baseline" to keep the
// voice kernels and the voice's control arithmetic on their SSE2 form on a
// processor with AVX2. With a scene or
// factor named only those run, which suits a profiler.

#include "BenchSupport.h"
#include <engine/ModulationTables.h>
#include <engine/VoiceKernels.h>

#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
    using bench::set;
    using bench::Fnv1a;
    using Clock = std::chrono::steady_clock;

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

    /** A global LFO and a modulation envelope on every operator's table
        position, with depths that differ from operator to operator, so that
        no operator can take another's rows; with pitchAndLevel, on each
        operator's pitch and level too, again with depths of its own. */
    void movePositions (KovraProcessor& p, bool pitchAndLevel)
    {
        set (p, "lfo1shape", 0.0f);
        set (p, "lfo1rate", 2.0f);
        set (p, "env1attack", 0.3f);
        set (p, "env1decay", 1.5f);
        set (p, "env1sustain", 0.4f);
        for (int n = 1; n <= 7; ++n)
        {
            const auto op = "op" + juce::String (n);
            set (p, "mod_lfo1_" + op + "position", 0.04f * (float) n);
            set (p, "mod_env1_" + op + "position", 0.3f - 0.03f * (float) n);
            if (pitchAndLevel)
            {
                set (p, "mod_lfo1_" + op + "pitch", 0.001f * (float) n);
                set (p, "mod_env1_" + op + "pitch", 0.004f - 0.0005f * (float) n);
                set (p, "mod_lfo1_" + op + "level", 0.03f * (float) n);
                set (p, "mod_env1_" + op + "level", 0.25f - 0.02f * (float) n);
            }
        }
    }

    enum class Moves { none, everything, positions, mixed };
    struct Scene { const char* key; int algorithm; Moves moves; };
    constexpr Scene scenes[] { { "plain", 0, Moves::none }, { "additive", 11, Moves::none },
                               { "modulated", 0, Moves::everything }, { "positions", 0, Moves::positions },
                               { "mixed", 0, Moves::mixed } };
    constexpr int sceneCount = (int) std::size (scenes);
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
        if (scene.moves == Moves::everything)
            modulate (p);
        else if (scene.moves != Moves::none)
            movePositions (p, scene.moves == Moves::mixed);
    }

    int noteOf (int voice)    { return 40 + voice * 2; }

    /** The held notes, all at the first sample. */
    juce::MidiBuffer notes()
    {
        juce::MidiBuffer midi;
        for (int v = 0; v < voices; ++v)
            midi.addEvent (juce::MidiMessage::noteOn (1, noteOf (v), (juce::uint8) 100), 0);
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
                const auto start = Clock::now();
                for (int b = 0; b < count; ++b)
                    p.processBlock (empty, midi);
                const auto elapsed = std::chrono::duration<double> (Clock::now() - start).count();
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
            const auto t0 = Clock::now();
            addBuffer (hash, rendered, start * factor, length * factor);
            hashSeconds += std::chrono::duration<double> (Clock::now() - t0).count();
        };

        const int blocks = (int) (seconds * rate / block);

        // The side chain the follower listens to, made before the clock starts.
        std::vector<float> sideChainSamples;
        const bool sideChain = scene.moves == Moves::everything;
        if (sideChain)
            for (int i = 0; i < blocks * block; ++i)
                sideChainSamples.push_back (0.5f * (float) std::sin (0.05 * (double) i));

        const auto start = Clock::now();
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            if (sideChain)
                for (int c = 2; c < 4; ++c)
                    buffer.copyFrom (c, 0, sideChainSamples.data() + b * block, block);
            p.processBlock (buffer, midi);
            midi.clear();
            const auto t0 = Clock::now();
            addBuffer (hash, buffer, 0, block);
            hashSeconds += std::chrono::duration<double> (Clock::now() - t0).count();
        }
        const auto elapsed = std::chrono::duration<double> (Clock::now() - start).count() - hashSeconds;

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

    //==============================================================================
    /** The floor: the scene's voices reduced to what any phase-modulation
        synthesiser must do for them. Each operator of each voice reads its
        table row (the frame at its position, at the band-limited level the
        engine reads) with interpolation across samples, pushed by its
        modulators and, for operator 7, its feedback; the carriers are summed
        into a stereo buffer at the oversampled rate. No envelopes, modulation,
        ramps, frame blend, sync or pan. Each step runs the operators from 7
        down, each across all the voices, so that no voice waits on another's
        chain. Returns seconds of render time for the given seconds of audio. */
    double floorSeconds (Scene scene, int quality, int seconds)
    {
        KovraProcessor p;
        setUp (p, scene, quality);
        const auto value = [&p] (const juce::String& id) { return p.parameterTree.getRawParameterValue (id)->load(); };

        const int factor = 1 << quality;
        const double renderRate = rate * factor;
        const auto& algorithm = getAlgorithms()[(size_t) scene.algorithm];
        const auto feedback = value ("feedback") * 0.25;   // (pi / 2) / (2 pi): feedback in cycles
        const auto gain = 1.0f / (float) algorithm.carrierCount;

        struct Operator
        {
            const float* row[voices];
            double increment[voices], phase[voices], output[voices];
            float level;
        };
        Operator ops[7];
        double last[voices] {}, previous[voices] {};
        for (int k = 0; k < 7; ++k)
        {
            const auto op = "op" + juce::String (k + 1);
            const auto& table = dv::wavetable::getWavetables()[(size_t) value (op + "wave")];
            const int frame = (int) (value (op + "position") * (float) (table.frames - 1));
            ops[k].level = value (op + "level");
            for (int v = 0; v < voices; ++v)
            {
                const double frequency = 440.0 * std::pow (2.0, (noteOf (v) - 69) / 12.0) * value (op + "ratio");
                const int level = OperatorOscillator::mipLevelFor (frequency * std::exp2 (table.pitchOffset / 12.0), renderRate);
                ops[k].row[v] = table.getRow (frame, level);
                ops[k].increment[v] = frequency / renderRate;
                ops[k].phase[v] = ops[k].output[v] = 0.0;
            }
        }

        const int steps = block * factor;
        juce::AudioBuffer<float> out (2, steps);
        const int blocks = (int) (seconds * rate / block);
        const auto start = Clock::now();
        for (int b = 0; b < blocks; ++b)
        {
            out.clear();
            auto* left = out.getWritePointer (0);
            auto* right = out.getWritePointer (1);
            for (int s = 0; s < steps; ++s)
            {
                for (int k = 6; k >= 0; --k)
                {
                    auto& op = ops[k];
                    double x[voices];
                    for (int v = 0; v < voices; ++v)
                        x[v] = op.phase[v];
                    for (int m = k + 1; m < 7; ++m)
                        if (algorithm.connects[m][k] != 0)
                            for (int v = 0; v < voices; ++v)
                                x[v] += 2.0 * ops[m].output[v];   // 4 pi per unit of output, in cycles
                    if (k == 6)
                        for (int v = 0; v < voices; ++v)
                            x[v] += feedback * (last[v] + previous[v]);

                    for (int v = 0; v < voices; ++v)
                    {
                        const double scaled = (x[v] - std::floor (x[v])) * dv::wavetable::Wavetable::cycleLength;
                        const int j = (int) scaled;
                        const auto a = (float) (scaled - j);
                        const auto* row = op.row[v];
                        op.output[v] = (row[j] + a * (row[j + 1] - row[j])) * op.level;

                        op.phase[v] += op.increment[v];
                        if (op.phase[v] >= 1.0)
                            op.phase[v] -= 1.0;
                    }
                }

                float sum = 0.0f;
                for (int v = 0; v < voices; ++v)
                {
                    previous[v] = last[v];
                    last[v] = ops[6].output[v];
                    for (int k = 6; k >= 0; --k)
                        if (algorithm.carrier[k] != 0)
                            sum += (float) ops[k].output[v];
                }
                left[s] += sum * gain;
                right[s] += sum * gain;
            }
        }
        return std::chrono::duration<double> (Clock::now() - start).count();
    }

    //==============================================================================
    struct Options
    {
        int seconds = 4, rounds = 3;
        bool scene[sceneCount] { true, true, true, true, true }, factor[3] { true, true, true };
        bool floor = true, feed = true;
    };

    Options parse (int argc, char** argv)
    {
        Options o;
        bool sceneNamed = false, factorNamed = false;
        for (int a = 1; a < argc; ++a)
        {
            const char* arg = argv[a];
            if (std::isdigit ((unsigned char) arg[0]) && std::strchr (arg, 'x') == nullptr)
                o.seconds = std::max (1, std::atoi (arg));
            else if (std::strncmp (arg, "rounds=", 7) == 0)
                o.rounds = std::max (1, std::atoi (arg + 7));
            else if (std::strcmp (arg, "nofloor") == 0)
                o.floor = false;
            else if (std::strcmp (arg, "nofeed") == 0)
                o.feed = false;
            else if (std::strcmp (arg, "baseline") == 0)
                voicekernels::usePath (voicekernels::Path::baseline);
            else
            {
                for (int q = 0; q < 3; ++q)
                    if (std::strcmp (arg, q == 0 ? "1x" : q == 1 ? "2x" : "4x") == 0)
                    {
                        if (! factorNamed)
                            std::fill (o.factor, o.factor + 3, false);
                        factorNamed = true;
                        o.factor[q] = true;
                    }
                for (int s = 0; s < sceneCount; ++s)
                    if (std::strcmp (arg, scenes[s].key) == 0)
                    {
                        if (! sceneNamed)
                            std::fill (o.scene, o.scene + sceneCount, false);
                        sceneNamed = true;
                        o.scene[s] = true;
                    }
            }
        }
        if (sceneNamed || factorNamed)
            o.feed = false;
        return o;
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto options = parse (argc, argv);
    const int seconds = options.seconds;
    const auto names = getAlgorithmNames();

    std::printf ("%d voices x 7 operators, 48 kHz, %d-sample blocks, best of %d rounds of %d s, %s kernels\n",
                 voices, block, options.rounds, seconds,
                 voicekernels::currentPath() == voicekernels::Path::avx2 ? "AVX2" : "SSE2");
    std::printf ("%-24s %6s %8s %12s %10s %8s %18s\n", "scene", "factor", "RTF", "ns/op-sample", "floor ns", "/floor", "hash");

    double floors[12][3] {};
    for (int s = 0; s < sceneCount; ++s)
    {
        if (! options.scene[s])
            continue;
        const auto scene = scenes[s];
        for (int quality = 0; quality < 3; ++quality)
        {
            if (! options.factor[quality])
                continue;
            const int factor = 1 << quality;

            Result best { 1.0e30, 0.0, 0 };
            for (int r = 0; r < options.rounds; ++r)
            {
                const auto result = render (scene, quality, true, seconds);
                if (r > 0 && result.hash != best.hash)
                    std::printf ("  (hash differs between rounds: %016" PRIx64 ")\n", result.hash);
                best = { std::min (best.seconds, result.seconds), result.samples, result.hash };
            }
            const double operatorSamples = best.samples * factor * voices * 7;
            const double ns = best.seconds * 1.0e9 / operatorSamples;

            auto& floor = floors[scene.algorithm][quality];
            if (options.floor && floor == 0.0)
            {
                double fastest = 1.0e30;
                for (int r = 0; r < options.rounds; ++r)
                    fastest = std::min (fastest, floorSeconds (scene, quality, seconds));
                floor = fastest * 1.0e9 / operatorSamples;
            }

            const char* moved[] { "", ", modulated", ", positions", ", mixed" };
            const auto name = names[scene.algorithm] + moved[(int) scene.moves];
            std::printf ("%-24s %5dx %8.4f %12.2f %10.2f %8.2f   %016" PRIx64 "\n", name.toRawUTF8(), factor,
                         best.seconds / seconds, ns, floor, floor > 0.0 ? ns / floor : 0.0, best.hash);
        }
    }

    if (! options.feed)
        return 0;

    // The display feed's share: rounds of 2 s with the feed on and off in turn,
    // the best round of each; then the feed's own time per block against the
    // scene's time per block.
    constexpr int rounds = 7, roundSeconds = 2;
    const Scene modulated = scenes[2];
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
                const auto result = render (modulated, quality, on == 1, roundSeconds);
                best[on] = std::min (best[on], result.seconds / roundSeconds);
                hashes[on] = result.hash;
            }
        const auto feed = feedMicroseconds (modulated, quality);
        const auto blockMicroseconds = best[0] * block / rate * 1.0e6;
        std::printf ("%5dx %12.4f %12.4f %9.2f%% %18s %14.2f %9.3f%%\n", 1 << quality, best[0], best[1],
                     100.0 * (best[1] - best[0]) / best[0], hashes[0] == hashes[1] ? "yes" : "NO",
                     feed, 100.0 * feed / blockMicroseconds);
    }
    return 0;
}
