// Rendered voices measured through the processor's audio callback: pitch,
// level, band limiting, sync corrections, envelopes, the end of notes, the
// steal fade and the output's health.

#include <gtest/gtest.h>
#include "ToneProcessor.h"
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>

namespace
{
    using namespace tones;

    float tableAmplitude (const char* name, int frame)
    {
        const auto& table = dv::wavetable::getWavetables()[(size_t) tableIndex (name)];
        const float* row = table.getRow (frame, 0);
        float p = 0.0f;
        for (int k = 0; k < dv::wavetable::Wavetable::cycleLength; ++k)
            p = std::max (p, std::abs (row[k]));
        return p;
    }
}

TEST (VoiceRendering, SineCarrierPlaysA4AtEveryRateAndOversampling)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const int quality : { 0, 1, 2 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, quality " + juce::String (quality));
            ToneProcessor p (rate, quality);
            p.set ("algorithm", (float) additive);
            p.setOp (1, "level", 1.0f);

            const auto out = p.render ((int) (rate * 0.6), 69);
            EXPECT_NEAR (zeroCrossingFrequency (out[0], (size_t) (rate * 0.05), rate), 440.0, 0.01);
        }
    }
}

TEST (VoiceRendering, NotesAndRatiosFollowEqualTemperament)
{
    struct Case { int note; float ratio; float fine; bool fixed; float freq; double expected; };
    const Case cases[] {
        { 60, 1.0f,  0.0f,   false, 0.0f,    261.6255653005986 },
        { 81, 2.0f,  0.0f,   false, 0.0f,    1760.0 },
        { 57, 0.5f,  0.0f,   false, 0.0f,    110.0 },
        { 69, 1.0f,  100.0f, false, 0.0f,    466.1637615180899 },
        { 69, 3.0f,  -50.0f, false, 0.0f,    1320.0 * 0.9715319411536059 },
        { 30, 1.0f,  0.0f,   true,  1000.0f, 1000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("note " + juce::String (c.note) + " ratio " + juce::String (c.ratio));
        ToneProcessor p;
        p.set ("algorithm", (float) additive);
        p.setOp (1, "level", 1.0f);
        p.setOp (1, "ratio", c.ratio);
        p.setOp (1, "fine", c.fine);
        p.setOp (1, "fixed", c.fixed ? 1.0f : 0.0f);
        if (c.fixed)
            p.setOp (1, "freq", c.freq);

        const auto out = p.render (30000, c.note);
        EXPECT_NEAR (zeroCrossingFrequency (out[0], 2400, 48000.0), c.expected, c.expected * 2e-5);
    }
}

TEST (VoiceRendering, CarriersShareTheOutputAndUnisonKeepsThePower)
{
    const auto sine = tableAmplitude ("Basic", 0);
    ASSERT_GT (sine, 0.1f);

    struct Case { const char* name; int algorithm; std::vector<int> sounding; int unison; float expected; };
    const Case cases[] {
        { "one carrier",                stack,       { 1 },        1, sine },
        { "three carriers, each a third", threeStacks, { 1, 4, 6 }, 1, sine },
        { "one of seven carriers",      additive,    { 1 },        1, sine / 7.0f },
        { "unison 2",                   stack,       { 1 },        2, sine * std::sqrt (2.0f) },
        { "unison 4",                   stack,       { 1 },        4, sine * 2.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ToneProcessor p;
        p.set ("algorithm", (float) c.algorithm);
        p.set ("unison", (float) (c.unison - 1));
        p.set ("unisonDetune", 0.0f);
        p.set ("unisonWidth", 0.0f);
        for (auto n : c.sounding)
        {
            p.setOp (n, "level", 1.0f);
            p.setOp (n, "ratio", 1.0f);
        }

        const auto out = p.render (9600, 69);
        EXPECT_NEAR (peak (out[0], 4800), c.expected, 2e-3f * c.expected);
        EXPECT_NEAR (peak (out[1], 4800), c.expected, 2e-3f * c.expected);
    }
}

namespace
{
    /** Magnitudes (dB relative to the largest) of a Blackman-Harris windowed
        FFT of 32768 samples of x from `from`. */
    std::vector<double> spectrumDb (const std::vector<float>& x, size_t from)
    {
        constexpr int order = 15, size = 1 << order;
        juce::dsp::FFT fft (order);
        std::vector<float> data ((size_t) size * 2, 0.0f);
        for (int i = 0; i < size; ++i)
        {
            const double t = 2.0 * juce::MathConstants<double>::pi * i / (size - 1);
            const double w = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t);
            data[(size_t) i] = (float) (x[from + (size_t) i] * w);
        }
        fft.performFrequencyOnlyForwardTransform (data.data());

        std::vector<double> db ((size_t) size / 2);
        double top = 1e-30;
        for (size_t k = 0; k < db.size(); ++k)
            top = std::max (top, (double) data[k]);
        for (size_t k = 0; k < db.size(); ++k)
            db[k] = 20.0 * std::log10 (std::max ((double) data[k], 1e-30) / top);
        return db;
    }

    /** The strongest line (dB) and the summed power (dB, relative to the
        whole) away from the harmonics of f0, skipping DC. */
    std::pair<double, double> nonHarmonic (const std::vector<double>& db, double f0, double rate)
    {
        const double binWidth = rate / (2.0 * (double) db.size());
        constexpr int guard = 8;
        double worst = -400.0, outside = 0.0, total = 0.0;
        for (size_t k = guard; k < db.size(); ++k)
        {
            const double f = (double) k * binWidth;
            const double h = std::round (f / f0);
            const double power = std::pow (10.0, db[k] / 10.0);
            total += power;
            if (std::abs (f - h * f0) > guard * binWidth)
            {
                worst = std::max (worst, db[k]);
                outside += power;
            }
        }
        return { worst, 10.0 * std::log10 (std::max (outside, 1e-300) / total) };
    }
}

TEST (VoiceRendering, HighSawHasNoAliasedLines)
{
    ToneProcessor p;
    p.set ("algorithm", (float) additive);
    p.setOp (1, "level", 1.0f);
    p.setOp (1, "position", 1.0f);   // the saw frame of "Basic"

    const auto out = p.render (4800 + 32768, 96);
    const auto [worst, power] = nonHarmonic (spectrumDb (out[0], 4800), 440.0 * std::pow (2.0, 27.0 / 12.0), 48000.0);
    EXPECT_LT (worst, -80.0);
    EXPECT_LT (power, -80.0);
}

TEST (VoiceRendering, SyncCorrectionsLowerTheAliasing)
{
    for (const int sync : { 1, 2 })
    {
        double aliasing[2] {};
        for (const bool corrected : { false, true })
        {
            ToneProcessor p;
            p.set ("algorithm", (float) additive);
            p.setOp (1, "level", 1.0f);
            p.setOp (1, "ratio", 2.37f);
            p.setOp (1, "sync", (float) sync);

            p.render (1, 84);
            for (int v = 0; v < p.harness.processor.synthesiser.getNumVoices(); ++v)
                voiceOf (p, v).operators[0].oscillator.correctSync = corrected;

            const auto out = p.render (4800 + 32768);
            // Soft sync turns the slave back at every master cycle: it repeats every two.
            const double master = 440.0 * std::pow (2.0, 15.0 / 12.0);
            aliasing[corrected ? 1 : 0] = nonHarmonic (spectrumDb (out[0], 4800), sync == 1 ? master : master / 2.0, 48000.0).second;

        }
        SCOPED_TRACE (sync == 1 ? "hard" : "soft");
        EXPECT_LT (aliasing[1], aliasing[0] - 6.0) << "off " << aliasing[0] << " dB, on " << aliasing[1] << " dB";
    }
}

TEST (VoiceRendering, EveryEnvelopeKindEndsItsVoiceAfterTheRelease)
{
    struct Case { const char* name; std::vector<std::pair<const char*, float>> settings; };
    const Case cases[] {
        { "linear ADSR",          {} },
        { "curved ADSR",          { { "envCurve", 0.5f } } },
        { "slow-start attack",    { { "attackCurve", -0.5f } } },
        { "trapezoid",            { { "envMode", 1.0f }, { "decay", 0.02f }, { "hold", 0.01f }, { "off", 0.01f } } },
        { "half gate",            { { "envAmount", 0.5f } } },
        { "no sustain, gate",     { { "envAmount", 0.2f }, { "sustain", 0.0f }, { "decay", 0.01f } } },
    };

    for (const auto& c : cases)
    {
        for (const int quality : { 0, 2 })
        {
            SCOPED_TRACE (juce::String (c.name) + ", quality " + juce::String (quality));
            ToneProcessor p (48000.0, quality);
            p.set ("algorithm", (float) threeStacks);
            for (int n = 1; n <= 7; ++n)
            {
                p.setOp (n, "level", 0.5f);
                for (const auto& [field, value] : c.settings)
                    p.setOp (n, field, value);
            }

            p.render (4800, 60);
            EXPECT_EQ (p.activeVoices(), 1);
            p.noteOff (60);
            const auto out = p.render (9600);
            EXPECT_EQ (p.activeVoices(), 0);
            EXPECT_LT (peak (out[0], 4800), 1e-3f);
        }
    }
}

TEST (VoiceRendering, EnvelopeTimesEndToEnd)
{
    struct Case { const char* name; int note; float keyRate; int samples; float expected; };
    const Case cases[] {
        { "half the attack",            60, 0.0f, 240, 0.5f },
        { "whole attack",               60, 0.0f, 480, 1.0f },
        { "keyRate 1 an octave up",     72, 1.0f, 240, 1.0f },
        { "keyRate 1 an octave down",   48, 1.0f, 480, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ToneProcessor p;
        p.setOp (1, "level", 1.0f);
        p.setOp (1, "attack", 0.01f);
        p.setOp (1, "keyRate", c.keyRate);
        p.harness.preparedSize = c.samples;
        p.render (c.samples, c.note);
        auto* voice = soundingVoice (p);
        ASSERT_NE (voice, nullptr);
        EXPECT_NEAR (voice->operators[0].envelopeOutput, c.expected, 1e-4f);
    }

    // A linear release of 0.1 s frees the voice 4800 samples after the note-off.
    ToneProcessor p;
    p.setOp (1, "level", 1.0f);
    p.setOp (1, "release", 0.1f);
    p.render (960, 69);
    p.noteOff (69);
    p.render (4790);
    EXPECT_EQ (p.activeVoices(), 1);
    p.render (20);
    EXPECT_EQ (p.activeVoices(), 0);

    // Half the envelope over a silent sustain leaves half the level.
    ToneProcessor half;
    half.set ("algorithm", (float) stack);
    half.setOp (1, "level", 1.0f);
    half.setOp (1, "envAmount", 0.5f);
    half.setOp (1, "sustain", 0.0f);
    half.setOp (1, "decay", 0.01f);
    const auto out = half.render (9600, 69);
    EXPECT_NEAR (peak (out[0], 4800), 0.5f * tableAmplitude ("Basic", 0), 2e-3f);
}

TEST (VoiceRendering, StolenVoiceFadesInAStraightLineAndIsFreed)
{
    // Two identical processors; one steals a voice for a 24th note.
    ToneProcessor stealing, reference;
    for (auto* p : { &stealing, &reference })
    {
        p->setOp (1, "level", 1.0f);
        juce::MidiBuffer notes;
        for (int n = 0; n < 23; ++n)
            notes.addEvent (juce::MidiMessage::noteOn (1, 40 + n, (juce::uint8) 127), 0);
        p->harness.run (512, notes);
    }

    std::vector<juce::int64> before;
    for (int v = 0; v < 46; ++v)
        before.push_back (voiceOf (stealing, v).isVoiceActive() ? voiceOf (stealing, v).scopeWritten : -1);

    juce::MidiBuffer extra;
    extra.addEvent (juce::MidiMessage::noteOn (1, 80, (juce::uint8) 127), 0);
    stealing.harness.run (512, extra);
    reference.harness.run (512);

    int freed = 0;
    for (int v = 0; v < 46; ++v)
    {
        auto& faded = voiceOf (stealing, v);
        if (before[(size_t) v] < 0 || faded.isVoiceActive())
            continue;

        ++freed;
        auto& twin = voiceOf (reference, v);
        const int length = (int) (faded.scopeWritten - before[(size_t) v]);
        EXPECT_EQ (length, 192) << "4 ms at 48 kHz";
        for (int n = 0; n < length; ++n)
        {
            const auto slot = (size_t) ((before[(size_t) v] + n) & 8191);
            const float fade = (float) (length - 1 - n) / (float) length;
            ASSERT_NEAR (faded.scopeRing[slot], twin.scopeRing[slot] * fade, 1e-6f) << "sample " << n;
        }
    }
    EXPECT_EQ (freed, 1);
}

TEST (VoiceRendering, MonoBufferTakesTheMeanOfBothSides)
{
    ToneProcessor stereo, mono;
    std::array<juce::AudioBuffer<float>, 2> buffers { juce::AudioBuffer<float> (2, 2048), juce::AudioBuffer<float> (1, 2048) };
    ToneProcessor* processors[] { &stereo, &mono };
    for (size_t k = 0; k < 2; ++k)
    {
        auto& p = *processors[k];
        p.setOp (1, "level", 1.0f);
        p.setOp (1, "pan", 0.6f);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127), 0);
        buffers[k].clear();
        p.harness.processor.synthesiser.renderNextBlock (buffers[k], midi, 0, 2048);
    }

    EXPECT_GT (buffers[0].getMagnitude (1, 0, 2048), 2.0f * buffers[0].getMagnitude (0, 0, 2048)) << "panned right";
    for (int i = 0; i < 2048; ++i)
        ASSERT_FLOAT_EQ (buffers[1].getSample (0, i), 0.5f * (buffers[0].getSample (0, i) + buffers[0].getSample (1, i))) << i;
}

