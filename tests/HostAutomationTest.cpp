// Timed points from a host become ramps applied on an 8-sample grid, each step
// at the ramp's value in the middle of the samples it covers, with a sub-block
// cut at every step; the rendered sound follows them from their exact sample.

#include <gtest/gtest.h>
#include "ProcessorHarness.h"
#include "ToneProcessor.h"
#include "ExactValues.h"
#include <set>
#include <thread>

namespace
{
    using Point = dv::hostautomation::TimedPoint;

    juce::RangedAudioParameter& parameterOf (KovraProcessor& p, const char* id)
    {
        auto* parameter = p.parameterTree.getParameter (id);
        jassert (parameter != nullptr);
        return *parameter;
    }

    void hand (KovraProcessor& p, const char* id, std::vector<Point> points)
    {
        p.hostParameterPoints (parameterOf (p, id), points.data(), (int) points.size());
    }

    /** What one block did: each span's start, the parameter's normalised value
        there, and how far the change counter had moved by then. */
    struct Spans
    {
        std::vector<int> starts;
        std::vector<float> values;
        std::vector<uint32_t> changes;
    };

    Spans runRecording (ProcessorHarness& h, const char* id, int samples = 512)
    {
        auto& p = h.processor;
        auto& parameter = parameterOf (p, id);
        const auto before = p.midiExpression.parameterChanges.load();
        Spans spans;
        p.afterSpanRenderForTest = [&] (juce::AudioBuffer<float>&, int start, int, int)
        {
            spans.starts.push_back (start);
            spans.values.push_back (parameter.getValue());
            spans.changes.push_back (p.midiExpression.parameterChanges.load() - before);
        };
        h.run (samples);
        p.afterSpanRenderForTest = nullptr;
        return spans;
    }
}

TEST (HostAutomation, RampsStepOnTheGridAtMidStepValuesAndCutAtEachStep)
{
    struct Case
    {
        const char* name;
        int lead;                   // samples rendered before the block, moving the grid
        juce::int64 songSample;     // the host's song position, or -1 for none
        std::vector<Point> points;
        std::vector<int> starts;
        std::vector<double> values;
    };

    const Case cases[] {
        { "a point at 63 from 0, grid at 0", 0, -1, { { 63, 1.0f } },
          { 0, 8, 16, 24, 32, 40, 48, 56, 63 },
          { 4.5 / 64, 12.5 / 64, 20.5 / 64, 28.5 / 64, 36.5 / 64, 44.5 / 64, 52.5 / 64, 60.0 / 64, 1.0 } },
        { "the grid three samples into the count", 3, -1, { { 20, 1.0f } },
          { 0, 5, 13, 20 }, { 3.0 / 21, 9.5 / 21, 17.0 / 21, 1.0 } },
        { "song-locked: the grid on song samples that are multiples of 8", 0, 1003, { { 20, 1.0f } },
          { 0, 5, 13, 20 }, { 3.0 / 21, 9.5 / 21, 17.0 / 21, 1.0 } },
        { "two points at one sample: the second ramp ends a sample later", 0, -1, { { 10, 0.5f }, { 10, 1.0f } },
          { 0, 8, 10, 11 }, { 0.5 * 4.5 / 11, 0.5 * 9.5 / 11, 0.5, 1.0 } },
        { "a point at the present value changes and cuts nothing", 0, -1, { { 40, 0.0f } }, { 0 }, { 0.0 } },
    };

    for (const auto& c : cases)
    {
        ProcessorHarness h;
        auto& p = h.processor;
        FakePlayHead head;
        head.answers = c.songSample >= 0;
        head.play (120.0, (double) c.songSample / 24000.0, c.songSample);
        p.setPlayHead (&head);

        parameterOf (p, "op1level").setValueNotifyingHost (0.0f);
        if (c.lead > 0)
            h.run (c.lead);
        p.hostAutomation.refreshChanges();   // takes the flags the setup raised

        hand (p, "op1level", c.points);
        const auto spans = runRecording (h, "op1level", 512 - c.lead);

        EXPECT_EQ (spans.starts, c.starts) << c.name;
        ASSERT_EQ (spans.values.size(), c.values.size()) << c.name;
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_FLOAT_EQ (spans.values[i], (float) c.values[i]) << c.name << ", span " << i;

        // Each step's write is seen by the change refresh of its own span.
        const bool moves = c.values.size() > 1;
        for (size_t i = 0; i < spans.changes.size(); ++i)
            EXPECT_EQ (spans.changes[i], moves ? (uint32_t) i + 1 : 0u) << c.name << ", span " << i;

        EXPECT_TRUE (p.hostAutomation.segments.empty() && p.hostAutomation.groups.empty()) << c.name;
        p.setPlayHead (nullptr);
    }
}

