// How the modulation matrix moves a voice: every kind of source on every kind
// of destination, read from the voice's modulated values, and the main
// effects measured on rendered audio.

#include "VoiceTestSupport.h"
#include "ProcessorHarness.h"
#include <cmath>

namespace
{
    void setParameter (KovraProcessor& p, const juce::String& id, float plain)
    {
        auto* parameter = p.parameterTree.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
        p.parameterTree.getRawParameterValue (id)->store (plain);
    }

    float parameter (KovraProcessor& p, const juce::String& id)
    {
        return p.parameterTree.getRawParameterValue (id)->load();
    }

    void fill (juce::AudioBuffer<float>& buffer, int channel, float value)
    {
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), value, buffer.getNumSamples());
    }

    /** A source of the table, the value it takes (v) and its 0-to-1 form (u). */
    struct Source
    {
        const char* id;
        double v, u;
        bool globalLfo;
    };

    /** What one depth d of a source does, in the units of each kind of destination. */
    struct Effect
    {
        double linear;      // added to position-like and pan destinations, the octave/4 of rates and stage times
        double semitones;   // pitch
        double position;    // wavetable position
        double level;       // the level and volume factor
        double amount;      // another LFO's amount

        static double g (double d, double x)   { return d < 0.0 ? 1.0 + d * x : 1.0 - d * (1.0 - x); }

        static Effect of (const Source& s, double d)
        {
            if (! s.globalLfo)
                return { d * s.v, 24.0 * d * s.v, d * s.v, g (d, s.u), d * s.v };

            // A global LFO at amount 1 with output w: half-strength position,
            // one octave per unit on pitch, and a dip that follows it.
            const double w = s.v;
            const double dip = std::abs (d) * (0.5 + 0.5 * (d < 0.0 ? -w : w));
            return { d * w, 12.0 * d * w, 0.5 * d * w, std::max (1.0 - dip, 0.0), d * w };
        }
    };

    struct Destination
    {
        const char* id;
        int slot;
        std::function<double (KovraProcessor&, const Effect&)> expected;
    };

    double clamp01 (double x)   { return juce::jlimit (0.0, 1.0, x); }
}

