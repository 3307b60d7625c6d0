/*
 * Tests the synthesiser's voice handling through PlayingProcessor: which voice is stolen at the
 * limit of 23, how long a stolen voice fades, how unison spreads pitch, pan and gain, how mono and
 * legato retrigger and glide, how wheel, pressure and slide reach voices with and without MPE,
 * what a reset forgets, and that malformed or flooding MIDI never crashes, sticks or goes past the
 * limit. Scripts are Step lists played by run() straight into the synthesiser, so note events act
 * at once and only wait steps let time pass. Results are read directly off the FMVoice fields.
 */
#include "VoiceTestSupport.h"

namespace
{
    struct Step
    {
        // value is the note for on and off and the number of samples for wait; pedalDown takes no
        // value, and no step lifts the pedal.
        enum Kind { on, off, pedalDown, wait } kind;
        int value = 0;
        int channel = 1;
    };

    void run (PlayingProcessor& p, const std::vector<Step>& steps)
    {
        for (const auto& step : steps)
        {
            switch (step.kind)
            {
                case Step::on:        p.synth().noteOn (step.channel, step.value, 0.8f); break;
                // The final true lets the voice release normally rather than be cut.
                case Step::off:       p.synth().noteOff (step.channel, step.value, 0.5f, true); break;
                // The pedal always goes on channel 1, with CC 64 at full.
                case Step::pedalDown: p.synth().handleController (1, 64, 127); break;
                case Step::wait:      p.render (step.value); break;
            }
        }
    }

    // Holds every note from first to last inclusive on channel 1 and never lets go; holdRange (40,
    // 62) is 23 notes, exactly the voice limit.
    std::vector<Step> holdRange (int first, int last)
    {
        std::vector<Step> steps;
        for (int n = first; n <= last; ++n)
            steps.push_back ({ Step::on, n });
        return steps;
    }

    // Joins two scripts; the left one is taken by value, so the caller's list is not changed.
    std::vector<Step> operator+ (std::vector<Step> a, const std::vector<Step>& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    }

    // Only active voices count: a stolen voice whose fade has ended is inactive and no longer
    // flagged, as the fade test shows.
    std::vector<FMVoice*> stolenVoices (PlayingProcessor& p)
    {
        std::vector<FMVoice*> found;
        for (int v = 0; v < p.synth().getNumVoices(); ++v)
            if (p.voice (v).isVoiceActive() && p.voice (v).stolen)
                found.push_back (&p.voice (v));
        return found;
    }
}

TEST (Synthesiser, TwentyFourthNoteStealsByTheOrder)
{
    // victim is the note expected to be stolen and victimChannel its channel; newNote is the 24th
    // note, struck on newChannel.
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        int newNote;
        int victim;
        int newChannel = 1;
        int victimChannel = 1;
    };

    // Two held voices on one note where the voice object first in the
    // synthesiser's order holds the newer note: a note on voice object 0 is
    // struck and ends, the note on object 1 comes next, then the same note on
    // channel 2 takes object 0 again.
    const auto equalNotes = [] (int note)
    {
        // Traced: 100 takes object 0, the given note object 1; 100 ends within the 1000-sample
        // wait, freeing object 0 for the same note on channel 2. These two voices plus holdRange
        // (41, 61), 21 notes, make 23.
        return std::vector<Step> { { Step::on, 100 }, { Step::on, note }, { Step::off, 100 }, { Step::wait, 1000 },
                                   { Step::on, note, 2 } };
    };

    // The order the cases bear out: a voice on the same note goes first, then voices whose keys
    // are up, then keys up but held by the pedal, then held keys; within a group the note struck
    // earliest goes first, and the lowest and highest held keys are spared. Traced for the first
    // case: 40 and 62 are spared, so 41, the oldest of the rest, is taken.
    const std::vector<Case> cases {
        { "all held: oldest unprotected", holdRange (40, 62), 70, 41 },
        { "oldest released first", holdRange (40, 62) + std::vector<Step> { { Step::off, 55 }, { Step::off, 45 } }, 70, 45 },
        { "released before pedal-held", holdRange (40, 62) + std::vector<Step> { { Step::off, 50 }, { Step::pedalDown }, { Step::off, 44 } }, 70, 50 },
        { "pedal-held key up before held", holdRange (40, 62) + std::vector<Step> { { Step::pedalDown }, { Step::off, 44 } }, 70, 44 },
        { "lowest and highest protected though oldest", std::vector<Step> { { Step::on, 90 }, { Step::on, 30 } } + holdRange (41, 61), 70, 41 },
        { "released lowest is not protected", holdRange (40, 62) + std::vector<Step> { { Step::off, 40 } }, 70, 40 },
        { "same note first", holdRange (40, 62), 50, 50 },
        // The same note on another channel: its voice stays held (the note-on
        // releases only its own channel's voice), yet it goes before the older
        // released one.
        { "same note held on another channel before released",
          holdRange (40, 62) + std::vector<Step> { { Step::off, 45 } }, 50, 50, 2 },
        { "same note before released, even the protected lowest",
          holdRange (40, 62) + std::vector<Step> { { Step::off, 45 } }, 40, 40, 2 },
        { "same note before released, even the highest held by the pedal alone",
          holdRange (40, 62) + std::vector<Step> { { Step::off, 45 }, { Step::pedalDown }, { Step::off, 62 } }, 62, 62, 3 },
        // On equal notes protection goes to the voice object first in the
        // synthesiser's order, not to the older note: the older voice on the
        // note (channel 1) is the oldest unprotected one.
        { "equal lowest notes: the first voice object is protected", equalNotes (30) + holdRange (41, 61), 70, 30, 1, 1 },
        { "equal highest notes: the first voice object is protected", equalNotes (90) + holdRange (41, 61), 70, 90, 1, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PlayingProcessor p;
        // The release is shortened so the 1000-sample wait in equalNotes lets the first note end.
        p.quickRelease();
        run (p, c.steps);
        // Exactly 23 sounding and none stolen before the 24th note, so any stolen voice afterwards
        // is that note's doing.
        ASSERT_EQ (soundingVoices (p), 23);
        ASSERT_TRUE (stolenVoices (p).empty());

        p.synth().noteOn (c.newChannel, c.newNote, 0.8f);

        // Still 23 though 24 voices are active: the stolen voice, still fading, is not counted as
        // sounding.
        EXPECT_EQ (soundingVoices (p), 23);
        const auto stolen = stolenVoices (p);
        ASSERT_EQ (stolen.size(), 1u);
        EXPECT_EQ (stolen.front()->getCurrentlyPlayingNote(), c.victim);
        EXPECT_TRUE (stolen.front()->isPlayingChannel (c.victimChannel));
        const auto onNewNote = p.voicesOn (c.newNote);
        EXPECT_EQ (onNewNote.size(), 1u);
        if (! onNewNote.empty())
        {
            EXPECT_TRUE (onNewNote.back()->isPlayingChannel (c.newChannel));
            // The new note's voice is not in release.
            EXPECT_EQ (onNewNote.back()->releaseSample, -1);
        }
    }
}

