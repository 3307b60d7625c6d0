// Counts the heap allocations, frees and mutex locks made on the calling
// thread while processBlock runs (AllocationInterposer, which replaces the
// allocation and lock functions for the whole program).

#include <gtest/gtest.h>
#include "AllocationInterposer.h"
#include "ProcessorHarness.h"
#include "TemporaryHome.h"
#include <mutex>

namespace
{
    void* volatile keep = nullptr;   // stops the compiler from dropping the probes' allocations

    /** A named stretch of memory inside which the audio thread may take a lock. */
    struct Owner
    {
        juce::String name;
        const char* begin;
        size_t size;

        bool holds (const void* address) const
        {
            const auto* a = static_cast<const char*> (address);
            return a >= begin && a < begin + size;
        }
    };

    template <typename Object>
    Owner ownerOf (const juce::String& name, const Object& object)
    {
        return { name, reinterpret_cast<const char*> (&object), sizeof (Object) };
    }

    Owner parameterOwner (juce::AudioProcessorParameter& parameter)
    {
        const auto* start = reinterpret_cast<const char*> (dynamic_cast<const void*> (&parameter));
        const auto name = "parameter " + parameter.getName (64);
        if (dynamic_cast<dv::params::ExactFloat*> (&parameter) != nullptr)
            return { name, start, sizeof (dv::params::ExactFloat) };
        if (dynamic_cast<juce::AudioParameterChoice*> (&parameter) != nullptr)
            return { name, start, sizeof (juce::AudioParameterChoice) };
        if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
            return { name, start, sizeof (juce::AudioParameterBool) };
        if (dynamic_cast<juce::AudioParameterInt*> (&parameter) != nullptr)
            return { name, start, sizeof (juce::AudioParameterInt) };
        if (dynamic_cast<juce::AudioParameterFloat*> (&parameter) != nullptr)
            return { name, start, sizeof (juce::AudioParameterFloat) };
        return { name, start, sizeof (juce::AudioProcessorParameter) };
    }

    /** The locks one call takes on this thread, in order. */
    template <typename Call>
    std::vector<const void*> locksOf (Call&& call)
    {
        interposer::countDuring (call);
        return interposer::lockedMutexes();
    }
}

namespace
{
    /** Where the audio thread may wait: the synthesiser's lock, the on-screen
        keyboard's lock and the listener locks of the parameters it writes. */
    std::vector<Owner> allowedLockOwners (KovraProcessor& p)
    {
        std::vector<Owner> allowed { ownerOf ("synthesiser", p.synthesiser), ownerOf ("keyboard state", p.keyboardState) };
        for (auto* parameter : p.getParameters())
            allowed.push_back (parameterOwner (*parameter));
        return allowed;
    }

    /** Expects a counted stretch to have neither allocated nor freed memory and
        to have locked only inside allowed objects; returns how many locks it took. */
    int expectRealTimeSafe (const interposer::Counts& seen, const std::vector<Owner>& allowed, const juce::String& where)
    {
        EXPECT_TRUE (seen.clean()) << where << ": " << seen.describe();
        EXPECT_LE (seen.locks, interposer::maxLocks) << where;
        const auto taken = interposer::lockedMutexes();
        for (const auto* address : taken)
        {
            EXPECT_TRUE (std::any_of (allowed.begin(), allowed.end(), [&] (const Owner& o) { return o.holds (address); }))
                << where << " locked a mutex at " << address << " outside every allowed object";
        }
        return (int) taken.size();
    }
}

