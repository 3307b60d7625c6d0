// The four global LFOs as the audio callback runs them: synced to the beat,
// free at a modulated rate, and locked to the song position while the host plays.

#include <gtest/gtest.h>
#include "ToneProcessor.h"
#include <map>

namespace
{
    void set (KovraProcessor& p, const juce::String& id, float plain)
    {
        auto* parameter = p.parameterTree.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
        p.parameterTree.getRawParameterValue (id)->store (plain);
    }

    void useSeed (KovraProcessor& p, uint32_t seed)
    {
        p.projectSeed.store (seed);
        ++p.projectSeedChanges;
    }

    /** Cycles per second of an LFO's buffer: upward crossings of its mean over a stretch. */
    double measuredRate (const std::vector<float>& x, double rate)
    {
        int first = -1, last = -1, crossings = 0;
        for (size_t i = 1; i < x.size(); ++i)
            if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            {
                if (first < 0)
                    first = (int) i;
                last = (int) i;
                ++crossings;
            }
        return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
    }

    /** Runs n samples in blocks and returns one LFO's buffer over all of them. */
    std::vector<float> runLfo (ProcessorHarness& h, int lfo, int total, int block)
    {
        std::vector<float> out;
        for (int done = 0; done < total; done += block)
        {
            h.run (block);
            for (int i = 0; i < block; ++i)
                out.push_back (h.processor.lfoBuffer.getSample (lfo, i));
        }
        return out;
    }

    /** How a host plays its song in a test run. */
    struct Transport
    {
        juce::int64 from = 0, length = 0;
        int block = 512;
        bool withTime = true;
        bool loop = false;
        juce::int64 loopStart = 96000, loopEnd = 192000;   // in song samples, 120 BPM at 48 kHz
    };

    /** The four LFO values at every song sample played, per pass through a loop. */
    using SongValues = std::map<std::pair<int, juce::int64>, std::array<float, 4>>;

    /** A patch of free and synced LFOs, random and smooth, played by a host. */
    SongValues playSong (const Transport& t)
    {
        ProcessorHarness h (48000.0, 512);
        auto& p = h.processor;
        useSeed (p, 4711);
        set (p, "lfo1shape", Lfo::sampleAndHold); set (p, "lfo1rate", 3.7f);
        set (p, "lfo2shape", Lfo::sine);          set (p, "lfo2rate", 1.3f);
        set (p, "lfo3shape", Lfo::sampleAndHold); set (p, "lfo3sync", 1); set (p, "lfo3division", 12);
        set (p, "lfo4shape", Lfo::triangle);      set (p, "lfo4sync", 1); set (p, "lfo4division", 10);

        FakePlayHead head;
        p.setPlayHead (&head);

        // Some time with the transport stopped first: the LFOs run free meanwhile.
        for (int b = 0; b < 5; ++b)
            h.run (t.block);

        SongValues values;
        auto song = t.from;
        int pass = 0;
        for (juce::int64 done = 0; done < t.length; done += t.block)
        {
            const auto beats = [] (juce::int64 sample) { return (double) sample / 24000.0; };
            if (t.loop)
                head.playLooping (120.0, beats (song), song, beats (t.loopStart), beats (t.loopEnd));
            else
                head.play (120.0, beats (song), song);
            if (! t.withTime)
                head.info.setTimeInSamples ({});

            h.run (t.block);
            for (int i = 0; i < t.block; ++i)
            {
                values[{ pass, song }] = { p.lfoBuffer.getSample (0, i), p.lfoBuffer.getSample (1, i),
                                           p.lfoBuffer.getSample (2, i), p.lfoBuffer.getSample (3, i) };
                if (++song == t.loopEnd && t.loop)
                {
                    song = t.loopStart;
                    ++pass;
                }
            }
        }

        p.setPlayHead (nullptr);
        return values;
    }

