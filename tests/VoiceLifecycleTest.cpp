/*
 * Lifecycle tests of one voice, each on a fresh PlayingProcessor: parameters are set by id, notes
 * go through its synth, a given number of samples is rendered, and the voice's own fields are then
 * read directly. The sample counts rely on the default 48 kHz rate, at which 20 ms is 960 samples
 * and 10 ms is 480. Events and rendering interleave, so each check describes the voice's state at
 * an exact sample.
 */
#include "VoiceTestSupport.h"

TEST (VoiceLifecycle, GlideLastsItsTimeInSamples)
{
    struct Case { float glide; int steps; };
    // Glide time in seconds times 48000 gives the ramp length: 0.1 s is 4800 steps and 0.25 s is
    // 12000. At 0 there is no ramp at all.
    for (const auto c : { Case { 0.0f, 0 }, Case { 0.1f, 4800 }, Case { 0.25f, 12000 } })
    {
        SCOPED_TRACE (c.glide);
        PlayingProcessor p;
        p.set ("voiceMode", 2.0f);
        p.set ("glide", c.glide);
        p.synth().noteOn (1, 60, 1.0f);
        p.synth().noteOn (1, 72, 1.0f);

        auto* voice = p.onlyVoiceOn (72);
        ASSERT_NE (voice, nullptr);
        EXPECT_FLOAT_EQ (voice->notePitch, 72.0f);
        EXPECT_EQ (voice->glideOffset.countdown, c.steps);
        EXPECT_EQ (voice->glideRise, 0.0f);

        // The request is used once: the voice is back to a plain fresh start.
        EXPECT_FALSE (voice->startContinues);
        EXPECT_TRUE (voice->startRetriggers);
        EXPECT_EQ (voice->startGlideFrom, -1.0f);
        EXPECT_EQ (voice->startGlideTime, 0.0f);

        if (c.steps == 0)
        {
            EXPECT_EQ (voice->glideOffset.current, 0.0f);
            continue;
        }

        // Gliding from 60 up to 72, the offset starts one octave below the new pitch and ramps to
        // 0.
        EXPECT_FLOAT_EQ (voice->glideOffset.current, -12.0f);
        // A linear ramp in single precision: halfway at half the time, then
        // within rounding of 0 one sample before the end, exactly 0 at the end.
        p.render (c.steps / 2);
        EXPECT_NEAR (voice->glideOffset.current, -6.0f, 0.01f);
        p.render (c.steps - c.steps / 2 - 1);
        EXPECT_TRUE (voice->glideOffset.isRunning());
        // One step before the end, one step of the ramp is left, -12 / steps. At 4800 steps that
        // is -0.0025.
        EXPECT_NEAR (voice->glideOffset.current, -12.0f / (float) c.steps, 0.01f);
        p.render (1);
        EXPECT_FALSE (voice->glideOffset.isRunning());
        EXPECT_EQ (voice->glideOffset.current, 0.0f);

        // Gliding down starts above the new pitch and rises are remembered.
        p.synth().noteOn (1, 48, 1.0f);
        // From 72 down to 48 the offset starts 24 semitones above, and glideRise keeps that signed
        // distance.
        EXPECT_FLOAT_EQ (voice->glideOffset.current, 24.0f);
        EXPECT_FLOAT_EQ (voice->glideRise, 24.0f);
    }
}

TEST (VoiceLifecycle, NoteSetsPitchAndItsOperatorsKeyLevel)
{
    // The key-level law itself is the operator envelope test's; here each
    // operator takes it from its own parameter at the voice's note.
    struct Case { float decibelsPerOctave; int note; };
    for (const auto c : { Case { 6.0f, 72 }, Case { -12.0f, 0 }, Case { 0.0f, 127 } })
    {
        SCOPED_TRACE (juce::String (c.decibelsPerOctave) + " dB/oct at " + juce::String (c.note));
        PlayingProcessor p;
        p.set ("op3keyLevel", c.decibelsPerOctave);
        auto& voice = p.voice (0);
        voice.setNote (c.note, 0.0f);
        // Only operator 3 (index 2) has a key level set, so only its gain follows the law. The
        // others keep a gain of exactly 1.
        EXPECT_EQ (voice.operators[2].keyLevelGain, OperatorEnvelope::keyLevelGain (c.note, c.decibelsPerOctave));
        for (int op : { 0, 1, 3, 4, 5, 6 })
            EXPECT_EQ (voice.operators[(size_t) op].keyLevelGain, 1.0f) << "operator " << op + 1;
        // Equal temperament from A at 440 Hz: note 72 gives 880 Hz and note 0 gives about 8.18 Hz.
        EXPECT_NEAR (voice.noteFrequency, 440.0 * std::pow (2.0, (c.note - 69) / 12.0), 1e-9);
    }
}

