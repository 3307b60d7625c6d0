/*
 * Checks how the project seed decides random start values and pan slots. useSeed stores a seed,
 * bumps the change count and applies it, the sequence every test here uses before playing.
 * playSong strikes a fixed list of notes in song-locked blocks of a chosen size and gathers each
 * note's seven operator LFO start values, so runs at different block sizes and seeds can be
 * compared value by value. Other tests show that locked start values depend on seed, position,
 * note and operator alone, and that placeAtSong restarts the spread slots and the global LFOs on
 * the seed's streams.
 */
#include "VoiceTestSupport.h"
#include <algorithm>

namespace
{
    void useSeed (KovraProcessor& processor, uint32_t seed)
    {
        processor.projectSeed.store (seed, std::memory_order_release);
        ++processor.projectSeedChanges;
        processor.applyProjectSeed();
    }

    struct SongNote { juce::int64 position; int note; };
    // Positions are samples from songStart; 0 and 10 share a block at every tested size, and 2999
    // falls in the last block.
    const SongNote songNotes[] { { 0, 48 }, { 10, 60 }, { 700, 64 }, { 1500, 67 }, { 2222, 72 }, { 2999, 76 } };
    constexpr juce::int64 songStart = 96000;

    /** Plays the notes in song-locked blocks of the given size; returns each
        note's seven operator LFO start values. */
    std::vector<float> playSong (uint32_t seed, int blockSize)
    {
        PlayingProcessor p (48000.0, blockSize);
        useSeed (p.processor, seed);
        auto& processor = p.processor;
        std::vector<juce::int64> positions ((size_t) blockSize);

        // The blocks cover the first 3000 samples: 1000-sample blocks take exactly 3, 512 take 6,
        // and 64 take 47.
        for (juce::int64 start = 0; start < 3000; start += blockSize)
        {
            // Each block locks to the song position of its first sample and lists the position of
            // every sample, so the synth sees the same absolute positions whatever the block size.
            processor.songLocked = true;
            processor.songLockPosition = songStart + start;
            for (int i = 0; i < blockSize; ++i)
                positions[(size_t) i] = songStart + start + i;
            p.synth().blockPositions = positions.data();
            p.synth().blockPositionCount = blockSize;

            juce::MidiBuffer midi;
            for (const auto& n : songNotes)
                if (n.position >= start && n.position < start + blockSize)
                    midi.addEvent (juce::MidiMessage::noteOn (1, n.note, 1.0f), (int) (n.position - start));
            p.play (midi, blockSize);
        }

        std::vector<float> values;
        for (const auto& n : songNotes)
        {
            auto* voice = p.onlyVoiceOn (n.note);
            EXPECT_NE (voice, nullptr);
            // An empty result makes the caller's size assertion fail instead of comparing partial
            // values.
            if (voice == nullptr)
                return {};
            for (const auto& op : voice->operators)
            {
                EXPECT_TRUE (op.lfo.seeded);
                values.push_back (op.lfo.held);
            }
        }
        return values;
    }
}

TEST (ProjectSeed, ZeroAndOneBecomeOne)
{
    // Only 0 is changed, to 1; every other seed passes through as it is.
    EXPECT_EQ (KovraProcessor::usableSeed (0), 1u);
    EXPECT_EQ (KovraProcessor::usableSeed (1), 1u);
    EXPECT_EQ (KovraProcessor::usableSeed (2), 2u);
    EXPECT_EQ (KovraProcessor::usableSeed (0xFFFFFFFFu), 0xFFFFFFFFu);
}

TEST (ProjectSeed, SongLockedNotesRepeatAtAnyBlockSize)
{
    // A note's values must not depend on how the song was cut into blocks, but must change with
    // the seed.
    const auto reference = playSong (12345, 512);
    // Six notes with seven operators each gives 42 values.
    ASSERT_EQ (reference.size(), std::size (songNotes) * 7);

    EXPECT_EQ (playSong (12345, 64), reference);
    EXPECT_EQ (playSong (12345, 1000), reference);
    EXPECT_NE (playSong (12346, 512), reference);

    // No two notes or operators start alike.
    auto sorted = reference;
    std::sort (sorted.begin(), sorted.end());
    EXPECT_TRUE (std::adjacent_find (sorted.begin(), sorted.end()) == sorted.end()) << "no two notes or operators start alike";
}

