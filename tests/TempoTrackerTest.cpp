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

        // Ticks from song sample 0, in blocks that end between ticks.
        juce::int64 ticks = 0;
        for (juce::int64 song = 0; song < 5 * c.interval; song += 480)
        {
            const auto events = ticksIn (song, 480, c.interval);
            ticks += events.getNumEvents();
            harness.run (480, events);

            ASSERT_GE (ticks, 1);
            EXPECT_EQ (p.tempoTracker.source.load(), 2) << c.interval << " at " << song << ": the clock rules from its first tick";
            if (ticks == 1)
            {
                // The first tick names the source but cannot measure a tempo yet.
                EXPECT_EQ (p.tempoTracker.bpm.load(), 90.0f) << c.interval;
                EXPECT_EQ (p.midiClockInterval, 0.0) << c.interval;
            }
            else
            {
                EXPECT_EQ (p.tempoTracker.bpm.load(), c.tempo) << c.interval << " at " << song << ", tick " << ticks;
                EXPECT_EQ (p.midiClockInterval, (double) c.interval) << "steady ticks keep the interval exact";
            }
        }
        EXPECT_GE (ticks, 5);
    }
}

TEST (TempoTracking, MidiClockSmoothsTheTickInterval)
{
    ProcessorHarness harness;
    auto& p = harness.processor;

    // Steady ticks 1000 samples apart (120 BPM at 48 kHz), one per block.
    juce::MidiBuffer tick;
    tick.addEvent (juce::MidiMessage::midiClock(), 0);
    for (int i = 0; i < 4; ++i)
        harness.run (1000, tick);
    ASSERT_EQ (p.midiClockInterval, 1000.0);
    ASSERT_EQ (p.tempoTracker.bpm.load(), 120.0f);

    // Then ticks 1200 apart (the first of them still ends a 1000-sample gap):
    // each new interval weighs 0.1 against 0.9 of the smoothed one.
    const double intervals[] { 1000.0, 1020.0, 1038.0, 1054.2, 1068.78 };
    for (const auto expected : intervals)
    {
        harness.run (1200, tick);
        EXPECT_NEAR (p.midiClockInterval, expected, 1e-9);
        const auto tempo = 60.0 * 48000.0 / (24.0 * p.midiClockInterval);
        EXPECT_DOUBLE_EQ (p.tempoTracker.tempo, tempo);
        EXPECT_EQ (p.tempoTracker.bpm.load(), (float) tempo);
        EXPECT_EQ (p.tempoTracker.source.load(), 2);
    }
    EXPECT_NEAR (p.tempoTracker.tempo, 2880000.0 / (24.0 * 1068.78), 1e-9) << "about 112.3 BPM";

    // A tick half a second or more after the last one starts measuring afresh
    // and leaves the tempo as it was.
    const auto before = p.tempoTracker.tempo;
    harness.run (24000);
    harness.run (800, tick);
    EXPECT_EQ (p.midiClockInterval, 0.0);
    EXPECT_EQ (p.tempoTracker.tempo, before);
    harness.run (800, tick);
    EXPECT_EQ (p.midiClockInterval, 800.0) << "the second tick takes the raw interval";
    EXPECT_EQ (p.tempoTracker.bpm.load(), 150.0f);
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