TEST (VoiceRendering, EveryAlgorithmStaysFiniteAtFullFeedbackAndDepth)
{
    for (int quality = 0; quality < 3; ++quality)
    {
        for (int algorithm = 0; algorithm < 12; ++algorithm)
        {
            SCOPED_TRACE ("algorithm " + juce::String (algorithm + 1) + ", quality " + juce::String (quality));
            ToneProcessor p (48000.0, quality);
            p.set ("algorithm", (float) algorithm);
            p.set ("feedback", 1.0f);
            p.set ("fmDepth", 2.0f);
            for (int n = 1; n <= 7; ++n)
            {
                p.setOp (n, "level", 1.0f);
                p.setOp (n, "wave", (float) tableIndex ("Fold"));
                p.setOp (n, "position", 0.5f);
                if (n < 7)
                {
                    p.setOp (n, "feedback", 1.0f);
                    p.setOp (n, "sync", (float) (n % 3));
                }
            }

            // The buffer the voices render into (the oversampled one at 2x and
            // 4x), before the way down to the host rate could hide anything.
            int badRendered = 0, renderedSamples = 0, factor = 0;
            float renderedPeak = 0.0f;
            p.harness.processor.afterSpanRenderForTest = [&] (juce::AudioBuffer<float>& rendered, int start, int length, int spanFactor)
            {
                factor = spanFactor;
                for (int c = 0; c < 2; ++c)
                {
                    const float* x = rendered.getReadPointer (c);
                    for (int i = start * spanFactor; i < (start + length) * spanFactor; ++i)
                    {
                        badRendered += (! std::isfinite (x[i]) || (x[i] != 0.0f && std::abs (x[i]) < FLT_MIN)) ? 1 : 0;
                        renderedPeak = std::max (renderedPeak, std::abs (x[i]));
                    }
                }
                renderedSamples += length * spanFactor;
            };

            const auto out = p.render (4096, 100);
            int bad = 0;
            for (const auto& channel : out)
                for (auto x : channel)
                    bad += (! std::isfinite (x) || (x != 0.0f && std::abs (x) < FLT_MIN)) ? 1 : 0;
            EXPECT_EQ (bad, 0);
            EXPECT_GT (peak (out[0], 0), 0.01f);

            EXPECT_EQ (factor, 1 << quality);
            EXPECT_EQ (renderedSamples, 4096 * factor);
            EXPECT_EQ (badRendered, 0);
            EXPECT_GT (renderedPeak, 0.01f);
        }
    }
}

