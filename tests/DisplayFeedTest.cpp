// What the processor publishes for the panel after every block: operator
// meters, the newest note's values, the live modulation values with their
// active flags, the one-cycle scope frame and the output peaks.

#include <gtest/gtest.h>
#include "ToneProcessor.h"

namespace
{
    using tones::ToneProcessor;

    // Wraps one MIDI message in a buffer at sample offset 0, so the event acts at the very start
    // of the block it is run with.
    juce::MidiBuffer event (const juce::MidiMessage& message)
    {
        juce::MidiBuffer midi;
        midi.addEvent (message, 0);
        return midi;
    }

    // Scans every voice and returns the first FMVoice that is active on the given note; a voice
    // whose note has faded out, or a voice of another type, is passed over, and nullptr means none
    // was found.
    FMVoice* voicePlaying (KovraProcessor& p, int note)
    {
        for (int v = 0; v < p.synthesiser.getNumVoices(); ++v)
            if (auto* voice = dynamic_cast<FMVoice*> (p.synthesiser.getVoice (v)))
                if (voice->isVoiceActive() && voice->getCurrentlyPlayingNote() == note)
                    return voice;
        return nullptr;
    }

    // The live modulation arrays keep 13 fields per operator and number operators from 1, so slot
    // (3, panSlot) is 2 * 13 + 1 = 27; with seven operators these fields fill indices 0 to 90, and
    // the tests use higher indices directly.
    constexpr size_t slot (int op, int field)   { return (size_t) ((op - 1) * 13 + field); }
    // Names only the first seven fields of an operator; tests below pass fields 7 and 8 as plain
    // numbers.
    enum OperatorSlot { positionSlot, panSlot, levelSlot, ratioSlot, freqSlot, lfoRateSlot, lfoDepthSlot };
}

// No note is played, so only the LFO and the macro can move the ring values: LFO 1 feeds operator
// 1's pan and macro 1 feeds operator 2's position.
TEST (DisplayFeed, WithoutANoteTheRingsFollowTheLfoAndTheMacros)
{
    ToneProcessor tone;
    auto& p = tone.harness.processor;
    tone.set ("lfo1rate", 7.0f);
    tone.set ("lfo1amount", 0.8f);
    tone.set ("mod_lfo1_op1pan", 0.5f);
    tone.set ("macro1", 0.6f);
    tone.set ("mod_mac1_op2position", 0.5f);

    // Distinct LFO values are counted over 60 blocks; more than 50 shows the value changes almost
    // every block.
    std::set<float> lfoValuesSeen;
    for (int block = 0; block < 60; ++block)
    {
        tone.harness.run (512);
        const auto lfo = p.displayLfoValues[0].load();
        lfoValuesSeen.insert (lfo);

        EXPECT_FALSE (p.displayVoiceActive.load());
        for (const auto& level : p.operatorLevels)
            EXPECT_EQ (level.load(), 0.0f);
        // The expected pan term is matrix depth times LFO amount times the published LFO value,
        // 0.5 * 0.8 * lfo.
        EXPECT_FLOAT_EQ (p.liveModulation[slot (1, panSlot)].load(), 0.5f * 0.8f * lfo) << "block " << block;
        // The macro term is checked against the live control value, which can still be moving
        // toward 0.6 during early blocks; once settled it is 0.5 * 0.6 = 0.3.
        EXPECT_FLOAT_EQ (p.liveModulation[slot (2, positionSlot)].load(), 0.5f * p.liveControls[2].load()) << "block " << block;
    }

    EXPECT_GT (lfoValuesSeen.size(), 50u) << "the LFO moved from block to block";
    EXPECT_FLOAT_EQ (p.liveModulation[slot (2, positionSlot)].load(), 0.3f) << "the macro settled";
    EXPECT_TRUE (p.liveModulationActive[slot (1, panSlot)].load());
    EXPECT_TRUE (p.liveModulationActive[slot (2, positionSlot)].load());
    // Operator 1's position has no routing, so its flag stays false while its neighbours' flags
    // are set.
    EXPECT_FALSE (p.liveModulationActive[slot (1, positionSlot)].load());
    EXPECT_EQ (p.scopeSequence.load(), 0) << "no voice, no scope";
    EXPECT_EQ (p.outputLevels[0].load(), 0.0f);
}

