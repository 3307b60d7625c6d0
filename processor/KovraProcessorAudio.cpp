// The audio callback: tempo and clock following, sub-blocks cut where a
// parameter changes inside the block, oversampled rendering and the output.

#include "KovraProcessor.h"

namespace
{
    // True for a message of at least three bytes whose status has high nibble 0xB0, which is a
    // MIDI control change on any channel. The size check keeps the later reads of data[1] and
    // data[2] in bounds.
    bool isController (const uint8_t* data, int size) noexcept
    {
        return size >= 3 && (data[0] & 0xF0) == 0xB0;
    }

    // Converts a double sample position to int64. NaN gives 0, and anything beyond ±4e18 is
    // clamped first, so the cast stays inside the int64 range and saturates instead of
    // overflowing. For example, 1e19 or infinity yields 4e18.
    juce::int64 roundedSample (double value) noexcept
    {
        constexpr double limit = 4.0e18;
        if (std::isnan (value))
            return 0;
        return (juce::int64) std::round (juce::jlimit (-limit, limit, value));
    }

    using dv::hostfollowing::wrapAdd;

    /** A tempo of a billion BPM or more is no tempo at all: beyond it the beat
        positions run off to infinity, and so would the tempo the voices and the
        panel read. Such a tempo counts as not given, and the last one known runs on. */
    bool usableHostTempo (double bpm) noexcept
    {
        constexpr double limit = 1.0e9;   // where the host-following clock's exact grid ends too
        // Zero and negative tempos are rejected as well, so readers never divide by a zero tempo
        // from the host.
        return bpm > 0.0 && bpm < limit;
    }

    /** What the play head told us about this block, each field only when given. */
    struct HostView
    {
        bool hasTempo = false, hasPosition = false, hasTime = false, hasLoop = false;
        bool playing = false, looping = false;
        double bpm = 0.0, ppq = 0.0, loopStart = 0.0, loopEnd = 0.0;
        juce::int64 time = 0;
    };

    // Returns an all-false view when there is no play head or the host gives no position for this
    // block. Otherwise each field is filled only when the host supplies it: the tempo must pass
    // usableHostTempo and the ppq position must be finite.
    HostView readPlayHead (juce::AudioPlayHead* head)
    {
        HostView view;
        if (head == nullptr)
            return view;

        const auto position = head->getPosition();
        if (! position.hasValue())
            return view;

        if (const auto bpm = position->getBpm(); bpm.hasValue() && usableHostTempo (*bpm))
        {
            view.hasTempo = true;
            view.bpm = *bpm;
        }
        if (const auto ppq = position->getPpqPosition(); ppq.hasValue() && std::isfinite (*ppq))
        {
            view.hasPosition = true;
            view.ppq = *ppq;
        }
        if (const auto time = position->getTimeInSamples(); time.hasValue())
        {
            view.hasTime = true;
            view.time = *time;
        }
        if (const auto loop = position->getLoopPoints(); loop.hasValue())
        {
            view.hasLoop = true;
            // A non-finite loop bound becomes 0, but hasLoop stays true, so a loop the host
            // reports is still passed on.
            view.loopStart = std::isfinite (loop->ppqStart) ? loop->ppqStart : 0.0;
            view.loopEnd = std::isfinite (loop->ppqEnd) ? loop->ppqEnd : 0.0;
        }
        view.playing = position->getIsPlaying();
        view.looping = position->getIsLooping();
        return view;
    }

    /** Whether a learnt controller's value would move its parameter. */
    bool controllerChanges (juce::AudioProcessorParameter& parameter, const std::atomic<float>* raw, float v)
    {
        // Parameters that are not ranged cannot be compared, so they always count as changing.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (&parameter);
        if (ranged == nullptr)
            return true;

        const auto target = ranged->convertFrom0to1 (v);
        // The current value comes from the raw atomic when one is given, and otherwise from the
        // parameter's own getter.
        const auto current = [&] (float own) { return raw != nullptr ? raw->load() : own; };

        if (auto* exact = dynamic_cast<dv::params::ExactFloat*> (ranged))
            return target != current (exact->getPlainValue());
        if (auto* plain = dynamic_cast<juce::AudioParameterFloat*> (ranged))
            return target != current (plain->get());
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (ranged))
            return std::nearbyint (target) != std::nearbyint (current ((float) choice->getIndex()));
        if (auto* integer = dynamic_cast<juce::AudioParameterInt*> (ranged))
            return std::nearbyint (target) != std::nearbyint (current ((float) integer->get()));
        if (auto* boolean = dynamic_cast<juce::AudioParameterBool*> (ranged))
            return (v >= 0.5f) != (current (boolean->get() ? 1.0f : 0.0f) >= 0.5f);
        return true;
    }
}

