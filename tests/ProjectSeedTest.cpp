#include "VoiceTestSupport.h"
#include "engine/RandomStreams.h"

namespace
{
    void useSeed (KovraProcessor& processor, uint32_t seed)
    {
        processor.projectSeed.store (seed, std::memory_order_release);
        ++processor.projectSeedChanges;
        processor.applyProjectSeed();
    }

    struct SongNote { juce::int64 position; int note; };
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

        for (juce::int64 start = 0; start < 3000; start += blockSize)
        {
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
    EXPECT_EQ (KovraProcessor::usableSeed (0), 1u);
    EXPECT_EQ (KovraProcessor::usableSeed (1), 1u);
    EXPECT_EQ (KovraProcessor::usableSeed (2), 2u);
    EXPECT_EQ (KovraProcessor::usableSeed (0xFFFFFFFFu), 0xFFFFFFFFu);
}

TEST (ProjectSeed, SongLockedNotesRepeatAtAnyBlockSize)
{
    const auto reference = playSong (12345, 512);
    ASSERT_EQ (reference.size(), std::size (songNotes) * 7);

    EXPECT_EQ (playSong (12345, 64), reference);
    EXPECT_EQ (playSong (12345, 1000), reference);
    EXPECT_NE (playSong (12346, 512), reference);

    // No two notes or operators start alike.
    auto sorted = reference;
    std::sort (sorted.begin(), sorted.end());
    EXPECT_EQ (std::adjacent_find (sorted.begin(), sorted.end()), sorted.end());
}

TEST (ProjectSeed, SongLockedStartValueHashesSeedPositionNoteAndOperator)
{
    PlayingProcessor p;
    useSeed (p.processor, 777);
    p.processor.songLocked = true;
    p.processor.songLockPosition = 0x123456789ALL;
    p.synth().noteOn (1, 61, 1.0f);
    auto* voice = p.onlyVoiceOn (61);
    ASSERT_NE (voice, nullptr);

    const auto voiceSeed = mixSeed (777, 19975);
    EXPECT_EQ (voice->voiceSeed, voiceSeed);
    const auto h2 = mixSeed (mixSeed (voiceSeed, 0x3456789Au), 0x12u);
    for (uint32_t j = 0; j < 7; ++j)
    {
        const auto seed = mixSeed (h2, 16384 + 31 * 61 + 977 * j);
        EXPECT_EQ (voice->operators[j].lfo.seed, seed);
        EXPECT_EQ (voice->operators[j].lfo.cycle, 0);
        EXPECT_EQ (voice->operators[j].lfo.held, 2.0f * streamValue (seed, 0) - 1.0f);
    }

    // Outside a song lock the start values come from the voice's own generator.
    p.processor.songLocked = false;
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
    p.processor.placeAtSong (0);
    EXPECT_EQ (p.processor.spreadCounter, 0u);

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
    for (const auto c : { Case { 0x7FFFFFFFu, 0.25f }, Case { 0x80000000u, -1.0f }, Case { 0x80000003u, 0.5f },
                          Case { 0xFFFFFFFFu, 0.25f } })
    {
        PlayingProcessor p;
        p.set ("spread", 1.0f);
        p.processor.spreadCounter = c.counter;
        p.synth().noteOn (1, 60, 1.0f);
        EXPECT_EQ (p.onlyVoiceOn (60)->panOffset, c.pan) << c.counter;
        EXPECT_EQ (p.processor.spreadCounter, c.counter + 1);
    }
}

TEST (ProjectSeed, PlaceAtSongReseedsTheGlobalLfos)
{
    KovraProcessor processor;
    useSeed (processor, 4242);
    processor.globalLfos[2].cycle = 99;
    processor.placeAtSong (123456);

    for (uint32_t i = 0; i < 4; ++i)
    {
        const auto& lfo = processor.globalLfos[i];
        EXPECT_TRUE (lfo.seeded);
        EXPECT_EQ (lfo.seed, mixSeed (4242, 20976 + i));
        EXPECT_EQ (lfo.cycle, 0);
        EXPECT_EQ (lfo.held, 2.0f * streamValue (lfo.seed, 0) - 1.0f);
        EXPECT_EQ (processor.lfoLockedRate[i], -2.0);
    }
    EXPECT_EQ (processor.seedChangesApplied, processor.projectSeedChanges.load());
}
