/*
 * Records a joystick gesture as timed points and loops it back in place of the stick. process runs
 * once per sub-block and only tries the spin lock; toValueTree, fromValueTree and clear take it
 * fully, so a save or load never sees the points half written, and during one the stick passes
 * straight through. Other threads steer the audio side through atomics: recordArmed, and
 * playRequest (-1 nothing pending, 0 stop, 1 play), which process consumes once. A take starts
 * when the stick leaves where it rested at arming. It ends on disarm or at the limit, and playback
 * then starts at once; moving the stick away from where playback began stops the loop.
 */
namespace dv
{
    namespace
    {
        constexpr float movement = 0.0001f;    // a stick change beyond this starts a take or stops the loop
        constexpr double shortestTake = 0.02;  // seconds
        constexpr double shortestLoop = 0.01;  // seconds
        // Floor for divisors in pointAt, so a zero-length span between points or a zero last time
        // cannot divide by zero.
        constexpr double guard = 1.0e-6;

        const juce::Identifier lengthId { "length" }, beatsId { "beats" }, bpmId { "bpm" },
                               syncedId { "synced" }, playingId { "playing" }, dataId { "data" };

        bool moved (float now, float from) noexcept   { return std::abs (now - from) > movement; }

        // A non-finite tempo becomes 120, then any tempo is clamped; for example 1000 becomes 400.
        double recordedTempo (double tempo) noexcept
        {
            return juce::jlimit (20.0, 400.0, std::isfinite (tempo) ? tempo : 120.0);
        }

        // Writes the float's bits as four little-endian bytes whatever the host's byte order, so
        // stored data reads back the same everywhere.
        void writeFloat (char* destination, float value) noexcept
        {
            uint32_t bits;
            std::memcpy (&bits, &value, sizeof (bits));
            for (int b = 0; b < 4; ++b)
                destination[b] = (char) ((bits >> (8 * b)) & 0xff);
        }

        float readFloat (const char* source) noexcept
        {
            uint32_t bits = 0;
            for (int b = 0; b < 4; ++b)
                bits |= (uint32_t) (uint8_t) source[b] << (8 * b);
            float value;
            std::memcpy (&value, &bits, sizeof (value));
            return value;
        }

        /** Decodes a gesture's "data" text, no larger than the most points ever read. */
        bool decodePoints (const juce::String& text, juce::MemoryBlock& block)
        {
            // Each point is 12 bytes (time, x, y), so the decoded block is bounded at maxPoints
            // points.
            return dv::compat::fromBase64Bounded (text, block, (size_t) JoystickRecorder::maxPoints * 12);
        }

        /** A stored number, or the fallback when it is missing or not finite. */
        double finiteProperty (const juce::ValueTree& tree, const juce::Identifier& id, double fallback)
        {
            if (! tree.hasProperty (id))
                return fallback;
            const auto value = (double) tree.getProperty (id);
            return std::isfinite (value) ? value : fallback;
        }
    }

    JoystickRecorder::JoystickRecorder() : points ((size_t) maxPoints) {}

    //==============================================================================
    juce::ValueTree JoystickRecorder::toValueTree() const
    {
        const juce::SpinLock::ScopedLockType hold (lock);

        // Fewer than two points cannot be interpolated, so nothing is saved and the tree comes
        // back invalid.
        const int count = juce::jmin (pointCount.load(), maxPoints);
        if (count < 2)
            return {};

        juce::MemoryBlock data ((size_t) count * 12);
        auto* bytes = static_cast<char*> (data.getData());
        for (int i = 0; i < count; ++i)
        {
            const auto& p = points[(size_t) i];
            writeFloat (bytes + 12 * i, p.time);
            writeFloat (bytes + 12 * i + 4, p.x);
            writeFloat (bytes + 12 * i + 8, p.y);
        }

        juce::ValueTree tree (treeType);
        tree.setProperty (lengthId, length.load(), nullptr);
        tree.setProperty (beatsId, beats.load(), nullptr);
        tree.setProperty (bpmId, bpm.load(), nullptr);
        tree.setProperty (syncedId, synced.load(), nullptr);
        tree.setProperty (playingId, playing.load(), nullptr);
        tree.setProperty (dataId, data.toBase64Encoding(), nullptr);
        return tree;
    }

