// How the modulation matrix moves a voice: every kind of source on every kind
// of destination, read from the voice's modulated values, and the main
// effects measured on rendered audio.

#include "VoiceTestSupport.h"
#include "ToneProcessor.h"
#include <cmath>
#include <cstring>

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
    for (int slot = 119; slot < 123; ++slot)
        EXPECT_EQ (fixture.voice (0).slotValues[(size_t) slot], 0.0f) << "a voice never writes the global LFO rates";
    p.modMatrix.refill();
    EXPECT_EQ (p.modMatrix.voiceSourceCount, 0u);
    EXPECT_EQ (lfoSums.pitch[0][0], 0.0f);
}

namespace
{
    using namespace tones;

    /** One sine carrier (operator 1) at 0 dB, as the voice tests play it. */
    struct SineCarrier : ToneProcessor
    {
        SineCarrier()
        {
            set ("algorithm", (float) additive);
            setOp (1, "level", 1.0f);
        }

        /** Peak of the output after the attack and any control smoothing has settled. */
        float settledPeak (int note = 69, int velocity = 127)
        {
            return peak (render (24000, note, velocity)[0], 14400);
        }
    };
}

TEST (VoiceModulation, VelocityAndReleaseVelocityScaleTheVolume)
{
    const auto full = SineCarrier().settledPeak();
    ASSERT_GT (full, 0.1f);   // one of the seven carriers of "Additive"

    // mod_vel_volume at 1 is the default: a note at half velocity plays at half amplitude.
    struct Case { const char* depth; float value; int velocity; float expected; };
    const Case cases[] {
        { "mod_vel_volume",    1.0f,  64,  64.0f / 127.0f },
        { "mod_vel_volume",    1.0f,  127, 1.0f },
        { "mod_vel_volume",    0.5f,  64,  1.0f - 0.5f * (1.0f - 64.0f / 127.0f) },
        { "mod_vel_volume",    -1.0f, 127, 0.0f },
        { "mod_vel_volume",    -1.0f, 32,  1.0f - 32.0f / 127.0f },
        { "mod_vel_volume",    0.0f,  1,   1.0f },
        { "mod_relvel_volume", 1.0f,  127, 1.0f },     // a held note's release velocity reads 1 here
    };

    for (const auto& c : cases)
    {
        SineCarrier p;
        p.set ("mod_vel_volume", 0.0f);
        p.set (c.depth, c.value);
        EXPECT_NEAR (p.settledPeak (69, c.velocity), full * c.expected, 1.0e-4f) << c.depth << " " << c.value << " at " << c.velocity;
    }
}

TEST (VoiceModulation, JoystickAndMacrosMovePitchAndLevelThroughTheirParameters)
{
    // Joystick X at -1 with depth 1 lowers operator 1 by 24 semitones and,
    // on its level, silences it (the stick's 0-to-1 form is 0); macro 1 at
    // 0.5 on the level halves it, and on the pitch raises it 12 semitones.
    struct Case { const char* control; float at; const char* depth; double hz; float level; };
    const Case cases[] {
        { "joyX",   -1.0f, "mod_joyx_op1pitch",  110.0, 1.0f },
        { "joyY",   0.5f,  "mod_joyy_pitch",     880.0, 1.0f },
        { "joyX",   -1.0f, "mod_joyx_op1level",  0.0,   0.0f },
        { "macro1", 0.5f,  "mod_mac1_op1level",  440.0, 0.5f },
        { "macro1", 0.5f,  "mod_mac1_op1pitch",  880.0, 1.0f },
    };

    const auto full = SineCarrier().settledPeak();
    for (const auto& c : cases)
    {
        SineCarrier p;
        p.set (c.control, c.at);
        p.set (c.depth, 1.0f);
        const auto out = p.render (36000, 69);
        EXPECT_NEAR (peak (out[0], 24000), full * c.level, 1.0e-3f) << c.depth;
        if (c.level > 0.0f)
        {
            EXPECT_NEAR (zeroCrossingFrequency (out[0], 24000, 48000.0), c.hz, c.hz * 1.0e-4) << c.depth;
        }
    }
}

TEST (VoiceModulation, OperatorLfoDipsTheLevelFullyAndSwingsThePitchAnOctave)
{
    const auto full = SineCarrier().settledPeak();

    // On Level at depth 1 the operator's level follows the LFO from 0 to 1.
    SineCarrier tremolo;
    tremolo.setOp (1, "lfoTarget", 1.0f);
    tremolo.setOp (1, "lfoDepth", 1.0f);
    tremolo.setOp (1, "lfoRate", 4.0f);
    const auto out = tremolo.render (48000, 69)[0];
    float lowest = 1.0f, highest = 0.0f;
    for (size_t from = 2400; from + 110 < out.size(); from += 110)   // a cycle of 440 Hz at a time
    {
        float p = 0.0f;
        for (size_t i = from; i < from + 110; ++i)
            p = std::max (p, std::abs (out[i]));
        lowest = std::min (lowest, p);
        highest = std::max (highest, p);
    }
    EXPECT_LT (lowest, 0.01f * full);
    EXPECT_GT (highest, 0.995f * full);

    // On Pitch, a square at depth 1 plays an octave up for half a cycle and an octave down for the other.
    SineCarrier vibrato;
    vibrato.setOp (1, "lfoShape", (float) Lfo::square);
    vibrato.setOp (1, "lfoDepth", 1.0f);
    vibrato.setOp (1, "lfoRate", 2.0f);
    const auto swing = vibrato.render (24000, 69)[0];
    const std::vector<float> up (swing.begin() + 1200, swing.begin() + 11000);
    const std::vector<float> down (swing.begin() + 13000, swing.begin() + 23000);
    EXPECT_NEAR (zeroCrossingFrequency (up, 0, 48000.0), 880.0, 0.1);
    EXPECT_NEAR (zeroCrossingFrequency (down, 0, 48000.0), 220.0, 0.1);
}

