/*
 * A JUCE synthesiser subclass that sends MIDI notes, controllers, pitch bend and pressure to FM
 * voices. A voice-mode parameter picks one of three modes: plain polyphony (0), or a held-note
 * stack (1 or 2) that drives one group of unison voices. In polyphony a note-on goes straight to
 * startVoices. In the stack modes it goes through heldNotes and playMonoNote, which either
 * re-pitches the existing group or starts a new one. findFreeVoice caps sounding voices at
 * voiceLimit and fades out a chosen victim instead of cutting it off. Expression values go into
 * the shared MidiExpression and modWheel, and renderVoices renders active FM voices in batches.
 */
#include "KovraSynthesiser.h"

KovraSynthesiser::KovraSynthesiser (juce::AudioProcessorValueTreeState& tree, MidiExpression& midiExpression,
                                    std::atomic<float>& wheel, int limit)
    : voiceLimit (limit), expression (midiExpression), modWheel (wheel)
{
    // getRawParameterValue gives a pointer to the parameter's atomic value; parameterValue asserts
    // that each of these is non-null before reading it.
    voiceModeParameter = tree.getRawParameterValue ("voiceMode");
    glideParameter = tree.getRawParameterValue ("glide");
    unisonParameter = tree.getRawParameterValue ("unison");
    unisonDetuneParameter = tree.getRawParameterValue ("unisonDetune");
    unisonWidthParameter = tree.getRawParameterValue ("unisonWidth");

    // Room for the steal candidates, reserved so that stealing never allocates.
    stealCandidates.reserve (64);
    // heldNotes and monoVoices grow only while they are below capacity, so these reserves are also
    // their size limits: 128 held keys and 8 group voices, which matches the largest unisonCount.
    heldNotes.reserve (128);
    monoVoices.reserve (8);

    // Every MIDI event takes effect at its own sample.
    setMinimumRenderingSubdivisionSize (1, true);
}

float KovraSynthesiser::parameterValue (const std::atomic<float>* parameter) const noexcept
{
    jassert (parameter != nullptr);
    return parameter->load (std::memory_order_relaxed);
}

int KovraSynthesiser::voiceMode() const noexcept
{
    // The float is truncated, then clamped, so 1.9 gives mode 1 and anything above 2 gives 2.
    return juce::jlimit (0, 2, (int) parameterValue (voiceModeParameter));
}

int KovraSynthesiser::unisonCount() const noexcept
{
    const auto n = (int) parameterValue (unisonParameter);
    // Gives 1 to 8 voices: a value of 3 gives 4 voices, and a negative value gives 1.
    return n < 0 ? 1 : juce::jmin (n, 7) + 1;
}

void KovraSynthesiser::writeUnisonRequest (FMVoice& voice, int index, int count) const noexcept
{
    if (count < 2)
    {
        voice.startDetune = 0.0f;
        voice.startPan = 0.0f;
        voice.startGain = 1.0f;
        return;
    }

    // Spreads the voices evenly from -1 to 1. For 3 voices, indexes 0, 1 and 2 give -1, 0 and 1,
    // so the middle voice stays centred.
    const auto v = 2.0f * (float) index / (float) (count - 1) - 1.0f;
    voice.startDetune = v * parameterValue (unisonDetuneParameter) / 100.0f;
    voice.startPan = v * parameterValue (unisonWidthParameter);
    // With 4 voices each gets gain 0.5, so the summed power of uncorrelated voices stays near that
    // of one voice.
    voice.startGain = 1.0f / std::sqrt ((float) count);
}

void KovraSynthesiser::startOneVoice (juce::SynthesiserVoice* voice, juce::SynthesiserSound* sound,
                                      int midiChannel, int midiNoteNumber, float velocity)
{
    if (voice == nullptr || sound == nullptr)
        return;

    startVoice (voice, sound, midiChannel, midiNoteNumber, velocity);

    // The counter only increases, so noteOnOrder ranks voices from oldest to newest; findFreeVoice
    // sorts steal candidates by it.
    if (auto* fmVoice = dynamic_cast<FMVoice*> (voice))
        fmVoice->noteOnOrder = ++noteOnCounter;
}

void KovraSynthesiser::removeHeldNote (int midiNoteNumber)
{
    heldNotes.erase (std::remove_if (heldNotes.begin(), heldNotes.end(),
                                     [midiNoteNumber] (const HeldNote& held) { return held.note == midiNoteNumber; }),
                     heldNotes.end());
}