    void JoystickRecorder::fromValueTree (const juce::ValueTree& tree)
    {
        if (! tree.isValid() || ! tree.hasType (treeType))
            return clear();

        juce::MemoryBlock data;
        // Under 24 bytes is less than two points, so the gesture is cleared instead of loaded.
        if (! decodePoints (tree.getProperty (dataId).toString(), data) || data.getSize() < 24)
            return clear();

        const juce::SpinLock::ScopedLockType hold (lock);

        // A trailing partial point is ignored; points beyond maxPoints are dropped.
        const int count = (int) juce::jmin (data.getSize() / 12, (size_t) maxPoints);
        const auto* bytes = static_cast<const char*> (data.getData());
        float previousTime = 0.0f;

        for (int i = 0; i < count; ++i)
        {
            const auto time = readFloat (bytes + 12 * i);
            const auto x = readFloat (bytes + 12 * i + 4);
            const auto y = readFloat (bytes + 12 * i + 8);

            auto& p = points[(size_t) i];
            // A non-finite time repeats the previous one, and a non-finite coordinate becomes the
            // centre.
            p.time = std::isfinite (time) ? time : previousTime;
            p.x = std::isfinite (x) ? juce::jlimit (-1.0f, 1.0f, x) : 0.0f;
            p.y = std::isfinite (y) ? juce::jlimit (-1.0f, 1.0f, y) : 0.0f;
            previousTime = p.time;
        }

        pointCount.store (count);

        const auto lastTime = (double) points[(size_t) count - 1].time;
        // Rounded through float, as finishTake stores it; without a stored length the last point's
        // time is used.
        length.store ((double) (float) juce::jlimit (0.01, 60.0, finiteProperty (tree, lengthId, lastTime)));
        beats.store (juce::jmax (1.0, finiteProperty (tree, beatsId, 1.0)));
        bpm.store (juce::jlimit (20.0, 400.0, finiteProperty (tree, bpmId, 120.0)));
        synced.store ((bool) tree.getProperty (syncedId, false));
        recordArmed.store (false);
        recording.store (false);
        // Playback is requested, not started, so the audio thread sets the start position itself
        // in startPlayback; a missing property means play.
        playRequest.store ((bool) tree.getProperty (playingId, true) ? 1 : 0);
        revision.fetch_add (1);
    }

    void JoystickRecorder::clear()
    {
        const juce::SpinLock::ScopedLockType hold (lock);
        pointCount.store (0);
        length.store (0.0);
        playing.store (false);
        recording.store (false);
        recordArmed.store (false);
        // -1 cancels any request still pending.
        playRequest.store (-1);
        revision.fetch_add (1);
    }

