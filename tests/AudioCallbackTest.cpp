/*
 * Runs KovraProcessor through a ProcessorHarness block by block and checks the audio callback at
 * its seams. It covers where learnt MIDI controllers cut a block into spans, how notes in empty or
 * out-of-range blocks reach the voices, and when seed, reset, MPE and quality requests take
 * effect. It also checks that loop wraps and tempo are published, and that gain, delay, silence,
 * mono mixing and hostile host input stay within bounds. The processor's afterSpanRenderForTest
 * hook is the main probe: each test installs a lambda that runs after every rendered span. The
 * lambda either records the span's start, length, factor or parameter values, or writes a known
 * tone into the span.
 */
#include <gtest/gtest.h>
#include "ProcessorHarness.h"
#include <cfloat>
#include <cmath>

namespace
{
    // One record per rendered span: start and length in host samples, the oversampling factor, and
    // whatever gain value the test chose to read at that moment.
    struct Span { int start, length, factor; float gain; };

    // Walks midiLearn.parameters in order and returns the position of the ranged parameter with
    // that ID; that position is the value the controller tables store. Returns -1 when nothing
    // matches, which callers assert against before using it.
    int parameterIndex (KovraProcessor& p, const juce::String& id)
    {
        const auto& list = p.midiLearn.parameters;
        for (int i = 0; i < list.size(); ++i)
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (list[i]); ranged != nullptr && ranged->paramID == id)
                return i;
        return -1;
    }

    // The channel is 1-based, as MidiMessage::controllerEvent takes it. The event is stamped at
    // the given sample offset within the block.
    juce::MidiBuffer controllerAt (int sample, int channel, int number, int value)
    {
        juce::MidiBuffer events;
        events.addEvent (juce::MidiMessage::controllerEvent (channel, number, value), sample);
        return events;
    }

    // Counts value notifications, so a test can tell a controller that really wrote a parameter
    // from one that found it already at that value.
    struct CountingListener : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override   { ++writes; }
        void parameterGestureChanged (int, bool) override  {}
        int writes = 0;
    };

    /** Writes a stereo sine (right at half the left's level) into whatever the
        voices render into, at the rate they render at. */
    struct ToneInjector
    {
        // Installs itself as the span hook and captures this, so the injector must stay alive for
        // every block run while the hook is set.
        explicit ToneInjector (KovraProcessor& p, double hostRate) : rate (hostRate)
        {
            p.afterSpanRenderForTest = [this] (juce::AudioBuffer<float>& target, int start, int length, int factor)
            {
                if (! on)
                    return;
                // The target runs at the oversampled rate: the span covers length * factor samples
                // from start * factor. Example: factor 2, rate 48000, blockStart 512, start 100, j
                // 0 gives sample 1224 at 96000 Hz, so t is 0.01275 s, the same instant as host
                // sample 612. The tone's phase therefore matches at every quality.
                for (int j = 0; j < length * factor; ++j)
                {
                    const auto t = (double) ((blockStart + start) * factor + j) / (rate * factor);
                    const auto x = (float) (level * std::sin (juce::MathConstants<double>::twoPi * frequency * t));
                    const auto write = [&] (int channel, float value)
                    {
                        const int i = start * factor + j;
                        // When mix is off, the voices' output is overwritten, so only the known
                        // tone reaches the later stages.
                        target.setSample (channel, i, mix ? target.getSample (channel, i) + value : value);
                    };
                    write (0, x);
                    // The right channel is written only when the target has it, at half level, so
                    // gain tests can tell the sides apart and the mono test can check their
                    // average.
                    if (target.getNumChannels() > 1)
                        write (1, 0.5f * x);
                }
            };
        }

        // Tests set blockStart to the block's first host sample before each block, so the sine
        // runs on without a phase jump between blocks.
        double rate, frequency = 1000.0, level = 0.5;
        juce::int64 blockStart = 0;
        bool on = true;
        bool mix = false;       // add to what the voices rendered instead of replacing it
    };

    /** Amplitude and delay (in samples) of a sine of known frequency. */
    std::pair<double, double> measureTone (const std::vector<float>& x, int from, int count, double frequency, double rate,
                                           juce::int64 origin)
    {
        // Correlates the samples with a sine and a cosine at the known frequency. For x = A sin
        // (phase - d), s tends to A count / 2 cos d and c tends to -A count / 2 sin d. So the
        // amplitude comes out as A, and the lag as d converted to samples, positive for a delay.
        // Results are exact only over whole cycles: 4800 samples at 48 kHz hold 100 cycles of 1
        // kHz. The origin lines the phase up with the injector's time base.
        double s = 0.0, c = 0.0;
        for (int i = from; i < from + count; ++i)
        {
            const auto phase = juce::MathConstants<double>::twoPi * frequency * (double) (origin + i) / rate;
            s += x[(size_t) i] * std::sin (phase);
            c += x[(size_t) i] * std::cos (phase);
        }
        const auto amplitude = 2.0 / count * std::sqrt (s * s + c * c);
        const auto lag = -std::atan2 (c, s) / (juce::MathConstants<double>::twoPi * frequency) * rate;
        return { amplitude, lag };
    }

    // A nonzero float below FLT_MIN in magnitude is subnormal and fails the test. NaN fails it
    // too.
    bool normalOrZero (float x)   { return x == 0.0f || std::abs (x) >= FLT_MIN; }

    // A voice still in its release counts as active here, even after its key is up.
    int activeVoices (KovraProcessor& p)
    {
        int active = 0;
        for (int v = 0; v < p.synthesiser.getNumVoices(); ++v)
            active += p.synthesiser.getVoice (v)->isVoiceActive() ? 1 : 0;
        return active;
    }

    // Counts only voices whose key is still down, which separates held notes from notes that are
    // releasing.
    int voicesHoldingKeys (KovraProcessor& p)
    {
        int held = 0;
        for (int v = 0; v < p.synthesiser.getNumVoices(); ++v)
            if (auto* voice = p.synthesiser.getVoice (v); voice->isVoiceActive() && voice->isKeyDown())
                ++held;
        return held;
    }
}

