#pragma once

#include "processor/KovraProcessor.h"

/** A play head that answers with whatever the test put into it, or nothing. */
struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! answers)
            return {};
        return info;
    }

    /** A transport playing at a tempo, beat and sample position, not looping. */
    void play (double bpm, double ppq, juce::int64 time)
    {
        info = {};
        info.setIsPlaying (true);
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setTimeInSamples (time);
    }

    /** The same, looping between two beat positions. */
    void playLooping (double bpm, double ppq, juce::int64 time, double loopStart, double loopEnd, bool looping = true)
    {
        play (bpm, ppq, time);
        info.setIsLooping (looping);
        info.setLoopPoints (juce::AudioPlayHead::LoopPoints { loopStart, loopEnd });
    }

    PositionInfo info;
    bool answers = true;
};

/** A state's text in the framework's binary wrapper around it (magic number,
    length, UTF-8 text, a zero byte), whether the text is well-formed or not. */
inline juce::MemoryBlock wrappedState (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** One prepared processor and the buffers to drive it with. */
struct ProcessorHarness
{
    explicit ProcessorHarness (double rate = 48000.0, int blockSize = 512)
        : sampleRate (rate), preparedSize (blockSize)
    {
        processor.prepareToPlay (rate, blockSize);
    }

    /** Runs one block of silence (plus the given MIDI) and returns the buffer. */
    juce::AudioBuffer<float>& run (int numSamples, const juce::MidiBuffer& events = {}, int channels = 4)
    {
        buffer.setSize (channels, numSamples, false, true, true);
        buffer.clear();
        midi = events;
        processor.processBlock (buffer, midi);
        return buffer;
    }

    void setQuality (int index)
    {
        auto* quality = processor.parameterTree.getParameter ("quality");
        quality->setValueNotifyingHost (quality->convertTo0to1 ((float) index));
    }

    double sampleRate;
    int preparedSize;
    KovraProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};
