#include <gtest/gtest.h>
#include "ProcessorHarness.h"
#include <cmath>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int block = 480;   // 10 ms

    void set (KovraProcessor& p, const char* id, float plainValue)
    {
        auto* parameter = p.parameterTree.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        p.parameterTree.getRawParameterValue (id)->store (plainValue);   // exactly, as a preset restores it
    }

    /** The joystick channels of the control buffer, block after block. */
    struct Capture
    {
        void add (const KovraProcessor& p, int n)
        {
            for (int i = 0; i < n; ++i)
            {
                x.push_back (p.controlBuffer.getSample (0, i));
                y.push_back (p.controlBuffer.getSample (1, i));
                beat.push_back (p.beatPositions[(size_t) i]);
                song.push_back (p.samplePositions[(size_t) i]);
            }
        }

        std::vector<float> x, y;
        std::vector<double> beat;
        std::vector<juce::int64> song;
    };

    /** The stick's path while REC is armed: three stairs of half a second. */
    constexpr float stairX[] { -0.5f, 0.5f, 0.25f };
    constexpr float stairY[] { 0.25f, -0.25f, 0.75f };

    /** Records the three stairs and releases REC; the release block is the
        first of the loop and lands in the capture when one is given. */
    void recordStairs (ProcessorHarness& h, Capture* capture = nullptr)
    {
        auto& p = h.processor;
        set (p, "joyX", 0.0f);
        set (p, "joyY", 0.0f);
        h.run (block);
        p.joystickRecorder.recordArmed = true;
        h.run (block);
        for (int stair = 0; stair < 3; ++stair)
        {
            set (p, "joyX", stairX[stair]);
            set (p, "joyY", stairY[stair]);
            for (int b = 0; b < 50; ++b)
                h.run (block);
        }
        p.joystickRecorder.recordArmed = false;
        h.run (block);
        if (capture != nullptr)
            capture->add (p, block);
    }

    /** Which stair a gesture time in seconds lies on, when it lies well inside
        one (the smoother has settled exactly on it), else -1. */
    int settledStair (double seconds, double from = 0.35, double to = 0.49)
    {
        const auto into = std::fmod (seconds, 0.5);
        return into >= from && into <= to ? juce::jlimit (0, 2, (int) (seconds / 0.5)) : -1;
    }
}