TEST (VoiceLifecycle, FreshStartTakesOperatorValues)
{
    PlayingProcessor p;
    p.set ("op1ratio", 2.0f);
    p.set ("op1fine", 100.0f);
    p.set ("op2fixed", 1.0f);
    p.set ("op2freq", 440.0f);
    p.set ("op2level", 0.25f);
    p.set ("op2position", 0.75f);
    p.set ("op2pan", 0.5f);
    p.set ("spread", 0.4f);
    // The spread counter is reset so that the first note's spread offset is known. Spread 0.4
    // gives a pan offset of -0.4.
    p.processor.spreadCounter = 0;

    p.synth().noteOn (1, 60, 1.0f);
    auto* voice = p.onlyVoiceOn (60);
    ASSERT_NE (voice, nullptr);

    EXPECT_FALSE (voice->operators[0].fixed);
    // Ratio 2 with fine 100 cents gives 2 * 2^(1/12), about 2.119.
    EXPECT_NEAR (voice->operators[0].frequencyOrRatio.current, 2.0f * std::pow (2.0f, 1.0f / 12.0f), 1e-5f);
    EXPECT_TRUE (voice->operators[1].fixed);
    EXPECT_NEAR (voice->operators[1].frequencyOrRatio.current, 440.0f, 1e-2f);
    EXPECT_FLOAT_EQ (voice->operators[1].level.current, 0.25f);
    EXPECT_FLOAT_EQ (voice->operators[1].position.current, 0.75f);
    EXPECT_FLOAT_EQ (voice->panOffset, -0.4f);
    // The pan combines op2pan 0.5 with the voice's -0.4 offset, giving 0.1.
    EXPECT_FLOAT_EQ (voice->operators[1].pan.current, 0.1f);
    EXPECT_EQ (voice->samplesRendered, 0);
    EXPECT_EQ (voice->releaseSample, -1);
}

TEST (VoiceLifecycle, StartingPressureAndSlide)
{
    struct Case { bool mpe; int channel; float pressure, slide; };
    const Case cases[] {
        { true, 5, 1.0f, 0.5f },       // member channel plus master, capped at 1
        { false, 5, 0.7f, 0.3f },      // without MPE only the note's channel counts
        { true, 1, 0.5f, 0.2f },       // a note on the master channel is not a member note
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mpe);
        PlayingProcessor p;
        p.processor.midiExpression.mpe = c.mpe;
        auto& synth = p.synth();
        // Values are set on both channel 1 and channel 5, so each case shows which channels count.
        // With MPE on channel 5, pressure is 0.5 + 0.7 = 1.2, held to 1, and slide is 0.3 + 0.2 =
        // 0.5.
        p.processor.midiExpression.pressure[1] = 0.5f;
        p.processor.midiExpression.pressure[5] = 0.7f;
        p.processor.midiExpression.slide[5] = 0.3f;
        p.processor.midiExpression.slide[1] = 0.2f;

        synth.noteOn (c.channel, 60, 1.0f);
        auto* voice = p.onlyVoiceOn (60);
        ASSERT_NE (voice, nullptr);
        EXPECT_EQ (voice->channel, c.channel);
        EXPECT_FLOAT_EQ (voice->pressureSmoothed.current, c.pressure);
        EXPECT_FLOAT_EQ (voice->slideSmoothed.current, c.slide);
    }
}

TEST (VoiceLifecycle, MasterPressureMovesMemberNotes)
{
    PlayingProcessor p;
    p.processor.midiExpression.mpe = true;
    p.synth().noteOn (5, 60, 1.0f);
    auto* voice = p.onlyVoiceOn (60);
    ASSERT_NE (voice, nullptr);

    p.synth().handleMidiEvent (juce::MidiMessage::channelPressureChange (5, 64));
    p.synth().handleMidiEvent (juce::MidiMessage::channelPressureChange (1, 127));
    // Member pressure 64/127 plus master 1.0 exceeds 1, so the target is capped at 1.
    EXPECT_FLOAT_EQ (voice->pressureSmoothed.target, 1.0f);

    // The pressure ramps over 20 ms.
    EXPECT_EQ (voice->pressureSmoothed.current, 0.0f);
    // The ramp is 960 steps: after 959 the value is still short of 1, and the 960th step lands
    // exactly on it.
    p.render (959);
    EXPECT_LT (voice->pressureSmoothed.current, 1.0f);
    p.render (1);
    EXPECT_EQ (voice->pressureSmoothed.current, 1.0f);
}