// A controller mapped to gain at sample 100 must split a 512-sample block into spans [0, 100) and
// [100, 512). The new value must be seen from the second span on, and the parameter written
// exactly once.
TEST (AudioCallback, LearntControllerCutsTheBlockWhereItActs)
{
    ProcessorHarness harness;
    auto& p = harness.processor;
    const int gain = parameterIndex (p, "gain");
    ASSERT_GE (gain, 0);
    // Table index (channel - 1) * 128 + controller, so index 20 is channel 1, controller 20. The
    // stored value is the parameter's index in the learn list.
    p.midiLearn.controllerTable[20].store (gain);     // channel 1, controller 20

    std::vector<Span> spans;
    p.afterSpanRenderForTest = [&] (juce::AudioBuffer<float>&, int start, int length, int factor)
    {
        spans.push_back ({ start, length, factor, p.parameterTree.getRawParameterValue ("gain")->load() });
    };

    CountingListener listener;
    p.parameterTree.getParameter ("gain")->addListener (&listener);

    harness.run (512, controllerAt (100, 1, 20, 127));
    ASSERT_EQ (spans.size(), 2u);
    EXPECT_EQ (spans[0].start, 0);
    EXPECT_EQ (spans[0].length, 100);
    // The test expects gain at -12 before the controller acts, and the top controller value 127 to
    // land on 0.
    EXPECT_EQ (spans[0].gain, -12.0f);
    EXPECT_EQ (spans[1].start, 100);
    EXPECT_EQ (spans[1].length, 412);
    EXPECT_EQ (spans[1].gain, 0.0f) << "the new value holds from the controller's sample";
    EXPECT_EQ (listener.writes, 1);
    EXPECT_FALSE (dv::settingOwnParameter());

    // The same value again writes nothing.
    harness.run (512, controllerAt (100, 1, 20, 127));
    EXPECT_EQ (listener.writes, 1);

    // A mapped key cuts even when its entry is past the parameter list, but
    // writes nothing; an unmapped controller cuts nothing.
    spans.clear();
    // An entry far beyond the list: the block is still cut at 200, but no parameter is written.
    // Controller 22 at 300 is unmapped, so the spans stay at two.
    p.midiLearn.controllerTable[21].store (1 << 20);
    auto events = controllerAt (200, 1, 21, 5);
    events.addEvent (juce::MidiMessage::controllerEvent (1, 22, 5), 300);
    harness.run (512, events);
    ASSERT_EQ (spans.size(), 2u);
    EXPECT_EQ (spans[1].start, 200);
    EXPECT_EQ (listener.writes, 1);

    // While learning, every controller ends a span and only its key is kept.
    spans.clear();
    // Armed learning with channel 2 controller 7 and channel 1 controller 20 both at sample 50:
    // one cut at 50. The key kept is the later event's, 20, and learning writes no value.
    p.midiLearn.armed.store (true);
    p.midiLearn.pendingParameter.store (gain);
    events = controllerAt (50, 2, 7, 0);
    events.addEvent (juce::MidiMessage::controllerEvent (1, 20, 0), 50);
    harness.run (512, events);
    ASSERT_EQ (spans.size(), 2u);
    EXPECT_EQ (spans[1].start, 50);
    EXPECT_EQ (p.midiLearn.pendingKey.load(), 20) << "the later controller at the same sample wins";
    EXPECT_EQ (listener.writes, 1);

    p.parameterTree.getParameter ("gain")->removeListener (&listener);
}

