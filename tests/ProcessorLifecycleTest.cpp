/*
 * Checks a KovraProcessor from construction through preparation, reset requests, seeding, editor
 * creation and state loading, each test on its own fresh instance. Preparation tests read back the
 * buffers, oversamplers and filter settings that prepareToPlay sizes to the rate and block. One
 * test drives the whole processBlock with a sine injected through afterSpanRenderForTest and
 * measures the output's gain and phase by correlation. The seed test compares random draws across
 * three processors, two on one seed and one on the next, to show that streams repeat per seed and
 * differ between generators.
 */
#include <gtest/gtest.h>
#include "processor/KovraProcessor.h"
#include "editor/KovraEditor.h"

#include <algorithm>

namespace
{
    /** Creates a processor as the given wrapper would. */
    std::unique_ptr<KovraProcessor> makeProcessor (juce::AudioProcessor::WrapperType type)
    {
        // The wrapper type is static state read by the next constructor, so it is set just before
        // construction and put back to Undefined afterwards; otherwise processors built later in
        // other tests would report this wrapper too.
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        auto processor = std::make_unique<KovraProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return processor;
    }
}

TEST (ProcessorLifecycle, ConstructsAndDestroysRepeatedly)
{
    for (int i = 0; i < 3; ++i)
    {
        KovraProcessor processor;
        EXPECT_EQ (processor.getName(), "Kovra FM-1");
        EXPECT_EQ (processor.synthesiser.getNumVoices(), 46);
        EXPECT_EQ (processor.synthesiser.getNumSounds(), 1);
        // Construction picks a seed above 1 and applies it once, so the change counter and the
        // applied count both stand at 1.
        EXPECT_GT (processor.projectSeed.load(), 1u);
        EXPECT_EQ (processor.projectSeedChanges.load(), 1);
        EXPECT_EQ (processor.seedChangesApplied, 1);
        EXPECT_EQ (processor.getTotalNumInputChannels(), 4);
        EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
        EXPECT_TRUE (processor.hasEditor());
        EXPECT_TRUE (processor.acceptsMidi());
        EXPECT_FALSE (processor.producesMidi());
        EXPECT_FALSE (processor.isMidiEffect());
        // Quality is the only parameter MIDI learn refuses to assign.
        EXPECT_EQ (processor.midiLearn.unassignable, juce::StringArray ("quality"));
    }
}

TEST (ProcessorLifecycle, KeyboardIsVisibleOnlyInTheStandaloneApp)
{
    EXPECT_TRUE (makeProcessor (juce::AudioProcessor::wrapperType_Standalone)->keyboardVisible);
    EXPECT_FALSE (makeProcessor (juce::AudioProcessor::wrapperType_VST3)->keyboardVisible);

    // A third processor is needed because the two above are temporaries, destroyed at the end of
    // each statement.
    auto vst3 = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    EXPECT_EQ (vst3->getNumPrograms(), 1);
}

TEST (ProcessorLifecycle, PrepareSetsCoefficientsAndBuffers)
{
    KovraProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    EXPECT_EQ (processor.lfoBuffer.getNumChannels(), 4);
    EXPECT_EQ (processor.followerBuffer.getNumChannels(), 3);
    EXPECT_EQ (processor.controlBuffer.getNumChannels(), 7);
    EXPECT_EQ (processor.controlBuffer.getNumSamples(), 512);
    // The oversampled buffer is sized for the largest factor, 4x, so 4 * 512 = 2048 samples.
    EXPECT_EQ (processor.oversampledOutput.buffer.getNumSamples(), 4 * 512);
    EXPECT_EQ (processor.hostRateBuffer.getNumChannels(), 2);
    EXPECT_EQ (processor.beatPositions.size(), 512u);
    EXPECT_EQ (processor.preparedBlockSize, 512);
    ASSERT_NE (processor.oversamplers[0], nullptr);
    ASSERT_NE (processor.oversamplers[1], nullptr);
    EXPECT_EQ (processor.oversamplers[0]->getOversamplingFactor(), 2u);
    EXPECT_EQ (processor.oversamplers[1]->getOversamplingFactor(), 4u);

    // Follower filters follow the new rate, keeping their 1000 Hz and Q of 1/sqrt(2).
    for (const auto& follower : processor.followers)
    {
        EXPECT_EQ (follower.detector.sampleRate, 48000.0);
        EXPECT_EQ (follower.detector.filter.getCutoffFrequency(), 1000.0f);
        // 0.70710677f is 1/sqrt(2) rounded to float, the Q named in the comment above.
        EXPECT_EQ (follower.detector.filter.getResonance(), 0.70710677f);
    }
}