// The order matters here. The seed and any pending reset land before anything renders.
// followTempoAndClock fills the per-sample beat and song positions that lockToSong and every span
// then read. Spans render the block piece by piece. Finally the oversampled or host-rate result is
// brought down into the output, DC-filtered, and only then published to the display.
void KovraProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();

    // The seed is applied only when the seed-change counter differs from the count already
    // applied.
    applyChangedSeed();
    performPendingReset();

    // The keyboard spreads its queued keys over the block; an empty block still
    // takes them, all at its start (the framework would stamp them one sample
    // before it, where nothing reads them).
    keyboardState.processNextMidiBuffer (midi, 0, juce::jmax (n, 1), true);
    // This reads the MIDI buffer after the keyboard has merged its keys, and handles clock
    // messages sample by sample.
    followTempoAndClock (midi, n);
    lockToSong (n);

    // Each call renders from start to the end it returns. That end is cut short where a learnt
    // controller, host automation or a song-position jump falls inside the block.
    for (int start = 0; start < n;)
        start = renderSpan (buffer, midi, start, n);

    // An empty block renders nothing, but its notes still start and end.
    if (n == 0)
        synthesiser.renderNextBlock (renderTarget (buffer), spanMidi (midi, 0, 0, 0), 0, 0);

    // The final steps come after all spans: automation bookkeeping, mixing down, DC blocking of
    // the final output, and publishing so the meters see the finished samples.
    finishSpans (n);
    bringDown (buffer, n);
    blockDc (buffer, n);
    publishDisplayValues (buffer, n);
}

void KovraProcessor::applyChangedSeed()
{
    if (projectSeedChanges.load() != seedChangesApplied)
        applyProjectSeed();
}

void KovraProcessor::performPendingReset()
{
    // The exchange reads and clears the flag in one step. A request made after it stays set and is
    // served in the next block.
    if (! resetRequested.exchange (false, std::memory_order_acq_rel))
        return;

    // Notes stop at once without tails, and expression, oversampler filter state and the DC filter
    // history are all zeroed. This way nothing from before the reset leaks into the next block.
    synthesiser.allNotesOff (0, false);
    synthesiser.clearExpression();

    for (auto& oversampler : oversamplers)
        if (oversampler != nullptr)
            oversampler->reset();

    dcState.fill (0.0);
}