    /** Positions of the second run whose values differ from the first's. */
    int differences (const SongValues& reference, const SongValues& other, int& compared)
    {
        int differing = 0;
        compared = 0;
        for (const auto& [where, v] : other)
            if (const auto it = reference.find (where); it != reference.end())
            {
                ++compared;
                differing += v != it->second ? 1 : 0;
            }
        return differing;
    }
}

TEST (GlobalLfo, EverySyncedDivisionRunsTheLengthItsNameGives)
{
    // A division's name gives its length: "n bars" 4n beats, "1/x" 4/x beats,
    // "D" (dotted) 1.5 times that, "T" (triplet) 2/3 of it.
    const auto beatsNamed = [] (const juce::String& name)
    {
        const auto words = juce::StringArray::fromTokens (name, " ", "");
        const auto& length = words[0];
        auto beats = length.contains ("/") ? 4.0 * length.upToFirstOccurrenceOf ("/", false, false).getDoubleValue()
                                                 / length.fromFirstOccurrenceOf ("/", false, false).getDoubleValue()
                                           : 4.0 * length.getDoubleValue();
        const auto& kind = words[1];
        if (kind == "D")
            beats *= 1.5;
        else if (kind == "T")
            beats *= 2.0 / 3.0;
        else if (! (kind.isEmpty() || kind == "bar" || kind == "bars"))
            ADD_FAILURE() << "a division named " << name;
        return beats;
    };

    // Cycles run through by a phase (0 to 1) read less than half a cycle apart.
    const auto cyclesOf = [] (const std::vector<double>& phases)
    {
        double cycles = 0.0;
        for (size_t i = 1; i < phases.size(); ++i)
        {
            const auto step = phases[i] - phases[i - 1];
            cycles += step < -0.5 ? step + 1.0 : step;
        }
        return cycles;
    };

    constexpr double rate = 48000.0, bpm = 150.0;
    constexpr int block = 256, settle = 20, blocks = 200;   // about a second measured

    tones::ToneProcessor layout;
    const auto* lfoChoice = dynamic_cast<juce::AudioParameterChoice*> (layout.harness.processor.parameterTree.getParameter ("lfo1division"));
    const auto* operatorChoice = dynamic_cast<juce::AudioParameterChoice*> (layout.harness.processor.parameterTree.getParameter ("op1lfoDivision"));
    ASSERT_NE (lfoChoice, nullptr);
    ASSERT_NE (operatorChoice, nullptr);
    ASSERT_EQ (lfoChoice->choices.size(), 19);
    EXPECT_EQ (operatorChoice->choices, lfoChoice->choices) << "one list of divisions for both kinds of LFO";

    for (int division = 0; division < lfoChoice->choices.size(); ++division)
    {
        const auto name = lfoChoice->choices[division];
        SCOPED_TRACE (name.toStdString());

        // Global LFO 1 and operator 1's LFO, both saws up on the division; the
        // operator LFO dips operator 1's level from 1 to 0 over its cycle.
        tones::ToneProcessor t (rate, 0, block);
        auto& p = t.harness.processor;
        t.set ("lfo1shape", Lfo::sawUp);
        t.set ("lfo1sync", 1.0f);
        t.set ("lfo1division", (float) division);
        t.setOp (1, "level", 1.0f);
        t.setOp (1, "lfoShape", Lfo::sawUp);
        t.setOp (1, "lfoTarget", 1.0f);
        t.setOp (1, "lfoDepth", 1.0f);
        t.setOp (1, "lfoSync", 1.0f);
        t.setOp (1, "lfoDivision", (float) division);

        // The host gives the tempo and plays no song.
        FakePlayHead head;
        head.info.setBpm (bpm);
        p.setPlayHead (&head);

        // What the panel is shown after each block.
        std::vector<double> lfoPhases, operatorPhases;
        for (int b = 0; b < settle + blocks; ++b)
        {
            t.render (block, b == 0 ? 60 : -1);
            if (b >= settle)
            {
                lfoPhases.push_back (0.5 * (p.displayLfoValues[0].load() + 1.0));
                operatorPhases.push_back (1.0 - p.operatorLevels[0].load());
            }
        }
        p.setPlayHead (nullptr);

        const auto beats = (blocks - 1) * block / rate * bpm / 60.0;
        const auto expected = beatsNamed (name);
        EXPECT_NEAR (beats / cyclesOf (lfoPhases), expected, expected * 1.0e-4) << "global LFO";
        EXPECT_NEAR (beats / cyclesOf (operatorPhases), expected, expected * 1.0e-4) << "operator LFO";
    }

    EXPECT_EQ (Lfo::divisionBeats (-3), 128.0);
    EXPECT_EQ (Lfo::divisionBeats (40), 0.125);
}

