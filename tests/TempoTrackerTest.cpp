#include <gtest/gtest.h>
#include "ProcessorHarness.h"
#include <cmath>

namespace
{
    juce::MidiBuffer ticksIn (juce::int64 blockStart, int numSamples, int interval)
    {
        juce::MidiBuffer events;
        for (int i = 0; i < numSamples; ++i)
            if ((blockStart + i) % interval == 0)
                events.addEvent (juce::MidiMessage::midiClock(), i);
        return events;
    }

    // A loop whose end falls inside a block for every block size tested.
    constexpr double loopStart = 4.0, loopEnd = 7.9375;

    /** The host's beat at a song sample for 120 BPM at 48 kHz, looping when asked. */
    double hostBeat (juce::int64 songSample, bool looping)
    {
        const auto beat = (double) songSample / 24000.0;
        if (looping && beat >= loopEnd)
            return loopStart + std::fmod (beat - loopStart, loopEnd - loopStart);
        return beat;
    }
}

TEST (TempoTracking, BeatPositionsContinueAcrossBlocksAndLoops)
{
    struct Case { int blockSize; bool looping; };
    const Case cases[] { { 64, false }, { 512, false }, { 1000, false }, { 64, true }, { 512, true }, { 1000, true } };

    for (const auto& c : cases)
    {
        ProcessorHarness harness;
        FakePlayHead head;
        harness.processor.setPlayHead (&head);
        int jumps = 0;

        for (juce::int64 song = 0; song < 240000; song += c.blockSize)
        {
            head.playLooping (120.0, hostBeat (song, c.looping), song, loopStart, loopEnd, c.looping);

            harness.run (c.blockSize);
            jumps += harness.processor.hostPosition.jumped ? 1 : 0;
            ASSERT_EQ (harness.processor.tempoTracker.source.load(), 1);

            for (int i = 0; i < c.blockSize; ++i)
            {
                ASSERT_NEAR (harness.processor.beatPositions[(size_t) i], hostBeat (song + i, c.looping), 1e-9)
                    << "block " << c.blockSize << " sample " << song + i;
                if (! c.looping)
                {
                    ASSERT_EQ (harness.processor.samplePositions[(size_t) i], song + i);
                }
            }
        }

        // The start is a jump; a loop wrap re-places the random streams too.
        EXPECT_EQ (jumps >= 2, c.looping) << c.blockSize;
        EXPECT_GE (jumps, 1);
        harness.processor.setPlayHead (nullptr);
    }
}

TEST (TempoTracking, MidiClockSetsTheTempoFromTheSecondTick)
{
    struct Case { int interval; float tempo; };
    for (const auto& c : { Case { 1000, 120.0f }, Case { 100, 400.0f }, Case { 10000, 20.0f } })
    {
        ProcessorHarness harness;
        auto& p = harness.processor;
        p.tempoTracker.tempo = 90.0;

        // The first tick names the source but cannot measure a tempo yet.
        harness.run (c.interval / 2, ticksIn (0, c.interval / 2, c.interval));
        EXPECT_EQ (p.tempoTracker.source.load(), 2);
        EXPECT_EQ (p.tempoTracker.bpm.load(), 90.0f);

        for (juce::int64 song = c.interval / 2; song < 5 * c.interval; song += 480)
            harness.run (480, ticksIn (song, 480, c.interval));

        EXPECT_EQ (p.tempoTracker.bpm.load(), c.tempo) << c.interval;
        EXPECT_EQ (p.tempoTracker.source.load(), 2);
        EXPECT_EQ (p.midiClockInterval, (double) c.interval);
    }
}

TEST (TempoTracking, SongPositionAndStartPlaceTheBeat)
{
    ProcessorHarness harness;
    auto& p = harness.processor;

    // While the clock rules, the beat waits at the next expected tick.
    juce::MidiBuffer pointer;
    pointer.addEvent (juce::MidiMessage::midiClock(), 0);
    pointer.addEvent (juce::MidiMessage::songPositionPointer (16), 1);
    pointer.addEvent (juce::MidiMessage::midiClock(), 11);
    harness.run (64, pointer);
    EXPECT_EQ (p.beatPositions[1], 4.0);
    EXPECT_EQ (p.beatPositions[6], 4.0);
    EXPECT_EQ (p.beatPositions[11], 4.0);
    EXPECT_EQ (p.midiClockTicks, 96);

    juce::MidiBuffer start;
    start.addEvent (juce::MidiMessage::midiStart(), 0);
    start.addEvent (juce::MidiMessage::midiClock(), 10);
    harness.run (64, start);
    EXPECT_EQ (p.beatPositions[10], 0.0);
    EXPECT_EQ (p.midiClockTicks, 0);
}

TEST (TempoTracking, HostTempoRulesHalfASecondAfterTheLastTick)
{
    ProcessorHarness harness;
    auto& p = harness.processor;
    FakePlayHead head;
    head.info.setBpm (100.0);
    p.setPlayHead (&head);

    harness.run (480);
    EXPECT_EQ (p.tempoTracker.source.load(), 1);
    EXPECT_EQ (p.tempoTracker.bpm.load(), 100.0f);

    juce::int64 song = 480;
    for (; song < 4800; song += 480)
        harness.run (480, ticksIn (song, 480, 1000));
    const juce::int64 lastTick = 4000;
    EXPECT_EQ (p.tempoTracker.bpm.load(), 120.0f);

    for (; song - lastTick < 24000; song += 480)
    {
        harness.run (480);
        EXPECT_EQ (p.tempoTracker.source.load(), 2) << song;
        EXPECT_EQ (p.tempoTracker.bpm.load(), 120.0f);
    }

    harness.run (480);
    EXPECT_EQ (p.tempoTracker.source.load(), 1);
    EXPECT_EQ (p.tempoTracker.bpm.load(), 100.0f);

    // Without host tempo or clock, the last tempo runs on by itself.
    p.setPlayHead (nullptr);
    harness.run (480);
    EXPECT_EQ (p.tempoTracker.source.load(), 0);
    EXPECT_EQ (p.tempoTracker.bpm.load(), 100.0f);
    EXPECT_NEAR (p.beatPositions[479] - p.beatPositions[0], 479 * 100.0 / 60.0 / 48000.0, 1e-12);
}