TEST (VoiceRendering, OperatorsAboveTheRateKeepTheirPhaseInOneCycle)
{
    // Ratio 16 on the top note moves op 7 by about four cycles a sample at 1x
    // (and still beyond one at 4x): it cannot take the steps that assume less
    // than a cycle, and must still come back into its cycle every step.
    for (int quality = 0; quality < 3; ++quality)
    {
        SCOPED_TRACE ("quality " + juce::String (quality));
        ToneProcessor p (48000.0, quality);
        p.setOp (7, "ratio", 16.0f);
        p.setOp (7, "level", 1.0f);
        p.setOp (6, "ratio", 16.0f);
        // Checked after each chunk's worth of samples: a chunk that took the
        // wrong steps would leave the phase beyond the cycle, and the next
        // would only hide it.
        for (int chunk = 0; chunk < 6; ++chunk)
        {
            const auto out = p.render (128, chunk == 0 ? 127 : -1);
            for (const auto& channel : out)
                for (auto x : channel)
                    ASSERT_TRUE (std::isfinite (x));

            auto* voice = soundingVoice (p);
            ASSERT_NE (voice, nullptr);
            for (size_t k = 0; k < voice->operators.size(); ++k)
            {
                const auto phase = voice->operators[k].oscillator.getPhase();
                EXPECT_TRUE (phase >= 0.0 && phase < 1.0) << "op " << k + 1 << " after chunk " << chunk << ": " << phase;
            }
        }
    }
}