TEST (ProcessorLifecycle, PrepareTunesTheDcBlockerAndTheControlSmoothingToTheRate)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        KovraProcessor processor;
        processor.prepareToPlay (rate, 512);
        auto* quality = processor.parameterTree.getParameter ("quality");
        quality->setValueNotifyingHost (quality->convertTo0to1 (0.0f));   // 1x: the voices render into the output

        // A 5 Hz sine written where the voices render, through the whole
        // callback: the DC blocker is a first-order high-pass with its corner
        // at 5 Hz, so it passes the sine 3.01 dB down and 45 degrees ahead.
        constexpr double frequency = 5.0;
        const auto twoPi = juce::MathConstants<double>::twoPi;
        juce::int64 blockStart = 0;
        // The hook runs after each rendered span and overwrites channels 0 and 1 with the sine, so
        // everything after the voices, including the DC blocker, sees it. Using the absolute
        // sample index blockStart + i keeps the phase continuous across blocks.
        processor.afterSpanRenderForTest = [&] (juce::AudioBuffer<float>& target, int start, int length, int)
        {
            for (int i = start; i < start + length; ++i)
                for (int c = 0; c < 2; ++c)
                    target.setSample (c, i, (float) (0.5 * std::sin (twoPi * frequency * (double) (blockStart + i) / rate)));
        };

        // One second to settle and one second measured; at 5 Hz one second holds exactly five
        // cycles, so the sin and cos correlation sums have no cross terms left over.
        const auto settled = (juce::int64) rate, measured = (juce::int64) rate;   // five whole cycles measured
        juce::AudioBuffer<float> buffer (4, 512);
        juce::MidiBuffer midi;
        double s = 0.0, c = 0.0;
        // The loop runs whole 512-sample blocks until two seconds are covered: at 48000 Hz that is
        // 96000 / 512 = 187.5, so 188 blocks, and the samples past the measured window are skipped
        // below.
        for (; blockStart < settled + measured; blockStart += 512)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            for (int i = 0; i < 512; ++i)
            {
                const auto t = blockStart + i;
                if (t < settled || t >= settled + measured)
                    continue;
                const auto phase = twoPi * frequency * (double) t / rate;
                // For an output A sin(phase + p), summing out * sin gives about (N/2) A cos p and
                // out * cos gives about (N/2) A sin p.
                s += buffer.getSample (0, i) * std::sin (phase);
                c += buffer.getSample (0, i) * std::cos (phase);
            }
        }
        // Clears the hook so the processor keeps no lambda holding references to this iteration's
        // locals.
        processor.afterSpanRenderForTest = nullptr;

        // 2/N times the length of (s, c) recovers the output amplitude A; dividing by the input's
        // 0.5 gives the gain, and -3.0103 dB is a gain of 1/sqrt(2).
        const auto gain = 2.0 / (double) measured * std::sqrt (s * s + c * c) / 0.5;
        // atan2(c, s) recovers the phase p; a first-order high-pass leads by exactly 45 degrees at
        // its corner.
        const auto lead = juce::radiansToDegrees (std::atan2 (c, s));
        EXPECT_NEAR (juce::Decibels::gainToDecibels (gain), -3.0103, 0.05);
        EXPECT_NEAR (lead, 45.0, 0.5);

        // The performance controls' one-pole smoother, y += (x - y) c, stepped
        // with the coefficient prepared for the rate: its time constant is
        // 20 ms, so a step gets 1 - 1/e of the way in 0.02 s.
        float y = 0.0f;
        int samples = 0;
        // Steps until y reaches 1 - 1/e, about 0.632, capped at ten seconds of samples so a zero
        // coefficient cannot loop forever; at 48000 Hz a 20 ms constant means about 960 steps.
        while (y < 1.0f - std::exp (-1.0f) && samples < 10 * (int) rate)
        {
            y += (1.0f - y) * processor.controlSmoothing;
            ++samples;
        }
        EXPECT_NEAR (samples, 0.02 * rate, 1.0);
    }
}