void KovraSynthesiser::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    const juce::ScopedLock sl (lock);

    const auto mode = voiceMode();
    // A mode change drops the stack and the group, so keys pressed under the old mode are never
    // resumed. noteOff checks lastVoiceMode for the same reason.
    if (mode != lastVoiceMode)
    {
        heldNotes.clear();
        monoVoices.clear();
        lastVoiceMode = mode;
    }

    if (mode > 0)
    {
        const bool wasEmpty = heldNotes.empty();
        // Removing the key first moves a repeated key to the top instead of adding it twice. The
        // note counts as legato only if other keys were already held.
        removeHeldNote (midiNoteNumber);
        if (heldNotes.size() < heldNotes.capacity())
            heldNotes.push_back ({ midiNoteNumber, velocity });
        playMonoNote (midiChannel, midiNoteNumber, velocity, ! wasEmpty);
        return;
    }

    const auto count = unisonCount();

    // A key struck again while its note still sounds (held by a pedal) releases that note first.
    for (auto* voice : voices)
        if (voice->getCurrentlyPlayingNote() == midiNoteNumber && voice->isPlayingChannel (midiChannel))
            stopVoice (voice, 1.0f, true);

    // A glide source of -1 means no glide, and a null list means the started voices are not
    // recorded as a group.
    startVoices (midiChannel, midiNoteNumber, velocity, count, -1.0f, nullptr);
}

void KovraSynthesiser::noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff)
{
    const juce::ScopedLock sl (lock);

    // Release velocity is stored per note, with the note number clamped into the 128-entry table.
    expression.releaseVelocity[(size_t) juce::jlimit (0, 127, midiNoteNumber)] = velocity;

    const auto rawMode = (int) parameterValue (voiceModeParameter);
    // Comparing against lastVoiceMode ignores the stack when the mode has changed but no note-on
    // has applied the change yet.
    if (rawMode >= 1 && juce::jlimit (0, 2, rawMode) == lastVoiceMode && ! heldNotes.empty())
    {
        const auto top = heldNotes.back().note;
        const bool wasHeld = std::any_of (heldNotes.begin(), heldNotes.end(),
                                          [midiNoteNumber] (const HeldNote& held) { return held.note == midiNoteNumber; });
        if (wasHeld)
        {
            removeHeldNote (midiNoteNumber);

            // Releasing a key that is not the top one only takes it off the stack; the sounding
            // note carries on.
            if (midiNoteNumber != top)
                return;

            if (! heldNotes.empty())
            {
                const auto newest = heldNotes.back();
                // The most recent key still down sounds again as a legato move.
                playMonoNote (midiChannel, newest.note, newest.velocity, true);
                return;
            }

            // Returning down the stack moves the group to the channel of the
            // key that went up, so the last key's own channel may not be the
            // one its note sounds on (an MPE controller gives every key its own).
            for (auto* voice : monoVoices)
                if (voice->isVoiceActive() && voice->getCurrentlyPlayingNote() == midiNoteNumber
                    && ! voice->isPlayingChannel (midiChannel))
                    juce::Synthesiser::noteOff (voice->channel, midiNoteNumber, velocity, allowTailOff);
        }
    }

    // This is reached for polyphony, for keys not on the stack, and for the last stacked key,
    // whose group voices are then released.
    juce::Synthesiser::noteOff (midiChannel, midiNoteNumber, velocity, allowTailOff);
}

void KovraSynthesiser::allNotesOff (int midiChannel, bool allowTailOff)
{
    const juce::ScopedLock sl (lock);
    // Emptying the stack stops a later key-up from bringing back a note that allNotesOff has
    // ended.
    heldNotes.clear();
    juce::Synthesiser::allNotesOff (midiChannel, allowTailOff);
}