TEST (RealTime, TheCountersSeeThisThreadsAllocationsAndLocks)
{
    ASSERT_TRUE (interposer::countsLocks());

    const auto allocationsOf = [] (auto&& call) { return interposer::countDuring (call).allocations; };

    EXPECT_EQ (allocationsOf ([] { keep = new int (1); }), 1);
    delete static_cast<int*> (keep);
    EXPECT_EQ (allocationsOf ([] { keep = std::malloc (24); }), 1);
    EXPECT_EQ (allocationsOf ([] { keep = std::realloc (keep, 4096); }), 1);
    std::free (keep);
    EXPECT_EQ (allocationsOf ([] { keep = std::calloc (3, 8); }), 1);
    std::free (keep);
    EXPECT_EQ (allocationsOf ([] { keep = std::aligned_alloc (64, 128); }), 1);
    std::free (keep);
    EXPECT_EQ (allocationsOf ([] { void* p = nullptr; if (posix_memalign (&p, 32, 100) == 0) keep = p; }), 1);
    std::free (keep);
    EXPECT_EQ (allocationsOf ([] { juce::HeapBlock<float> block (100); keep = block.get(); }), 1);
    EXPECT_GE (allocationsOf ([] { juce::AudioBuffer<float> buffer (2, 64); keep = buffer.getWritePointer (0); }), 1);
    EXPECT_GE (allocationsOf ([] { juce::MidiBuffer events; events.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0); keep = &events; }), 1);

    juce::CriticalSection section;
    const auto taken = locksOf ([&] { const juce::ScopedLock sl (section); });
    ASSERT_EQ (taken.size(), 1u);
    EXPECT_TRUE (ownerOf ("section", section).holds (taken[0]));

    std::mutex plain;
    EXPECT_EQ (locksOf ([&] { std::lock_guard<std::mutex> guard (plain); }).size(), 1u);
    EXPECT_EQ (locksOf ([&] { if (section.tryEnter()) section.exit(); }).size(), 1u);
}

namespace
{
    void setParameter (KovraProcessor& p, const juce::String& id, float plain)
    {
        auto* parameter = p.parameterTree.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    /** A patch modulated from every source: global LFOs free, synced and random
        with modulated rates, modulation envelopes in every mode with stage
        modulation, every operator's own LFO, and every source on every
        operator's pitch and level, with the global destinations besides. */
    void modulateEverything (KovraProcessor& p)
    {
        const auto set = [&p] (const juce::String& id, float v) { setParameter (p, id, v); };

        // Global LFOs: free, synced, random, and rates driven by a macro and by each other.
        for (int n = 1; n <= 4; ++n)
        {
            const auto lfo = "lfo" + juce::String (n);
            set (lfo + "shape", (float) (n + 1));
            set (lfo + "rate", 0.7f * (float) n);
            set (lfo + "sync", n % 2 == 0 ? 1.0f : 0.0f);
        }
        set ("mod_mac1_lfo1rate", 0.5f);
        set ("mod_lfo2_lfo3rate", -0.3f);
        set ("mod_joyx_lfo1depth", 0.4f);

        // Modulation envelopes in every mode, with stage modulation from LFOs and per-note sources.
        for (int e = 1; e <= 4; ++e)
            set ("env" + juce::String (e) + "mode", (float) (e + 1));
        set ("mod_lfo1_env1attack", 0.3f);
        set ("mod_vel_env2decay", -0.4f);
        set ("mod_at_op3envdecay", 0.2f);
        set ("mod_relvel_op1envreloff", 0.5f);

        // Every operator: its own LFO on each target in turn, and every source on pitch and level.
        const char* sources[] { "lfo1", "lfo2", "lfo3", "lfo4", "env1", "env2", "env3", "env4", "fol1", "fol2", "fol3",
                                "vel", "relvel", "at", "slide", "joyx", "joyy", "mac1", "mac2", "mac3", "mac4" };
        for (int n = 1; n <= 7; ++n)
        {
            const auto op = "op" + juce::String (n);
            set (op + "lfoDepth", 0.5f);
            set (op + "lfoTarget", (float) (n % 4));
            set (op + "lfoShape", (float) (n % 6));
            for (size_t s = 0; s < std::size (sources); ++s)
            {
                set ("mod_" + juce::String (sources[s]) + "_" + op + "pitch", 0.01f * (float) (s + 1));
                set ("mod_" + juce::String (sources[s]) + "_" + op + "level", -0.02f * (float) (s + 1));
            }
            set ("mod_lfo" + juce::String (n % 4 + 1) + "_" + op + "lforate", 0.25f);
            set ("mod_env" + juce::String (n % 4 + 1) + "_" + op + "lfodepth", 0.25f);
            set ("mod_mac" + juce::String (n % 4 + 1) + "_" + op + "position", 0.25f);
            set ("mod_fol" + juce::String (n % 3 + 1) + "_" + op + "pan", 0.25f);
        }
        for (const auto* destination : { "volume", "feedback", "pitch", "position", "pan" })
        {
            set ("mod_lfo3_" + juce::String (destination), 0.2f);
            set ("mod_slide_" + juce::String (destination), -0.2f);
        }
        set ("joyX", -0.4f);
        set ("joyY", 0.7f);
        set ("macro1", 0.6f);
        set ("macro3", 0.2f);
    }

}

/** Plays 64 blocks through every road of the callback, plain or on the patch
    modulated from every source, and checks each block's allocations and locks. */
static void playEveryRoad (bool modulated)
{
    TemporaryHome home;   // learning writes the mappings file
    ProcessorHarness harness;
    auto& p = harness.processor;
    FakePlayHead head;
    p.setPlayHead (&head);
    if (modulated)
        modulateEverything (p);

    const auto gain = [&]
    {
        for (int i = 0; i < p.midiLearn.parameters.size(); ++i)
            if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (p.midiLearn.parameters[i]); r != nullptr && r->paramID == "gain")
                return i;
        return -1;
    }();
    ASSERT_GE (gain, 0);