TEST (VoiceLifecycle, ReleaseVelocity)
{
    struct Case { const char* name; bool pedal; float keyVelocity; };
    for (const auto c : { Case { "key", false, 0.6f }, Case { "pedal", true, 0.3f } })
    {
        SCOPED_TRACE (c.name);
        PlayingProcessor p;
        auto& synth = p.synth();
        // With the sustain pedal down, the key's note-off only marks the note. The release happens
        // at pedal-up.
        if (c.pedal)
            synth.handleMidiEvent (juce::MidiMessage::controllerEvent (1, 64, 127));

        synth.noteOn (1, 60, 1.0f);
        auto* voice = p.onlyVoiceOn (60);
        ASSERT_NE (voice, nullptr);
        // Let the envelopes rise, so the release has something to release.
        p.render (100);
        synth.noteOff (1, 60, c.keyVelocity, true);
        EXPECT_EQ (voice->releaseSample >= 0, ! c.pedal);

        p.render (100);
        if (c.pedal)
            synth.handleMidiEvent (juce::MidiMessage::controllerEvent (1, 64, 0));

        // A key release falls at sample 100. A pedal release falls at sample 200, when the pedal
        // is lifted.
        EXPECT_EQ (voice->releaseSample, c.pedal ? 200 : 100);
        EXPECT_FLOAT_EQ (voice->noteReleaseVelocity, c.keyVelocity);
        EXPECT_FLOAT_EQ (voice->releaseVelocityFromZero.target, c.keyVelocity);
        EXPECT_FLOAT_EQ (voice->releaseVelocityFromOne.target, c.keyVelocity);

        // Both sources move there over 20 ms from the release.
        p.render (1);
        // Samples since the release: the key case has 100 + 1 = 101, the pedal case 1. The ramp is
        // 960 steps, so key velocity 0.6 gives 0.6 * 101 / 960, about 0.063, from zero and about
        // 0.958 from one.
        const auto steps = c.pedal ? 1.0f : 101.0f;
        EXPECT_NEAR (voice->releaseVelocityFromZero.current, c.keyVelocity * steps / 960.0f, 1e-5f);
        EXPECT_NEAR (voice->releaseVelocityFromOne.current, 1.0f - (1.0f - c.keyVelocity) * steps / 960.0f, 1e-5f);
    }
}

TEST (VoiceLifecycle, RetriggerWithNewVelocityCrossfades)
{
    PlayingProcessor p;
    p.set ("voiceMode", 1.0f);
    p.synth().noteOn (1, 60, 0.5f);
    p.synth().noteOn (1, 62, 1.0f);
    auto* voice = p.onlyVoiceOn (62);
    ASSERT_NE (voice, nullptr);
    // A legato note with a new velocity crossfades over 10 ms (480 samples), starting from the old
    // velocity 0.5.
    EXPECT_EQ (voice->velocityRampLength, 480);
    EXPECT_EQ (voice->velocityRampPosition, 0);
    EXPECT_EQ (voice->velocityNow, 0.5f);

    p.render (240);
    // Halfway through, at 240 of 480 steps, the velocity is 0.5 + 0.5 * 0.5 = 0.75.
    EXPECT_FLOAT_EQ (voice->velocityNow, 0.75f);
    p.render (240);
    EXPECT_EQ (voice->velocityNow, 1.0f);

    // The same velocity again needs no crossfade.
    p.synth().noteOn (1, 64, 1.0f);
    // A crossfade that is not needed is shown by the ramp position already standing at its length.
    EXPECT_EQ (voice->velocityRampPosition, voice->velocityRampLength);
}

TEST (VoiceLifecycle, SampleRateSetsRampLengths)
{
    struct Case { double rate; int velocityRamp, wheelSteps, pressureSteps, glideSteps; };
    // Each row scales with the rate: velocity and wheel ramps are 10 ms, pressure and operator
    // level 20 ms, and the glide 100 ms.
    for (const auto c : { Case { 48000.0, 480, 480, 960, 4800 }, Case { 44100.0, 441, 441, 882, 4410 },
                          Case { 96000.0, 960, 960, 1920, 9600 } })
    {
        PlayingProcessor p (c.rate);
        auto& voice = p.voice (7);
        EXPECT_EQ (voice.velocityRampLength, c.velocityRamp);
        EXPECT_EQ (voice.pitchWheel.steps, c.wheelSteps);
        EXPECT_EQ (voice.noteBend.steps, c.wheelSteps);
        EXPECT_EQ (voice.pressureSmoothed.steps, c.pressureSteps);
        EXPECT_EQ (voice.operators[6].level.steps, c.pressureSteps);
        EXPECT_EQ (voice.glideOffset.steps, c.glideSteps);
    }
}

TEST (VoiceLifecycle, StartAndReleaseLeaveTheStagesDueForTheRenderer)
{
    // Stage times are taken at the event and again at the renderer's next
    // sample where the matrix modulates them, not up to 31 samples later.
    struct Case { const char* name; float mode; };
    for (const auto c : { Case { "fresh", 0.0f }, Case { "mono retrigger", 1.0f } })
    {
        SCOPED_TRACE (c.name);
        PlayingProcessor p;
        p.set ("voiceMode", c.mode);
        // A nonzero count of per-voice sources stands for a matrix that modulates. That is the
        // case in which stage times are retaken at the renderer's next sample.
        p.processor.modMatrix.voiceSourceCount = 17;
        p.synth().noteOn (1, 60, 1.0f);
        p.render (40);
        p.synth().noteOn (1, 62, 1.0f);
        auto* voice = p.onlyVoiceOn (62);
        ASSERT_NE (voice, nullptr);
        EXPECT_TRUE (voice->restage);

        p.render (40);
        p.synth().noteOff (1, 60, 0.5f, true);
        // Clearing the flag between the two note-offs shows that the release of 62 sets it again
        // on its own. Neither the start nor the release of 60 is what sets it here.
        voice->restage = false;
        p.synth().noteOff (1, 62, 0.5f, true);
        EXPECT_GE (voice->releaseSample, 0);
        EXPECT_TRUE (voice->restage);
    }
}