TEST (VoiceModulation, LfoAmountsClampAndScaleWhatTheLfoDoes)
{
    // LFO 1, a square at its first half (+1) for the whole test, raises operator
    // 1 by 12 semitones x its amount. Macro 1 moves the amount, clamped to 0..1.
    struct Case { float amount, macro, depth; double semitones; };
    const Case cases[] {
        { 0.5f, 0.0f, 1.0f,  6.0 },
        { 0.5f, 0.8f, 1.0f,  12.0 },      // 1.3 held to 1: the LFO's output doubles
        { 0.5f, 0.8f, -1.0f, 0.0 },       // -0.3 held to 0
        { 1.0f, 0.25f, -1.0f, 9.0 },
    };

    for (const auto& c : cases)
    {
        SineCarrier p;
        p.set ("lfo1shape", (float) Lfo::square);
        p.set ("lfo1rate", 0.01f);
        p.set ("lfo1amount", c.amount);
        p.set ("mod_lfo1_op1pitch", 1.0f);
        p.set ("macro1", c.macro);
        p.set ("mod_mac1_lfo1depth", c.depth);
        const auto out = p.render (36000, 69)[0];
        const auto expected = 440.0 * std::exp2 (c.semitones / 12.0);
        EXPECT_NEAR (zeroCrossingFrequency (out, 24000, 48000.0), expected, expected * 1.0e-4) << c.amount << " " << c.macro << " " << c.depth;

        auto* voice = soundingVoice (p);
        ASSERT_NE (voice, nullptr);
        EXPECT_NEAR (voice->slotValues[123], juce::jlimit (0.0f, 1.0f, c.amount + c.macro * c.depth), 1.0e-5f);
    }
}

TEST (VoiceModulation, StageModulationScalesStageTimesAndMovesSustain)
{
    // Macro 1 at 1 with a depth m on a stage multiplies its time by 2^(4 m):
    // 0.25 doubles it, -1 divides it by 16. Both kinds of envelope, 10 ms attacks.
    struct Case { const char* depth; float m; bool operatorEnvelope; int samples; };
    const Case cases[] {
        { "mod_mac1_env1attack",    0.0f,  false, 480 },
        { "mod_mac1_env1attack",    0.25f, false, 960 },
        { "mod_mac1_env1attack",    -1.0f, false, 30 },
        { "mod_mac1_op1envattack",  0.25f, true,  960 },
        { "mod_mac1_op1envattack",  -1.0f, true,  30 },
    };

    for (const auto& c : cases)
    {
        SineCarrier p;
        p.set ("env1attack", 0.01f);
        p.set ("env1decay", 1.0f);
        p.setOp (1, "attack", 0.01f);
        p.set ("macro1", 1.0f);
        p.set ("mod_mac1_env1attack", 0.0f);
        p.set (c.depth, c.m);
        p.render (24000);   // the macro settles before the note: the controls are smoothed over 20 ms

        // One sample per block: the sample at which the envelope first stands at 1.
        int reached = -1;
        for (int i = 1; i <= 2000 && reached < 0; ++i)
        {
            juce::MidiBuffer midi;
            if (i == 1)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);
            p.harness.run (1, midi);
            auto* voice = soundingVoice (p);
            ASSERT_NE (voice, nullptr);
            const auto level = c.operatorEnvelope ? voice->operators[0].envelopeOutput : voice->modEnvelopes[0].value;
            if (level >= 1.0f)
                reached = i;
        }
        EXPECT_NEAR (reached, c.samples, 1) << c.depth << " " << c.m;
    }

    // A sustain modulation adds to the level and is held to 0..1.
    for (const auto& [m, sustain] : { std::pair { 0.25f, 0.75f }, std::pair { 1.0f, 1.0f }, std::pair { -1.0f, 0.0f } })
    {
        SineCarrier p;
        p.set ("env1attack", 0.001f);
        p.set ("env1decay", 0.001f);
        p.set ("env1sustain", 0.5f);
        p.set ("macro1", 1.0f);
        p.set ("mod_mac1_env1sustain", m);
        p.render (24000, 60);
        auto* voice = soundingVoice (p);
        ASSERT_NE (voice, nullptr);
        EXPECT_NEAR (voice->modEnvelopes[0].value, sustain, 1.0e-6f) << m;
        EXPECT_NEAR (voice->slotValues[91 + 4], sustain, 1.0e-6f) << m;
    }
}