TEST (GlobalLfo, FreeRateFollowsItsModulationAndKeepsItsRatesLatestValue)
{
    // Macro 1 at 0.25 with depth 1 on LFO 3's rate: 2^(4 x 0.25) = twice the rate.
    ProcessorHarness h (48000.0, 256);
    auto& p = h.processor;
    set (p, "lfo3shape", Lfo::sine);
    set (p, "lfo3rate", 3.0f);
    set (p, "macro1", 0.25f);
    set (p, "mod_mac1_lfo3rate", 1.0f);
    runLfo (h, 2, 48000, 256);   // the performance controls settle on their values
    EXPECT_NEAR (measuredRate (runLfo (h, 2, 48000 * 2, 256), 48000.0), 6.0, 6.0e-3);
    EXPECT_NEAR (p.lfoRates[2], 6.0f, 1.0e-4f);
    EXPECT_EQ (p.lfoLockedRate[2], -1.0) << "no song position: free";

    // A synced LFO leaves its free rate as it was.
    const auto rate = p.lfoRates[2];
    set (p, "lfo3sync", 1);
    h.run (256);
    EXPECT_EQ (p.lfoRates[2], rate);
}

TEST (GlobalLfo, SelfModulationUsesThePreviousSample)
{
    // LFO 1, a square of amount 1, drives its own rate with depth 0.25: a
    // sample after a +1 runs at 2 Hz x 2 and one after a -1 at 2 Hz / 2.
    ProcessorHarness h (48000.0, 64);
    auto& p = h.processor;
    set (p, "lfo1shape", Lfo::square);
    set (p, "lfo1rate", 2.0f);
    set (p, "lfo1amount", 1.0f);
    set (p, "mod_lfo1_lfo1rate", 0.25f);

    // One sample per block, so that every sample's rate can be read.
    std::vector<float> out;
    std::vector<float> rates;
    for (int i = 0; i < 48000; ++i)
    {
        h.run (1);
        out.push_back (p.lfoValues[0]);
        rates.push_back (p.lfoRates[0]);
    }

    int flips = 0;
    for (size_t i = 1; i < out.size(); ++i)
    {
        ASSERT_EQ (rates[i], out[i - 1] > 0.0f ? 4.0f : 1.0f) << "sample " << i;
        flips += out[i] != out[i - 1] ? 1 : 0;
    }

    // Half a cycle high at 4 Hz (6000 samples), half low at 1 Hz (24000), less
    // the few samples that the first sample of each half takes at the other rate.
    std::vector<int> runs;
    int length = 1;
    for (size_t i = 1; i < out.size(); ++i, ++length)
        if (out[i] != out[i - 1])
        {
            runs.push_back (length);
            length = 0;
        }
    ASSERT_GE (runs.size(), 3u);
    EXPECT_NEAR (runs[1], 24000, 6);
    EXPECT_NEAR (runs[2], 6000, 6);
    EXPECT_GE (flips, 2);
}

TEST (GlobalLfo, FreeSampleAndHoldDrawsAtEachWrapAndHoldsBetween)
{
    ProcessorHarness h (48000.0, 500);
    set (h.processor, "lfo4shape", Lfo::sampleAndHold);
    set (h.processor, "lfo4rate", 10.0f);
    const auto x = runLfo (h, 3, 48000, 500);

    int changes = 0;
    for (size_t i = 1; i < x.size(); ++i)
        changes += x[i] != x[i - 1] ? 1 : 0;
    EXPECT_NEAR (changes, 10, 1);
    for (auto v : x)
        ASSERT_TRUE (v >= -1.0f && v <= 1.0f);
}