    // "gain" learns controller 20 on channel 1 as the panel and the timer teach it.
    const auto touch = [&] (const char* id)
    {
        auto* parameter = p.parameterTree.getParameter (id);
        parameter->beginChangeGesture();
        parameter->endChangeGesture();
    };
    {
        p.midiLearn.armed = true;
        touch ("gain");
        juce::AudioBuffer<float> learning (4, 64);
        juce::MidiBuffer moved;
        moved.addEvent (juce::MidiMessage::controllerEvent (1, 20, 0), 0);
        p.processBlock (learning, moved);
        p.midiLearn.timerCallback();
        p.midiLearn.armed = false;
        ASSERT_EQ (p.midiLearn.controllerTable[20].load(), gain);
    }

    auto allowed = allowedLockOwners (p);

    // A parameter of the tree also passes each change through the tree's own
    // listener list for it, under that list's lock: learn where it lies from a
    // write made here, for the learnt parameter and for those the host
    // automates (a float, an exact float, a choice and a switch), and check
    // that it is the only lock outside the parameter.
    const char* const automatedIds[] { "gain", "op2level", "algorithm", "vibOn" };
    std::vector<juce::RangedAudioParameter*> automated;
    for (const auto* id : automatedIds)
    {
        auto* parameter = p.parameterTree.getParameter (id);
        automated.push_back (parameter);
        const auto owner = parameterOwner (*parameter);
        const auto other = parameter->getValue() < 0.5f ? 0.75f : 0.25f;
        int treeLocks = 0;
        for (const auto* address : locksOf ([&] { parameter->setValueNotifyingHost (other); }))
        {
            if (owner.holds (address))
                continue;
            allowed.push_back ({ "the parameter tree's listener list of \"" + juce::String (id) + "\"", static_cast<const char*> (address), 1 });
            ++treeLocks;
        }
        EXPECT_EQ (treeLocks, 1) << id << ": a parameter write locks the parameter and the tree's list for it, nothing else";
    }