void KovraSynthesiser::playMonoNote (int midiChannel, int midiNoteNumber, float velocity, bool legato)
{
    const juce::ScopedLock sl (lock);

    const auto count = unisonCount();
    const bool mono = voiceMode() == 1;

    // A stolen voice is fading out for another note: carrying it on would
    // undo its fade and sound more voices than the limit.
    bool intact = (int) monoVoices.size() == count;
    for (auto* voice : monoVoices)
        intact = intact && voice->isVoiceActive() && ! voice->stolen && voice->getCurrentlyPlayingNote() == lastMonoNote;

    if (intact)
    {
        // In mode 1 every note retriggers and glides. In mode 2 a legato note glides without
        // retriggering, and a detached note retriggers without gliding.
        const bool retrigger = mono || ! legato;
        const bool glide = mono || legato;
        // With no sound loaded, startOneVoice returns at once and no voice is restarted.
        auto* sound = sounds.isEmpty() ? nullptr : sounds.getFirst().get();

        for (int i = 0; i < count; ++i)
        {
            auto* voice = monoVoices[(size_t) i];
            writeUnisonRequest (*voice, i, count);
            voice->startContinues = true;
            voice->startRetriggers = retrigger;
            voice->startGlideFrom = -1.0f;
            voice->startGlideTime = glide ? parameterValue (glideParameter) : 0.0f;
            startOneVoice (voice, sound, midiChannel, midiNoteNumber, velocity);
        }
    }
    else
    {
        // The old group's voices that are still on the previous note are released with a tail-off
        // before a new group takes over.
        for (auto* voice : monoVoices)
            if (voice->isVoiceActive() && voice->getCurrentlyPlayingNote() == lastMonoNote)
                voice->stopNote (1.0f, true);

        monoVoices.clear();
        // Only mode 1 glides into a fresh group, and only when an earlier note exists
        // (lastMonoNote is -1 after clearExpression).
        const auto glideFrom = mono && lastMonoNote >= 0 ? (float) lastMonoNote : -1.0f;
        startVoices (midiChannel, midiNoteNumber, velocity, count, glideFrom, &monoVoices);
    }

    lastMonoNote = midiNoteNumber;
}

void KovraSynthesiser::startVoices (int midiChannel, int midiNoteNumber, float velocity, int count,
                                    float glideFrom, std::vector<FMVoice*>* started)
{
    const juce::ScopedLock sl (lock);

    if (sounds.isEmpty() || count < 1)
        return;

    auto* sound = sounds.getFirst().get();
    if (! (sound->appliesToNote (midiNoteNumber) && sound->appliesToChannel (midiChannel)))
        return;

    for (int i = 0; i < count; ++i)
    {
        // If no voice can be found, the loop stops early and fewer than count voices sound.
        auto* voice = dynamic_cast<FMVoice*> (findFreeVoice (sound, midiChannel, midiNoteNumber, isNoteStealingEnabled()));
        if (voice == nullptr)
            return;

        writeUnisonRequest (*voice, i, count);
        voice->startContinues = false;
        voice->startRetriggers = true;
        if (glideFrom >= 0.0f)
        {
            // Adding the detune makes each unison voice glide from its own offset pitch rather
            // than from the bare previous note.
            voice->startGlideFrom = glideFrom + voice->startDetune;
            voice->startGlideTime = parameterValue (glideParameter);
        }
        else
        {
            voice->startGlideFrom = -1.0f;
            voice->startGlideTime = 0.0f;
        }

        startOneVoice (voice, sound, midiChannel, midiNoteNumber, velocity);

        if (started != nullptr && started->size() < started->capacity())
            started->push_back (voice);
    }
}