TEST (ProjectSeed, SongLockedStartValuesDependOnSeedPositionNoteAndOperatorOnly)
{
    struct Start { std::vector<float> values; int voiceObject = -1; };

    // The seven operator LFO start values of a note struck song-locked at a
    // position, after `earlier` other notes took the first voice objects.
    const auto start = [] (uint32_t seed, juce::int64 position, int note, int earlier)
    {
        PlayingProcessor p;
        useSeed (p.processor, seed);
        p.processor.songLocked = true;
        p.processor.songLockPosition = position;
        // Notes 30, 31, ... occupy the first voice objects, so the tested note lands on a
        // different object.
        for (int n = 0; n < earlier; ++n)
            p.synth().noteOn (1, 30 + n, 1.0f);
        p.synth().noteOn (1, note, 1.0f);

        Start result;
        auto* voice = p.onlyVoiceOn (note);
        EXPECT_NE (voice, nullptr);
        if (voice == nullptr)
            return result;

        for (int v = 0; v < p.synth().getNumVoices(); ++v)
            if (&p.voice (v) == voice)
                result.voiceObject = v;

        for (const auto& op : voice->operators)
        {
            EXPECT_TRUE (op.lfo.seeded);
            EXPECT_EQ (op.lfo.cycle, 0);
            EXPECT_GE (op.lfo.held, -1.0f);
            EXPECT_LE (op.lfo.held, 1.0f);
            // The held value is the seeded stream's value at the first cycle,
            // which a locked LFO continues from.
            auto again = op.lfo;
            // Redrawing a copy at cycle 0 reproduces held, showing that held is the seeded
            // stream's first-cycle value.
            again.redrawHeld();
            EXPECT_EQ (again.held, op.lfo.held);
            result.values.push_back (op.lfo.held);
        }
        return result;
    };

    // Bits are set above bit 31, so changing only the high word below is a separate case.
    constexpr juce::int64 position = 0x123456789ALL;
    const auto reference = start (777, position, 61, 0);
    ASSERT_EQ (reference.values.size(), 7u);

    auto sorted = reference.values;
    std::sort (sorted.begin(), sorted.end());
    EXPECT_TRUE (std::adjacent_find (sorted.begin(), sorted.end()) == sorted.end()) << "each operator its own value";

    const auto elsewhere = start (777, position, 61, 5);
    EXPECT_NE (elsewhere.voiceObject, reference.voiceObject);
    EXPECT_EQ (elsewhere.values, reference.values) << "whichever voice object plays the note";

    struct Change { const char* what; uint32_t seed; juce::int64 position; int note; };
    for (const auto& c : { Change { "seed", 778, position, 61 }, Change { "position", 777, position + 1, 61 },
                           Change { "position's high word", 777, position + ((juce::int64) 1 << 32), 61 },
                           Change { "note", 777, position, 62 } })
    {
        // Changing any one input alone must change every one of the seven values.
        const auto other = start (c.seed, c.position, c.note, 0);
        ASSERT_EQ (other.values.size(), 7u) << c.what;
        for (size_t j = 0; j < 7; ++j)
            EXPECT_NE (other.values[j], reference.values[j]) << "another " << c.what << ", operator " << j + 1;
    }

    // Outside a song lock the start values come from the voice's own generator.
    PlayingProcessor p;
    useSeed (p.processor, 777);
    p.processor.songLocked = false;
    // An unlocked note draws from the voice's own generator, so its values are unseeded yet still
    // within [-1, 1).
    p.synth().noteOn (1, 62, 1.0f);
    for (const auto& op : p.onlyVoiceOn (62)->operators)
    {
        EXPECT_FALSE (op.lfo.seeded);
        EXPECT_GE (op.lfo.held, -1.0f);
        EXPECT_LT (op.lfo.held, 1.0f);
    }
}