    juce::AudioBuffer<float> buffer (4, 512), empty (4, 0);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);   // hosts hand over a buffer with room reserved

    // The panel's keys are 36 to 47 and 84; the host plays none of them.
    const auto keyboardEventsIn = [] (const juce::MidiBuffer& events)
    {
        int count = 0;
        for (const auto metadata : events)
        {
            const auto m = metadata.getMessage();
            const auto key = m.getNoteNumber();
            count += m.isNoteOnOrOff() && ((key >= 36 && key < 48) || key == 84) ? 1 : 0;
        }
        return count;
    };

    int wrapsInsideBlocks = 0, keyboardEvents = 0, locksSeen = 0, framesSeen = 0;
    for (int block = 0; block < 64; ++block)
    {
        // Host transport with a loop (its sample time goes back with the beat),
        // then MIDI clock taking over, notes from the host and the on-screen
        // keyboard, a learnt controller cutting the block, the oversampling
        // changing now and then, and empty blocks in between.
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
        midi.addEvent (juce::MidiMessage::noteOff (1, 61), 512);   // stamped at the block's end, as hosts do

        // For a few blocks learning waits for a controller for "fmDepth": the
        // controller is captured, not applied.
        if (block == 40)
        {
            p.midiLearn.armed = true;
            touch ("fmDepth");
        }
        if (block == 48)
        {
            EXPECT_EQ (p.midiLearn.pendingKey.exchange (-1), 20) << "captured while armed";
            p.midiLearn.armed = false;
            p.midiLearn.pendingParameter = -1;
        }

        // Keys played on the panel since the last block.
        const int key = 36 + block % 12;
        if (block % 3 == 0)
            p.keyboardState.noteOn (1, key, 0.7f);
        else
            p.keyboardState.allNotesOff (1);

        buffer.clear();

        // The host's automation of the block: ramps with points at one sample,
        // a choice stepping and a switch, handed over on the audio thread just
        // before the block.
        using Point = dv::hostautomation::TimedPoint;
        const auto wave = (float) (block % 5) / 4.0f;
        const Point gainRamp[] { { 64, 0.2f + 0.01f * (float) (block % 8) }, { 64, 0.6f }, { 400, 0.3f } };
        const Point levelRamp[] { { 250, 1.0f - wave }, { 511, wave } };
        const Point algorithmStep[] { { 299, (float) (block % 12) / 11.0f }, { 300, (float) ((block + 5) % 12) / 11.0f } };
        const Point vibrato[] { { 128, (float) (block % 2) } };
        const std::pair<const Point*, int> points[] { { gainRamp, 3 }, { levelRamp, 2 }, { algorithmStep, 2 }, { vibrato, 1 } };

        // Now and then the panel holds the scope while the block ends: that frame is dropped.
        const bool scopeHeld = block % 10 == 7;
        if (scopeHeld)
            p.scopeLock.enter();
        const auto frames = p.scopeSequence.load();

        const auto seen = interposer::countDuring ([&]
        {
            for (size_t a = 0; a < automated.size(); ++a)
                p.hostParameterPoints (*automated[a], points[a].first, points[a].second);
            p.processBlock (buffer, midi);
        });

        if (scopeHeld)
        {
            p.scopeLock.exit();
            EXPECT_EQ (p.scopeSequence.load(), frames) << "block " << block;
        }
        framesSeen += p.scopeSequence.load() - frames;

        keyboardEvents += keyboardEventsIn (midi);

        const auto check = [&] (const interposer::Counts& counts, const char* where)
        {
            locksSeen += expectRealTimeSafe (counts, allowed, where + juce::String (" ") + juce::String (block));
        };
        check (seen, "block");

        for (int i = 1; i < 512; ++i)
            wrapsInsideBlocks += p.samplePositions[(size_t) i] < p.samplePositions[(size_t) i - 1] ? 1 : 0;

        // Now and then an empty block carrying notes from the host and the panel.
        if (block % 8 == 3)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 80), 0);
            midi.addEvent (juce::MidiMessage::noteOff (1, 72), 0);
            p.keyboardState.noteOn (1, 84, 0.5f);
            p.keyboardState.noteOff (1, 84, 0.0f);

            const auto emptySeen = interposer::countDuring ([&] { p.processBlock (empty, midi); });

            keyboardEvents += keyboardEventsIn (midi);
            check (emptySeen, "empty block after");
        }
    }

    EXPECT_EQ (automated[1]->getValue(), 0.75f) << "the last block's automation arrived";
    EXPECT_GT (framesSeen, 20) << "scope frames were published";

    // Every voice stopped: the feed works out the modulation on an idle voice.
    p.reset();
    p.keyboardState.allNotesOff (1);
    for (int block = 0; block < 3; ++block)
    {
        midi.clear();
        buffer.clear();
        const auto seen = interposer::countDuring ([&] { p.processBlock (buffer, midi); });
        expectRealTimeSafe (seen, allowed, "silent block " + juce::String (block));
    }
    EXPECT_FALSE (p.displayVoiceActive.load());

    EXPECT_GE (wrapsInsideBlocks, 3) << "the host's loop wrapped inside blocks";
    EXPECT_EQ (p.tempoTracker.source.load(), 2) << "the MIDI clock ruled at the end";
    EXPECT_GT (locksSeen, 64) << "the lock counter saw the callback's own locks";
    EXPECT_GE (keyboardEvents, 60) << "the panel's key events went through the counted blocks";

    if (modulated)
    {
        EXPECT_EQ (p.modMatrix.voiceSourceCount, 17u) << "every source was read";
        EXPECT_TRUE (p.modMatrix.stagesModulated);
    }

    p.setPlayHead (nullptr);
}