// Three controller events share sample 100: one cut at 100, all values applied from that span's
// start. Each event writes its parameter, so gain, moved twice, has two notifications.
TEST (AudioCallback, LearntControllersAtOneSampleAllApplyAtThatSpanStart)
{
    ProcessorHarness harness;
    auto& p = harness.processor;
    const int gain = parameterIndex (p, "gain"), depth = parameterIndex (p, "fmDepth");
    ASSERT_GE (gain, 0);
    ASSERT_GE (depth, 0);
    p.midiLearn.controllerTable[20].store (gain);               // channel 1, controller 20
    // Channel 2, controller 21 sits at index 128 + 21 under the same (channel - 1) * 128 +
    // controller layout.
    p.midiLearn.controllerTable[128 + 21].store (depth);        // channel 2, controller 21

    auto* gainParameter = p.parameterTree.getParameter ("gain");
    auto* depthParameter = p.parameterTree.getParameter ("fmDepth");
    const auto* gainValue = p.parameterTree.getRawParameterValue ("gain");
    const auto* depthValue = p.parameterTree.getRawParameterValue ("fmDepth");
    const auto gainBefore = gainValue->load(), depthBefore = depthValue->load();

    struct Seen { int start, length; float gain, depth; };
    std::vector<Seen> spans;
    p.afterSpanRenderForTest = [&] (juce::AudioBuffer<float>&, int start, int length, int)
    {
        spans.push_back ({ start, length, gainValue->load(), depthValue->load() });
    };

    CountingListener gainWrites, depthWrites;
    gainParameter->addListener (&gainWrites);
    depthParameter->addListener (&depthWrites);

    // Not armed: the same controller twice and another one, all at sample 100.
    juce::MidiBuffer events;
    events.addEvent (juce::MidiMessage::controllerEvent (1, 20, 0), 100);
    events.addEvent (juce::MidiMessage::controllerEvent (2, 21, 64), 100);
    events.addEvent (juce::MidiMessage::controllerEvent (1, 20, 127), 100);
    harness.run (512, events);

    ASSERT_EQ (spans.size(), 2u) << "one sample, one cut";
    EXPECT_EQ (spans[0].start, 0);
    EXPECT_EQ (spans[0].length, 100);
    EXPECT_EQ (spans[0].gain, gainBefore);
    EXPECT_EQ (spans[0].depth, depthBefore);
    EXPECT_EQ (spans[1].start, 100);
    EXPECT_EQ (spans[1].length, 412);
    EXPECT_EQ (spans[1].gain, 0.0f) << "the later value of the same controller wins";
    // The expected depth is controller 64 scaled to 0..1 by 127, then mapped through the
    // parameter's own range.
    EXPECT_EQ (spans[1].depth, depthParameter->convertFrom0to1 (64.0f / 127.0f));
    EXPECT_NE (spans[1].depth, depthBefore);
    EXPECT_EQ (gainWrites.writes, 2);
    EXPECT_EQ (depthWrites.writes, 1);
    EXPECT_EQ (p.midiLearn.pendingKey.load(), -1) << "nothing is learnt while not armed";

    gainParameter->removeListener (&gainWrites);
    depthParameter->removeListener (&depthWrites);
}

// Notes sent in a zero-sample block, stamped at or past the block's end, or stamped before it,
// must still start and release voices. The test checks after each case that no key stays down,
// that something sounded, and that every voice finishes its release within 500 blocks.
TEST (AudioCallback, NotesOfEmptyBlocksAndPastTheBlockEndReachTheVoices)
{
    // Each case holds a note first when asked, then sends its events; the
    // events must start and release the voices they name, so that nothing is
    // left sounding.
    struct Case
    {
        const char* name;
        bool holdFirst;
        int samples;                                    // of the block carrying the events
        std::function<void (KovraProcessor&, juce::MidiBuffer&, int n)> events;
        bool cut;                                       // a learnt controller cuts the block at 100
    };

    const auto on = [] (int note) { return juce::MidiMessage::noteOn (1, note, (juce::uint8) 100); };
    const auto off = [] (int note) { return juce::MidiMessage::noteOff (1, note); };

    // Keyboard cases drive keyboardState directly instead of the MIDI buffer. n is the block
    // length, so stamping at n puts an event one past the last sample.
    const Case cases[] {
        { "host note-off in an empty block", true, 0,
          [&] (auto&, auto& midi, int) { midi.addEvent (off (60), 0); }, false },
        { "host note-on and note-off in an empty block", false, 0,
          [&] (auto&, auto& midi, int) { midi.addEvent (on (60), 0); midi.addEvent (off (60), 0); }, false },
        { "keyboard note-off in an empty block", true, 0,
          [] (auto& p, auto&, int) { p.keyboardState.noteOff (1, 60, 0.0f); }, false },
        { "keyboard note-on and note-off in an empty block", false, 0,
          [] (auto& p, auto&, int) { p.keyboardState.noteOn (1, 60, 0.8f); p.keyboardState.noteOff (1, 60, 0.0f); }, false },
        { "note-off stamped at the block end, uncut", true, 512,
          [&] (auto&, auto& midi, int n) { midi.addEvent (off (60), n); }, false },
        { "note-off stamped at the block end, cut", true, 512,
          [&] (auto&, auto& midi, int n) { midi.addEvent (off (60), n); }, true },
        { "note-on and note-off stamped past the block end, cut", false, 512,
          [&] (auto&, auto& midi, int n) { midi.addEvent (on (60), n); midi.addEvent (off (60), n + 3); }, true },
        { "note-off stamped before the block, uncut", true, 512,
          [&] (auto&, auto& midi, int) { midi.addEvent (off (60), -2); }, false },
        { "note-off stamped before the block, cut", true, 512,
          [&] (auto&, auto& midi, int) { midi.addEvent (off (60), -2); }, true },
    };

    for (const auto& c : cases)
    {
        // Each case gets a fresh processor, so a voice left over from one case cannot satisfy the
        // next.
        ProcessorHarness harness;
        auto& p = harness.processor;
        const int gain = parameterIndex (p, "gain");
        p.midiLearn.controllerTable[20].store (gain);

        if (c.holdFirst)
        {
            juce::MidiBuffer first;
            first.addEvent (on (60), 10);
            harness.run (512, first);
            // The held note starts at sample 10 of a full block; it must be holding a key before
            // the case's events arrive.
            ASSERT_EQ (voicesHoldingKeys (p), 1) << c.name;
        }

        int spans = 0;
        p.afterSpanRenderForTest = [&] (juce::AudioBuffer<float>&, int, int, int) { ++spans; };

        juce::MidiBuffer events;
        if (c.cut)
            events.addEvent (juce::MidiMessage::controllerEvent (1, 20, 77), 100);
        c.events (p, events, c.samples);
        harness.run (c.samples, events);
        p.afterSpanRenderForTest = nullptr;

        // Empty blocks render no span at all; otherwise a cut gives two spans and no cut gives
        // one.
        EXPECT_EQ (spans, c.samples == 0 ? 0 : (c.cut ? 2 : 1)) << c.name;
        EXPECT_EQ (voicesHoldingKeys (p), 0) << c.name << ": no key is left held";
        EXPECT_GE (activeVoices (p), 1) << c.name << ": the note did sound and is releasing";

        // Up to 500 further blocks of 512, about 5.3 s at 48 kHz, for every release to finish.
        for (int b = 0; b < 500 && activeVoices (p) > 0; ++b)
            harness.run (512);
        EXPECT_EQ (activeVoices (p), 0) << c.name << ": every voice ends";
    }
}