//==============================================================================
void KovraProcessor::followTempoAndClock (const juce::MidiBuffer& midi, int n)
{
    const auto fs = tempoTracker.sampleRate;
    // MIDI clock takes precedence over the host while a clock tick arrived within the last half
    // second.
    const auto clockWindow = 0.5 * fs;
    // This is a lambda rather than a value because samplesSinceClockTick changes sample by sample
    // within the block.
    const auto clockRules = [&] { return samplesSinceClockTick < clockWindow; };

    // The position is cleared every block, so hasPosition holds only when the host clock was
    // followed in this block.
    hostPosition = {};
    beatPositions.resize ((size_t) n);
    samplePositions.resize ((size_t) n);

    const auto host = readPlayHead (getPlayHead());
    bool follow = false;

    // Without a recent clock tick, the host tempo is used when given. When the host gives none,
    // the source falls back to internal and the last known tempo runs on.
    if (! clockRules())
    {
        if (host.hasTempo)
        {
            tempoTracker.tempo = host.bpm;
            tempoSource = dv::TempoTracker::host;
            // Following the host needs it to be playing, a finite ppq position and at least one
            // sample.
            follow = host.playing && host.hasPosition && n >= 1;
        }
        else
        {
            tempoSource = dv::TempoTracker::internal;
        }
    }

    if (follow)
    {
        dv::hostfollowing::HostBuffer record;
        record.playing = true;
        record.hasTime = host.hasTime;
        record.timeInSamples = host.hasTime ? host.time : 0;
        record.numSamples = n;
        record.bpm = host.bpm;
        record.ppqPosition = host.ppq;
        record.looping = host.looping;
        record.loopStart = host.hasLoop ? host.loopStart : 0.0;
        record.loopEnd = host.hasLoop ? host.loopEnd : 0.0;

        const bool wasFollowing = clock.following;
        const auto expected = clock.expectedHostSample;
        const auto report = clock.buffer (record);
        const auto reported = host.time < 0 ? wrapAdd (host.time, -1) : host.time;

        hostPosition.hasPosition = true;
        // With a host sample time, the block starts at the clock's expected host sample. Without
        // one it is derived from ppq: ppq 8 at 120 BPM and 48 kHz gives 8 × 60 / 120 × 48000 =
        // 192000.
        hostPosition.firstSample = host.hasTime ? clock.expectedHostSample
                                                : roundedSample (host.ppq * 60.0 / tempoTracker.tempo * fs);
        using Status = dv::hostfollowing::BufferReport::Status;
        // The block counts as jumped when the clock started or relocated, when host time disagrees
        // with what the clock expected while already following, or when the clock wrapped.
        hostPosition.jumped = report.status == Status::started || report.status == Status::relocated
                           || (wasFollowing && host.hasTime && reported != expected)
                           || report.wrapped;
    }
    else if (clock.following)
    {
        // Passing an empty record stops the clock from following once the host no longer
        // qualifies.
        clock.buffer ({});
    }

    const bool following = hostPosition.hasPosition;
    auto event = midi.cbegin();
    // The event iterator is shared across every call, so clock messages are handled once each, in
    // time order, just as the sample loop reaches their stamp. Events stamped before the block are
    // handled at sample 0.
    const auto handleEventsUpTo = [&] (int k)
    {
        for (; event != midi.cend() && (*event).samplePosition <= k; ++event)
            handleClockMessage ((*event).data, (*event).numBytes);
    };

    for (int k = 0; k < n;)
    {
        // While following, a stretch runs up to the clock's next wrap, and is at least one sample
        // long, so clockStart and songStart stay a consistent base inside it. Otherwise the
        // stretch is the rest of the block.
        const int stretch = following ? juce::jmax (1, clock.samplesUntilWrap (n - k)) : n - k;
        const auto clockStart = clock.sample;
        const auto songStart = clock.expectedHostSample;

        for (int i = 0; i < stretch; ++i, ++k)
        {
            handleEventsUpTo (k);

            // The host clock sets the beat only when no MIDI clock has taken over partway through
            // the block.
            if (following && ! clockRules())
            {
                tempoTracker.beatPosition = clock.positionAt (clockStart + i);
                beatPositions[(size_t) k] = tempoTracker.beatPosition;
                samplePositions[(size_t) k] = host.hasTime ? wrapAdd (songStart, i)
                                                           : wrapAdd (hostPosition.firstSample, k);
            }
            else
            {
                beatPositions[(size_t) k] = tempoTracker.beatPosition;
                samplePositions[(size_t) k] = wrapAdd (hostPosition.firstSample, k);
                // The beat free-runs at the current tempo. At 120 BPM and 48 kHz it gains 120 / 60
                // / 48000 = 1/24000 beat per sample.
                tempoTracker.beatPosition += tempoTracker.tempo / 60.0 / fs;
                // While MIDI clock rules, the beat is capped at the next tick's position, (ticks +
                // 1) / 24, so a late tick never finds the beat already past it.
                if (clockRules())
                    tempoTracker.beatPosition = juce::jmin (tempoTracker.beatPosition,
                                                            (double) (midiClockTicks + 1) / 24.0);
            }

            samplesSinceClockTick += 1.0;
        }

        if (following)
            clock.advance (stretch);
    }

    // Events timed at or after the block's end still count, as at its last sample.
    handleEventsUpTo (std::numeric_limits<int>::max());

    // The beat is left at the clock's position after the block, ready for the next block.
    if (following && ! clockRules())
        tempoTracker.beatPosition = clock.positionAt (clock.sample);

    tempoTracker.publish (tempoSource);
}