TEST (DisplayFeed, TheNewestNoteIsShownFromItsStartThroughItsRelease)
{
    ToneProcessor tone;
    auto& p = tone.harness.processor;
    tone.setOp (1, "level", 0.5f);
    tone.setOp (3, "level", 0.25f);
    tone.setOp (1, "release", 2.0f);

    // The first note starts at velocity 40, and one further block runs before the display is read.
    tone.harness.run (512, event (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 40)));
    tone.harness.run (512);
    EXPECT_TRUE (p.displayVoiceActive.load());
    EXPECT_FLOAT_EQ (p.displayVelocity.load(), 40.0f / 127.0f);

    // The note-on block plus the four blocks after it make the five blocks counted in
    // displaySinceNoteOn below.
    tone.harness.run (512, event (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 110)));
    for (int block = 0; block < 4; ++block)
        tone.harness.run (512);

    auto* later = voicePlaying (p, 64);
    ASSERT_NE (later, nullptr);
    EXPECT_FLOAT_EQ (p.displayVelocity.load(), 110.0f / 127.0f) << "the later note";
    EXPECT_DOUBLE_EQ (p.displaySinceNoteOn.load(), 5.0 * 512 / 48000.0);
    // A value of -1 for the time since note-off and for the release velocity marks a note not yet
    // released.
    EXPECT_EQ (p.displaySinceNoteOff.load(), -1.0);
    EXPECT_EQ (p.displayReleaseVelocity.load(), -1.0f);
    // The published envelope levels come from the newer note's voice, not from the older one that
    // is still sounding.
    for (size_t o = 0; o < 7; ++o)
        EXPECT_EQ (p.operatorEnvelopeLevels[o].load(), later->operators[o].envelopeOutput);
    // Operator 2 has no level set and reads 0, while operators 1 and 3 show their set levels.
    EXPECT_FLOAT_EQ (p.operatorLevels[0].load(), 0.5f);
    EXPECT_FLOAT_EQ (p.operatorLevels[2].load(), 0.25f);
    EXPECT_EQ (p.operatorLevels[1].load(), 0.0f);

    // Released, the later note stays on show while it fades.
    tone.harness.run (512, event (juce::MidiMessage::noteOff (1, 64, (juce::uint8) 32)));
    tone.harness.run (512);
    EXPECT_EQ (voicePlaying (p, 64), later);
    // After the note-off block and one more, two blocks have passed since release and seven since
    // note-on (the earlier five plus two).
    EXPECT_DOUBLE_EQ (p.displaySinceNoteOff.load(), 2.0 * 512 / 48000.0);
    EXPECT_DOUBLE_EQ (p.displaySinceNoteOn.load(), 7.0 * 512 / 48000.0);
    EXPECT_FLOAT_EQ (p.displayReleaseVelocity.load(), 32.0f / 127.0f);
    EXPECT_FLOAT_EQ (p.displayVelocity.load(), 110.0f / 127.0f);

    // Both stopped at once: no voice, and the meters fall to 0.
    p.reset();
    // After reset no voice is left, so one block must publish the inactive state and zero meters.
    tone.harness.run (512);
    EXPECT_FALSE (p.displayVoiceActive.load());
    EXPECT_EQ (p.operatorLevels[0].load(), 0.0f);
}

// A loud note and a soft one held on the same operators: each operator's meter
// shows the voice that plays it loudest, whichever note came first. Velocity
// raises operator 1, lowers operator 2 and leaves operator 3 alone.
TEST (DisplayFeed, OperatorMetersShowTheLoudestVoice)
{
    // Each case plays the same two velocities in the opposite order, so a meter that simply
    // followed the newest note would fail one of them.
    const struct
    {
        const char* name;
        int firstVelocity, secondVelocity;
    } cases[] { { "the loud note first", 110, 30 }, { "the soft note first", 30, 110 } };

    for (const auto& c : cases)
    {
        ToneProcessor tone;
        auto& p = tone.harness.processor;
        tone.setOp (1, "level", 0.8f);
        tone.setOp (2, "level", 0.5f);
        tone.setOp (3, "level", 0.25f);
        tone.set ("mod_vel_op1level", 1.0f);    // level x velocity
        tone.set ("mod_vel_op2level", -1.0f);   // level x (1 - velocity)

        tone.harness.run (512, event (juce::MidiMessage::noteOn (1, 60, (juce::uint8) c.firstVelocity)));
        tone.harness.run (512, event (juce::MidiMessage::noteOn (1, 64, (juce::uint8) c.secondVelocity)));
        for (int block = 0; block < 4; ++block)
            tone.harness.run (512);

        ASSERT_NE (voicePlaying (p, 60), nullptr) << c.name;
        ASSERT_NE (voicePlaying (p, 64), nullptr) << c.name;
        EXPECT_FLOAT_EQ (p.displayVelocity.load(), (float) c.secondVelocity / 127.0f) << c.name << ": the newest note is shown";

        // Operator 1 takes the loud voice, 0.8 * 110/127; operator 2 takes the soft voice, because
        // its negative depth makes low velocity louder: 0.5 * (1 - 30/127). Operator 3 ignores
        // velocity and shows 0.25, and unset operators show 0.
        const float expected[] { 0.8f * 110.0f / 127.0f, 0.5f * (1.0f - 30.0f / 127.0f), 0.25f, 0.0f, 0.0f, 0.0f, 0.0f };
        for (size_t o = 0; o < 7; ++o)
            EXPECT_NEAR (p.operatorLevels[o].load(), expected[o], 1.0e-6f) << c.name << ", operator " << o + 1;
    }
}