TEST (Synthesiser, LowestAndHighestHeldSurviveRepeatedStealing)
{
    // Each new note steals the oldest unprotected voice: the lowest and the
    // highest held notes stay, even when they are the oldest.
    std::vector<Step> everyOtherDownwards;
    // 84, 82, and so on down to 40: 23 notes, the highest struck first and so the oldest.
    for (int n = 84; n >= 40; n -= 2)
        everyOtherDownwards.push_back ({ Step::on, n });

    std::vector<int> above, between;
    // Each note from 70 to 99 is higher than all before it, so the previous highest loses its
    // protection in turn.
    for (int n = 70; n < 100; ++n)
        above.push_back (n);
    // The odd notes 41 to 83, each between the held 40 and 84.
    for (int n = 41; n < 84; n += 2)
        between.push_back (n);

    struct Case { const char* name; std::vector<Step> held; std::vector<int> played; std::vector<int> kept; };
    const Case cases[] {
        { "new notes above: each the highest in turn", holdRange (40, 62), above, { 40 } },
        { "new notes in between, the highest held the oldest", everyOtherDownwards, between, { 40, 84 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PlayingProcessor p;
        run (p, c.held);

        for (int n : c.played)
        {
            p.synth().noteOn (1, n, 0.8f);
            EXPECT_EQ (soundingVoices (p), 23) << n;
            EXPECT_EQ (p.voicesOn (n).size(), 1u) << n;
            for (int kept : c.kept)
                EXPECT_EQ (p.voicesOn (kept).size(), 1u) << kept << " after " << n;
            // 200 samples outlast a stolen voice's fade at the default 48 kHz (192 samples), so
            // each note finds the stolen one gone.
            p.render (200);
        }
    }
}

TEST (Synthesiser, StolenVoiceFadesForFourMillisecondsWhateverItsKeyDoes)
{
    // The fade's sample-exact shape is the voice rendering test's; here its
    // length at each rate, and what may end it early: a hard stop, not a key.
    struct Case { double rate; bool hardStop; };
    for (const auto c : { Case { 48000.0, false }, Case { 44100.0, false }, Case { 96000.0, false }, Case { 48000.0, true } })
    {
        SCOPED_TRACE (juce::String (c.rate) + (c.hardStop ? " hard stop" : ""));
        PlayingProcessor p (c.rate);
        run (p, holdRange (40, 62));
        p.synth().noteOn (1, 70, 0.8f);

        const auto stolen = stolenVoices (p);
        ASSERT_EQ (stolen.size(), 1u);
        auto* victim = stolen.front();
        // rate / 250 samples is 4 ms: 192 at 48 kHz, 176.4 rounded to 176 at 44.1 kHz, 384 at 96
        // kHz.
        const auto fade = juce::roundToInt (c.rate / 250.0);
        EXPECT_EQ (victim->stealFadeRemaining, fade);

        p.render (10);
        // The victim's key goes up 10 samples into the fade.
        p.synth().noteOff (1, victim->getCurrentlyPlayingNote(), 0.5f, true);
        EXPECT_TRUE (victim->stolen) << "a released key does not shorten the fade";
        EXPECT_EQ (victim->releaseSample, -1) << "nor start a release";

        if (c.hardStop)
        {
            // A stop without tail-off ends the fade at once and clears the stolen flag.
            victim->stopNote (1.0f, false);
            EXPECT_FALSE (victim->isVoiceActive());
            EXPECT_FALSE (victim->stolen);
            continue;
        }

        // With 10 samples already rendered, fade - 11 more leave one sample of fade (191 of 192 at
        // 48 kHz); the single next sample ends it.
        p.render (fade - 11);
        EXPECT_TRUE (victim->isVoiceActive());
        EXPECT_TRUE (victim->stolen);
        p.render (1);
        EXPECT_FALSE (victim->isVoiceActive());
        EXPECT_FALSE (victim->stolen);
        // The 22 held notes left plus the new 70.
        EXPECT_EQ (p.activeVoices(), 23);
    }
}

TEST (Synthesiser, UnisonDetunePanAndGainLaw)
{
    struct Case { int voices; std::vector<float> positions; };
    // Positions spread evenly from -1 to 1, step 2 / (n - 1): 2/7 for eight voices.
    const std::vector<Case> cases {
        { 2, { -1.0f, 1.0f } },
        { 3, { -1.0f, 0.0f, 1.0f } },
        { 8, { -1.0f, -5.0f / 7, -3.0f / 7, -1.0f / 7, 1.0f / 7, 3.0f / 7, 5.0f / 7, 1.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.voices);
        PlayingProcessor p;
        // The parameter counts the extra voices, so voices - 1.
        p.set ("unison", (float) (c.voices - 1));
        p.set ("unisonDetune", 35.0f);
        p.set ("unisonWidth", 0.8f);

        p.synth().noteOn (1, 60, 1.0f);
        const auto voices = p.voicesOn (60);
        ASSERT_EQ ((int) voices.size(), c.voices);

        for (size_t i = 0; i < voices.size(); ++i)
        {
            // 35 cents of detune puts the outer voices 0.35 semitones off the note.
            const auto detune = c.positions[i] * 0.35f;
            EXPECT_NEAR (voices[i]->notePitch - 60.0f, detune, 1e-5f);
            // Note 60 is 9 semitones below the 440 Hz of note 69, plus the voice's detune.
            EXPECT_NEAR (voices[i]->noteFrequency, 440.0 * std::pow (2.0, (-9.0 + detune) / 12.0), 1e-3);
            EXPECT_NEAR (voices[i]->panOffset, c.positions[i] * 0.8f, 1e-6f);
            // Equal-power gain, 1 / sqrt(n): about 0.354 for eight voices.
            EXPECT_FLOAT_EQ (voices[i]->gain, 1.0f / std::sqrt ((float) c.voices));
        }

        // Striking the key again releases the old group and starts a new one.
        p.synth().noteOn (1, 60, 1.0f);
        int released = 0;
        for (int v = 0; v < p.synth().getNumVoices(); ++v)
            released += p.voice (v).isVoiceActive() && p.voice (v).releaseSample >= 0 ? 1 : 0;
        EXPECT_EQ (released, c.voices);
        // The releasing old group and the new one sound together.
        EXPECT_EQ (soundingVoices (p), 2 * c.voices);
    }
}

TEST (Synthesiser, UnisonNotesAtTheLimitNeverExceedIt)
{
    PlayingProcessor p;
    // Eight voices per note.
    p.set ("unison", 7.0f);

    // Six notes of eight voices ask for 48 voices against the limit of 23; 200 samples between
    // notes outlast each steal's fade.
    for (int n = 40; n < 46; ++n)
    {
        p.synth().noteOn (1, n, 1.0f);
        EXPECT_LE (soundingVoices (p), 23);
        p.render (200);
    }
    EXPECT_EQ (soundingVoices (p), 23);
    // At the limit each later voice of a unison note takes over the one
    // before it, as the oldest voice on its own note.
    EXPECT_EQ (p.voicesOn (45).size(), 1u);
    // Notes 43 to 45 each took one more voice of the oldest note.
    EXPECT_EQ (p.voicesOn (40).size(), 5u);
}

TEST (Synthesiser, MonoAndLegatoRetriggerAndGlide)
{
    // Values of the voiceMode parameter; 0 is poly in other tests.
    enum Mode { mono = 1, legato = 2 };
    // rendered and retriggeredAt are the surviving voice's samplesRendered and retriggerSample;
    // glideFrom is its glide offset in semitones when the script ends, and glideSteps the samples
    // left of that glide.
    struct Case
    {
        const char* name;
        Mode mode;
        std::vector<Step> steps;
        int note;
        juce::int64 rendered, retriggeredAt;
        float glideFrom;
        int glideSteps;
    };

    // Traces: mono A then B keeps one voice, retriggers it at sample 100 and glides from -4 (60 up
    // to 64); legato glides without retrigger. Releasing B returns to A gliding from +4. Releasing
    // A while B is held changes nothing. A voice still in its release (100 of 480 samples) is
    // reused; one whose release ended (1000 samples) is replaced by a fresh voice with nothing
    // rendered, and only mono glides onto it.
    const std::vector<Case> cases {
        { "mono A B",                mono,   { { Step::on, 60 }, { Step::wait, 100 }, { Step::on, 64 } },              64, 100, 100, -4.0f, 4800 },
        { "legato A B",              legato, { { Step::on, 60 }, { Step::wait, 100 }, { Step::on, 64 } },              64, 100, 0,   -4.0f, 4800 },
        { "mono A B, release B",     mono,   { { Step::on, 60 }, { Step::wait, 5000 }, { Step::on, 64 }, { Step::wait, 5000 }, { Step::off, 64 } }, 60, 10000, 10000, 4.0f, 4800 },
        { "legato A B, release B",   legato, { { Step::on, 60 }, { Step::wait, 5000 }, { Step::on, 64 }, { Step::wait, 5000 }, { Step::off, 64 } }, 60, 10000, 0, 4.0f, 4800 },
        { "mono A B, release A",     mono,   { { Step::on, 60 }, { Step::wait, 5000 }, { Step::on, 64 }, { Step::wait, 5000 }, { Step::off, 60 } }, 64, 10000, 5000, 0.0f, 0 },
        { "mono A, release A, B",    mono,   { { Step::on, 60 }, { Step::wait, 100 }, { Step::off, 60 }, { Step::wait, 100 }, { Step::on, 64 } }, 64, 200, 200, -4.0f, 4800 },
        { "legato A, release A, B",  legato, { { Step::on, 60 }, { Step::wait, 100 }, { Step::off, 60 }, { Step::wait, 100 }, { Step::on, 64 } }, 64, 200, 200, 0.0f, 0 },
        { "mono, voice died, B",     mono,   { { Step::on, 60 }, { Step::wait, 100 }, { Step::off, 60 }, { Step::wait, 1000 }, { Step::on, 64 } }, 64, 0, 0, -4.0f, 4800 },
        { "legato, voice died, B",   legato, { { Step::on, 60 }, { Step::wait, 100 }, { Step::off, 60 }, { Step::wait, 1000 }, { Step::on, 64 } }, 64, 0, 0, 0.0f, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A release of 480 samples: a note released 100 samples ago still
        // sounds, one released 1000 samples ago has ended.
        PlayingProcessor p;
        p.quickRelease (0.01f);
        p.set ("voiceMode", (float) c.mode);
        // A glide of 0.1 gives a countdown of 4800 samples at 48 kHz.
        p.set ("glide", 0.1f);

        run (p, c.steps);

        // One voice whatever the script, so onlyVoiceOn finds the survivor.
        ASSERT_EQ (soundingVoices (p), 1);
        auto* voice = p.onlyVoiceOn (c.note);
        ASSERT_NE (voice, nullptr);
        EXPECT_EQ (voice->releaseSample, -1);
        EXPECT_EQ (voice->samplesRendered, c.rendered);
        EXPECT_EQ (voice->retriggerSample, c.retriggeredAt);
        EXPECT_NEAR (voice->glideOffset.current, c.glideFrom, 1e-4f);
        EXPECT_EQ (voice->glideOffset.countdown, c.glideSteps);
    }
}

TEST (Synthesiser, MonoReleasesWhenTheLastKeyGoesUp)
{
    for (const float mode : { 1.0f, 2.0f })
    {
        PlayingProcessor p;
        p.set ("voiceMode", mode);
        // Three voices per note.
        p.set ("unison", 2.0f);
        // 64 and 67 go up while 60 is still down, so the group falls back to 60.
        run (p, { { Step::on, 60 }, { Step::on, 64 }, { Step::on, 67 }, { Step::off, 64 }, { Step::off, 67 } });
        EXPECT_EQ (p.voicesOn (60).size(), 3u);
        EXPECT_EQ (soundingVoices (p), 3);

        // The key's release velocity of 0.4 reaches every voice of the group.
        p.synth().noteOff (1, 60, 0.4f, true);
        for (auto* voice : p.voicesOn (60))
            EXPECT_FLOAT_EQ (voice->noteReleaseVelocity, 0.4f);
        p.render (1000);
        EXPECT_EQ (p.activeVoices(), 0);
    }
}

TEST (Synthesiser, MonoLastKeyUpReleasesTheGroupOnAnyChannel)
{
    // Keys on their own channels, as an MPE controller sends them: going back
    // down the stack plays the lower key on the channel of the key released.
    struct Case { float mode; bool mpe; };
    for (const auto c : { Case { 1.0f, false }, Case { 2.0f, false }, Case { 1.0f, true }, Case { 2.0f, true } })
    {
        SCOPED_TRACE (juce::String (c.mode) + (c.mpe ? " mpe" : ""));
        PlayingProcessor p;
        p.quickRelease();
        p.set ("voiceMode", c.mode);
        p.set ("unison", 1.0f);
        p.processor.midiExpression.mpe = c.mpe;
        using M = juce::MidiMessage;
        // Three keys on channels 2 to 4; 67 and 64 go up, leaving the group on 60.
        for (const auto& m : { M::noteOn (2, 60, 1.0f), M::noteOn (3, 64, 1.0f), M::noteOn (4, 67, 1.0f),
                               M::noteOff (4, 67, 0.2f), M::noteOff (3, 64, 0.3f) })
            p.synth().handleMidiEvent (m);
        ASSERT_EQ (p.voicesOn (60).size(), 2u);

        // A raw release velocity of 51, read back as 51 / 127.
        p.synth().handleMidiEvent (M::noteOff (2, 60, (juce::uint8) 51));
        for (auto* voice : p.voicesOn (60))
        {
            // The key up on channel 2 releases the group even though it now plays on another
            // channel.
            EXPECT_GE (voice->releaseSample, 0);
            EXPECT_FLOAT_EQ (voice->noteReleaseVelocity, 51.0f / 127.0f);
        }
        p.render (1000);
        EXPECT_EQ (p.activeVoices(), 0);
    }
}

TEST (Synthesiser, PartlyStolenMonoGroupIsNotCarriedOn)
{
    // At the limit the later voices of a unison group steal the earlier ones;
    // a legato note within their fade must not bring them back to full level.
    PlayingProcessor p;
    // 23 poly notes, 30 to 52, fill the limit before the mode changes.
    run (p, holdRange (30, 52));
    p.set ("voiceMode", 2.0f);
    p.set ("unison", 3.0f);
    p.synth().noteOn (1, 70, 1.0f);
    ASSERT_EQ (soundingVoices (p), 23);
    // The voices still fading from the steals that note 70 made.
    const auto fading = stolenVoices (p);
    ASSERT_FALSE (fading.empty());

    // Struck with no render between, so inside the fades.
    p.synth().noteOn (1, 72, 1.0f);
    EXPECT_EQ (soundingVoices (p), 23);
    for (auto* voice : fading)
        EXPECT_TRUE (voice->stolen);
    EXPECT_GE (p.voicesOn (72).size(), 1u);
}

TEST (Synthesiser, MpeExpressionFollowsChannels)
{
    PlayingProcessor p;
    p.processor.midiExpression.mpe = true;
    auto& synth = p.synth();

    synth.noteOn (2, 60, 1.0f);
    synth.noteOn (3, 62, 1.0f);
    synth.noteOn (4, 64, 1.0f);
    auto* ch2 = p.onlyVoiceOn (60);
    auto* ch3 = p.onlyVoiceOn (62);
    auto* ch4 = p.onlyVoiceOn (64);
    ASSERT_TRUE (ch2 != nullptr && ch3 != nullptr && ch4 != nullptr);

    synth.handleMidiEvent (juce::MidiMessage::pitchWheel (3, 12000));
    // Member channels scale the wheel as (value - 8192) / 8191 into the note's own bend: 12000
    // gives about 0.465.
    EXPECT_FLOAT_EQ (ch3->noteBend.target, (12000.0f - 8192.0f) / 8191.0f);
    EXPECT_EQ (ch2->noteBend.target, 0.0f);
    EXPECT_EQ (ch4->noteBend.target, 0.0f);
    // A member channel's wheel goes only to the note bend, never to the shared wheel.
    EXPECT_EQ (ch3->pitchWheel.target, 0.0f);

    // Channel 1 is the master: its wheel, 0, sets -1 on every voice and leaves the note bends
    // alone.
    synth.handleMidiEvent (juce::MidiMessage::pitchWheel (1, 0));
    for (auto* voice : { ch2, ch3, ch4 })
        EXPECT_FLOAT_EQ (voice->pitchWheel.target, -1.0f);
    EXPECT_FLOAT_EQ (ch3->noteBend.target, (12000.0f - 8192.0f) / 8191.0f);

    // Polyphonic aftertouch means nothing to an MPE controller.
    synth.handleMidiEvent (juce::MidiMessage::aftertouchChange (2, 60, 100));
    EXPECT_EQ (ch2->polyAftertouch, 0.0f);

    // A new note starts with its channel's bend and the master wheel.
    synth.handleMidiEvent (juce::MidiMessage::pitchWheel (5, 16383));
    synth.noteOn (5, 66, 1.0f);
    auto* ch5 = p.onlyVoiceOn (66);
    ASSERT_NE (ch5, nullptr);
    // current, not target: the note starts at the bend rather than gliding to it.
    EXPECT_FLOAT_EQ (ch5->noteBend.current, 1.0f);
    EXPECT_FLOAT_EQ (ch5->pitchWheel.current, -1.0f);

    // The master channel's sustain pedal holds every channel.
    synth.handleMidiEvent (juce::MidiMessage::controllerEvent (1, 64, 127));
    for (int c = 2; c <= 5; ++c)
        synth.handleMidiEvent (juce::MidiMessage::noteOff (c, 56 + 2 * c, 0.5f));
    for (auto* voice : { ch2, ch3, ch4, ch5 })
        EXPECT_EQ (voice->releaseSample, -1);

    // Pedal up releases every held note, though the voices still sound.
    synth.handleMidiEvent (juce::MidiMessage::controllerEvent (1, 64, 0));
    for (auto* voice : { ch2, ch3, ch4, ch5 })
    {
        EXPECT_TRUE (voice->isVoiceActive());
        EXPECT_GE (voice->releaseSample, 0);
    }
}

TEST (Synthesiser, WithoutMpeTheWheelAndAftertouchStayOnTheirChannel)
{
    PlayingProcessor p;
    auto& synth = p.synth();
    synth.noteOn (2, 60, 1.0f);
    synth.noteOn (3, 62, 1.0f);
    auto* ch2 = p.onlyVoiceOn (60);
    auto* ch3 = p.onlyVoiceOn (62);
    ASSERT_TRUE (ch2 != nullptr && ch3 != nullptr);

    synth.handleMidiEvent (juce::MidiMessage::pitchWheel (3, 16383));
    EXPECT_FLOAT_EQ (ch3->pitchWheel.target, 1.0f);
    EXPECT_EQ (ch2->pitchWheel.target, 0.0f);
    EXPECT_EQ (ch3->noteBend.target, 0.0f);
    // The raw 14-bit value is kept per channel, indexed by channel number.
    EXPECT_EQ (p.processor.midiExpression.pitchBend[3], 16383);

    synth.handleMidiEvent (juce::MidiMessage::aftertouchChange (2, 60, 127));
    EXPECT_FLOAT_EQ (ch2->polyAftertouch, 1.0f);
    // Without MPE, polyphonic aftertouch on a key also sets that voice's pressure.
    EXPECT_FLOAT_EQ (ch2->pressureSmoothed.target, 1.0f);
    EXPECT_EQ (ch3->pressureSmoothed.target, 0.0f);

    synth.handleMidiEvent (juce::MidiMessage::controllerEvent (3, 74, 127));
    EXPECT_FLOAT_EQ (ch3->slideSmoothed.target, 1.0f);
    EXPECT_EQ (ch2->slideSmoothed.target, 0.0f);

    synth.handleMidiEvent (juce::MidiMessage::controllerEvent (5, 1, 127));
    // CC 1 on any channel sets the one processor-wide mod wheel.
    EXPECT_EQ (p.processor.modWheel.load(), 1.0f);

    // The sustain pedal of channel 1 does not hold channel 2.
    synth.handleMidiEvent (juce::MidiMessage::controllerEvent (1, 64, 127));
    synth.handleMidiEvent (juce::MidiMessage::noteOff (2, 60, 0.5f));
    EXPECT_GE (ch2->releaseSample, 0);
}

TEST (Synthesiser, ResetForgetsNotesAndExpression)
{
    PlayingProcessor p;
    p.set ("voiceMode", 1.0f);
    auto& synth = p.synth();
    synth.noteOn (1, 60, 1.0f);
    synth.handleMidiEvent (juce::MidiMessage::pitchWheel (2, 100));
    synth.handleMidiEvent (juce::MidiMessage::channelPressureChange (2, 100));
    synth.handleMidiEvent (juce::MidiMessage::controllerEvent (2, 1, 100));
    // A release for a note never played; its release velocity must still be forgotten below.
    synth.noteOff (1, 61, 0.7f, true);
    p.processor.midiExpression.mpe = true;

    synth.allNotesOff (0, false);
    // Both calls are needed: one ends the notes, the other clears the expression; the MPE flag
    // survives them.
    synth.clearExpression();

    EXPECT_EQ (p.activeVoices(), 0);
    EXPECT_TRUE (synth.heldNotes.empty());
    EXPECT_TRUE (synth.monoVoices.empty());
    EXPECT_EQ (synth.lastMonoNote, -1);
    const auto& e = p.processor.midiExpression;
    // 8192 is the centre of the 14-bit wheel.
    EXPECT_EQ (e.pitchBend[2], 8192);
    EXPECT_EQ (e.pressure[2], 0.0f);
    EXPECT_EQ (e.releaseVelocity[61], 0.0f);
    EXPECT_EQ (p.processor.modWheel.load(), 0.0f);
    EXPECT_TRUE (e.mpe);

    // The next note on channel 2 starts with the wheel centred.
    p.processor.midiExpression.mpe = false;
    p.set ("voiceMode", 0.0f);
    synth.noteOn (2, 64, 1.0f);
    EXPECT_EQ (p.onlyVoiceOn (64)->pitchWheel.current, 0.0f);
}

namespace
{
    /** The play modes that the bad-input tests run through. */
    struct PlayModeCase { const char* name; float mode; float unison; bool mpe; };

    // Poly, mono and legato, with and without unison and MPE, each run through both bad-input
    // tests.
    const std::vector<PlayModeCase> badInputModes {
        { "poly", 0.0f, 0.0f, false },
        { "poly unison 8", 0.0f, 7.0f, false },
        { "poly mpe", 0.0f, 0.0f, true },
        { "poly unison 4 mpe", 0.0f, 3.0f, true },
        { "mono", 1.0f, 0.0f, false },
        { "mono mpe", 1.0f, 0.0f, true },
        { "legato unison 2", 2.0f, 1.0f, false },
        { "legato unison 4", 2.0f, 3.0f, false },
        { "legato unison 2 mpe", 2.0f, 1.0f, true },
    };

    /** True when every sample of the last render is finite. */
    bool outputIsFinite (PlayingProcessor& p)
    {
        for (int c = 0; c < p.output.getNumChannels(); ++c)
            for (int i = 0; i < p.output.getNumSamples(); ++i)
                if (! std::isfinite (p.output.getSample (c, i)))
                    return false;
        return true;
    }

    /** Hands the messages one by one to the synthesiser, never letting more
        than the voice limit sound, then renders a short block of finite sound. */
    void playMessagesThenRender (PlayingProcessor& p, const std::vector<juce::MidiMessage>& messages)
    {
        for (const auto& message : messages)
        {
            p.synth().handleMidiEvent (message);
            // A failed assertion here only leaves this helper, so callers wrap it in
            // ASSERT_NO_FATAL_FAILURE to stop the test.
            ASSERT_LE (soundingVoices (p), 23);
        }
        p.render (64);
        ASSERT_TRUE (outputIsFinite (p));
    }
}

TEST (Synthesiser, BadInputNeverCrashesSticksOrExceedsTheLimit)
{
    using M = juce::MidiMessage;

    for (const auto& c : badInputModes)
    {
        SCOPED_TRACE (c.name);
        PlayingProcessor p;
        p.quickRelease();
        p.set ("voiceMode", c.mode);
        p.set ("unison", c.unison);
        p.processor.midiExpression.mpe = c.mpe;

        // Edge notes 0 and 127, a note-on of velocity 0, releases of notes never played, one note
        // struck three times, channel 16, and all-notes-off and all-sound-off followed by releases
        // of the notes they ended.
        std::vector<std::vector<M>> blocks {
            { M::noteOn (1, 0, 1.0f), M::noteOn (1, 127, 1.0f), M::noteOn (1, 64, (juce::uint8) 0) },
            { M::noteOff (1, 33, 0.5f), M::noteOff (16, 12, 0.0f) },
            { M::noteOn (1, 50, 0.5f), M::noteOn (1, 50, 0.6f), M::noteOn (1, 50, 0.7f), M::noteOn (16, 70, 1.0f) },
            { M::noteOff (1, 0, 0.5f), M::noteOff (1, 127, 0.5f), M::noteOff (1, 50, 0.5f), M::noteOff (16, 70, 0.5f) },
            { M::noteOn (7, 40, 1.0f), M::noteOn (9, 41, 1.0f), M::allNotesOff (7), M::allSoundOff (9) },
            { M::noteOff (7, 40, 0.1f), M::noteOff (9, 41, 0.1f) },
        };

        std::vector<M> flood, floodOff;
        // All 128 notes across the 16 channels in turn, far past the limit, and the release of
        // each.
        for (int n = 0; n < 128; ++n)
        {
            flood.push_back (M::noteOn (1 + n % 16, n, 1.0f));
            floodOff.push_back (M::noteOff (1 + n % 16, n, 0.3f));
        }
        blocks.push_back (flood);
        blocks.push_back (floodOff);

        for (const auto& block : blocks)
            ASSERT_NO_FATAL_FAILURE (playMessagesThenRender (p, block));

        // The same flood through the block renderer, all at one sample.
        juce::MidiBuffer midi;
        for (const auto& message : flood)
            midi.addEvent (message, 3);
        p.play (midi, 64);
        EXPECT_LE (soundingVoices (p), 23);
        // The limit holds without dropping the flood altogether.
        EXPECT_GE (soundingVoices (p), 1);

        juce::MidiBuffer off;
        for (const auto& message : floodOff)
            off.addEvent (message, 0);
        p.play (off, 64);

        // Enough time for every release to end: no note is left stuck.
        p.render (2000);
        EXPECT_EQ (p.activeVoices(), 0);
    }
}

TEST (Synthesiser, ExpressionOnEveryChannelNeverCrashesSticksOrExceedsTheLimit)
{
    using M = juce::MidiMessage;

    // The master channel, a member, the channels past a lower zone of seven
    // members, and 16 (the master of an upper zone).
    const int channels[] { 1, 2, 8, 9, 12, 15, 16 };

    // Everything an MPE controller sends for a key, at the extremes.
    const auto expression = [] (int channel, int note, bool up)
    {
        // Wheel, channel pressure, slide (CC 74) and key pressure, all at their top or all at
        // their bottom.
        return std::vector<M> { M::pitchWheel (channel, up ? 16383 : 0), M::channelPressureChange (channel, up ? 127 : 0),
                                M::controllerEvent (channel, 74, up ? 127 : 0), M::aftertouchChange (channel, note, up ? 127 : 0) };
    };

    for (const auto& c : badInputModes)
    {
        SCOPED_TRACE (c.name);
        PlayingProcessor p;
        p.quickRelease();
        p.set ("voiceMode", c.mode);
        p.set ("unison", c.unison);
        // The widest bends, so the pitch goes as far past the top as it can.
        p.set ("bendRange", 7.0f);
        p.set ("mpeBendRange", 3.0f);
        p.processor.midiExpression.mpe = c.mpe;

        std::vector<std::vector<M>> blocks;
        std::vector<M> notesOff;

        // Expression before any note, then keys with their expression.
        std::vector<M> before, keys, after;
        for (size_t k = 0; k < std::size (channels); ++k)
        {
            // Notes 40, 45, ... 70, one per channel.
            const int channel = channels[k], note = 40 + 5 * (int) k;
            // Even positions go up before the note and down after it, odd ones the other way, then
            // every channel goes up.
            for (const auto& m : expression (channel, note, k % 2 == 0))
                before.push_back (m);
            keys.push_back (M::noteOn (channel, note, 1.0f));
            for (const auto& m : expression (channel, note, k % 2 != 0))
                keys.push_back (m);
            notesOff.push_back (M::noteOff (channel, note, 0.4f));
            for (const auto& m : expression (channel, note, true))
                after.push_back (m);
        }
        blocks.push_back (before);
        blocks.push_back (keys);
        blocks.push_back (after);

        // A flood over all sixteen channels, each key bent, pressed and slid.
        std::vector<M> flood;
        for (int n = 0; n < 128; ++n)
        {
            const int channel = 1 + n % 16;
            flood.push_back (M::noteOn (channel, n, 1.0f));
            for (const auto& m : expression (channel, n, n % 3 != 0))
                flood.push_back (m);
            // notesOff gathers the releases of the keys and of the flood, released together at the
            // end.
            notesOff.push_back (M::noteOff (channel, n, 0.3f));
        }
        blocks.push_back (flood);

        // Every key up, the expression still moving between the releases.
        std::vector<M> release;
        for (size_t k = 0; k < notesOff.size(); ++k)
        {
            release.push_back (notesOff[k]);
            for (const auto& m : expression (notesOff[k].getChannel(), notesOff[k].getNoteNumber(), k % 2 == 0))
                release.push_back (m);
        }

        for (const auto& block : blocks)
            ASSERT_NO_FATAL_FAILURE (playMessagesThenRender (p, block));
        EXPECT_GE (soundingVoices (p), 1);

        // Channels no message can carry, through the handlers themselves.
        for (const int channel : { 0, 17, -1 })
        {
            p.synth().handlePitchWheel (channel, 16383);
            p.synth().handleChannelPressure (channel, 127);
            p.synth().handleController (channel, 74, 127);
            p.synth().handleAftertouch (channel, 60, 127);
        }
        p.render (64);
        ASSERT_TRUE (outputIsFinite (p));
        EXPECT_LE (soundingVoices (p), 23);

        // The same traffic through the block renderer, each key's at its own sample.
        juce::MidiBuffer midi;
        for (size_t k = 0; k < flood.size(); ++k)
            midi.addEvent (flood[k], (int) (k / 5));
        p.play (midi, 256);
        ASSERT_TRUE (outputIsFinite (p));
        EXPECT_LE (soundingVoices (p), 23);

        ASSERT_NO_FATAL_FAILURE (playMessagesThenRender (p, release));
        p.render (2000);
        ASSERT_TRUE (outputIsFinite (p));
        EXPECT_EQ (p.activeVoices(), 0);
    }
}

TEST (Synthesiser, ProcessorBlocksPlayTheNotesAtTheLimit)
{
    PlayingProcessor p;
    p.quickRelease();
    juce::AudioBuffer<float> buffer (4, 512);
    juce::MidiBuffer midi;
    // 24 notes, 10 samples apart, from sample 0 to 230 of the 512.
    for (int n = 0; n < 24; ++n)
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + n, 1.0f), 10 * n);
    buffer.clear();
    p.processor.processBlock (buffer, midi);

    EXPECT_EQ (soundingVoices (p), 23);
    EXPECT_EQ (p.voicesOn (40).size(), 1u);
    // 40 is spared as the lowest held; 41, the oldest of the rest, is stolen at sample 230 and its
    // 192-sample fade ends at 422, inside the block.
    EXPECT_EQ (p.voicesOn (41).size(), 0u);
    EXPECT_EQ (p.voicesOn (63).size(), 1u);

    juce::MidiBuffer off;
    // Every release at sample 0; the rest of the block's 512 samples lets each one end.
    for (int n = 0; n < 24; ++n)
        off.addEvent (juce::MidiMessage::noteOff (1, 40 + n, 0.5f), 0);
    buffer.clear();
    p.processor.processBlock (buffer, off);
    EXPECT_EQ (p.activeVoices(), 0);
}