void KovraProcessor::handleClockMessage (const uint8_t* data, int size)
{
    if (size < 1)
        return;

    const auto fs = tempoTracker.sampleRate;

    // A MIDI timing clock message arrives 24 times per beat.
    if (data[0] == 0xF8)
    {
        if (samplesSinceClockTick < 0.5 * fs)
        {
            // The tick interval is smoothed with a 0.1/0.9 running average. A tick after a gap of
            // half a second or more resets it to 0, so one stale interval sets no tempo.
            midiClockInterval = midiClockInterval == 0.0 ? samplesSinceClockTick
                                                         : 0.1 * samplesSinceClockTick + 0.9 * midiClockInterval;
            if (midiClockInterval > 0.0)
                tempoTracker.tempo = juce::jlimit (20.0, 400.0, 60.0 * fs / (24.0 * midiClockInterval));
        }
        else
        {
            midiClockInterval = 0.0;
        }

        midiClockTicks += 1;
        tempoTracker.beatPosition = (double) midiClockTicks / 24.0;
        samplesSinceClockTick = 0.0;
        tempoSource = dv::TempoTracker::midiClock;
    }
    else if (data[0] == 0xFA)
    {
        // After Start, the tick count sits at -1 so the first clock after it counts as tick 0, at
        // beat 0.
        midiClockTicks = -1;
        tempoTracker.beatPosition = 0.0;
    }
    else if (data[0] == 0xF2 && size >= 3)
    {
        // The song position pointer is a 14-bit count of sixteenths, low seven bits first.
        const int sixteenths = (data[1] & 0x7F) + 128 * (data[2] & 0x7F);
        // Each sixteenth is 6 clocks, less one so the next tick lands exactly on the position. For
        // example, bytes 16 and 0 give beat 4 and tick count 95, and the next tick, 96, is 96 / 24
        // = 4 beats.
        midiClockTicks = 6 * (juce::int64) sixteenths - 1;
        tempoTracker.beatPosition = sixteenths / 4.0;
    }
}

void KovraProcessor::lockToSong (int n)
{
    // On a jump the voices and LFOs are placed at the block's first song sample. When the song
    // lock is lost, the global LFOs are unseeded and their locked rates cleared with -1.
    if (hostPosition.jumped)
    {
        placeAtSong (n >= 1 ? samplePositions[0] : 0);
    }
    else if (wasSongLocked && ! hostPosition.hasPosition)
    {
        for (auto& lfo : globalLfos)
            lfo.seeded = false;
        lfoLockedRate.fill (-1.0);
    }

    songLocked = wasSongLocked = hostPosition.hasPosition;

    synthesiser.renderedTo = 0;
    midiExpression.renderedTo = 0;
    // The voices and automation get pointers into samplePositions. These are set again every
    // block, after followTempoAndClock has resized the vector.
    synthesiser.blockPositions = samplePositions.data();
    synthesiser.blockPositionCount = n;
    songLockPosition = n >= 1 ? samplePositions[0] : 0;

    hostAutomation.positions = samplePositions.data();
    hostAutomation.positionCount = n;
    // Automation follows song positions only while locked to a non-empty block.
    hostAutomation.usePositions = n >= 1 && songLocked;
    hostAutomation.gridOrigin = hostAutomation.sampleCounter;
}

namespace
{
    /** True when a song sample position is the one right after another; wraps
        instead of overflowing for positions at the very end of the range. */
    bool followsOn (juce::int64 previous, juce::int64 next) noexcept
    {
        // Unsigned arithmetic carries the comparison over the end of the range. For example,
        // INT64_MAX is followed on by INT64_MIN.
        return (uint64_t) previous + 1u == (uint64_t) next;
    }
}