TEST (VoiceRendering, FmDepthBroughtToZeroLeavesThePlainCarrier)
{
    // With the FM depth at 0 nothing moves the carrier's phase, so once the
    // depth has come down from 2, a chord sounds, bit for bit, as one played
    // at depth 0 throughout: what was worked out for the old depth is not read again.
    ToneProcessor moved (48000.0, 0), still (48000.0, 0);
    moved.set ("fmDepth", 2.0f);
    still.set ("fmDepth", 0.0f);
    for (auto* p : { &moved, &still })
    {
        p->set ("feedback", 0.5f);
        for (int n = 1; n <= 7; ++n)
            p->setOp (n, "level", 0.8f);
        juce::MidiBuffer chord;
        for (int v = 0; v < 6; ++v)
            chord.addEvent (juce::MidiMessage::noteOn (1, 48 + 5 * v, (juce::uint8) 100), 0);
        p->harness.run (p->harness.preparedSize, chord);
    }

    // What the voices render, before the output's filters (which remember the
    // louder start) could hide or add anything.
    const auto rendered = [] (ToneProcessor& p)
    {
        auto out = std::make_shared<std::vector<float>>();
        p.harness.processor.afterSpanRenderForTest = [out] (juce::AudioBuffer<float>& buffer, int start, int length, int factor)
        {
            const float* left = buffer.getReadPointer (0, start * factor);
            out->insert (out->end(), left, left + length * factor);
        };
        p.render (24000);
        return *out;
    };
    moved.set ("fmDepth", 0.0f);
    const auto a = rendered (moved);
    const auto b = rendered (still);
    ASSERT_EQ (a.size(), b.size());
    for (size_t i = 16000; i < a.size(); ++i)
        ASSERT_EQ (a[i], b[i]) << "sample " << i;
    EXPECT_GT (peak (b, 16000), 0.01f);
}