juce::SynthesiserVoice* KovraSynthesiser::findFreeVoice (juce::SynthesiserSound* sound, int, int midiNoteNumber,
                                                         bool stealIfNoneAvailable) const
{
    const juce::ScopedLock sl (lock);

    // Voices that are active but stolen are not counted, so a voice that is fading out does not
    // use up a slot under voiceLimit.
    int sounding = 0;
    juce::SynthesiserVoice* freeVoice = nullptr;

    for (auto* voice : voices)
    {
        if (! voice->canPlaySound (sound))
            continue;

        if (voice->isVoiceActive())
        {
            auto* fmVoice = dynamic_cast<FMVoice*> (voice);
            if (fmVoice == nullptr || ! fmVoice->stolen)
                ++sounding;
        }
        else if (freeVoice == nullptr)
        {
            freeVoice = voice;
        }
    }

    if (sounding < voiceLimit && freeVoice != nullptr)
        return freeVoice;

    // Stealing happens only when it is enabled, the limit has been reached, and a free voice
    // exists to take the new note. The victim is never reused; it fades out alongside the new
    // note.
    if (! stealIfNoneAvailable || sounding < voiceLimit || freeVoice == nullptr)
        return nullptr;

    // Candidates in voice order first: protection goes to the first voice on an equal note.
    stealCandidates.clear();
    FMVoice* lowest = nullptr;
    FMVoice* highest = nullptr;

    for (auto* voice : voices)
    {
        auto* fmVoice = dynamic_cast<FMVoice*> (voice);
        if (fmVoice == nullptr || ! fmVoice->canPlaySound (sound) || ! fmVoice->isVoiceActive() || fmVoice->stolen)
            continue;

        // Only the first 64 candidates are considered, so the reserved vector never reallocates.
        if (stealCandidates.size() == stealCandidates.capacity())
            break;

        stealCandidates.push_back (fmVoice);

        // Among voices whose key or pedal still holds them, the lowest and highest notes are
        // tracked. These two are protected from every pass below except the first and the last.
        const bool held = fmVoice->isKeyDown() || fmVoice->isSustainPedalDown() || fmVoice->isSostenutoPedalDown();
        if (! held)
            continue;

        const auto note = fmVoice->getCurrentlyPlayingNote();
        if (lowest == nullptr || note < lowest->getCurrentlyPlayingNote())
            lowest = fmVoice;
        if (highest == nullptr || note > highest->getCurrentlyPlayingNote())
            highest = fmVoice;
    }

    if (stealCandidates.empty())
        return nullptr;

    if (highest == lowest)
        highest = nullptr;

    // After sorting, each pass below picks the oldest voice that qualifies.
    std::sort (stealCandidates.begin(), stealCandidates.end(),
               [] (const FMVoice* a, const FMVoice* b) { return a->noteOnOrder < b->noteOnOrder; });

    const auto isProtected = [&] (const FMVoice* voice) { return voice == lowest || voice == highest; };

    FMVoice* victim = nullptr;

    // The passes run in order: first a voice already on the incoming note; then an unprotected
    // voice already released; then one held only by a pedal; then any unprotected voice.
    for (auto* voice : stealCandidates)
        if (victim == nullptr && voice->getCurrentlyPlayingNote() == midiNoteNumber)
            victim = voice;

    for (auto* voice : stealCandidates)
        if (victim == nullptr && ! isProtected (voice) && voice->isPlayingButReleased())
            victim = voice;

    for (auto* voice : stealCandidates)
        if (victim == nullptr && ! isProtected (voice) && ! voice->isKeyDown())
            victim = voice;

    for (auto* voice : stealCandidates)
        if (victim == nullptr && ! isProtected (voice))
            victim = voice;

    if (victim == nullptr)
        victim = highest != nullptr ? highest : lowest;

    if (victim == nullptr)
        return nullptr;

    victim->startStealFade();
    return freeVoice;
}

void KovraSynthesiser::handlePitchWheel (int midiChannel, int wheelValue)
{
    const juce::ScopedLock sl (lock);

    // Every channel's wheel value is recorded, with the channel clamped to 1 to 16, before it is
    // routed.
    expression.pitchBend[(size_t) juce::jlimit (1, 16, midiChannel)] = wheelValue;

    if (! expression.mpe)
    {
        juce::Synthesiser::handlePitchWheel (midiChannel, wheelValue);
        return;
    }

    // In MPE, channel 1 is the master channel and bends every voice. Any other channel gives a
    // per-note bend only to the voices on that channel.
    if (midiChannel == 1)
    {
        for (auto* voice : voices)
            voice->pitchWheelMoved (wheelValue);
        return;
    }

    const auto bend = MidiExpression::bendFromWheel (wheelValue);
    for (auto* voice : voices)
        if (voice->isPlayingChannel (midiChannel))
            if (auto* fmVoice = dynamic_cast<FMVoice*> (voice))
                fmVoice->setNoteBend (bend);
}