//==============================================================================
int KovraProcessor::renderSpan (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int start, int n)
{
    // A song jump at a span boundary inside the block relocates the voices here. A jump at the
    // block's start is handled by lockToSong.
    if (start > 0 && songLocked && ! followsOn (samplePositions[(size_t) start - 1], samplePositions[(size_t) start]))
        placeAtSong (samplePositions[(size_t) start]);

    // The span's end is narrowed in turn: first to the next learnt controller, then to the next
    // automation change, then to the next song jump.
    auto end = scanControllers (midi, start, n);
    hostAutomation.applyAt (start);
    end = hostAutomation.cutAfter (start, end);
    end = cutAtSongJump (start, end);

    if (hostAutomation.refreshChanges())
        midiExpression.parameterChanges.fetch_add (1);

    // Oversampling is chosen once per block, at the first span, so every span of the block renders
    // at the same factor.
    if (start == 0)
        chooseOversampling (buffer, n);

    // The followers run before the voices render, so the voices read follower values for this
    // span.
    runFollowers (buffer, start, end, n);

    const int length = end - start;
    auto& target = renderTarget (buffer);
    // The span is cleared in the output and, when the voices render elsewhere, in their target
    // too, because the later steps add into these buffers.
    buffer.clear (start, length);
    if (&target != &buffer)
        target.clear (start, length);

    // MPE state, smoothed controls, the modulation matrix and the global LFOs are all brought up
    // to date before the voices render the span.
    switchMpe();
    writePerformanceControls (start, end);
    modMatrix.refill();
    writeGlobalLfos (start, end);

    const int factor = oversampledOutput.factor;
    // The oversampled buffer is indexed at factor times the host position. At factor 4, a span
    // starting at sample 10 begins at oversampled sample 40.
    if (factor > 1)
        oversampledOutput.buffer.clear (start * factor, length * factor);

    synthesiser.renderNextBlock (target, spanMidi (midi, start, end, n), start, length);

    if (afterSpanRenderForTest)
        afterSpanRenderForTest (factor > 1 ? oversampledOutput.buffer : target, start, length, factor);

    return end;
}

int KovraProcessor::scanControllers (const juce::MidiBuffer& midi, int start, int n)
{
    // A scan for the sample where the next span must begin. Control changes at the span start are
    // applied now; the first later one that is learnt, or any while learning is armed, ends the
    // span.
    const bool learning = midiLearn.armed.load() && midiLearn.pendingParameter.load() >= 0;

    for (const auto metadata : midi)
    {
        auto time = metadata.samplePosition;
        // In the first span, events stamped before the block count at sample 0, matching spanMidi.
        if (start == 0 && time < 0)
            time = 0;
        if (time < start || ! isController (metadata.data, metadata.numBytes))
            continue;

        if (time == start)
        {
            applyController (metadata.data);
            continue;
        }

        // A controller stamped past the block is left to the synthesiser.
        if (time >= n)
            continue;

        // The key is channel times 128 plus controller number, in the range 0 to 2047. For
        // example, channel nibble 1 with controller 7 gives 135.
        const int key = (metadata.data[0] & 0x0F) * 128 + (metadata.data[1] & 0x7F);
        if (learning || midiLearn.controllerTable[(size_t) key].load() >= 0)
            return time;
    }

    return n;
}

void KovraProcessor::applyController (const uint8_t* data)
{
    const int key = (data[0] & 0x0F) * 128 + (data[1] & 0x7F);

    // While learning is armed, a controller is captured as the pending key instead of moving any
    // parameter.
    if (midiLearn.armed.load() && midiLearn.pendingParameter.load() >= 0)
    {
        midiLearn.pendingKey.store (key, std::memory_order_release);
        return;
    }

    const int index = midiLearn.controllerTable[(size_t) key].load();
    // An unmapped key (negative entry) or an index beyond the parameter list is ignored.
    if (index < 0 || index >= midiLearn.parameters.size())
        return;

    auto* parameter = midiLearn.parameters.getUnchecked (index);
    const auto* raw = (size_t) index < midiLearn.rawValues.size() ? midiLearn.rawValues[(size_t) index] : nullptr;
    // A controller value of 64 maps to 64 / 127 ≈ 0.504.
    const auto value = (float) (data[2] & 0x7F) / 127.0f;

    // An unchanged value is never sent, so the host sees no automation from repeated controller
    // values.
    if (! controllerChanges (*parameter, raw, value))
        return;

    // The flag is true only during this call, so code reached from it can tell the change comes
    // from the processor itself.
    dv::settingOwnParameter() = true;
    parameter->setValueNotifyingHost (value);
    dv::settingOwnParameter() = false;
}

int KovraProcessor::cutAtSongJump (int start, int end) const
{
    if (! songLocked)
        return end;

    // Returns the first sample whose song position does not follow on from the one before. For
    // example, positions 100, 101, 500 from start give start + 2.
    for (int k = start + 1; k < end; ++k)
        if (! followsOn (samplePositions[(size_t) k - 1], samplePositions[(size_t) k]))
            return k;

    return end;
}