// Requests made between blocks are taken at the next block's start. Two reset() calls before one
// block count as one reset. After the reset, expression is centred, pitch bend at 8192, and
// pressure, release velocity and mod wheel are zero. The flag is then cleared.
TEST (AudioCallback, BlockStartAppliesSeedAndResetRequests)
{
    ProcessorHarness harness;
    auto& p = harness.processor;
    harness.run (64);
    const auto applied = p.seedChangesApplied;

    p.projectSeedChanges.fetch_add (1);
    p.midiExpression.pitchBend[3] = 100;
    p.midiExpression.pressure[3] = 0.5f;
    p.midiExpression.releaseVelocity[60] = 0.25f;
    p.modWheel.store (0.7f);
    p.dcState.fill (0.125);
    // The DC blocker state is filled with nonzero values first, so a zero output proves the reset
    // cleared it.
    p.reset();
    p.reset();

    harness.run (64);
    EXPECT_EQ (p.seedChangesApplied, applied + 1);
    EXPECT_EQ (p.midiExpression.pitchBend[3], 8192);
    EXPECT_EQ (p.midiExpression.pressure[3], 0.0f);
    EXPECT_EQ (p.midiExpression.releaseVelocity[60], 0.0f);
    EXPECT_EQ (p.modWheel.load(), 0.0f);
    EXPECT_FALSE (p.resetRequested.load());
    EXPECT_EQ (harness.buffer.getMagnitude (0, 64), 0.0f) << "the DC blocker starts from rest";

    // A request taken once: expression set after the reset stays.
    p.midiExpression.pitchBend[3] = 100;
    harness.run (64);
    EXPECT_EQ (p.midiExpression.pitchBend[3], 100);
}

// A switch to MPE, seen at block start, centres pitch bend and slide on every channel but keeps
// release velocities. On later blocks with no switch, expression is left untouched.
TEST (AudioCallback, MpeSwitchCentresExpressionAndKeepsReleaseVelocities)
{
    ProcessorHarness harness;
    auto& p = harness.processor;
    std::atomic<float> mpe { 1.0f };
    // The processor reads its MPE switch through this pointer; the local atomic stands in for the
    // parameter value during the test and is detached at the end.
    p.mpeParameter = &mpe;

    p.midiExpression.pitchBend[2] = 0;
    p.midiExpression.slide[2] = 0.5f;
    p.midiExpression.releaseVelocity[64] = 0.75f;
    harness.run (64);
    EXPECT_TRUE (p.midiExpression.mpe);
    EXPECT_EQ (p.midiExpression.pitchBend[2], 8192);
    EXPECT_EQ (p.midiExpression.slide[2], 0.0f);
    EXPECT_EQ (p.midiExpression.releaseVelocity[64], 0.75f);

    p.midiExpression.pitchBend[2] = 0;
    harness.run (64);
    EXPECT_EQ (p.midiExpression.pitchBend[2], 0) << "no switch, no change";
    p.mpeParameter = nullptr;
}

// When the host loop wraps inside a block, the span is cut at the wrap sample. From there the
// sample and beat positions restart at the loop start, and spreadCounter restarts at 0.
TEST (AudioCallback, LoopWrapInsideABlockCutsTheSpanAndReplacesTheStreams)
{
    ProcessorHarness harness;
    auto& p = harness.processor;
    FakePlayHead head;
    p.setPlayHead (&head);

    std::vector<Span> spans;
    p.afterSpanRenderForTest = [&] (juce::AudioBuffer<float>&, int start, int length, int factor)
    {
        spans.push_back ({ start, length, factor, 0.0f });
    };

    // Loop 4 to 7.9375 beats at 120 BPM: the end is song sample 190500.
    for (juce::int64 song = 0; song < 190000 + 1024; song += 512)
    {
        // At 120 BPM and 48 kHz a beat is 24000 samples, so beats are song / 24000. The loop
        // start, 4 beats, is sample 96000.
        head.playLooping (120.0, (double) song / 24000.0, song, 4.0, 7.9375);
        spans.clear();
        // Set to a nonzero value before each block, so a zero after the block can only come from
        // the wrap.
        p.spreadCounter = 7;
        harness.run (512);

        if (song <= 190500 && 190500 < song + 512)
        {
            // Example: the block starting at song 190464 holds 190500 at offset 36, so the cut
            // falls at 36.
            const int wrap = (int) (190500 - song);
            ASSERT_EQ (spans.size(), 2u);
            EXPECT_EQ (spans[1].start, wrap);
            EXPECT_EQ (p.samplePositions[(size_t) wrap], 96000) << "back at the loop start";
            EXPECT_EQ (p.beatPositions[(size_t) wrap], 4.0);
            EXPECT_EQ (p.spreadCounter, 0u) << "the streams restart at the wrap";
        }
        else
        {
            EXPECT_EQ (spans.size(), 1u) << song;
        }
    }
    p.setPlayHead (nullptr);
}