void KovraSynthesiser::handleController (int midiChannel, int controllerNumber, int controllerValue)
{
    const juce::ScopedLock sl (lock);

    if (controllerNumber == 74)
    {
        // CC74 is scaled from 0–127 down to 0–1, so 127 gives 1.0. On the MPE master channel it
        // reaches every voice.
        expression.slide[(size_t) juce::jlimit (1, 16, midiChannel)] = (float) controllerValue / 127.0f;

        const bool everyVoice = expression.mpe && midiChannel == 1;
        for (auto* voice : voices)
            if (everyVoice || voice->isPlayingChannel (midiChannel))
                if (auto* fmVoice = dynamic_cast<FMVoice*> (voice))
                    fmVoice->expressionChanged();
    }
    else if (controllerNumber == 1)
    {
        // Release ordering publishes the wheel value to readers that load it on another thread.
        modWheel.store ((float) controllerValue / 127.0f, std::memory_order_release);
    }

    const bool pedal = controllerNumber == 64 || controllerNumber == 66 || controllerNumber == 67;
    // The base class handles sustain (64), sostenuto (66) and soft (67) per channel. In MPE the
    // master channel's pedal is therefore repeated on all 16 channels so that it holds every note.
    if (expression.mpe && midiChannel == 1 && pedal)
    {
        for (int c = 1; c <= 16; ++c)
            juce::Synthesiser::handleController (c, controllerNumber, controllerValue);
        return;
    }

    juce::Synthesiser::handleController (midiChannel, controllerNumber, controllerValue);
}

void KovraSynthesiser::handleAftertouch (int midiChannel, int midiNoteNumber, int aftertouchValue)
{
    const juce::ScopedLock sl (lock);

    // In MPE, per-note pressure comes as channel pressure, so polyphonic aftertouch is ignored.
    if (expression.mpe)
        return;

    for (auto* voice : voices)
    {
        if (voice->getCurrentlyPlayingNote() == midiNoteNumber && voice->isPlayingChannel (midiChannel))
        {
            if (auto* fmVoice = dynamic_cast<FMVoice*> (voice))
            {
                fmVoice->polyAftertouch = (float) aftertouchValue / 127.0f;
                fmVoice->expressionChanged();
            }
        }
    }
}

void KovraSynthesiser::handleChannelPressure (int midiChannel, int channelPressureValue)
{
    const juce::ScopedLock sl (lock);

    expression.pressure[(size_t) juce::jlimit (1, 16, midiChannel)] = (float) channelPressureValue / 127.0f;

    const bool everyVoice = expression.mpe && midiChannel == 1;
    for (auto* voice : voices)
        if (everyVoice || voice->isPlayingChannel (midiChannel))
            if (auto* fmVoice = dynamic_cast<FMVoice*> (voice))
                fmVoice->expressionChanged();
}

void KovraSynthesiser::renderVoices (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    // renderedTo is the end sample of this sub-block, shared with the expression state so that
    // readers know how far audio has been rendered.
    renderedTo = startSample + numSamples;
    expression.renderedTo = renderedTo;

    // Sounding voices a few at a time, in their order (see FMVoice::renderTogether).
    FMVoice* group[FMVoice::maxTogether];
    int grouped = 0;
    const auto renderGroup = [&]
    {
        // std::exchange passes the current batch size and resets the count, so each flush starts a
        // new batch.
        FMVoice::renderTogether (group, std::exchange (grouped, 0), chunkRoom, buffer, startSample, numSamples);
    };
    for (auto* voice : voices)
    {
        auto* fmVoice = dynamic_cast<FMVoice*> (voice);
        if (fmVoice != nullptr && ! fmVoice->isVoiceActive())
            continue;

        // The pending batch is flushed before a voice is rendered on its own, so voices are still
        // rendered in voice order.
        if (fmVoice == nullptr || ! renderTogether)
        {
            renderGroup();
            voice->renderNextBlock (buffer, startSample, numSamples);
            continue;
        }

        group[grouped++] = fmVoice;
        if (grouped == FMVoice::maxTogether)
            renderGroup();
    }
    renderGroup();

    if (songLockPosition == nullptr)
        return;

    // The sample offset is mapped through blockPositions. Past the end of the table the last entry
    // is extended by one per sample: with four entries 100–103 and renderedTo 6, the result is 103
    // + 3 = 106.
    if (blockPositions != nullptr && blockPositionCount > 0)
        *songLockPosition = renderedTo < blockPositionCount
                                ? blockPositions[renderedTo]
                                : blockPositions[blockPositionCount - 1] + (renderedTo - (blockPositionCount - 1));
    else
        *songLockPosition = renderedTo;
}

void KovraSynthesiser::clearExpression()
{
    const juce::ScopedLock sl (lock);

    heldNotes.clear();
    monoVoices.clear();
    lastMonoNote = -1;

    // 8192 is the centre of the 14-bit pitch wheel, so every channel starts unbent.
    for (auto& wheel : lastPitchWheelValues)
        wheel = 8192;

    modWheel.store (0.0f, std::memory_order_release);
    expression.clear();
}