TEST (RealTime, GestureRecordingPlaybackAndSideChainFollowersAllocateNothing)
{
    ProcessorHarness harness;
    auto& p = harness.processor;
    auto& recorder = p.joystickRecorder;
    const auto startRevision = recorder.revision.load();   // loading "Init" at start clears the gesture once
    FakePlayHead head;
    p.setPlayHead (&head);
    head.answers = false;
    const auto allowed = allowedLockOwners (p);

    const auto set = [&] (const juce::String& id, float plainValue)
    {
        auto* parameter = p.parameterTree.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    };

    // The followers read the side chain through each of their filters.
    const std::pair<int, int> sourceAndFilter[] { { 2, 3 }, { 6, 2 }, { 0, 1 } };
    for (int k = 0; k < 3; ++k)
    {
        set (EnvelopeFollower::idPrefix (k) + "Source", (float) sourceAndFilter[k].first);
        set (EnvelopeFollower::idPrefix (k) + "Filter", (float) sourceAndFilter[k].second);
    }

    juce::AudioBuffer<float> buffer (4, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    const auto saved = [&]
    {
        // A gesture to load now and then from the message thread's side.
        dv::JoystickRecorder source;
        for (int i = 0; i < 400; ++i)
            source.points[(size_t) i] = { 0.005f * (float) i, std::sin (0.05f * (float) i), std::cos (0.03f * (float) i) };
        source.pointCount = 400;
        source.length = 2.0;
        return source.toValueTree();
    }();

    int playingBlocks = 0, followerBlocks = 0;
    for (int block = 0; block < 400; ++block)
    {
        // The panel's side between blocks: REC, PLAY, SYNC, the stick, the
        // song, a loaded gesture, and the recorder held while saving.
        const int phase = block % 200;
        if (phase == 0)
            recorder.recordArmed = true;
        if (phase >= 2 && phase < 60)
            set ("joyX", std::sin (0.1f * (float) block));
        if (phase == 60)
            recorder.recordArmed = false;
        if (phase == 90)
            recorder.synced = true;
        if (phase == 100)
        {
            head.answers = true;
            set ("joyY", 0.3f);   // stops the loop
        }
        if (phase == 110)
            recorder.playRequest = 1;
        if (phase == 130)
            recorder.fromValueTree (saved);
        if (phase == 150)
            recorder.playRequest = 0;
        if (phase == 160)
            recorder.fromValueTree (juce::ValueTree());
        if (phase == 170)
            recorder.fromValueTree (saved);
        if (block % 50 == 0)
            harness.setQuality ((block / 50) % 3);
        head.play (120.0, (double) block * 512.0 / 24000.0, (juce::int64) block * 512);

        const bool held = phase == 120 || phase == 140;
        if (held)
            recorder.lock.enter();

        // A sine on the main input, a louder one on the side chain (now and then broken).
        for (int i = 0; i < 512; ++i)
        {
            const auto t = (float) (block * 512 + i) / 48000.0f;
            buffer.setSample (0, i, 0.1f * std::sin (6.2831853f * 220.0f * t));
            buffer.setSample (1, i, 0.1f * std::sin (6.2831853f * 330.0f * t));
            buffer.setSample (2, i, block % 37 == 5 ? std::numeric_limits<float>::quiet_NaN() : 0.7f * std::sin (6.2831853f * 1000.0f * t));
            buffer.setSample (3, i, block % 41 == 7 ? 1.0e30f : 0.5f * std::sin (6.2831853f * 4000.0f * t));
        }
        midi.clear();
        if (block % 100 == 1)
            for (int n = 0; n < 8; ++n)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + 5 * n, (juce::uint8) 90), n);
        if (block % 100 == 80)
            for (int n = 0; n < 8; ++n)
                midi.addEvent (juce::MidiMessage::noteOff (1, 48 + 5 * n), 100);

        const auto seen = interposer::countDuring ([&] { p.processBlock (buffer, midi); });

        if (held)
            recorder.lock.exit();

        expectRealTimeSafe (seen, allowed, "block " + juce::String (block));

        playingBlocks += recorder.playing.load() ? 1 : 0;
        followerBlocks += p.followers[0].detector.outputLevel.load() > 0.5f ? 1 : 0;
    }

    EXPECT_EQ (recorder.revision.load() - startRevision, 2 * 4) << "a take and three loads or clears in each round";
    EXPECT_GT (playingBlocks, 100);
    EXPECT_GT (followerBlocks, 300);
    p.setPlayHead (nullptr);
}