    //==============================================================================
    void JoystickRecorder::process (const Span& span, float* x, float* y) noexcept
    {
        const int n = juce::jmax (0, span.length);
        const auto jx = span.stickX, jy = span.stickY;
        // Only a take that ends inside this sub-block sets it, for playBack to skip its first
        // samples.
        playStartOffset = 0;

        if (! lock.tryEnter())
        {
            // The panel is saving or loading the gesture: the stick goes through.
            std::fill (x, x + n, jx);
            std::fill (y, y + n, jy);
            playX.store (jx);
            playY.store (jy);
            return;
        }

        // A point every 5 ms; a take holds at most 12000 points and 60 seconds.
        const auto rate = juce::jmax (span.sampleRate, 1.0);
        // At 48000 Hz the spacing is 240 samples, and the limit is the smaller of (maxPoints - 1)
        // * 240 and 2880000 samples.
        const auto spacing = juce::jmax ((juce::int64) 1, (juce::int64) std::llround (0.005 * rate));
        const auto limit = juce::jmin ((juce::int64) (maxPoints - 1) * spacing, (juce::int64) std::llround (60.0 * rate));

        // Consumed here, so each request acts once; a play request with under two points falls to
        // the stop branch.
        const auto request = playRequest.exchange (-1);
        if (request == 1 && pointCount.load() >= 2)
        {
            // A play request during a take is turned into a stop.
            const bool starts = ! recording.load();
            playing.store (starts);
            if (starts)
                startPlayback (jx, jy);
        }
        else if (request == 0 || request == 1)
        {
            playing.store (false);
        }

        if (! recording.load() && recordArmed.load())
        {
            // The first sub-block after arming only notes the rest position; the take can start
            // from the next one on.
            if (! wasArmed)
            {
                armX = jx;   // where the stick rests at arming: moving it from here starts the take
                armY = jy;
            }
            else if (moved (jx, armX) || moved (jy, armY))
            {
                startTake (jx, jy);
            }
        }

        if (recording.load())
        {
            if (recordArmed.load() && recordSamples < limit)
            {
                const auto stop = juce::jmin (limit, recordSamples + n);
                // The next multiple of spacing at or after recordSamples, and never 0, since
                // startTake wrote the point at time 0. With spacing 240 and recordSamples 500 it
                // is 720. Each point gets this sub-block's stick position.
                auto next = juce::jmax (spacing, (recordSamples + spacing - 1) / spacing * spacing);
                for (; next < stop && recordIndex < maxPoints; next += spacing)
                    points[(size_t) recordIndex++] = { (float) ((double) next / rate), jx, jy };

                // Past the limit, the take is cut to it here rather than at the next sub-block.
                if (recordSamples + n > limit)
                {
                    // The take ends at the limit, inside this sub-block: the loop
                    // starts at the sample right after it.
                    const auto taken = (int) (limit - recordSamples);
                    recordSamples = limit;
                    recordedSeconds = (double) limit / rate;
                    if (finishTake (span.tempo, jx, jy))
                    {
                        playStartOffset = taken;
                        // Negative so that playBack's clock reaches 0 exactly at sample `taken`.
                        playSamples = -taken;
                    }
                }
                else
                {
                    recordSamples += n;
                    recordedSeconds = (double) recordSamples / rate;
                }
            }
            else
            {
                // Disarmed, or the limit was already reached: the take ends with what it holds.
                recordSamples = juce::jmin (limit, recordSamples);
                recordedSeconds = (double) recordSamples / rate;
                finishTake (span.tempo, jx, jy);
            }
        }

        wasArmed = recordArmed.load();
        // A loop runs only while the stick stays where playback started.
        if (playing.load() && (moved (jx, playStartX) || moved (jy, playStartY)))
            playing.store (false);

        if (playing.load())
        {
            playBack (span, rate, x, y);
        }
        else
        {
            std::fill (x, x + n, jx);
            std::fill (y, y + n, jy);
            playX.store (jx);
            playY.store (jy);
        }

        lock.exit();
    }

    void JoystickRecorder::startTake (float x, float y) noexcept
    {
        recording.store (true);
        playing.store (false);
        pointCount.store (0);
        recordedSeconds = 0.0;
        recordSamples = 0;
        points[0] = { 0.0f, x, y };
        recordIndex = 1;
    }

    void JoystickRecorder::startPlayback (float x, float y) noexcept
    {
        playStartX = x;
        playStartY = y;
        syncBeat = 0.0;
        playSamples = 0;
        syncAnchor = 0;
    }