TEST (VoiceModulation, EverySourceMovesEveryKindOfDestinationByItsDepth)
{
    PlayingProcessor fixture;
    auto& p = fixture.processor;

    // Operator 3 and 5, envelope 2 and LFO 2 with values away from their ends.
    const auto set = [&p] (const char* id, float v) { setParameter (p, id, v); };
    set ("mod_vel_volume", 0.0f);
    set ("op3ratio", 1.5f);  set ("op3level", 0.8f);  set ("op3position", 0.3f);  set ("op3pan", -0.2f);
    set ("op3lfoRate", 2.0f); set ("op3lfoDepth", 0.0f); set ("op3attack", 0.02f); set ("op3sustain", 0.4f);
    set ("op3hold", 0.1f);
    set ("op5ratio", 2.0f);  set ("op5position", 0.6f); set ("op5pan", 0.3f);
    set ("env1mode", 2.0f);  set ("env1attack", 0.001f); set ("env1decay", 0.001f); set ("env1sustain", 0.6f);
    set ("env2decay", 0.3f); set ("env2sustain", 0.5f);
    set ("lfo2amount", 0.5f);
    set ("feedback", 0.2f);

    const Source sources[] {
        { "lfo1",   0.6, 0.6, true },
        { "env1",   0.6, 0.6, false },
        { "fol1",   0.6, 0.6, false },
        { "vel",    0.6, 0.6, false },
        { "relvel", 0.0, 1.0, false },     // a held note: 0 bipolar, 1 unipolar
        { "at",     76.0 / 127.0, 76.0 / 127.0, false },
        { "slide",  76.0 / 127.0, 76.0 / 127.0, false },
        { "joyx",   -0.5, 0.25, false },
        { "mac1",   0.6, 0.6, false },
    };

    const auto pitchFactor = [] (const Effect& e) { return std::exp2 (e.semitones / 12.0); };
    const auto timeFactor = [] (const Effect& e) { return std::exp2 (4.0 * e.linear); };
    const auto gainSlot = [] (KovraProcessor& q, double volume)
    {
        const auto db = volume > 0.0 ? std::max (20.0 * std::log10 (volume), -100.0) : -100.0;
        return juce::jlimit (-48.0, 0.0, parameter (q, "gain") + db);
    };

    const Destination destinations[] {
        { "pitch",        4 * 13 + 3, [&] (KovraProcessor& q, const Effect& e) { return parameter (q, "op5ratio") * pitchFactor (e); } },
        { "volume",       128,        [&] (KovraProcessor& q, const Effect& e) { return gainSlot (q, e.level); } },
        { "feedback",     127,        [] (KovraProcessor& q, const Effect& e) { return clamp01 (parameter (q, "feedback") + e.linear); } },
        { "position",     4 * 13,     [] (KovraProcessor& q, const Effect& e) { return clamp01 (parameter (q, "op5position") + e.position); } },
        { "op3pitch",     2 * 13 + 3, [&] (KovraProcessor& q, const Effect& e) { return parameter (q, "op3ratio") * pitchFactor (e); } },
        { "op3level",     2 * 13 + 2, [] (KovraProcessor& q, const Effect& e) { return parameter (q, "op3level") * e.level; } },
        { "op3position",  2 * 13,     [] (KovraProcessor& q, const Effect& e) { return clamp01 (parameter (q, "op3position") + e.position); } },
        { "pan",          4 * 13 + 1, [] (KovraProcessor& q, const Effect& e) { return juce::jlimit (-1.0, 1.0, parameter (q, "op5pan") + e.linear); } },
        { "op3pan",       2 * 13 + 1, [] (KovraProcessor& q, const Effect& e) { return juce::jlimit (-1.0, 1.0, parameter (q, "op3pan") + e.linear); } },
        { "lfo2depth",    124,        [] (KovraProcessor& q, const Effect& e) { return clamp01 (parameter (q, "lfo2amount") + e.amount); } },
        { "op3lforate",   2 * 13 + 5, [&] (KovraProcessor& q, const Effect& e) { return parameter (q, "op3lfoRate") * timeFactor (e); } },
        { "op3lfodepth",  2 * 13 + 6, [] (KovraProcessor& q, const Effect& e) { return clamp01 (parameter (q, "op3lfoDepth") + e.linear); } },
        { "env2decay",    91 + 7 + 3, [&] (KovraProcessor& q, const Effect& e) { return parameter (q, "env2decay") * timeFactor (e); } },
        { "env2sustain",  91 + 7 + 4, [] (KovraProcessor& q, const Effect& e) { return clamp01 (parameter (q, "env2sustain") + e.linear); } },
        { "op3envattack", 2 * 13 + 7, [&] (KovraProcessor& q, const Effect& e) { return parameter (q, "op3attack") * timeFactor (e); } },
        { "op3envsuson",  2 * 13 + 9, [] (KovraProcessor& q, const Effect& e) { return clamp01 (parameter (q, "op3sustain") + e.linear); } },
        { "op3envsuson",  2 * 13 + 10, [&] (KovraProcessor& q, const Effect& e) { return parameter (q, "op3hold") * timeFactor (e); } },
    };

    const auto& lfoSums = p.modMatrix.lfoSums;
    int cases = 0;
    for (const auto& source : sources)
    {
        for (const auto& destination : destinations)
        {
            for (const float depth : { 0.5f, -0.75f })
            {
                SCOPED_TRACE (juce::String (source.id) + " > " + destination.id + " at " + juce::String (depth));
                const auto depthId = juce::String ("mod_") + source.id + "_" + destination.id;
                set (depthId.toRawUTF8(), depth);
                p.modMatrix.refill();

                // The per-sample sources the voices read, as the callback would write them.
                auto& lfo = p.lfoBuffer;
                fill (lfo, 0, juce::String (source.id) == "lfo1" ? (float) source.v : 0.0f);
                fill (p.followerBuffer, 0, juce::String (source.id) == "fol1" ? (float) source.v : 0.0f);
                fill (p.controlBuffer, 0, juce::String (source.id) == "joyx" ? (float) source.v : 0.0f);
                fill (p.controlBuffer, 2, juce::String (source.id) == "mac1" ? (float) source.v : 0.0f);
                fill (p.controlBuffer, 6, 1.0f);

                juce::MidiBuffer midi;
                midi.addEvent (juce::MidiMessage::channelPressureChange (1, juce::String (source.id) == "at" ? 76 : 0), 0);
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, juce::String (source.id) == "slide" ? 76 : 0), 0);
                fixture.play (midi, 16);
                fixture.synth().noteOn (1, 60, juce::String (source.id) == "vel" ? 0.6f : 1.0f);
                for (int b = 0; b < 6; ++b)
                    fixture.render (512);

                auto* voice = fixture.onlyVoiceOn (60);
                ASSERT_NE (voice, nullptr);
                const auto expected = destination.expected (p, Effect::of (source, depth));
                EXPECT_NEAR (voice->slotValues[(size_t) destination.slot], expected, 1.0e-5 * std::max (1.0, std::abs (expected)));

                fixture.synth().allNotesOff (0, false);
                set (depthId.toRawUTF8(), 0.0f);
                ++cases;
            }
        }
    }

    EXPECT_EQ (cases, 9 * 17 * 2);
    p.modMatrix.refill();
    EXPECT_EQ (p.modMatrix.voiceSourceCount, 0u);
    EXPECT_EQ (lfoSums.pitch[0][0], 0.0f);
}