TEST (ProcessorLifecycle, PreparingAgainRebuildsOversamplersAndRestartsLfos)
{
    KovraProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    // Recorded so the draw after preparing again can be compared with the first one.
    const auto heldAfterFirst = processor.globalLfos[0].held;

    // Leave sound in the 4x filters, then prepare again: fresh filters give
    // silence for silence.
    juce::AudioBuffer<float> loud (2, 256);
    for (int i = 0; i < 256; ++i)
        loud.setSample (0, i, 1.0f), loud.setSample (1, i, -1.0f);
    juce::dsp::AudioBlock<float> loudBlock (loud);
    // Full-scale samples of opposite sign on the two channels go through the 4x upsampler, leaving
    // energy in its filter state.
    processor.oversamplers[1]->processSamplesUp (loudBlock);

    // Moved off zero so a restart of the LFO is visible.
    processor.globalLfos[0].phase = 0.5;
    processor.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> quiet (2, 256);
    quiet.clear();
    juce::dsp::AudioBlock<float> quietBlock (quiet);
    // Exact zeros come out only if the second prepareToPlay replaced the filters that still held
    // the loud signal.
    auto up = processor.oversamplers[1]->processSamplesUp (quietBlock);
    for (size_t ch = 0; ch < up.getNumChannels(); ++ch)
        for (size_t i = 0; i < up.getNumSamples(); ++i)
            ASSERT_EQ (up.getSample ((int) ch, (int) i), 0.0f);
    EXPECT_EQ (processor.globalLfos[0].phase, 0.0);
    // The seed is applied again, so the unseeded draw repeats.
    EXPECT_EQ (processor.globalLfos[0].held, heldAfterFirst);
}

TEST (ProcessorLifecycle, SeveralResetRequestsCauseOneReset)
{
    KovraProcessor processor;
    processor.prepareToPlay (48000.0, 64);

    // reset only raises a flag; two calls leave a single pending request, which the next
    // processBlock consumes.
    processor.reset();
    processor.reset();
    EXPECT_TRUE (processor.resetRequested.load());

    juce::AudioBuffer<float> buffer (4, 64);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_FALSE (processor.resetRequested.load());
}

TEST (ProcessorLifecycle, SeedGivesEveryVoiceAndLfoItsOwnRepeatableStream)
{
    // Three processors: two on one seed, one on the next.
    KovraProcessor processors[3];
    const auto seed = processors[0].projectSeed.load();
    for (int i = 1; i < 3; ++i)
    {
        // Processor 1 gets the same seed as processor 0 (i - 1 = 0) and processor 2 the next one;
        // usableSeed keeps each at 1 or above.
        processors[i].projectSeed.store (KovraProcessor::usableSeed (seed + (uint32_t) (i - 1)));
        // The change count is bumped alongside the new seed, as the seed tests' useSeed does,
        // before the seed is applied.
        ++processors[i].projectSeedChanges;
        processors[i].applyProjectSeed();
    }

    // The first draws of every unseeded generator: an operator LFO's of each
    // voice, and the global LFOs'.
    using Draws = std::vector<float>;
    // The Lfo is taken by value, so drawing four values advances only a copy and leaves the
    // processor's generators where they were.
    const auto drawsOf = [] (Lfo lfo)
    {
        Draws draws;
        for (int n = 0; n < 4; ++n)
            draws.push_back (lfo.nextDraw());
        return draws;
    };

    std::vector<Draws> streams[3];
    for (int i = 0; i < 3; ++i)
    {
        auto& processor = processors[i];
        const auto* first = dynamic_cast<FMVoice*> (processor.synthesiser.getVoice (0));
        for (int v = 0; v < processor.synthesiser.getNumVoices(); ++v)
        {
            auto* voice = dynamic_cast<FMVoice*> (processor.synthesiser.getVoice (v));
            ASSERT_NE (voice, nullptr);
            EXPECT_TRUE (voice->spreadSlot == &processor.spreadCounter) << "voice " << v << " counts on its processor";
            EXPECT_EQ (voice->voiceSeed, first->voiceSeed) << "every voice hashes song positions alike";
            for (const auto& op : voice->operators)
                streams[i].push_back (drawsOf (op.lfo));
        }
        for (const auto& lfo : processor.globalLfos)
            streams[i].push_back (drawsOf (lfo));
    }

    // 46 voices with 7 operators each, plus 4 global LFOs, gives 326 streams.
    ASSERT_EQ (streams[0].size(), 46u * 7u + 4u);
    EXPECT_EQ (streams[1], streams[0]) << "the same seed gives the same draws";
    for (size_t k = 0; k < streams[0].size(); ++k)
        EXPECT_NE (streams[2][k], streams[0][k]) << "a different seed gives different draws, generator " << k;

    auto sorted = streams[0];
    std::sort (sorted.begin(), sorted.end());
    // Sorting the streams lexicographically puts any two equal ones side by side, so adjacent_find
    // finding nothing means all 326 differ.
    EXPECT_TRUE (std::adjacent_find (sorted.begin(), sorted.end()) == sorted.end()) << "no two generators draw alike";

    const auto voiceSeedOf = [] (KovraProcessor& p) { return dynamic_cast<FMVoice*> (p.synthesiser.getVoice (0))->voiceSeed; };
    EXPECT_EQ (voiceSeedOf (processors[1]), voiceSeedOf (processors[0]));
    EXPECT_NE (voiceSeedOf (processors[2]), voiceSeedOf (processors[0]));
}