TEST (DisplayFeed, TheScopeShowsOneCycleOfNotesAboveAboutSixHertz)
{
    struct Case { const char* name; int note; int wheel; bool frames; };
    const Case cases[] {
        { "A4 at 440 Hz", 69, 8192, true },
        { "the lowest note, 8.2 Hz", 0, 8192, true },
        { "the lowest note bent an octave down, 4.1 Hz", 0, 0, false },
    };

    for (const auto& c : cases)
    {
        ToneProcessor tone;
        auto& p = tone.harness.processor;
        tone.set ("algorithm", (float) tones::stack);
        tone.setOp (1, "level", 1.0f);
        tone.set ("bendRange", 6.0f);   // 12 semitones
        // A wheel value of 8192 is the centre and 0 is full down, which with the 12-semitone range
        // is one octave.
        tone.harness.run (512, event (juce::MidiMessage::pitchWheel (1, c.wheel)));
        // One second at 48 kHz gives even the 4.1 Hz note time to begin two cycles.
        tone.render (48000, c.note);

        auto* voice = voicePlaying (p, c.note);
        ASSERT_NE (voice, nullptr) << c.name;
        ASSERT_GE (voice->cycleStart, 0.0) << c.name << ": two cycles have begun";
        // A cycle longer than 8188 samples, below about 5.9 Hz at 48 kHz, publishes no frame: 4.1
        // Hz gives about 11700 samples, while 8.2 Hz gives about 5850.
        EXPECT_EQ (voice->cycleEnd - voice->cycleStart > 8188.0, ! c.frames) << c.name;
        EXPECT_EQ (p.scopeSequence.load() > 0, c.frames) << c.name;

        if (c.note == 69)
        {
            // One cycle of the sine, starting at its rising zero.
            double dot = 0.0, energy = 0.0, sineEnergy = 0.0;
            for (size_t i = 0; i < 512; ++i)
            {
                // One sine period over the 512 scope samples; a normalised correlation above
                // 0.9999 means the frame has the same shape and phase.
                const auto s = std::sin (2.0 * M_PI * (double) i / 512.0);
                dot += s * p.scopeSamples[i];
                energy += (double) p.scopeSamples[i] * p.scopeSamples[i];
                sineEnergy += s * s;
            }
            EXPECT_GT (dot / std::sqrt (energy * sineEnergy), 0.9999) << c.name;
            // For a sine the sum of squares over 512 samples is 256 times the squared peak, so
            // sqrt (2 * energy / 512) recovers the peak, which is compared with the mean of
            // operator 1's two pan gains.
            EXPECT_NEAR (std::sqrt (2.0 * energy / 512.0), 0.5 * (voice->operators[0].oscillator.getPanLeft()
                                                                   + voice->operators[0].oscillator.getPanRight()), 0.01);
        }
    }
}

TEST (DisplayFeed, AScopeFrameMeetingABusyLockIsDroppedWithoutAWait)
{
    ToneProcessor tone;
    auto& p = tone.harness.processor;
    tone.setOp (1, "level", 1.0f);
    tone.render (4096, 69);
    // Rendering 4096 samples of A4 must already have produced at least one frame.
    const auto before = p.scopeSequence.load();
    EXPECT_GT (before, 0);

    p.scopeLock.enter();   // the panel copying a frame
    tone.harness.run (512);
    p.scopeLock.exit();
    // The block run while the lock was held left the sequence unchanged, so that frame was dropped
    // rather than waited for.
    EXPECT_EQ (p.scopeSequence.load(), before);

    tone.harness.run (512);
    // With the lock free again, the next block publishes exactly one frame.
    EXPECT_EQ (p.scopeSequence.load(), before + 1);
}