// A zero-sample block still reads the play head and publishes its tempo, but the automation sample
// counter does not move.
TEST (AudioCallback, EmptyBlockStillPublishesTheTempo)
{
    ProcessorHarness harness;
    FakePlayHead head;
    head.info.setBpm (133.0);
    harness.processor.setPlayHead (&head);

    const auto counter = harness.processor.hostAutomation.sampleCounter;
    harness.run (0);
    EXPECT_EQ (harness.processor.tempoTracker.bpm.load(), 133.0f);
    EXPECT_EQ (harness.processor.tempoTracker.source.load(), 1);
    EXPECT_EQ (harness.processor.hostAutomation.sampleCounter, counter);
    harness.processor.setPlayHead (nullptr);
}

// Quality requests take effect at block boundaries only. Switching away from 4x leaves that
// oversampler's filter state as it was. Switching back to 4x starts it from reset filters, so
// silence comes out exactly zero.
TEST (AudioCallback, QualityChangesAtTheNextBlockAndResetsTheNewOversampler)
{
    ProcessorHarness harness;
    auto& p = harness.processor;
    ToneInjector tone (p, harness.sampleRate);

    // Leave the 4x filters full of sound.
    harness.setQuality (2);
    harness.run (512);
    // Quality index 2 runs at factor 4; oversamplers[quality - 1] is the oversampler for that
    // quality.
    ASSERT_EQ (p.oversampledOutput.factor, 4);

    // 4x back to 1x resets nothing: the 4x filters still ring.
    harness.setQuality (0);
    tone.on = false;
    harness.run (512);
    EXPECT_EQ (p.oversampledOutput.factor, 1);
    {
        juce::AudioBuffer<float> probe (2, 512);
        probe.clear();
        juce::dsp::AudioBlock<float> block (probe);
        // Zeros pushed through the 4x oversampler still come out nonzero, which shows its filters
        // kept the earlier tone.
        p.oversamplers[1]->processSamplesUp (block);
        p.oversamplers[1]->processSamplesDown (block);
        EXPECT_GT (probe.getMagnitude (0, 0, 512), 1.0e-6f);
    }

    // Ask for 4x in the middle of a 1x block: the block stays at 1x.
    const int gain = parameterIndex (p, "gain");
    p.midiLearn.controllerTable[20].store (gain);
    std::vector<int> factors;
    p.afterSpanRenderForTest = [&] (juce::AudioBuffer<float>&, int, int, int factor)
    {
        factors.push_back (factor);
        // Asks for 4x after each span. Both spans of this block must still report factor 1, since
        // the change waits for the next block.
        harness.setQuality (2);
    };
    harness.run (512, controllerAt (256, 1, 20, 64));
    EXPECT_EQ (factors, (std::vector<int> { 1, 1 }));

    // The next block runs at 4x from freshly reset filters: silence stays exactly silent.
    p.afterSpanRenderForTest = nullptr;
    harness.run (512);
    EXPECT_EQ (p.oversampledOutput.factor, 4);
    EXPECT_EQ (p.hostRateBuffer.getMagnitude (0, 0, 512), 0.0f);
    EXPECT_EQ (p.hostRateBuffer.getMagnitude (1, 0, 512), 0.0f);
}

// A host block longer than the prepared size (512 here) rebuilds the oversamplers only when the
// current quality needs one. At 1x, size and objects stay. At 2x, both are rebuilt for 1024, and
// the oversampled buffer grows to 4096 samples, four times the block, even though the factor is 2.
TEST (AudioCallback, LongerHostBlockRebuildsTheOversamplers)
{
    ProcessorHarness harness;
    auto& p = harness.processor;

    harness.setQuality (0);
    const auto* before = p.oversamplers[0].get();
    harness.run (1024);
    EXPECT_EQ (p.preparedBlockSize, 512) << "1x needs no oversampler";
    EXPECT_TRUE (p.oversamplers[0].get() == before) << "the 2x oversampler is kept";

    harness.setQuality (1);
    ToneInjector tone (p, harness.sampleRate);
    auto& out = harness.run (1024);
    EXPECT_EQ (p.preparedBlockSize, 1024);
    EXPECT_EQ (p.oversampledOutput.buffer.getNumSamples(), 4096);
    // The tone's level is 0.5, so a magnitude above 0.3 in the second half shows that samples 512
    // to 1023 were rendered too.
    EXPECT_GT (out.getMagnitude (0, 512, 512), 0.3f) << "the whole long block is rendered";
}

