// Rendered voices measured through the processor's audio callback: pitch,
// level, band limiting, sync corrections, envelopes, the end of notes, the
// steal fade and the output's health.

#include <gtest/gtest.h>
#include "ProcessorHarness.h"
#include <cmath>
#include <complex>

namespace
{
    constexpr int stack = 0, threeStacks = 2, additive = 11;

    int tableIndex (const char* name)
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
    double zeroCrossingFrequency (const std::vector<float>& x, size_t from, double rate)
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

    float peak (const std::vector<float>& x, size_t from)
    {
        float p = 0.0f;
        for (size_t i = from; i < x.size(); ++i)
            p = std::max (p, std::abs (x[i]));
        return p;
    }

    float tableAmplitude (const char* name, int frame)
    {
        const auto& table = dv::wavetable::getWavetables()[(size_t) tableIndex (name)];
        const float* row = table.getRow (frame, 0);
        float p = 0.0f;
        for (int k = 0; k < dv::wavetable::Wavetable::cycleLength; ++k)
            p = std::max (p, std::abs (row[k]));
        return p;
    }
}

TEST (VoiceRendering, SineCarrierPlaysA4AtEveryRateAndOversampling)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const int quality : { 0, 1, 2 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, quality " + juce::String (quality));
            ToneProcessor p (rate, quality);
            p.set ("algorithm", (float) additive);
            p.setOp (1, "level", 1.0f);

            const auto out = p.render ((int) (rate * 0.6), 69);
            EXPECT_NEAR (zeroCrossingFrequency (out[0], (size_t) (rate * 0.05), rate), 440.0, 0.01);
        }
    }
}

TEST (VoiceRendering, NotesAndRatiosFollowEqualTemperament)
{
    struct Case { int note; float ratio; float fine; bool fixed; float freq; double expected; };
    const Case cases[] {
        { 60, 1.0f,  0.0f,   false, 0.0f,    261.6255653005986 },
        { 81, 2.0f,  0.0f,   false, 0.0f,    1760.0 },
        { 57, 0.5f,  0.0f,   false, 0.0f,    110.0 },
        { 69, 1.0f,  100.0f, false, 0.0f,    466.1637615180899 },
        { 69, 3.0f,  -50.0f, false, 0.0f,    1320.0 * 0.9715319411536059 },
        { 30, 1.0f,  0.0f,   true,  1000.0f, 1000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("note " + juce::String (c.note) + " ratio " + juce::String (c.ratio));
        ToneProcessor p;
        p.set ("algorithm", (float) additive);
        p.setOp (1, "level", 1.0f);
        p.setOp (1, "ratio", c.ratio);
        p.setOp (1, "fine", c.fine);
        p.setOp (1, "fixed", c.fixed ? 1.0f : 0.0f);
        if (c.fixed)
            p.setOp (1, "freq", c.freq);

        const auto out = p.render (30000, c.note);
        EXPECT_NEAR (zeroCrossingFrequency (out[0], 2400, 48000.0), c.expected, c.expected * 2e-5);
    }
}

TEST (VoiceRendering, CarriersShareTheOutputAndUnisonKeepsThePower)
{
    const auto sine = tableAmplitude ("Basic", 0);
    ASSERT_GT (sine, 0.1f);

    struct Case { const char* name; int algorithm; std::vector<int> sounding; int unison; float expected; };
    const Case cases[] {
        { "one carrier",                stack,       { 1 },        1, sine },
        { "three carriers, each a third", threeStacks, { 1, 4, 6 }, 1, sine },
        { "one of seven carriers",      additive,    { 1 },        1, sine / 7.0f },
        { "unison 2",                   stack,       { 1 },        2, sine * std::sqrt (2.0f) },
        { "unison 4",                   stack,       { 1 },        4, sine * 2.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ToneProcessor p;
        p.set ("algorithm", (float) c.algorithm);
        p.set ("unison", (float) (c.unison - 1));
        p.set ("unisonDetune", 0.0f);
        p.set ("unisonWidth", 0.0f);
        for (auto n : c.sounding)
        {
            p.setOp (n, "level", 1.0f);
            p.setOp (n, "ratio", 1.0f);
        }

        const auto out = p.render (9600, 69);
        EXPECT_NEAR (peak (out[0], 4800), c.expected, 2e-3f * c.expected);
        EXPECT_NEAR (peak (out[1], 4800), c.expected, 2e-3f * c.expected);
    }
}