namespace
{
    constexpr int velocitySlot = 7, joystickXSlot = 10, joystickYSlot = 11, releaseVelocitySlot = 16;

    /** Puts a depth where the matrix keeps it: the depth parameter, and the
        per-voice sums and source bound that the matrix folds it into. */
    void addVoiceDepth (ToneProcessor& p, const char* source, const char* destination, int slot, float depth)
    {
        p.set (juce::String ("mod_") + source + "_" + destination, depth);
        auto& matrix = p.harness.processor.modMatrix;
        if (juce::String (destination) == "volume")
            matrix.voiceSums.volume[slot] = depth;
        else
            matrix.voiceSums.pitch[0][slot] = depth;
        matrix.voiceSourceCount = std::max (matrix.voiceSourceCount, (uint64_t) slot + 1);
    }

    /** Share of power (dB) away from the harmonics of the saw frame of
        "Basic" played by a copy of an oscillator at a frequency. */
    double sawAliasing (OperatorOscillator osc, double frequency, double rate)
    {
        const double increment = frequency / rate * osc.getPitchScale();
        std::vector<float> out (4800 + 32768);
        for (auto& x : out)
            x = (float) osc.step (0.0, 0.0f, 1.0f, increment, 1.0f, 1.0f, 1.0f, OperatorOscillator::syncOff, nullptr);
        return nonHarmonic (spectrumDb (out, 4800), frequency * osc.getPitchScale(), rate).second;
    }
}