// At each quality, a 1 kHz tone must leave at unity gain on both sides with equal delay on both,
// and that delay must match the DC blocker's phase plus the half-band filters' delay.
TEST (AudioCallback, EveryQualityPassesAToneAtUnityGain)
{
    constexpr int blockSize = 512, blocks = 24;

    for (int quality = 0; quality < 3; ++quality)
    {
        ProcessorHarness harness;
        auto& p = harness.processor;
        harness.setQuality (quality);
        ToneInjector tone (p, harness.sampleRate);

        std::vector<float> left, right;
        for (int b = 0; b < blocks; ++b)
        {
            tone.blockStart = (juce::int64) b * blockSize;
            auto& out = harness.run (blockSize);
            left.insert (left.end(), out.getReadPointer (0), out.getReadPointer (0) + blockSize);
            right.insert (right.end(), out.getReadPointer (1), out.getReadPointer (1) + blockSize);
        }

        // Measures 100 cycles starting 0.1 s in, after the oversamplers and DC blocker have
        // settled. Origin 0 matches the injector's blockStart, which counts from zero.
        const auto [gainLeft, lagLeft] = measureTone (left, 4800, 4800, 1000.0, 48000.0, 0);
        const auto [gainRight, lagRight] = measureTone (right, 4800, 4800, 1000.0, 48000.0, 0);
        const double reported = quality == 0 ? 0.0 : p.oversamplers[(size_t) quality - 1]->getLatencyInSamples();

        // The left side is injected at 0.5 and the right at 0.25, so dividing by those levels
        // should give 0 dB within 0.05 dB.
        EXPECT_NEAR (juce::Decibels::gainToDecibels (gainLeft / 0.5), 0.0, 0.05) << quality;
        EXPECT_NEAR (juce::Decibels::gainToDecibels (gainRight / 0.25), 0.0, 0.05) << quality;
        EXPECT_NEAR (lagLeft, lagRight, 1e-3);

        // Delays at 1 kHz. The DC blocker, a first-order high-pass with its
        // corner at 5 Hz, leads by its phase there, atan (5 / 1000) (0.038 samples).
        const double blockerLag = -std::atan (5.0 / 1000.0) / (juce::MathConstants<double>::twoPi * 1000.0) * 48000.0;
        // The oversamplers' half-band filters add a phase delay of their own.
        // These two figures are measured, not derived: regression guards of the
        // framework's filters (JUCE 7.0.5), which report 3.14 and 4.43 samples,
        // their own low-frequency estimate.
        const double halfBandDelay[] { 0.0, 1.488, 2.083 };
        // The tolerance is 0.001 samples at 1x, where only the blocker acts, and 0.01 with
        // oversampling.
        EXPECT_NEAR (lagLeft, blockerLag + halfBandDelay[quality], quality == 0 ? 0.001 : 0.01)
            << "quality " << quality << " reported latency " << reported;
    }
}

// After sound stops, the output must decay to exact zeros on channel 0 for four blocks in a row,
// with no subnormal sample on the way, and the output meter must read 0.
TEST (AudioCallback, SilenceAfterSoundReachesExactZeroWithoutDenormals)
{
    for (int quality = 0; quality < 3; ++quality)
    {
        ProcessorHarness harness;
        auto& p = harness.processor;
        harness.setQuality (quality);

        auto& first = harness.run (512);
        EXPECT_EQ (first.getMagnitude (0, 512), 0.0f) << "silence in, silence out";

        // Half a second of a tone, then nothing.
        ToneInjector tone (p, harness.sampleRate);
        tone.level = 0.4;
        int b = 0;
        // 47 blocks of 512 are 24064 samples, about half a second at 48 kHz.
        for (; b < 47; ++b)
        {
            tone.blockStart = (juce::int64) b * 512;
            harness.run (512);
        }

        tone.on = false;
        int silentBlocks = 0;
        // Stops at four silent blocks in a row, or after 400 blocks, about 4.3 s. Any nonzero
        // block resets the run count.
        for (; b < 47 + 400 && silentBlocks < 4; ++b)
        {
            auto& out = harness.run (512);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    ASSERT_TRUE (normalOrZero (out.getSample (c, i))) << quality;
            silentBlocks = out.getMagnitude (0, 512) == 0.0f ? silentBlocks + 1 : 0;
        }
        EXPECT_EQ (silentBlocks, 4) << "quality " << quality;
        EXPECT_EQ (p.outputLevels[0].load(), 0.0f);
    }
}

// A mono output bus must carry the average of the stereo sides, and both meters must show that
// single channel. The check runs on two separate processors fed the same tone at each quality.
TEST (AudioCallback, MonoOutputCarriesHalfOfBothSides)
{
    for (int quality : { 0, 1, 2 })
    {
        // The same tone through a stereo and a mono output.
        std::vector<float> stereoLeft, stereoRight, mono;
        float monoMeters[2] {};

        for (bool isMono : { false, true })
        {
            KovraProcessor p;
            auto layout = p.getBusesLayout();
            layout.outputBuses.getReference (0) = isMono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
            ASSERT_TRUE (p.setBusesLayout (layout));
            p.prepareToPlay (48000.0, 512);
            auto* q = p.parameterTree.getParameter ("quality");
            q->setValueNotifyingHost (q->convertTo0to1 ((float) quality));
            ToneInjector tone (p, 48000.0);

            // The buffer keeps four channels even for a mono output, because the processor's
            // inputs still need them.
            juce::AudioBuffer<float> buffer (4, 512);   // the inputs still take four channels
            juce::MidiBuffer midi;
            for (int b = 0; b < 8; ++b)
            {
                tone.blockStart = (juce::int64) b * 512;
                buffer.clear();
                p.processBlock (buffer, midi);
                for (int i = 0; i < 512; ++i)
                {
                    if (isMono)
                        mono.push_back (buffer.getSample (0, i));
                    else
                    {
                        stereoLeft.push_back (buffer.getSample (0, i));
                        stereoRight.push_back (buffer.getSample (1, i));
                    }
                }
            }
            if (isMono)
            {
                monoMeters[0] = p.outputLevels[0].load();
                monoMeters[1] = p.outputLevels[1].load();
                // After the last block, the first meter equals the mono channel's peak in that
                // block.
                EXPECT_EQ (monoMeters[0], buffer.getMagnitude (0, 0, 512));
            }
        }

        ASSERT_EQ (mono.size(), stereoLeft.size());
        for (size_t i = 0; i < mono.size(); ++i)
            ASSERT_NEAR (mono[i], 0.5f * (stereoLeft[i] + stereoRight[i]), 1e-6f) << "quality " << quality << " sample " << i;
        // The left side is 0.5 x and the right 0.25 x, so mono carries 0.375 x, which clears 0.3
        // at peak.
        EXPECT_GT (monoMeters[0], 0.3f);
        EXPECT_EQ (monoMeters[0], monoMeters[1]) << "both meters read the one channel";
    }
}