// A host loops a short passage, so that the wrap falls inside a block, at a
// different place in every pass. In every pass it plays a note at the loop start
// and sends the same automation lane: back to 0.2 at the loop start, a ramp up
// right after it and one down in the middle. The steps fall on song samples
// that are multiples of 8, after the wrap as before it, so two passes render
// the same although their blocks begin at other song samples.
TEST (HostAutomation, SongLockedStepsFallOnTheSameSongSamplesInEveryPassOfALoop)
{
    // Beats 4 + 1/64 to 4 + 10/64 at 120 BPM and 48 kHz: song samples 96375 to
    // 99750, a start 7 past a multiple of 8 and a length 7 past one too, and wraps
    // 303, 94 and 397 samples into the blocks of 512 that hold them.
    constexpr juce::int64 loopStart = 96375, loopEnd = 99750, loopLength = loopEnd - loopStart;
    constexpr int block = 512, passes = 3;

    // The lane's points, from the loop start; after the last it holds, and at
    // the wrap it jumps back to the first. Each ramp lies inside one block in
    // every pass, so the host sends the same points for it every time.
    const std::pair<int, float> lane[] { { 0, 0.2f }, { 60, 0.8f }, { 1250, 0.8f }, { 1300, 0.5f } };
    const auto held = lane[std::size (lane) - 1].second;

    for (const auto* id : { "gain", "op1level" })
    {
        SCOPED_TRACE (id);
        tones::ToneProcessor tone;
        auto& p = tone.harness.processor;
        tone.set ("algorithm", (float) tones::stack);
        tone.setOp (1, "level", 1.0f);
        auto& parameter = parameterOf (p, id);
        parameter.setValueNotifyingHost (lane[0].second);
        p.hostAutomation.refreshChanges();

        FakePlayHead head;
        p.setPlayHead (&head);

        // Per pass and song sample: the sound before the DC blocker, and the
        // parameter's value while it played.
        const auto nothing = std::numeric_limits<float>::quiet_NaN();
        std::vector<std::vector<float>> sound (passes, std::vector<float> ((size_t) loopLength, nothing));
        auto values = sound;

        std::array<juce::int64, block> positions {};
        std::array<int, block> passOf {};
        juce::int64 song = loopStart;
        int pass = 0;
        float lastValue = lane[0].second;
        std::vector<int> wraps;

        while (pass < passes)
        {
            // The block as the host plays it, its song position wrapping at the loop end.
            head.playLooping (120.0, (double) song / 24000.0, song, (double) loopStart / 24000.0, (double) loopEnd / 24000.0);
            for (int i = 0; i < block; ++i)
            {
                positions[(size_t) i] = song;
                passOf[(size_t) i] = pass;
                if (++song == loopEnd)
                {
                    song = loopStart;
                    ++pass;
                }
            }

            // The lane's points that fall in the block, with the value held up to a wrap.
            std::vector<Point> points;
            juce::MidiBuffer midi;
            for (int i = 0; i < block; ++i)
            {
                const auto offset = positions[(size_t) i] - loopStart;
                if (offset == 0)
                {
                    if (i > 0)
                    {
                        points.push_back ({ i - 1, held });
                        wraps.push_back (i);
                    }
                    midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127), i);
                }
                for (const auto& [at, value] : lane)
                    if (offset == at)
                        points.push_back ({ i, value });
            }
            if (! points.empty())
                hand (p, id, points);

            // Where the steps must fall: from each point to the next that moves the
            // value, the sample after it, every song sample that is a multiple of 8
            // and the point itself. The block's first span starts at 0 in any case.
            std::set<int> expected { 0 };
            int from = -1;
            for (const auto& point : points)
            {
                if (point.value != lastValue)
                {
                    for (int i = from + 1; i <= point.sample; ++i)
                        if (i == from + 1 || i == point.sample || positions[(size_t) i] % 8 == 0)
                            expected.insert (i);
                }
                from = point.sample;
                lastValue = point.value;
            }

            std::vector<int> starts;
            p.afterSpanRenderForTest = [&] (juce::AudioBuffer<float>& b, int start, int length, int)
            {
                starts.push_back (start);
                for (int i = start; i < start + length; ++i)
                    if (passOf[(size_t) i] < passes)
                    {
                        const auto at = (size_t) (positions[(size_t) i] - loopStart);
                        sound[(size_t) passOf[(size_t) i]][at] = b.getSample (0, i);
                        values[(size_t) passOf[(size_t) i]][at] = parameter.getValue();
                    }
            };
            tone.harness.run (block, midi);
            p.afterSpanRenderForTest = nullptr;

            EXPECT_EQ (starts, std::vector<int> (expected.begin(), expected.end())) << "block from song sample " << positions[0];
        }
        p.setPlayHead (nullptr);

        EXPECT_EQ (wraps, (std::vector<int> { 303, 94, 397 }));

        // The second and the third pass hold the same values and sound the same
        // at every song sample.
        juce::StringArray differing;
        for (size_t at = 0; at < (size_t) loopLength; ++at)
            if (bitsOf (values[1][at]) != bitsOf (values[2][at]) || bitsOf (sound[1][at]) != bitsOf (sound[2][at]))
                differing.add (juce::String ((int) at) + ": " + juce::String (values[1][at], 6) + " " + juce::String (sound[1][at], 6)
                               + " then " + juce::String (values[2][at], 6) + " " + juce::String (sound[2][at], 6));
        EXPECT_TRUE (differing.isEmpty()) << differing.size() << " song samples differ, from " << differing.joinIntoString (", ", 0, 4);
        // The step from song sample 96400 to 96407 holds the ramp's value at 96403.5.
        EXPECT_EQ (values[2][30], (float) (lane[0].second + 28.5 * ((double) lane[1].second - lane[0].second) / 60.0));
        EXPECT_GT (std::abs (sound[2][2000]), 0.01f) << "the note sounds";
    }
}