TEST (RealTime, UserTablesReplacedBetweenBlocksAreReadWithoutAllocationOrLocks)
{
    ProcessorHarness harness;
    auto& p = harness.processor;
    auto& tables = p.userWavetables;
    juce::uint32 now = 0;
    tables.millisecondCounter = [&now] { return now; };
    const auto allowed = allowedLockOwners (p);

    // Every operator plays its user slot.
    for (int op = 1; op <= 7; ++op)
    {
        auto* wave = p.parameterTree.getParameter ("op" + juce::String (op) + "wave");
        wave->setValueNotifyingHost (wave->convertTo0to1 ((float) dv::wavetable::userTableIndex));
    }

    const auto framesOf = [] (int count, int harmonic)
    {
        dv::wavetable::WavetableFrames frames;
        frames.name = "t";
        frames.frames = count;
        for (int f = 0; f < count; ++f)
            for (int n = 0; n < 2048; ++n)
                frames.data.push_back ((int16_t) std::lround (30000.0 * std::sin (2.0 * M_PI * (harmonic + f) * n / 2048.0)));
        return frames;
    };

    juce::AudioBuffer<float> buffer (4, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    int freed = 0;
    float peak = 0.0f;

    for (int block = 0; block < 120; ++block)
    {
        // The message thread's side: a slot replaced between blocks, now and then
        // two at once, and the sweep running on its clock.
        if (block % 3 == 0)
            tables.set (block % 7, framesOf (1 + block % 4, 1 + block % 5), true);
        if (block % 10 == 5)
            tables.set ((block + 3) % 7, framesOf (2, 3), false);
        now += 250;
        if (block % 4 == 0)
        {
            const auto waiting = tables.retired.size();
            tables.timerCallback();
            freed += (int) (waiting - tables.retired.size());
        }

        midi.clear();
        if (block % 20 == 0)
            for (int n = 0; n < 6; ++n)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + 7 * n, (juce::uint8) 100), n);
        if (block % 20 == 15)
            for (int n = 0; n < 6; ++n)
                midi.addEvent (juce::MidiMessage::noteOff (1, 48 + 7 * n), 0);
        buffer.clear();

        const auto seen = interposer::countDuring ([&] { p.processBlock (buffer, midi); });
        expectRealTimeSafe (seen, allowed, "block " + juce::String (block));

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
                peak = std::max (peak, std::abs (buffer.getSample (ch, i)));
            }
    }

    EXPECT_GT (peak, 0.01f) << "the user tables sounded";
    EXPECT_GT (freed, 20) << "replaced tables were freed while the blocks ran";
}

TEST (RealTime, ProcessBlockAllocatesNothingAndLocksOnlyWhereAllowed)
{
    playEveryRoad (false);
}

TEST (RealTime, AFullyModulatedPatchAllocatesNothingAndTakesNoNewLock)
{
    playEveryRoad (true);
}