// Each case feeds hostile play-head data, MIDI or block shapes into six blocks, running its setup
// before every block. The output must stay finite and keep its length. The published and internal
// tempo and every beat position must stay finite. A note started in the first block must still be
// held at the end.
TEST (AudioCallback, BadInputNeverStopsTheCallback)
{
    using Setup = std::function<void (ProcessorHarness&, FakePlayHead&, juce::MidiBuffer&, int& samples, int& channels)>;
    struct Case { const char* name; Setup setup; };

    const auto playing = [] (FakePlayHead& head, double bpm, double ppq, juce::int64 time)
    {
        head.play (bpm, ppq, time);
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const auto int64Max = std::numeric_limits<juce::int64>::max();
    const auto int64Min = std::numeric_limits<juce::int64>::min();

    const Case cases[] {
        { "play head answers nothing", [] (auto&, auto& head, auto&, auto&, auto&) { head.answers = false; } },
        { "NaN tempo", [&] (auto&, auto& head, auto&, auto&, auto&) { playing (head, nan, 1.0, 0); } },
        { "negative tempo", [&] (auto&, auto& head, auto&, auto&, auto&) { playing (head, -120.0, 1.0, 0); } },
        { "infinite tempo", [&] (auto&, auto& head, auto&, auto&, auto&) { playing (head, inf, 1.0, 0); } },
        { "tiny tempo", [&] (auto&, auto& head, auto&, auto&, auto&) { playing (head, 1.0e-300, 1.0, 0); } },
        { "huge finite tempo", [&] (auto&, auto& head, auto&, auto&, auto&) { playing (head, 1.0e308, 1.0, 0); } },
        { "huge finite tempo, not playing", [] (auto&, auto& head, auto&, auto&, auto&)
          {
              head.info = {};
              head.info.setBpm (1.0e308);
          } },
        { "tempo beyond float range", [&] (auto&, auto& head, auto&, auto&, auto&) { playing (head, 1.0e39, 1.0, 0); } },
        { "largest usable tempo", [&] (auto&, auto& head, auto&, auto&, auto&) { playing (head, 999999999.0, 1.0, 0); } },
        { "NaN position", [&] (auto&, auto& head, auto&, auto&, auto&) { playing (head, 120.0, nan, 0); } },
        { "huge position", [&] (auto&, auto& head, auto&, auto&, auto&) { playing (head, 120.0, 1.0e300, 5); } },
        { "largest sample time", [&] (auto&, auto& head, auto&, auto&, auto&) { playing (head, 120.0, 0.0, int64Max); } },
        { "smallest sample time", [&] (auto&, auto& head, auto&, auto&, auto&) { playing (head, 120.0, 0.0, int64Min); } },
        { "NaN loop", [&] (auto&, auto& head, auto&, auto&, auto&)
          {
              playing (head, 120.0, 0.0, 0);
              head.info.setIsLooping (true);
              head.info.setLoopPoints (juce::AudioPlayHead::LoopPoints { nan, 1.0e-300 });
          } },
        { "reversed loop", [&] (auto&, auto& head, auto&, auto&, auto&)
          {
              playing (head, 120.0, 0.0, 0);
              head.info.setIsLooping (true);
              head.info.setLoopPoints (juce::AudioPlayHead::LoopPoints { 8.0, 4.0 });
          } },
        { "MIDI clock burst", [] (auto&, auto&, auto& midi, auto& samples, auto&)
          {
              for (int i = 0; i < 2000; ++i)
                  midi.addEvent (juce::MidiMessage::midiClock(), (i * 7) % (samples + 40) - 20);
              midi.addEvent (juce::MidiMessage::songPositionPointer (16383), 3);
              midi.addEvent (juce::MidiMessage::midiStart(), 4);
          } },
        { "controllers outside the block", [] (auto& h, auto&, auto& midi, auto& samples, auto&)
          {
              h.processor.midiLearn.controllerTable[20].store (0);
              midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 3), -5);
              midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 90), samples + 100);
              const juce::uint8 shortController[] { 0xB0, 20 };
              // A controller message missing its value byte, two bytes long, stamped inside the
              // block.
              midi.addEvent (shortController, 2, 10);
          } },
        { "block larger than prepared", [] (auto& h, auto&, auto&, auto& samples, auto&) { samples = 4096; h.setQuality (2); } },
        { "zero-length block", [] (auto& h, auto&, auto&, auto& samples, auto&) { samples = 0; h.setQuality (1); } },
        { "no channels", [] (auto&, auto&, auto&, auto&, auto& channels) { channels = 0; } },
        { "one channel", [] (auto& h, auto&, auto&, auto&, auto& channels) { channels = 1; h.setQuality (2); } },
        { "two channels", [] (auto&, auto&, auto&, auto&, auto& channels) { channels = 2; } },
        { "eight channels", [] (auto& h, auto&, auto&, auto&, auto& channels) { channels = 8; h.setQuality (1); } },
    };

    for (const auto& c : cases)
    {
        ProcessorHarness harness;
        auto& p = harness.processor;
        FakePlayHead head;
        p.setPlayHead (&head);
        ToneInjector tone (p, 48000.0);
        // Mixing instead of replacing keeps the voices' output, so tempo-driven envelope behaviour
        // still shows in what is checked.
        tone.mix = true;

        // Envelope times follow the tempo, so that whatever tempo is taken reaches the voices.
        for (int op = 1; op <= 7; ++op)
            p.parameterTree.getParameter ("op" + juce::String (op) + "envSync")->setValueNotifyingHost (1.0f);

        for (int block = 0; block < 6; ++block)
        {
            int samples = 512, channels = 4;
            juce::MidiBuffer midi;
            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);   // held throughout
            c.setup (harness, head, midi, samples, channels);

            auto& out = harness.run (samples, midi, channels);
            ASSERT_EQ (out.getNumSamples(), samples) << c.name;
            // Checks every channel the harness returns, including zero or one channel.
            for (int ch = 0; ch < out.getNumChannels(); ++ch)
                for (int i = 0; i < samples; ++i)
                    ASSERT_TRUE (std::isfinite (out.getSample (ch, i))) << c.name;

            const auto tempo = p.tempoTracker.bpm.load();
            EXPECT_TRUE (std::isfinite (tempo) && tempo >= 0.0f) << c.name;
            // The published tempo may be 0, but the internal tempo must stay strictly positive.
            EXPECT_TRUE (std::isfinite (p.tempoTracker.tempo) && p.tempoTracker.tempo > 0.0) << c.name;
            EXPECT_TRUE (std::isfinite (p.tempoTracker.beatPosition)) << c.name;
            for (size_t i = 0; i < (size_t) samples; ++i)
                ASSERT_TRUE (std::isfinite (p.beatPositions[i])) << c.name;
        }

        EXPECT_GE (voicesHoldingKeys (p), 1) << c.name << ": the held note still sounds";
        p.setPlayHead (nullptr);
    }
}