TEST (DisplayFeed, ActiveFlagsMarkTheSlotsAModulationCanMove)
{
    using Settings = std::vector<std::pair<const char*, float>>;
    // For each case, the settings are applied, the active slots must be flagged, and the still
    // slots, chosen because they sit close by, must stay unflagged.
    struct Case { const char* name; Settings settings; std::vector<size_t> active; std::vector<size_t> still; };

    // In "depths that cancel", operator 3 gets the global 0.5 plus its own -0.5, a sum of 0, so
    // only operators 1 and 7 show it; a synced LFO's rate slot stays unflagged because the macro
    // cannot move it.
    const Case cases[] {
        { "only the velocity's default depth on volume", {}, { 128 }, { slot (3, panSlot), slot (3, levelSlot), 119, 123, 127 } },
        { "operator 3's LFO on pan at depth above 0", { { "op3lfoTarget", 3.0f }, { "op3lfoDepth", 0.4f } },
          { slot (3, panSlot) }, { slot (3, levelSlot), slot (3, ratioSlot), slot (3, lfoDepthSlot), slot (2, panSlot) } },
        { "operator 3's LFO on pan at depth 0", { { "op3lfoTarget", 3.0f }, { "op3lfoDepth", 0.0f } },
          {}, { slot (3, panSlot) } },
        { "operator 3's LFO on pan, its depth from the matrix", { { "op3lfoTarget", 3.0f }, { "mod_lfo2_op3lfodepth", 0.3f } },
          { slot (3, panSlot), slot (3, lfoDepthSlot) }, { slot (3, levelSlot) } },
        { "operator 3's LFO on level", { { "op3lfoTarget", 1.0f }, { "op3lfoDepth", 0.4f } },
          { slot (3, levelSlot) }, { slot (3, panSlot) } },
        { "depths that cancel on one operator", { { "mod_lfo1_pan", 0.5f }, { "mod_lfo1_op3pan", -0.5f } },
          { slot (1, panSlot), slot (7, panSlot) }, { slot (3, panSlot) } },
        { "pitch moves ratio and frequency", { { "mod_vel_op5pitch", 0.2f } },
          { slot (5, ratioSlot), slot (5, freqSlot) }, { slot (5, levelSlot) } },
        { "stages, feedback and volume", { { "mod_at_op2envdecay", 0.2f }, { "mod_lfo4_env3sustain", 0.1f },
                                           { "mod_mac2_feedback", 0.3f }, { "mod_lfo1_volume", 0.5f } },
          { slot (2, 8), 91 + 2 * 7 + 4, 127, 128 }, { slot (2, 7), 91 + 2 * 7 + 3 } },
        { "a free LFO's rate", { { "lfo2sync", 0.0f }, { "mod_mac1_lfo2rate", 0.5f } }, { 120 }, { 119 } },
        { "a synced LFO's rate", { { "lfo2sync", 1.0f }, { "mod_mac1_lfo2rate", 0.5f } }, {}, { 120 } },
    };

    for (const auto& c : cases)
    {
        ToneProcessor tone;
        auto& p = tone.harness.processor;
        for (const auto& [id, value] : c.settings)
            tone.set (id, value);
        // One block is enough for the flags to be published.
        tone.harness.run (512);

        for (auto s : c.active)
            EXPECT_TRUE (p.liveModulationActive[s].load()) << c.name << ", slot " << s;
        for (auto s : c.still)
            EXPECT_FALSE (p.liveModulationActive[s].load()) << c.name << ", slot " << s;
    }
}

TEST (DisplayFeed, AnLfoShowsItsRateParameterWhenSyncedAndItsRunningRateWhenFree)
{
    ToneProcessor tone;
    auto& p = tone.harness.processor;
    tone.set ("lfo2rate", 3.0f);
    tone.set ("macro1", 1.0f);
    tone.set ("mod_mac1_lfo2rate", 0.25f);

    tone.set ("lfo2sync", 1.0f);
    tone.render (48000);
    // Synced, slot 120 shows the rate parameter's 3.0 exactly, and the macro routing has no effect
    // on it.
    EXPECT_EQ (p.liveModulation[120].load(), 3.0f);

    tone.set ("lfo2sync", 0.0f);
    tone.render (48000);
    EXPECT_EQ (p.liveModulation[120].load(), p.lfoRates[1]);
    // Free-running, the slot shows the LFO's running rate, so the quarter depth from macro 1 at
    // full turns 3 Hz into about 6 Hz.
    EXPECT_NEAR (p.liveModulation[120].load(), 6.0f, 0.01f) << "a quarter of macro 1 doubles the rate";
}