void KovraProcessor::chooseOversampling (juce::AudioBuffer<float>& buffer, int n)
{
    const auto quality = qualityParameter != nullptr ? qualityParameter->load() : 0.0f;
    // A missing or non-finite quality setting counts as 0. Otherwise it is clamped to ±8 and
    // truncated toward zero.
    const int q = std::isfinite (quality) ? (int) juce::jlimit (-8.0f, 8.0f, quality) : 0;
    // A quality of 0 or below gives factor 1, a quality of 1 gives 2, and 2 or more gives 4.
    const int factor = 1 << juce::jlimit (0, 2, q);

    if (q >= 1)
    {
        // The oversamplers are prepared again when the block outgrows the prepared size or either
        // one is missing.
        if (n > preparedBlockSize || oversamplers[0] == nullptr || oversamplers[1] == nullptr)
            prepareOversamplers (juce::jmax (n, preparedBlockSize));

        // The oversampler being switched to is reset so it starts without stale filter state.
        // Index 0 serves 2x and index 1 serves 4x, as in bringDown.
        if (factor != oversampledOutput.factor)
            oversamplers[factor == 2 ? 0 : 1]->reset();
    }

    oversampledOutput.factor = factor;

    // A mono output gathers the voices' stereo at the host rate first.
    if (factor == 1 && ! stereoOutput (buffer) && hostRateBuffer.getNumSamples() < n)
        hostRateBuffer.setSize (2, n, false, false, true);
}

void KovraProcessor::runFollowers (const juce::AudioBuffer<float>& buffer, int start, int end, int n)
{
    // There is one channel per follower. setSize keeps the existing contents and only reallocates
    // when the buffer is too small.
    if (followerBuffer.getNumSamples() < n || followerBuffer.getNumChannels() < 3)
        followerBuffer.setSize (3, n, true, true, true);

    const int available = buffer.getNumChannels();
    // Sidechain channels follow the main input channels in the buffer, so their index starts at
    // mainCount.
    const int mainCount = getChannelCountOfBus (true, 0);
    const int sideCount = getChannelCountOfBus (true, 1);

    const float* main[2] {};
    int mains = 0;
    if (mainCount >= 1 && available >= 1)
        main[mains++] = buffer.getReadPointer (0, start);
    if (mainCount > 1 && available >= 2)
        main[mains++] = buffer.getReadPointer (1, start);

    const float* side[2] {};
    int sides = 0;
    if (sideCount >= 1 && mainCount < available)
        side[sides++] = buffer.getReadPointer (mainCount, start);
    if (sideCount > 1 && mainCount + 1 < available)
        side[sides++] = buffer.getReadPointer (mainCount + 1, start);

    for (int k = 0; k < 3; ++k)
    {
        auto& follower = followers[(size_t) k];
        const float* inputs[dv::follower::Detector::maxChannels] {};
        int count = 0;
        // A requested channel index is clamped to the last one present, so a right-channel source
        // on a mono input reads the left. An empty list adds nothing.
        const auto take = [&] (const float* const* list, int size, int index)
        {
            if (size > 0)
                inputs[count++] = list[juce::jmin (size - 1, index)];
        };

        switch (follower.source())
        {
            case EnvelopeFollower::inputAndSidechain:
                for (int i = 0; i < mains; ++i) take (main, mains, i);
                for (int i = 0; i < sides; ++i) take (side, sides, i);
                break;
            case EnvelopeFollower::input:           for (int i = 0; i < mains; ++i) take (main, mains, i); break;
            case EnvelopeFollower::sidechain:       for (int i = 0; i < sides; ++i) take (side, sides, i); break;
            case EnvelopeFollower::inputLeft:       take (main, mains, 0); break;
            case EnvelopeFollower::inputRight:      take (main, mains, 1); break;
            case EnvelopeFollower::sidechainLeft:   take (side, sides, 0); break;
            case EnvelopeFollower::sidechainRight:  take (side, sides, 1); break;
            default: break;
        }

        // The published input level is the largest of the block's spans.
        auto& detector = follower.detector;
        // The first span resets the running input level, and later spans keep the largest level so
        // far.
        const auto running = start == 0 ? 0.0f : detector.inputLevel.load();
        detector.process (inputs, count, followerBuffer.getWritePointer (k, start), end - start, follower.settings());
        detector.inputLevel.store (juce::jmax (running, detector.inputLevel.load()), std::memory_order_release);
    }
}