// The parameterChanges counter must rise once per span that follows a parameter write, and never
// for a write that leaves the value unchanged. The cases share one processor and run in order, so
// later cases build on values earlier ones left.
TEST (AudioCallback, ParameterChangesAdvanceTheCounterOncePerSpan)
{
    ProcessorHarness harness;
    auto& p = harness.processor;
    const int gain = parameterIndex (p, "gain");
    ASSERT_GE (gain, 0);
    p.midiLearn.controllerTable[20].store (gain);
    harness.run (64);   // takes whatever construction and preparation left flagged

    std::vector<uint32_t> counts;
    p.afterSpanRenderForTest = [&] (juce::AudioBuffer<float>&, int, int, int)
    {
        // Records the raw counter after each span; runCounting later subtracts the value from
        // before the block.
        counts.push_back (p.midiExpression.parameterChanges.load());
    };
    const auto runCounting = [&] (const juce::MidiBuffer& events)
    {
        counts.clear();
        const auto before = p.midiExpression.parameterChanges.load();
        harness.run (512, events);
        for (auto& c : counts)
            c -= before;
    };

    auto* release = p.parameterTree.getParameter ("op1release");
    auto* algorithm = p.parameterTree.getParameter ("algorithm");
    // The normalised width of one choice index: moving algorithm by this amount changes the index
    // by one.
    const auto algorithmStep = 1.0f / (float) (algorithm->getNumSteps() - 1);

    struct Case { const char* name; std::function<void()> edit; juce::MidiBuffer events; std::vector<uint32_t> expected; };
    // In the second case the block's first span counts both knob writes once, and the controller
    // at 100 adds one more. "The same value written again" reuses the 0.9 that case set.
    const Case cases[] {
        { "nothing written", [] {}, {}, { 0 } },
        { "two knobs between blocks count once, in the first span", [&]
          {
              release->setValueNotifyingHost (0.9f);
              p.parameterTree.getParameter ("op2release")->setValueNotifyingHost (0.8f);
          }, controllerAt (100, 1, 20, 100), { 1, 2 } },
        { "a learnt controller counts in the span it starts", [] {}, controllerAt (300, 1, 20, 10), { 0, 1 } },
        { "the same value written again", [&] { release->setValueNotifyingHost (0.9f); }, {}, { 0 } },
        { "a choice moved within its index", [&]
          {
              algorithm->setValueNotifyingHost (algorithm->getValue() + 0.2f * algorithmStep);
          }, {}, { 0 } },
        { "a choice moved to the next index", [&]
          {
              algorithm->setValueNotifyingHost (algorithm->getValue() + algorithmStep);
          }, {}, { 1 } },
    };

    for (const auto& c : cases)
    {
        // The edit happens between blocks, before the block is run and counted.
        c.edit();
        runCounting (c.events);
        EXPECT_EQ (counts, c.expected) << c.name;
    }
}