TEST (VoiceRendering, NegativeJoystickPitchDepthStillBoundsTheBandLimitedCopy)
{
    // The joystick swings from -1 to 1: a pitch depth of -1 at the stick's -1
    // raises the pitch as far as +1 at +1 (24 semitones per unit of depth), so
    // the copy of the table chosen for the block must allow for either sign.
    // Velocity only runs from 0 to 1: its negative depths only lower the pitch.
    // The depths are put into the matrix's sums directly, as the matrix folds
    // them, and the test reads the bound the voice takes at its block start.
    struct Case { const char* name; const char* source; int slot; float depth; const char* stick; float stickAt; double semitones; };
    const Case cases[] {
        { "no depth",                     nullptr, 0,             0.0f,  nullptr, 0.0f,  0.0 },
        { "joystick X +1, stick at +1",   "joyx",  joystickXSlot, 1.0f,  "joyX",  1.0f,  24.0 },
        { "joystick X -1, stick at -1",   "joyx",  joystickXSlot, -1.0f, "joyX",  -1.0f, 24.0 },
        { "joystick Y -1, stick at -1",   "joyy",  joystickYSlot, -1.0f, "joyY",  -1.0f, 24.0 },
        { "joystick Y -0.5, stick at -1", "joyy",  joystickYSlot, -0.5f, "joyY",  -1.0f, 12.0 },
        { "velocity -1 only lowers",      "vel",   velocitySlot,  -1.0f, nullptr, 0.0f,  0.0 },
        { "velocity +1",                  "vel",   velocitySlot,  1.0f,  nullptr, 0.0f,  24.0 },
    };

    constexpr double rate = 48000.0;
    const auto& basic = dv::wavetable::getWavetables()[(size_t) tableIndex ("Basic")];
    double unmodulatedPeak = 0.0;
    int unmodulatedLevel = -1;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ToneProcessor p (rate);
        p.set ("algorithm", (float) additive);
        p.set ("vibOn", 0.0f);
        p.setOp (1, "level", 1.0f);
        p.setOp (1, "position", 1.0f);   // the saw frame
        if (c.source != nullptr)
            addVoiceDepth (p, c.source, "op1pitch", c.slot, c.depth);
        if (c.stick != nullptr)
            p.set (c.stick, c.stickAt);

        p.render (512, 84);
        auto* voice = soundingVoice (p);
        ASSERT_NE (voice, nullptr);
        const auto& osc = voice->operators[0].oscillator;

        if (c.source == nullptr)
        {
            unmodulatedPeak = osc.getPeakFrequency();
            unmodulatedLevel = osc.getMipLevel();
            EXPECT_NEAR (unmodulatedPeak, 440.0 * std::pow (2.0, 15.0 / 12.0), 1e-6);
            continue;
        }

        const double raised = unmodulatedPeak * std::pow (2.0, c.semitones / 12.0);
        EXPECT_NEAR (osc.getPeakFrequency(), raised, raised * 1e-9);
        EXPECT_EQ (osc.getMipLevel(), OperatorOscillator::mipLevelFor (raised * osc.getPitchScale(), rate));

        if (c.semitones == 24.0)
        {
            // The copy chosen holds a saw at the raised pitch free of aliases;
            // the copy for the unraised pitch (a bound that counted only the
            // positive depths) would fold its upper harmonics back down.
            EXPECT_GT (osc.getMipLevel(), unmodulatedLevel);
            EXPECT_LT (sawAliasing (osc, raised, rate), -80.0);

            OperatorOscillator unraised;
            unraised.chooseTable (&basic, unmodulatedPeak, 0.0, rate, 0.0);
            ASSERT_EQ (unraised.getMipLevel(), unmodulatedLevel);
            EXPECT_GT (sawAliasing (unraised, raised, rate), -40.0);
        }
    }
}