void KovraProcessor::switchMpe()
{
    const bool on = mpeParameter != nullptr && mpeParameter->load() > 0.5f;
    if (on == midiExpression.mpe)
        return;

    // Toggling MPE returns pitch bend to its 14-bit centre, 8192, and clears pressure and slide,
    // so no expression carries over between modes.
    midiExpression.pitchBend.fill (8192);
    midiExpression.pressure.fill (0.0f);
    midiExpression.slide.fill (0.0f);
    midiExpression.mpe = on;
}

void KovraProcessor::writePerformanceControls (int start, int end)
{
    // There are seven control channels. The size only grows, and samples already written are kept.
    if (controlBuffer.getNumSamples() < end || controlBuffer.getNumChannels() < 7)
        controlBuffer.setSize (7, juce::jmax (end, controlBuffer.getNumSamples()), true, true, true);

    const int length = end - start;
    std::array<float, 7> targets {};
    // A missing parameter gives a target of 0.
    for (size_t c = 0; c < targets.size(); ++c)
        targets[c] = controlParameters[c] != nullptr ? controlParameters[c]->load() : 0.0f;

    // The joystick channels: the stick, or the gesture played back in its place.
    dv::JoystickRecorder::Span span;
    span.stickX = targets[0];
    span.stickY = targets[1];
    span.length = length;
    span.sampleRate = tempoTracker.sampleRate;
    span.tempo = tempoTracker.tempo;
    // The recorder gets a song position only while locked and only when that position is
    // non-negative.
    span.hasSongPosition = songLocked && (size_t) start < samplePositions.size() && samplePositions[(size_t) start] >= 0;
    span.songPosition = span.hasSongPosition ? samplePositions[(size_t) start] : 0;
    span.beatPositions = (size_t) start < beatPositions.size() ? beatPositions.data() + start : nullptr;
    // The beat count covers the rest of the block from start, not just this span.
    span.beatCount = span.beatPositions != nullptr ? (int) beatPositions.size() - start : 0;
    joystickRecorder.process (span, controlBuffer.getWritePointer (0, start), controlBuffer.getWritePointer (1, start));

    // Every channel through a 20 ms one-pole smoother that lands exactly on its
    // target once within 0.00001 of it. The state runs in double precision
    // through the sub-block: in float, a step of (x - y) c falls below half a
    // float step about 0.00003 short of a target near 1, and the smoother would
    // stall there, never landing.
    const auto c = (double) controlSmoothing;
    for (int ch = 0; ch < 7; ++ch)
    {
        auto* samples = controlBuffer.getWritePointer (ch, start);
        // Each channel's smoother state carries over between spans and blocks in controlValues.
        auto y = (double) controlValues[(size_t) ch];
        for (int i = 0; i < length; ++i)
        {
            // Channels 0 and 1 follow the joystick recorder's per-sample output. The other
            // channels chase a constant target.
            const auto x = (double) (ch < 2 ? samples[i] : targets[(size_t) ch]);
            y += (x - y) * c;
            if (std::abs (x - y) < 0.00001)
                y = x;
            samples[i] = (float) y;
        }
        controlValues[(size_t) ch] = (float) y;
    }
}

const juce::MidiBuffer& KovraProcessor::spanMidi (const juce::MidiBuffer& midi, int start, int end, int n)
{
    // The synthesiser takes the events from the span's start on, and those at or
    // past its end once the span is rendered. Events stamped before the block
    // count at its first sample (as in the controller scan), since the
    // synthesiser would skip them; events stamped at or past the block's end
    // belong to its last span, as they would to an uncut block.
    const bool wholeBlock = start == 0 && end == n;
    // A whole block with no event stamped before it is passed through uncopied.
    if (wholeBlock && (midi.isEmpty() || midi.getFirstEventTime() >= 0))
        return midi;

    midiScratch.clear();
    for (const auto metadata : midi)
    {
        auto time = metadata.samplePosition;
        if (start == 0 && time < 0)
            time = 0;
        // Events before the span are dropped because earlier spans took them. Events at or after
        // the end are dropped unless this is the block's last span. For example, with n = 256
        // split at 100, an event at 100 or 300 goes only to the second span.
        if (time < start || (time >= end && end < n))
            continue;
        midiScratch.addEvent (metadata.data, metadata.numBytes, time);
    }

    return midiScratch;
}