TEST (GlobalLfo, SongLockedValuesRepeatForTheSamePositionWhateverTheBlocksAndTheStart)
{
    // Two free LFOs (random and sine) locked to the song's samples and two
    // synced to its beats (random and triangle), compared position by position
    // between runs that differ in block size and in where playback started.
    for (const bool withTime : { true, false })
    {
        Transport reference;
        reference.length = 240000;
        reference.withTime = withTime;
        const auto expected = playSong (reference);

        struct Case { juce::int64 from; int block; };
        for (const auto c : { Case { 0, 333 }, Case { 0, 64 }, Case { 0, 1 << 10 }, Case { 100000, 512 },
                              Case { 123457, 97 }, Case { 200000, 1 } })
        {
            auto t = reference;
            t.from = c.from;
            t.block = c.block;
            t.length = c.block == 1 ? 4000 : 240000 - c.from;
            int compared = 0;
            EXPECT_EQ (differences (expected, playSong (t), compared), 0)
                << "from " << c.from << " in blocks of " << c.block << (withTime ? " with" : " without") << " host time";
            EXPECT_GE (compared, 3900);
        }
    }
}

TEST (GlobalLfo, SongLockedValuesRepeatOnEveryPassOfALoop)
{
    // The host's loop wraps inside blocks (333, 97) or at their ends (512, 1000);
    // its sample time goes back with the beat. Every pass plays the same values.
    Transport t;
    t.loop = true;
    t.length = 500000;
    const auto expected = playSong (t);

    for (const int block : { 333, 97, 1000 })
    {
        auto other = t;
        other.block = block;
        int compared = 0;
        EXPECT_EQ (differences (expected, playSong (other), compared), 0) << block;
        EXPECT_GT (compared, 400000);
    }

    // Started inside the loop: every pass plays the reference's second pass.
    auto inside = t;
    inside.from = 150000;
    inside.length = 300000;
    int compared = 0, differing = 0;
    for (const auto& [where, v] : playSong (inside))
        if (const auto it = expected.find ({ 1, where.second }); it != expected.end())
        {
            ++compared;
            differing += v != it->second ? 1 : 0;
        }
    EXPECT_EQ (differing, 0);
    EXPECT_GT (compared, 290000);
}

TEST (GlobalLfo, ALockLeftThroughARateChangeComesBackOnlyAtTheNextPlacement)
{
    ProcessorHarness h (48000.0, 512);
    auto& p = h.processor;
    set (p, "lfo1rate", 2.0f);
    FakePlayHead head;
    p.setPlayHead (&head);

    juce::int64 song = 0;
    const auto play = [&]
    {
        head.play (120.0, song / 24000.0, song);
        h.run (512);
        song += 512;
    };

    play();
    EXPECT_EQ (p.lfoLockedRate[0], 2.0) << "locked at the rate of the first sample";
    const auto x = 2.0 * (double) (song - 1) / 48000.0;
    EXPECT_EQ (p.lfoValues[0], std::sin (6.2831855f * (float) (x - std::floor (x))));

    set (p, "lfo1rate", 2.5f);
    play();
    EXPECT_EQ (p.lfoLockedRate[0], -1.0);
    set (p, "lfo1rate", 2.0f);
    play();
    EXPECT_EQ (p.lfoLockedRate[0], -1.0) << "the rate back where it was does not lock again";

    // A relocation places the streams again: locked from its first sample on.
    song = 480000;
    play();
    EXPECT_EQ (p.lfoLockedRate[0], 2.0);
    EXPECT_TRUE (p.globalLfos[0].seeded);

    // The transport stops: free and unseeded.
    head.info.setIsPlaying (false);
    h.run (512);
    EXPECT_EQ (p.lfoLockedRate[0], -1.0);
    EXPECT_FALSE (p.globalLfos[0].seeded);
    p.setPlayHead (nullptr);
}
