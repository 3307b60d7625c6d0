// Counts heap allocations made on the calling thread while processBlock runs.
// It replaces the global allocation functions, so it lives in a program of its own.

#include <gtest/gtest.h>
#include "ProcessorHarness.h"
#include <cstdlib>
#include <new>

namespace
{
    thread_local bool counting = false;
    thread_local long allocations = 0;

    void* allocate (std::size_t size)
    {
        if (counting)
            ++allocations;
        if (auto* p = std::malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }
}

void* operator new (std::size_t size)                   { return allocate (size); }
void* operator new[] (std::size_t size)                 { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    if (counting)
        ++allocations;
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept   { return operator new (size, tag); }
void operator delete (void* p) noexcept                 { std::free (p); }
void operator delete[] (void* p) noexcept               { std::free (p); }
void operator delete (void* p, std::size_t) noexcept    { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept  { std::free (p); }

TEST (RealTime, ProcessBlockAllocatesNothingOncePrepared)
{
    ProcessorHarness harness;
    auto& p = harness.processor;
    FakePlayHead head;
    p.setPlayHead (&head);

    const auto gain = [&]
    {
        for (int i = 0; i < p.midiLearn.parameters.size(); ++i)
            if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (p.midiLearn.parameters[i]); r != nullptr && r->paramID == "gain")
                return i;
        return -1;
    }();
    p.midiLearn.controllerTable[20].store (gain);

    counting = true;
    auto probe = std::make_unique<int> (1);
    counting = false;
    ASSERT_EQ (allocations, 1) << "the counter sees this thread's allocations";
    allocations = 0;

    juce::AudioBuffer<float> buffer (4, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    int wrapsInsideBlocks = 0;
    for (int block = 0; block < 64; ++block)
    {
        // Host transport with a loop (its sample time goes back with the beat),
        // then MIDI clock taking over, notes, a learnt controller cutting the
        // block, and the oversampling changing now and then.
        const juce::int64 loopStart = 6000, loopLength = 6000;
        auto song = (juce::int64) block * 512;
        if (song >= loopStart + loopLength)
            song = loopStart + (song - loopStart) % loopLength;

        head.playLooping (120.0, (double) song / 24000.0, song, 0.25, 0.5);
        if (block % 8 == 0)
            harness.setQuality ((block / 8) % 3);

        midi.clear();
        if (block >= 56)
            midi.addEvent (juce::MidiMessage::midiClock(), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);
        // Chords held over many blocks keep every voice sounding, then released.
        if (block % 16 == 1)
            for (int n = 0; n < 30; ++n)
                midi.addEvent (juce::MidiMessage::noteOn (1, 64 + n, (juce::uint8) 90), 20 + n);
        if (block % 16 == 12)
            for (int n = 0; n < 30; ++n)
                midi.addEvent (juce::MidiMessage::noteOff (1, 64 + n), 40);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, block % 128), 200);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 300);
        buffer.clear();

        counting = true;
        p.processBlock (buffer, midi);
        counting = false;

        EXPECT_EQ (allocations, 0) << "block " << block;
        allocations = 0;

        for (int i = 1; i < 512; ++i)
            wrapsInsideBlocks += p.samplePositions[(size_t) i] < p.samplePositions[(size_t) i - 1] ? 1 : 0;
    }

    EXPECT_GE (wrapsInsideBlocks, 3) << "the host's loop wrapped inside blocks";
    EXPECT_EQ (p.tempoTracker.source.load(), 2) << "the MIDI clock ruled at the end";

    p.setPlayHead (nullptr);
}