    bool JoystickRecorder::finishTake (double tempo, float x, float y) noexcept
    {
        recording.store (false);
        recordArmed.store (false);

        // Too few points or under 20 ms: the take is discarded, not kept as a gesture.
        if (recordIndex < 2 || recordedSeconds < shortestTake)
        {
            pointCount.store (0);
            playing.store (false);
            return false;
        }

        pointCount.store (recordIndex);
        length.store ((double) (float) recordedSeconds);
        const auto takeTempo = recordedTempo (tempo);
        bpm.store (takeTempo);
        // Whole beats at the take's tempo, at least one; 120 bpm over 2.1 seconds gives round(4.2)
        // = 4.
        beats.store (juce::jmax (std::round (takeTempo * length.load() / 60.0), 1.0));
        playing.store (true);
        startPlayback (x, y);
        revision.fetch_add (1);
        return true;
    }

    void JoystickRecorder::playBack (const Span& span, double rate, float* x, float* y) noexcept
    {
        const int n = juce::jmax (0, span.length);
        // The host's song position when it has one, else the recorder's own running count.
        const auto clock = span.hasSongPosition ? span.songPosition : playSamples;
        const bool followBeat = synced.load();
        const auto loopBeats = beats.load();
        const auto loopTempo = bpm.load();
        const auto loopLength = juce::jmax (length.load(), shortestLoop);
        const auto tempo = recordedTempo (span.tempo);

        for (int i = 0; i < n; ++i)
        {
            if (i < playStartOffset)
            {
                x[i] = span.stickX;
                y[i] = span.stickY;
                continue;
            }

            const auto s = clock + i;
            double seconds;
            if (followBeat)
            {
                double w;
                if (span.beatPositions != nullptr && i < span.beatCount && span.beatPositions[i] >= 0.0)
                {
                    // The host beat, wrapped to the loop, also becomes the anchor from which
                    // samples without a beat position are counted.
                    w = std::fmod (span.beatPositions[i], loopBeats);
                    syncBeat = w;
                    syncAnchor = s;
                }
                else
                {
                    // Counts on from the anchor at the current tempo; at 120 bpm and 48000 Hz,
                    // 24000 samples after the anchor adds one beat.
                    w = std::fmod (syncBeat + tempo * (double) (s - syncAnchor) / 60.0 / rate, loopBeats);
                }
                // Beats turn into seconds at the recorded tempo, so the loop follows the host's
                // tempo: beat 2 at 120 bpm is 1 second into the take.
                seconds = w * 60.0 / loopTempo;
            }
            else
            {
                // Unsynced, the loop repeats every loopLength seconds of the clock.
                seconds = std::fmod ((double) s / rate, loopLength);
            }

            const auto p = pointAt (seconds);
            x[i] = p.x;
            y[i] = p.y;
        }

        playSamples = clock + n;
        if (n > 0)
        {
            playX.store (x[n - 1]);
            playY.store (y[n - 1]);
        }
    }

    JoystickRecorder::Point JoystickRecorder::pointAt (double u) const noexcept
    {
        const int count = pointCount.load();
        if (count < 1)
            return {};

        const auto& last = points[(size_t) count - 1];
        // At or past the last point's time the last point holds; the negated test also catches a
        // NaN u.
        if (count == 1 || ! (u < (double) last.time))
            return last;

        // Start where the time would be if the points were evenly spaced, then step to it.
        const auto estimate = u / juce::jmax ((double) last.time, guard) * (count - 1);
        auto j = (int) juce::jlimit (0.0, (double) (count - 2), std::isfinite (estimate) ? estimate : 0.0);
        while (j > 0 && u < (double) points[(size_t) j].time)
            --j;
        while (j < count - 2 && u >= (double) points[(size_t) j + 1].time)
            ++j;

        const auto& a = points[(size_t) j];
        const auto& b = points[(size_t) j + 1];
        // Fraction of the way from a to b, clamped so u outside the pair cannot extrapolate.
        const auto f = (float) juce::jlimit (0.0, 1.0, (u - (double) a.time) / juce::jmax ((double) b.time - (double) a.time, guard));
        return { (float) u, a.x + f * (b.x - a.x), a.y + f * (b.y - a.y) };
    }
}