TEST (VoiceRendering, ReleaseVelocityStandsReadyWhenADepthStartsReadingIt)
{
    // The release velocity sources ramp from the release whether or not a
    // depth reads them yet. A depth that starts reading them later in the
    // release finds the release velocity at once, just as if it had been set
    // all along. Were the ramps held while no depth reads them, the note
    // would jump back to full level (the held value 1) the moment a depth of
    // release velocity on volume appeared, and fall again over 20 ms.
    ToneProcessor late, throughout;
    for (auto* p : { &late, &throughout })
    {
        p->set ("algorithm", (float) additive);
        p->setOp (1, "level", 1.0f);
        p->setOp (1, "release", 1.0f);
    }
    addVoiceDepth (throughout, "relvel", "volume", releaseVelocitySlot, 1.0f);

    const auto held = late.render (2400, 69);
    throughout.render (2400, 69);
    for (auto* p : { &late, &throughout })
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOff (1, 69, (juce::uint8) 32), 0);
        p->harness.run (1, midi);
        p->render (4800);
    }

    // What the voices render, before the output stage (whose filter state
    // still remembers the louder release of the first note).
    std::array<std::vector<float>, 2> a, b;
    for (auto [p, out] : { std::pair { &late, &a }, std::pair { &throughout, &b } })
        p->harness.processor.afterSpanRenderForTest = [out = out] (juce::AudioBuffer<float>& rendered, int start, int length, int)
        {
            for (int c = 0; c < 2; ++c)
                (*out)[(size_t) c].insert ((*out)[(size_t) c].end(), rendered.getReadPointer (c, start),
                                           rendered.getReadPointer (c, start) + length);
        };

    addVoiceDepth (late, "relvel", "volume", releaseVelocitySlot, 1.0f);
    late.render (2400);
    throughout.render (2400);

    // Scaled by the release velocity (32/127), under the envelope's release.
    const auto fullLevel = peak (held[0], 1200);
    ASSERT_EQ (b[0].size(), 2400u);
    EXPECT_GT (peak (b[0], 0), 0.8f * 32.0f / 127.0f * fullLevel);
    EXPECT_LT (peak (b[0], 0), 32.0f / 127.0f * fullLevel);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < b[c].size(); ++i)
            ASSERT_EQ (a[c][i], b[c][i]) << "channel " << c << " sample " << i;
}