TEST (HostAutomation, RampsContinueAcrossBlocksAndRestartFromAnEditMadeElsewhere)
{
    ProcessorHarness h;
    auto& p = h.processor;
    auto& level = parameterOf (p, "op1level");
    level.setValueNotifyingHost (0.0f);
    h.run (0);

    struct Block { const char* name; float editedTo; float target; float firstStep; };
    const Block blocks[] {
        { "from the value it had", -1.0f, 1.0f, 4.5f / 11.0f },
        { "an edit on the panel between blocks", 0.5f, 0.0f, 0.5f - 0.5f * 4.5f / 11.0f },
        { "on from the last target", -1.0f, 1.0f, 4.5f / 11.0f },
    };

    for (const auto& b : blocks)
    {
        if (b.editedTo >= 0.0f)
            level.setValueNotifyingHost (b.editedTo);
        hand (p, "op1level", { { 10, b.target } });
        const auto spans = runRecording (h, "op1level");
        ASSERT_GE (spans.values.size(), 2u) << b.name;
        EXPECT_FLOAT_EQ (spans.values.front(), b.firstStep) << b.name;
        EXPECT_EQ (level.getValue(), b.target) << b.name;
    }
}

TEST (HostAutomation, CallsThatCannotBeHeldOrAreNotOursAreDroppedWhole)
{
    ProcessorHarness h;
    auto& p = h.processor;
    auto& store = p.hostAutomation;
    for (const auto* id : { "op1level", "op2level", "op3level", "op4level" })
        parameterOf (p, id).setValueNotifyingHost (0.0f);
    h.run (0);

    const auto ramp = [] (int count)
    {
        std::vector<Point> points ((size_t) count);
        for (int i = 0; i < count; ++i)
            points[(size_t) i] = { i, (float) (i + 1) / (float) count };
        return points;
    };

    // Segments up to 16384 are held; the call that would bring the 16385th is not.
    hand (p, "op1level", ramp (16383));
    hand (p, "op2level", ramp (2));
    EXPECT_EQ (store.segments.size(), 16383u);
    hand (p, "op3level", ramp (1));
    EXPECT_EQ (store.segments.size(), 16384u);
    EXPECT_EQ (store.groups.size(), 2u);

    // Not the processor's parameters: one of no processor (index -1) and one of
    // another processor at a valid index. A value that is no number.
    juce::AudioParameterFloat loose ("loose", "Loose", 0.0f, 1.0f, 0.0f);
    KovraProcessor other;
    const auto otherValue = parameterOf (other, "op4level").getValue();
    const Point half { 10, 0.5f };
    p.hostParameterPoints (loose, &half, 1);
    p.hostParameterPoints (parameterOf (other, "op4level"), &half, 1);
    EXPECT_EQ (loose.getParameterIndex(), -1);
    EXPECT_EQ (store.groups.size(), 2u);

    h.run (512);
    EXPECT_EQ (parameterOf (p, "op2level").getValue(), 0.0f) << "the dropped call moved nothing";
    EXPECT_EQ (parameterOf (p, "op3level").getValue(), 1.0f);
    EXPECT_EQ (parameterOf (other, "op4level").getValue(), otherValue);

    const Point notANumber { 10, std::numeric_limits<float>::quiet_NaN() };
    p.hostParameterPoints (parameterOf (p, "op4level"), &notANumber, 1);
    EXPECT_TRUE (store.groups.empty());
}