TEST (VoiceModulation, OperatorsWithTheSameDepthsSoundAsWhenEachHasItsOwn)
{
    // Sources routed alike to every operator let a voice work out one
    // operator's modulation for those below it too, while each operator's own
    // LFO still moves only its own. A further level depth from macro 1, which
    // stands at 0 and so scales by exactly 1 at a negative depth, but a
    // different one per operator, makes every operator work out its own: the
    // sound must not change by a bit.
    struct Case { const char* name; bool lfoDepthsModulated; float plainDepth[7]; int lfoTarget[7]; };
    const Case cases[] {
        // The depth rows start from the operator's own depth, which differs between 5 and 6.
        { "every LFO depth modulated", true, { 0.3f, 0.0f, 0.0f, 0.5f, 0.5f, 0.2f, 0.2f }, { 0, 2, 0, 1, 0, 0, 1 } },
        // LFOs on 6 and 3 only: the operators below them share what they were given before.
        { "two operator LFOs", false, { 0.0f, 0.0f, 0.4f, 0.0f, 0.0f, 0.6f, 0.0f }, { 0, 0, 1, 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        const auto render = [&c] (bool eachItsOwn, bool& shared)
        {
            ToneProcessor p;
            p.set ("algorithm", (float) stack);
            p.set ("lfo1amount", 1.0f);
            p.set ("mod_env1_pitch", 0.03f);
            p.set ("mod_lfo1_pitch", 0.02f);
            p.set ("mod_lfo2_position", 0.2f);
            for (int n = 1; n <= 7; ++n)
            {
                const auto op = "op" + juce::String (n);
                p.setOp (n, "level", 0.5f);
                p.setOp (n, "position", 0.3f);
                p.setOp (n, "wave", (float) tableIndex ("Fold"));
                p.setOp (n, "lfoDepth", c.plainDepth[n - 1]);
                p.setOp (n, "lfoTarget", (float) c.lfoTarget[n - 1]);
                p.setOp (n, "lfoRate", 3.0f + (float) n);
                p.set ("mod_env1_" + op + "level", 0.3f);
                p.set ("mod_lfo1_" + op + "level", 0.2f);
                if (c.lfoDepthsModulated)
                    p.set ("mod_env2_" + op + "lfodepth", 0.3f);
                if (eachItsOwn)
                    p.set ("mod_mac1_" + op + "level", -0.01f * (float) n);
            }
            const auto out = p.render (12000, 57);
            p.harness.processor.modMatrix.refill();
            const auto& m = p.harness.processor.modMatrix;
            shared = std::any_of (std::begin (m.sameAsAbove), std::end (m.sameAsAbove), [] (bool b) { return b; });
            return out;
        };

        bool sharedWith = false, sharedWithout = true;
        const auto together = render (false, sharedWith);
        const auto apart = render (true, sharedWithout);
        EXPECT_TRUE (sharedWith && ! sharedWithout) << c.name;
        EXPECT_GT (peak (together[0], 0), 0.05f) << c.name;
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (0, std::memcmp (together[(size_t) ch].data(), apart[(size_t) ch].data(), sizeof (float) * together[0].size()))
                << c.name << ", channel " << ch;
    }
}

TEST (VoiceModulation, RatioAndFrequencyGlidesSoundAsWithAPitchDepthAtRest)
{
    // A ratio (op 1) and a fixed frequency (op 2) moving to new values glide
    // there; an operator whose pitch nothing moves takes its increments
    // straight from that glide, one that a depth reaches through its pitch
    // factors, exactly 1 here: macro 1 stands at 0, at a negative depth that
    // leaves the band-limited copies alone. Both must give the same bits.
    const auto render = [] (bool withDepth)
    {
        ToneProcessor p;
        p.set ("algorithm", (float) stack);
        p.setOp (1, "level", 0.8f);
        p.setOp (2, "level", 0.4f);
        p.setOp (2, "fixed", 1.0f);
        p.setOp (2, "freq", 300.0f);
        if (withDepth)
            for (const auto* id : { "mod_mac1_op1pitch", "mod_mac1_op2pitch" })
                p.set (id, -0.5f);
        auto out = p.render (1024, 57);
        p.setOp (1, "ratio", 2.0f);
        p.setOp (2, "freq", 900.0f);
        const auto gliding = p.render (8192);
        for (size_t c = 0; c < 2; ++c)
            out[c].insert (out[c].end(), gliding[c].begin(), gliding[c].end());
        return out;
    };

    const auto plain = render (false), viaDepth = render (true);
    EXPECT_GT (peak (plain[0], 0), 0.05f);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (0, std::memcmp (plain[(size_t) ch].data(), viaDepth[(size_t) ch].data(), sizeof (float) * plain[0].size()))
            << "channel " << ch;
}