bool KovraProcessor::stereoOutput (const juce::AudioBuffer<float>& buffer) const
{
    return getMainBusNumOutputChannels() >= 2 && buffer.getNumChannels() >= 2;
}

juce::AudioBuffer<float>& KovraProcessor::renderTarget (juce::AudioBuffer<float>& buffer)
{
    // The voices write straight into the output only at factor 1 with a stereo output. Otherwise
    // they write into hostRateBuffer.
    return (oversampledOutput.factor == 1 && stereoOutput (buffer)) ? buffer : hostRateBuffer;
}

//==============================================================================
void KovraProcessor::finishSpans (int n)
{
    hostAutomation.endBlock (n);

    // The LFO values after the block's last span are copied into atomics for the panel.
    for (size_t i = 0; i < displayLfoValues.size(); ++i)
        displayLfoValues[i].store (lfoValues[i]);
}

void KovraProcessor::bringDown (juce::AudioBuffer<float>& buffer, int n)
{
    // A method that mixes the rendered sound into the output when the voices did not write there
    // directly. With oversampling, the oversampled result is first filtered down into
    // hostRateBuffer.
    const int factor = oversampledOutput.factor;
    if (n < 1)
        return;

    if (factor > 1)
    {
        hostRateBuffer.clear();
        auto& oversampler = *oversamplers[factor == 4 ? 1 : 0];
        juce::dsp::AudioBlock<float> hostBlock (hostRateBuffer.getArrayOfWritePointers(), 2, (size_t) n);
        // Upsampling silence only gives access to the oversampler's internal block. That block is
        // then overwritten with the oversampled render before downsampling into hostRateBuffer.
        auto up = oversampler.processSamplesUp (hostBlock);

        const auto channels = juce::jmin ((int) up.getNumChannels(), oversampledOutput.buffer.getNumChannels());
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::copy (up.getChannelPointer ((size_t) c),
                                               oversampledOutput.buffer.getReadPointer (c), n * factor);

        oversampler.processSamplesDown (hostBlock);
    }
    else if (stereoOutput (buffer))
    {
        return;   // the voices rendered straight into the output
    }

    if (buffer.getNumChannels() < 1)
        return;

    if (stereoOutput (buffer))
    {
        // The render is added to the output channels rather than copied over them.
        buffer.addFrom (0, 0, hostRateBuffer, 0, 0, n);
        buffer.addFrom (1, 0, hostRateBuffer, 1, 0, n);
    }
    else
    {
        // One output channel carries both sides at half level each.
        buffer.addFrom (0, 0, hostRateBuffer, 0, 0, n, 0.5f);
        buffer.addFrom (0, 0, hostRateBuffer, 1, 0, n, 0.5f);
    }
}

void KovraProcessor::blockDc (juce::AudioBuffer<float>& buffer, int n)
{
    // At most two channels are filtered. dcState keeps each channel's previous input at index c
    // and its previous output at index c + 2.
    const int channels = juce::jmin (getMainBusNumOutputChannels(), buffer.getNumChannels(), 2);
    const auto r = dcCoefficient;

    for (int c = 0; c < channels; ++c)
    {
        auto* samples = buffer.getWritePointer (c);
        auto x1 = dcState[(size_t) c];
        auto y1 = dcState[(size_t) c + 2];

        for (int i = 0; i < n; ++i)
        {
            const auto x = (double) samples[i];
            // This is a one-pole high-pass filter with its zero at DC. A constant input of 1 from
            // rest gives outputs 1, r, r², and so on, decaying to 0.
            auto y = (x - x1) + r * y1;
            // Tiny outputs are snapped to zero so the state decays to exactly 0 rather than
            // lingering at ever smaller values.
            if (std::abs (y) < 1.0e-20)
                y = 0.0;
            samples[i] = (float) y;
            x1 = x;
            y1 = y;
        }

        dcState[(size_t) c] = x1;
        dcState[(size_t) c + 2] = y1;
    }

    // The buffer is marked as not cleared, since publishOutputLevels treats a cleared buffer as
    // silent.
    buffer.setNotClear();
}