TEST (ProjectSeed, SpreadSlotsRestartAtASongJump)
{
    PlayingProcessor p;
    p.set ("spread", 1.0f);
    p.processor.spreadCounter = 5;
    // The counter was set to 5 so the reset to 0 is visible.
    p.processor.placeAtSong (0);
    EXPECT_EQ (p.processor.spreadCounter, 0u);

    // The first eight slots give -1, 1, -0.5, 0.5, -0.75, 0.75, -0.25, 0.25, and the ninth starts
    // over at -1.
    const float expected[] { -1.0f, 1.0f, -0.5f, 0.5f, -0.75f, 0.75f, -0.25f, 0.25f, -1.0f, 1.0f };
    for (int i = 0; i < 10; ++i)
    {
        p.synth().noteOn (1, 40 + i, 1.0f);
        EXPECT_EQ (p.onlyVoiceOn (40 + i)->panOffset, expected[i]) << "note " << i;
    }
}

TEST (ProjectSeed, SpreadSlotsKeepTheirOrderPastTwoToThe31Notes)
{
    struct Case { uint32_t counter; float pan; };
    // Each case's pan is the slot for the counter modulo 8: 0x7FFFFFFF and 0xFFFFFFFF give slot 7
    // (0.25), 0x80000000 gives slot 0 (-1), and 0x80000003 gives slot 3 (0.5).
    for (const auto c : { Case { 0x7FFFFFFFu, 0.25f }, Case { 0x80000000u, -1.0f }, Case { 0x80000003u, 0.5f },
                          Case { 0xFFFFFFFFu, 0.25f } })
    {
        PlayingProcessor p;
        p.set ("spread", 1.0f);
        p.processor.spreadCounter = c.counter;
        p.synth().noteOn (1, 60, 1.0f);
        EXPECT_EQ (p.onlyVoiceOn (60)->panOffset, c.pan) << c.counter;
        // In the last case c.counter + 1 wraps to 0 in uint32_t arithmetic.
        EXPECT_EQ (p.processor.spreadCounter, c.counter + 1);
    }
}

TEST (ProjectSeed, PlaceAtSongRestartsTheGlobalLfosOnTheSeedsStreams)
{
    // Two processors on one seed with different histories, one on another seed.
    KovraProcessor processors[3];
    const uint32_t seeds[] { 4242, 4242, 4243 };
    for (int i = 0; i < 3; ++i)
    {
        auto& processor = processors[i];
        useSeed (processor, seeds[i]);
        // Processor 1 gets a different history, placed at 0 with its LFOs moved to cycle 99 and
        // redrawn, before the common placement.
        if (i == 1)
        {
            processor.placeAtSong (0);
            for (auto& lfo : processor.globalLfos)
            {
                lfo.cycle = 99;
                lfo.redrawHeld();
            }
        }
        processor.placeAtSong (123456);
        // Placing at a song position leaves every seed change applied.
        EXPECT_EQ (processor.seedChangesApplied, processor.projectSeedChanges.load());
    }

    std::vector<float> held[3];
    for (int i = 0; i < 3; ++i)
    {
        for (size_t l = 0; l < 4; ++l)
        {
            const auto& lfo = processors[i].globalLfos[l];
            EXPECT_TRUE (lfo.seeded);
            EXPECT_EQ (lfo.cycle, 0);
            EXPECT_EQ (processors[i].lfoLockedRate[l], -2.0);
            auto again = lfo;
            again.redrawHeld();
            EXPECT_EQ (again.held, lfo.held) << "the stream's value at the first cycle";
            held[i].push_back (lfo.held);
        }
    }

    // The earlier placement and cycle 99 leave no trace once the same seed is placed again.
    EXPECT_EQ (held[1], held[0]) << "the same seed restarts the same streams, whatever came before";
    for (size_t l = 0; l < 4; ++l)
        EXPECT_NE (held[2][l], held[0][l]) << "another seed, LFO " << l + 1;
    auto sorted = held[0];
    std::sort (sorted.begin(), sorted.end());
    EXPECT_EQ (std::adjacent_find (sorted.begin(), sorted.end()), sorted.end()) << "each LFO its own stream";
}