TEST (HostAutomation, RenderedSoundFollowsARampInsideOneBlockAt2x)
{
    // The automated processor against a reference holding the parameter at its
    // end value: the ratio of their oversampled renders is the automated factor,
    // sample by sample. The operator level glides 20 ms towards each step's
    // value, so its steps show as bends of the ramp; the gain steps at once.
    struct Case { const char* id; float reference; bool glides; };
    const Case cases[] { { "op1level", 1.0f, true }, { "gain", 0.0f, false } };

    for (const auto& c : cases)
    {
        std::array<std::unique_ptr<tones::ToneProcessor>, 2> pair;
        std::array<std::vector<float>, 2> rendered;
        for (size_t k = 0; k < 2; ++k)
        {
            pair[k] = std::make_unique<tones::ToneProcessor> (48000.0, 1);
            auto& tone = *pair[k];
            tone.set ("algorithm", (float) tones::stack);
            tone.setOp (1, "level", 1.0f);
            tone.set (c.id, k == 0 ? c.reference : parameterOf (tone.harness.processor, c.id).convertFrom0to1 (0.0f));
            tone.render (48000 / 5, 69);   // the envelope sits at full level

            tone.harness.processor.afterSpanRenderForTest = [&rendered, k] (juce::AudioBuffer<float>& b, int start, int length, int factor)
            {
                rendered[k].insert (rendered[k].end(), b.getReadPointer (0, start * factor), b.getReadPointer (0, (start + length) * factor));
            };
        }

        auto& automated = pair[1]->harness.processor;
        auto& parameter = parameterOf (automated, c.id);
        hand (automated, c.id, { { 63, 1.0f } });
        for (auto& tone : pair)
            tone->harness.run (512);

        ASSERT_EQ (rendered[0].size(), 1024u);
        ASSERT_EQ (rendered[1].size(), 1024u);

        // The steps, in normalised values, at the host samples where they take effect.
        const std::pair<int, double> steps[] { { 0, 4.5 / 64 }, { 8, 12.5 / 64 }, { 16, 20.5 / 64 }, { 24, 28.5 / 64 },
                                               { 32, 36.5 / 64 }, { 40, 44.5 / 64 }, { 48, 52.5 / 64 }, { 56, 60.0 / 64 }, { 63, 1.0 } };
        SmoothedFloat glide;
        glide.setSteps (960);
        glide.reset (0.0f);
        float factor = 0.0f;
        int compared = 0;
        for (int i = 0; i < 200; ++i)
        {
            for (const auto& [at, value] : steps)
            {
                if (at != i)
                    continue;
                const auto plain = parameter.convertFrom0to1 ((float) value);
                glide.setTarget (plain);
                factor = c.glides ? factor : std::pow (10.0f, plain / 20.0f);
            }
            if (c.glides)
                factor = glide.next();

            // Both oversampled steps of a host sample take its factor.
            for (int j = 2 * i; j < 2 * i + 2; ++j)
            {
                const auto reference = rendered[0][(size_t) j];
                if (std::abs (reference) < 0.05f)
                    continue;
                ++compared;
                ASSERT_NEAR (rendered[1][(size_t) j] / reference, factor, 2.0e-6f * factor + 1.0e-8f)
                    << c.id << ", host sample " << i << ", step " << j;
            }
        }
        EXPECT_GT (compared, 200) << c.id;
    }
}

TEST (HostAutomation, AKnobMovedWhileNotesHoldMakesTheVoicesRestageOnce)
{
    tones::ToneProcessor tone;   // notes that hold at full level
    auto& h = tone.harness;
    auto& p = h.processor;
    juce::MidiBuffer chord;
    for (int note : { 60, 64, 67 })
        chord.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
    h.run (512, chord);
    h.run (512);

    auto& release = parameterOf (p, "op1release");
    const auto newRelease = release.convertFrom0to1 (0.75f);
    ASSERT_NE (p.parameterTree.getRawParameterValue ("op1release")->load(), newRelease);
    const auto before = p.midiExpression.parameterChanges.load();

    // The audio thread plays on while the message thread turns the knob once.
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (4, 512);
        juce::MidiBuffer midi;
        for (; blocks < 400; ++blocks)
        {
            buffer.clear();
            p.processBlock (buffer, midi);
        }
    });

    while (blocks < 100)
        std::this_thread::yield();
    release.beginChangeGesture();
    release.setValueNotifyingHost (0.75f);
    release.endChangeGesture();
    audio.join();

    EXPECT_EQ (p.midiExpression.parameterChanges.load() - before, 1u);

    int held = 0;
    for (int v = 0; v < p.synthesiser.getNumVoices(); ++v)
    {
        auto* voice = dynamic_cast<FMVoice*> (p.synthesiser.getVoice (v));
        if (voice == nullptr || ! voice->isVoiceActive())
            continue;
        ++held;
        EXPECT_EQ (voice->lastParameterChanges, p.midiExpression.parameterChanges.load());
        EXPECT_EQ (voice->slotValues[11], newRelease) << "the release stage took the new time";
    }
    EXPECT_EQ (held, 3);
}
