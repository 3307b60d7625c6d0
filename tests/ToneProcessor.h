#pragma once

// A processor that plays plain tones through the whole audio callback, and the
// measures the voice tests take of what it renders.

#include <gtest/gtest.h>
#include "ProcessorHarness.h"
#include <cmath>

namespace tones
{
    constexpr int stack = 0, threeStacks = 2, additive = 11;

    inline int tableIndex (const char* name)
    {
        return dv::wavetable::getWavetableNames().indexOf (name);
    }

    /** A processor playing plain tones: gain 0 dB, every operator silent
        until a test gives it a level, envelopes that sit at full level. */
    struct ToneProcessor
    {
        explicit ToneProcessor (double rate = 48000.0, int quality = 0, int block = 512)
            : harness (rate, block)
        {
            set ("gain", 0.0f);
            harness.setQuality (quality);
            for (int n = 1; n <= 7; ++n)
            {
                setOp (n, "level", 0.0f);
                setOp (n, "wave", (float) tableIndex ("Basic"));
                setOp (n, "attack", 0.001f);
                setOp (n, "sustain", 1.0f);
                setOp (n, "release", 0.001f);
            }
        }

        void set (const juce::String& id, float plainValue)
        {
            auto* parameter = harness.processor.parameterTree.getParameter (id);
            ASSERT_NE (parameter, nullptr) << id;
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
            // The exact value, as a preset would restore it.
            harness.processor.parameterTree.getRawParameterValue (id)->store (plainValue);
        }

        void setOp (int n, const char* field, float plainValue)   { set ("op" + juce::String (n) + field, plainValue); }

        /** Renders samples in host blocks, with a note-on at the first sample
            when note is 0 or more; returns left and right. */
        std::array<std::vector<float>, 2> render (int samples, int note = -1, int velocity = 127)
        {
            std::array<std::vector<float>, 2> out;
            for (int done = 0; done < samples;)
            {
                const int n = std::min (harness.preparedSize, samples - done);
                juce::MidiBuffer midi;
                if (done == 0 && note >= 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), 0);
                auto& buffer = harness.run (n, midi);
                for (int c = 0; c < 2; ++c)
                    out[(size_t) c].insert (out[(size_t) c].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + n);
                done += n;
            }
            return out;
        }

        void noteOff (int note)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
            harness.run (1, midi);
        }

        int activeVoices()
        {
            int count = 0;
            for (int v = 0; v < harness.processor.synthesiser.getNumVoices(); ++v)
                count += harness.processor.synthesiser.getVoice (v)->isVoiceActive() ? 1 : 0;
            return count;
        }

        ProcessorHarness harness;
    };

    /** Frequency from the rising zero crossings (interpolated) of x[from..]. */
    inline double zeroCrossingFrequency (const std::vector<float>& x, size_t from, double rate)
    {
        double first = -1.0, last = -1.0;
        int crossings = 0;
        for (size_t i = from + 1; i < x.size(); ++i)
        {
            if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            {
                const double t = (double) (i - 1) + (double) x[i - 1] / ((double) x[i - 1] - (double) x[i]);
                if (first < 0.0)
                    first = t;
                last = t;
                ++crossings;
            }
        }
        return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
    }

    inline float peak (const std::vector<float>& x, size_t from)
    {
        float p = 0.0f;
        for (size_t i = from; i < x.size(); ++i)
            p = std::max (p, std::abs (x[i]));
        return p;
    }

    inline FMVoice& voiceOf (ToneProcessor& p, int index)
    {
        return *dynamic_cast<FMVoice*> (p.harness.processor.synthesiser.getVoice (index));
    }

    inline FMVoice* soundingVoice (ToneProcessor& p)
    {
        for (int v = 0; v < p.harness.processor.synthesiser.getNumVoices(); ++v)
            if (voiceOf (p, v).isVoiceActive())
                return &voiceOf (p, v);
        return nullptr;
    }
}