TEST (PerformanceControls, EveryControlIsSmoothedPerSampleOver20Milliseconds)
{
    // A step reaches 1 - 1/e of the way after 20 ms (960 samples) and lands
    // exactly on its target once within 0.00001 of it: after ln(1e5) x 20 ms,
    // about 230 ms, for a step of 1.
    struct Case { const char* id; int channel; float from, to; };
    const Case cases[] {
        { "joyX", 0, 0.0f, -1.0f },  { "joyY", 1, 0.0f, 0.5f },    { "macro1", 2, 0.0f, 1.0f },
        { "macro2", 3, 1.0f, 0.25f }, { "macro3", 4, 0.3f, 0.35f }, { "macro4", 5, 0.0f, 1.0f },
        { "fmDepth", 6, 1.0f, 2.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        ProcessorHarness h (rate, block);
        auto& p = h.processor;
        set (p, c.id, c.from);
        p.prepareToPlay (rate, block);   // the smoothers start at the parameters' values
        const auto resting = p.controlValues;

        h.run (block);
        for (int i = 0; i < block; ++i)
            ASSERT_EQ (p.controlBuffer.getSample (c.channel, i), c.from);

        set (p, c.id, c.to);
        std::vector<float> seen;
        for (int b = 0; b < 40; ++b)
        {
            h.run (block);
            for (int i = 0; i < block; ++i)
                seen.push_back (p.controlBuffer.getSample (c.channel, i));
            for (int other = 0; other < 7; ++other)
            {
                if (other == c.channel)
                    continue;
                ASSERT_EQ (p.controlBuffer.getSample (other, block - 1), resting[(size_t) other]) << "channel " << other;
            }
        }

        const auto step = c.to - c.from;
        const auto coefficient = 1.0 - std::exp (-1.0 / (0.02 * rate));
        EXPECT_NEAR (seen[0], c.from + coefficient * step, 1.0e-7);
        EXPECT_NEAR (seen[959], c.from + (1.0 - std::exp (-1.0)) * step, 2.0e-5);

        const auto landed = std::find (seen.begin(), seen.end(), c.to) - seen.begin();
        const auto expected = std::log (std::abs (step) / 1.0e-5) * 0.02 * rate;
        EXPECT_NEAR ((double) landed, expected, 0.02 * expected) << "lands exactly on the target";
        EXPECT_TRUE (std::all_of (seen.begin() + landed, seen.end(), [&] (float v) { return v == c.to; }));
        for (size_t i = 1; i < seen.size(); ++i)
            ASSERT_TRUE (step > 0 ? seen[i] >= seen[i - 1] : seen[i] <= seen[i - 1]) << "never back, sample " << i;
        EXPECT_EQ (p.liveControls[(size_t) c.channel].load(), c.to);
    }
}

TEST (PerformanceControls, RecordedGestureLoopsFreelyIntoTheJoystickChannels)
{
    ProcessorHarness h (rate, block);
    auto& p = h.processor;
    auto& recorder = p.joystickRecorder;
    const auto startRevision = recorder.revision.load();   // loading "Init" at start clears the gesture once
    Capture loop;
    recordStairs (h, &loop);

    // 1.5 s recorded: a point at 0 and then every 240 samples up to 71760.
    ASSERT_TRUE (recorder.playing.load());
    EXPECT_EQ (recorder.pointCount.load(), 300);
    EXPECT_EQ (recorder.length.load(), 1.5);
    EXPECT_EQ (recorder.beats.load(), 3.0);
    EXPECT_EQ (recorder.bpm.load(), 120.0);
    EXPECT_EQ (recorder.revision.load() - startRevision, 1);

    // The stick stays where the take ended; the loop plays three times over.
    for (int b = 1; b < 490; ++b)   // ends 0.4 s into the fourth pass
    {
        h.run (block);
        loop.add (p, block);
    }
    ASSERT_TRUE (recorder.playing.load());

    int checked = 0;
    for (size_t s = 0; s < loop.x.size(); ++s)
    {
        const auto seconds = std::fmod ((double) s / rate, 1.5);
        if (const auto stair = settledStair (seconds); stair >= 0)
        {
            ASSERT_EQ (loop.x[s], stairX[stair]) << "sample " << s;
            ASSERT_EQ (loop.y[s], stairY[stair]) << "sample " << s;
            ++checked;
        }
        // Each pass repeats the one before, every 72000 samples.
        if (s >= 72000)
        {
            ASSERT_NEAR (loop.x[s], loop.x[s - 72000], 1.0e-6f) << "sample " << s;
        }
    }
    EXPECT_GT (checked, 3 * 3 * 6000);
    EXPECT_EQ (recorder.playX.load(), stairX[settledStair (std::fmod ((double) (loop.x.size() - 1) / rate, 1.5))]);

    // While the panel holds the recorder, the channels follow the stick.
    recorder.lock.enter();
    for (int b = 0; b < 30; ++b)
        h.run (block);
    EXPECT_EQ (p.controlBuffer.getSample (0, block - 1), stairX[2]);
    EXPECT_EQ (recorder.playX.load(), stairX[2]);
    recorder.lock.exit();

    // Moving the stick stops the loop and hands the channels back to it.
    set (p, "joyX", -0.75f);
    for (int b = 0; b < 30; ++b)
        h.run (block);
    EXPECT_FALSE (recorder.playing.load());
    EXPECT_EQ (p.controlBuffer.getSample (0, block - 1), -0.75f);
    EXPECT_EQ (p.controlBuffer.getSample (1, block - 1), stairY[2]);
}

TEST (PerformanceControls, SyncedLoopFollowsTheBeatAndSongLockedLoopTheSong)
{
    // The stairs last a beat each at the 120 BPM they were recorded at: synced
    // playback puts stair k on beats 3n + k whatever the tempo and wherever
    // the song starts; free playback while the song plays takes its time from
    // the song's sample position.
    juce::ValueTree gesture;
    {
        ProcessorHarness h (rate, block);
        recordStairs (h);
        gesture = h.processor.joystickRecorder.toValueTree();
        ASSERT_EQ ((double) gesture["beats"], 3.0);
    }

    struct Case { const char* name; bool synced, host; double bpm, startBeat; };
    const Case cases[] {
        { "synced, song from the start at 120 BPM", true, true, 120.0, 0.0 },
        { "synced, song from beat 7.25 at 90 BPM", true, true, 90.0, 7.25 },
        { "synced, song from beat 100.6 at 150 BPM", true, true, 150.0, 100.6 },
        { "synced, no host: the internal beat", true, false, 120.0, 0.0 },
        { "free, song from 10.3 s", false, true, 120.0, 20.6 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorHarness h (rate, block);
        auto& p = h.processor;
        FakePlayHead head;
        if (c.host)
            p.setPlayHead (&head);

        auto copy = gesture.createCopy();
        copy.setProperty ("synced", c.synced, nullptr);
        copy.setProperty ("playing", true, nullptr);
        p.joystickRecorder.fromValueTree (copy);

        Capture capture;
        auto beat = c.startBeat;
        auto time = (juce::int64) std::llround (c.startBeat * 60.0 / c.bpm * rate);
        for (int b = 0; b < 500; ++b)
        {
            head.play (c.bpm, beat, time);
            h.run (block);
            capture.add (p, block);
            beat += block / rate * c.bpm / 60.0;
            time += block;
        }
        ASSERT_TRUE (p.joystickRecorder.playing.load());

        int checked = 0;
        for (size_t s = 0; s < capture.x.size(); ++s)
        {
            // Synced: beat 3n + k + f is gesture time (k + f) x 0.5 s.
            const auto seconds = c.synced ? std::fmod (capture.beat[s], 3.0) * 0.5
                                          : std::fmod ((double) capture.song[s] / rate, 1.5);
            // The smoother needs about 230 ms to settle exactly after a stair.
            const auto settle = c.synced ? 0.5 * 0.23 * c.bpm / 60.0 : 0.23;
            if (s < 12000)
                continue;
            if (const auto stair = settledStair (seconds, juce::jmin (0.49, 0.005 + settle), 0.49); stair >= 0)
            {
                ASSERT_EQ (capture.x[s], stairX[stair]) << "sample " << s << " beat " << capture.beat[s];
                ASSERT_EQ (capture.y[s], stairY[stair]) << "sample " << s;
                ++checked;
            }
        }
        EXPECT_GT (checked, 20000);
        p.setPlayHead (nullptr);
    }
}

TEST (PerformanceControls, DamagedGestureNeverFeedsTheVoicesNonFiniteValues)
{
    const auto notANumber = std::numeric_limits<float>::quiet_NaN();
    const auto infinity = std::numeric_limits<float>::infinity();
    juce::MemoryBlock bytes;
    for (int i = 0; i < 64; ++i)
    {
        const float point[] { i % 3 == 0 ? notANumber : (i % 3 == 1 ? infinity : 0.01f * (float) i),
                              i % 2 == 0 ? notANumber : -infinity, i % 5 == 0 ? 1.0e30f : notANumber };
        bytes.append (point, sizeof (point));   // little-endian on this machine, as the format wants
    }

    for (bool synced : { false, true })
    {
        SCOPED_TRACE (synced ? "synced" : "free");
        ProcessorHarness h (rate, block);
        auto& p = h.processor;
        juce::ValueTree tree (dv::JoystickRecorder::treeType);
        tree.setProperty ("length", (double) notANumber, nullptr);
        tree.setProperty ("beats", (double) infinity, nullptr);
        tree.setProperty ("bpm", (double) notANumber, nullptr);
        tree.setProperty ("synced", synced, nullptr);
        tree.setProperty ("data", bytes.toBase64Encoding(), nullptr);
        p.joystickRecorder.fromValueTree (tree);
        ASSERT_EQ (p.joystickRecorder.pointCount.load(), 64);

        juce::MidiBuffer note;
        note.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        for (int b = 0; b < 200; ++b)
        {
            auto& out = h.run (block, b == 0 ? note : juce::MidiBuffer());
            ASSERT_TRUE (p.joystickRecorder.playing.load());
            for (int ch = 0; ch < 7; ++ch)
                for (int i = 0; i < block; ++i)
                {
                    const auto v = p.controlBuffer.getSample (ch, i);
                    ASSERT_TRUE (std::isfinite (v) && std::abs (v) <= 2.0f) << "channel " << ch << " block " << b;
                }
            for (int ch = 0; ch < out.getNumChannels(); ++ch)
                for (int i = 0; i < block; ++i)
                    ASSERT_TRUE (std::isfinite (out.getSample (ch, i)));
            ASSERT_TRUE (std::isfinite (p.joystickRecorder.playX.load()) && std::isfinite (p.joystickRecorder.playY.load()));
        }
    }
}
