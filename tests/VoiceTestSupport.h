#pragma once

#include <gtest/gtest.h>
#include "processor/KovraProcessor.h"

/** A prepared processor whose synthesiser the tests play directly. */
struct PlayingProcessor
{
    explicit PlayingProcessor (double rate = 48000.0, int block = 512)
    {
        processor.prepareToPlay (rate, block);
    }

    void set (const char* id, float plainValue)
    {
        auto* parameter = processor.parameterTree.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        const auto range = processor.parameterTree.getParameterRange (id);
        parameter->setValueNotifyingHost (range.convertTo0to1 (plainValue));
        auto* raw = processor.parameterTree.getRawParameterValue (id);
        ASSERT_NEAR (raw->load(), plainValue, 1e-3f) << id;
        // The exact value, as the readers would see a value set to it exactly.
        raw->store (plainValue);
    }

    /** A short release on every operator (the shortest by default), so released notes end soon. */
    void quickRelease (float seconds = 0.001f)
    {
        for (int n = 1; n <= 7; ++n)
            set (("op" + juce::String (n) + "release").toRawUTF8(), seconds);
    }

    KovraSynthesiser& synth()    { return processor.synthesiser; }

    FMVoice& voice (int index)   { return *dynamic_cast<FMVoice*> (synth().getVoice (index)); }

    /** Renders n samples without MIDI. */
    void render (int n)
    {
        juce::MidiBuffer none;
        play (none, n);
    }

    /** Renders n samples with the given events into output. */
    void play (const juce::MidiBuffer& midi, int n)
    {
        output.setSize (2, n);
        output.clear();
        synth().renderNextBlock (output, midi, 0, n);
    }

    /** The sounding (not fading) voices playing a note, oldest first. */
    std::vector<FMVoice*> voicesOn (int note, bool includeStolen = false)
    {
        std::vector<FMVoice*> found;
        for (int v = 0; v < synth().getNumVoices(); ++v)
        {
            auto& fm = voice (v);
            if (fm.isVoiceActive() && fm.getCurrentlyPlayingNote() == note && (includeStolen || ! fm.stolen))
                found.push_back (&fm);
        }
        std::sort (found.begin(), found.end(), [] (auto* a, auto* b) { return a->noteOnOrder < b->noteOnOrder; });
        return found;
    }

    FMVoice* onlyVoiceOn (int note)
    {
        auto found = voicesOn (note);
        return found.size() == 1 ? found.front() : nullptr;
    }

    int activeVoices()
    {
        int count = 0;
        for (int v = 0; v < synth().getNumVoices(); ++v)
            count += voice (v).isVoiceActive() ? 1 : 0;
        return count;
    }

    KovraProcessor processor;
    /** What the last render produced. */
    juce::AudioBuffer<float> output;
};

/** Voices that are sounding and not fading out after a steal. */
inline int soundingVoices (PlayingProcessor& p)
{
    int count = 0;
    for (int v = 0; v < p.synth().getNumVoices(); ++v)
        count += p.voice (v).isVoiceActive() && ! p.voice (v).stolen ? 1 : 0;
    return count;
}