// The synthesiser renders its voices a few at a time, side by side: every
// sample, at the host and the oversampled rate, must be the one the voices
// give rendered one after the other. Seven notes make a group of four and one
// of three; they start and end at different samples, so that the voices'
// chunks fall differently (with envelope stages under modulation a voice's
// chunks follow its own note), and some end inside a chunk while the rest of
// their group goes on. The global LFOs move pitch and level: a group hears
// them alike unless a depth moves their amounts per voice.
TEST (VoiceRendering, VoicesRenderedTogetherGiveTheBitsOfOneAtATime)
{
    struct Case { int quality, block; bool stagesModulated; int sync; bool lfos, amountsModulated; };
    const Case cases[] {
        { 0, 512, false, 0, true,  false },
        { 2, 300, true,  0, true,  true },
        { 1, 97,  true,  1, false, false },   // operator 6 synced to 7: operator 7 gives wraps and runs alone
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("quality " + juce::String (c.quality) + ", block " + juce::String (c.block));
        const auto render = [&c] (bool together)
        {
            ToneProcessor p (48000.0, c.quality, c.block);
            p.harness.processor.synthesiser.renderTogether = together;
            p.set ("feedback", 0.5f);
            for (int n = 1; n <= 7; ++n)
            {
                p.setOp (n, "level", 0.5f);
                p.setOp (n, "ratio", 0.5f + 0.37f * (float) n);
                p.setOp (n, "position", 0.11f * (float) n);
                p.setOp (n, "release", 0.004f * (float) n);
            }
            p.setOp (6, "sync", (float) c.sync);
            if (c.stagesModulated)
                p.set ("mod_lfo1_op3envattack", 0.5f);
            if (c.lfos)
            {
                p.set ("lfo2rate", 7.0f);
                p.set ("mod_lfo2_pitch", 0.01f);
                p.set ("mod_lfo1_op2level", 0.6f);
                p.set ("mod_lfo2_volume", -0.3f);
            }
            if (c.amountsModulated)
                p.set ("mod_vel_lfo2depth", -0.4f);

            std::vector<float> out;
            p.harness.processor.afterSpanRenderForTest = [&out] (juce::AudioBuffer<float>& rendered, int start, int length, int factor)
            {
                for (int ch = 0; ch < rendered.getNumChannels(); ++ch)
                    out.insert (out.end(), rendered.getReadPointer (ch, start * factor), rendered.getReadPointer (ch, start * factor) + (size_t) (length * factor));
            };

            for (int b = 0; b < 60; ++b)
            {
                juce::MidiBuffer midi;
                if (b % 20 == 0)
                    for (int v = 0; v < 7; ++v)
                        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + b / 4 + v * 5, (juce::uint8) 100), (b * 13 + v * 37) % c.block);
                if (b % 20 == 9)
                    for (int v = 0; v < 7; ++v)
                        midi.addEvent (juce::MidiMessage::noteOff (1, 40 + (b - 9) / 4 + v * 5), (v * 53 + 11) % c.block);
                // Operator LFOs that ran on idle through the held notes must
                // stand where they would have alone when they come in.
                if (c.lfos && b == 1)
                    for (int n = 2; n <= 5; ++n)
                        p.setOp (n, "lfoRate", 3.0f + (float) n);
                if (c.lfos && (b == 5 || b == 20))
                    for (int n = 2; n <= 5; ++n)
                        p.setOp (n, "lfoDepth", b == 5 ? 0.2f : 0.0f);
                auto& buffer = p.harness.run (c.block, midi, 2);
                for (int ch = 0; ch < 2; ++ch)
                    out.insert (out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + c.block);
            }
            return out;
        };

        const auto grouped = render (true), single = render (false);
        ASSERT_EQ (grouped.size(), single.size());
        size_t differing = 0;
        float loudest = 0.0f;
        for (size_t i = 0; i < grouped.size(); ++i)
        {
            differing += std::memcmp (&grouped[i], &single[i], sizeof (float)) != 0 ? 1u : 0u;
            loudest = std::max (loudest, std::abs (single[i]));
        }
        EXPECT_EQ (differing, 0u);
        EXPECT_GT (loudest, 0.01f);
    }
}

TEST (VoiceRendering, EachOperatorKeepsItsOwnPitchWhenOthersMoveTheirs)
{
    // Operators whose pitch moves alike share their pitch factors; one whose
    // pitch moves otherwise, or not at all, keeps its own. The joystick at +1
    // raises operator 2 (and in some cases operator 1) by its depths, at 24
    // semitones per unit; one carrier sounds in each case.
    struct Case { const char* name; int sounding; float raise1, raise2; double expected; };
    const Case cases[] {
        { "operator 1 still beside a raised operator 2", 1, 0.0f,  12.0f, 440.0 },
        { "operator 2 raised an octave",                 2, 0.0f,  12.0f, 880.0 },
        { "operator 1 raised a fifth beside operator 2", 1, 7.0f,  12.0f, 440.0 * std::pow (2.0, 7.0 / 12.0) },
        { "operator 2 beside operator 1 raised a fifth", 2, 7.0f,  12.0f, 880.0 },
        { "operators 1 and 2 raised alike",              1, 12.0f, 12.0f, 880.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        constexpr double rate = 48000.0;
        ToneProcessor p (rate);
        p.set ("algorithm", (float) additive);
        p.set ("vibOn", 0.0f);
        p.setOp (c.sounding, "level", 1.0f);
        p.set ("joyX", 1.0f);
        p.set ("mod_joyx_op1pitch", c.raise1 / 24.0f);
        p.set ("mod_joyx_op2pitch", c.raise2 / 24.0f);

        const auto out = p.render ((int) (rate * 0.6), 69);
        // Within two cents: another operator's factors would be off by a fifth or more.
        EXPECT_NEAR (zeroCrossingFrequency (out[0], (size_t) (rate * 0.1), rate), c.expected, c.expected * 1.2e-3);
    }
}