TEST (ProcessorLifecycle, CreatesItsEditor)
{
    KovraProcessor processor;
    // createEditor hands back an owning raw pointer, so it is wrapped at once.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (dynamic_cast<KovraEditor*> (editor.get()), nullptr);
    EXPECT_GT (editor->getWidth(), 0);
    EXPECT_GT (editor->getHeight(), 0);
    editor.reset();   // the host deletes the editor before the processor
}

TEST (ProcessorLifecycle, CachedParametersAllExist)
{
    KovraProcessor processor;

    for (const auto& follower : processor.followers)
    {
        EXPECT_NE (follower.sourceParameter, nullptr);
        EXPECT_NE (follower.releaseParameter, nullptr);
    }

    for (const auto& lfo : processor.lfoParameters)
        for (auto* raw : lfo)
            EXPECT_NE (raw, nullptr);

    for (const auto& op : processor.tailPointers)
        for (auto* raw : op)
            EXPECT_NE (raw, nullptr);

    for (auto* raw : processor.controlParameters)
        EXPECT_NE (raw, nullptr);

    EXPECT_NE (processor.algorithmParameter, nullptr);
    EXPECT_NE (processor.qualityParameter, nullptr);
    EXPECT_NE (processor.mpeParameter, nullptr);

    // Only the 32 per-note-source pairs against a global LFO's rate lack a depth.
    int missing = 0;
    // Each null entry of the depth table is a source/destination pair without a depth parameter;
    // exactly 32 are expected.
    for (const auto& row : processor.modMatrix.depth)
        for (auto* depth : row)
            missing += depth == nullptr ? 1 : 0;
    EXPECT_EQ (missing, 32);
}

TEST (ProcessorLifecycle, StateRootTagIsMatchedIgnoringCase)
{
    // Hosts hand back what they stored; a root that differs only in letter case
    // is still this instrument's state, another root is not.
    const auto stateWithRoot = [] (const char* root, float gain)
    {
        // A root element with one PARAM child setting gain, wrapped by copyXmlToBinary in the
        // framework's binary state format.
        juce::XmlElement xml (root);
        auto* param = xml.createNewChildElement ("PARAM");
        param->setAttribute ("id", "gain");
        param->setAttribute ("value", (double) gain);

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        return block;
    };

    KovraProcessor processor;
    auto* gain = processor.parameterTree.getParameter ("gain");
    const auto before = gain->getValue();

    // A root tag of another name is rejected, so gain keeps its earlier value.
    const auto foreign = stateWithRoot ("KovraPreset", -30.0f);
    processor.setStateInformation (foreign.getData(), (int) foreign.getSize());
    EXPECT_EQ (gain->getValue(), before);

    const auto lowerCase = stateWithRoot ("kovrafm1", -30.0f);
    processor.setStateInformation (lowerCase.getData(), (int) lowerCase.getSize());
    // Gain is compared in normalised form; -30 is converted the same way the state load converts
    // it.
    EXPECT_EQ (gain->getValue(), gain->convertTo0to1 (-30.0f));
    EXPECT_NE (gain->getValue(), before);
}
