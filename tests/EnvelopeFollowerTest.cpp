#include <gtest/gtest.h>
#include "ProcessorHarness.h"
#include <cmath>
#include <functional>

namespace
{
    using dv::follower::Detector;
    using dv::follower::Settings;
    using Signal = std::function<float (juce::int64 sample)>;

    constexpr double rate = 48000.0;

    double amplitudeOf (double db)   { return std::pow (10.0, db / 20.0); }

    Signal sine (double db, double frequency = 1000.0, double sampleRate = rate)
    {
        const auto amplitude = amplitudeOf (db);
        return [=] (juce::int64 i)
        {
            return (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency * (double) i / sampleRate));
        };
    }

    Signal constant (float value)   { return [=] (juce::int64) { return value; }; }

    Settings settings (int filter = 0, float frequency = 1000.0f, float gainDb = 0.0f,
                       float attack = 0.005f, float release = 0.15f)
    {
        Settings s;
        s.filter = filter;
        s.frequency = frequency;
        s.gainDb = gainDb;
        s.attack = attack;
        s.release = release;
        return s;
    }

    /** Feeds a detector two channels of a signal (the second at half level)
        in sub-blocks of 256 samples and returns every output. */
    std::vector<float> follow (Detector& detector, const Settings& s, const Signal& signal, int samples,
                               juce::int64 origin = 0)
    {
        std::vector<float> out ((size_t) samples), left (256), right (256);
        for (int done = 0; done < samples;)
        {
            const int n = std::min (256, samples - done);
            for (int i = 0; i < n; ++i)
            {
                left[(size_t) i] = signal (origin + done + i);
                right[(size_t) i] = 0.5f * left[(size_t) i];
            }
            const float* inputs[] { left.data(), right.data() };
            detector.process (inputs, 2, out.data() + done, n, s);
            done += n;
        }
        return out;
    }

    double meanOf (const std::vector<float>& x, size_t from)
    {
        double sum = 0.0;
        for (auto i = from; i < x.size(); ++i)
            sum += x[i];
        return sum / (double) (x.size() - from);
    }

    /** Seconds from the first sample at or beyond a to the first at or beyond b
        (or, for a falling output, at or below). */
    double crossingTime (const std::vector<float>& x, float a, float b, double sampleRate = rate)
    {
        const bool rising = b > a;
        const auto reached = [&] (float v, float level) { return rising ? v >= level : v <= level; };
        const auto first = std::find_if (x.begin(), x.end(), [&] (float v) { return reached (v, a); });
        const auto second = std::find_if (first, x.end(), [&] (float v) { return reached (v, b); });
        return (double) (second - first) / sampleRate;
    }

    /** The filter's gain in dB at frequency f (the band-pass halved), as its
        bilinear form warps the analog prototype: low-pass and high-pass at
        resonance 0.7071, band-pass at 2. */
    double filterGainDb (int type, double f, double cutoff)
    {
        const auto w = std::tan (juce::MathConstants<double>::pi * f / rate) / std::tan (juce::MathConstants<double>::pi * cutoff / rate);
        const auto damping = type == 3 ? 0.5 : 1.0 / 0.7071;
        const auto denominator = std::sqrt ((1.0 - w * w) * (1.0 - w * w) + (damping * w) * (damping * w));
        const auto numerator = type == 1 ? 1.0 : type == 2 ? w * w : 0.5 * w;
        return 20.0 * std::log10 (numerator / denominator);
    }

    /** What a full-scale signal reads after a gain in dB. */
    double reading (double db)   { return juce::jlimit (0.0, 1.0, (db + 60.0) / 60.0); }
}

TEST (EnvelopeFollower, ReadsMinus60To0DecibelsAs0To1)
{
    struct Case { const char* name; Signal signal; Settings settings; double expected; };
    const Case cases[] {
        { "full-scale sine",                      sine (0.0),            settings(),                    1.0 },
        { "sine at -30 dB",                       sine (-30.0),          settings(),                    0.5 },
        { "sine at -60 dB",                       sine (-60.0),          settings(),                    0.0 },
        { "sine at -75 dB",                       sine (-75.0),          settings(),                    0.0 },
        { "+36 dB gain: -90 dB reads -54 dB",     sine (-90.0),          settings (0, 1000.0f, 36.0f),  0.1 },
        { "-24 dB gain: full scale reads -24 dB", sine (0.0),            settings (0, 1000.0f, -24.0f), 0.6 },
        { "band-pass at its cutoff: full scale",  sine (0.0),            settings (3, 1000.0f),         1.0 },
        { "band-pass an octave below the tone",   sine (0.0, 2000.0),    settings (3, 1000.0f),         reading (filterGainDb (3, 2000.0, 1000.0)) },
        { "band-pass an octave above the tone",   sine (0.0, 500.0),     settings (3, 1000.0f),         reading (filterGainDb (3, 500.0, 1000.0)) },
        { "low-pass at the tone",                 sine (0.0),            settings (1, 1000.0f),         reading (filterGainDb (1, 1000.0, 1000.0)) },
        { "low-pass a decade below the tone",     sine (0.0, 10000.0),   settings (1, 1000.0f),         reading (filterGainDb (1, 10000.0, 1000.0)) },
        { "high-pass a decade above the tone",    sine (0.0, 1000.0),    settings (2, 10000.0f),        reading (filterGainDb (2, 1000.0, 10000.0)) },
        { "full-scale DC",                        constant (1.0f),       settings(),                    1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Detector detector;
        detector.prepare (rate);
        const auto out = follow (detector, c.settings, c.signal, (int) (0.6 * rate));

        // The last 100 ms: the peak hold ripples a little between the peaks of the tone.
        EXPECT_NEAR (meanOf (out, out.size() - 4800), c.expected, 0.012);
        EXPECT_EQ (detector.outputLevel.load(), out.back());
        EXPECT_GE (*std::min_element (out.begin(), out.end()), 0.0f);
        EXPECT_LE (*std::max_element (out.begin(), out.end()), 1.0f);
    }
}

TEST (EnvelopeFollower, AttackAndReleaseCoverTheirStepInTheirTime)
{
    // A full-scale step up, then silence: the output covers 10 % to 90 % of
    // the step in the attack time going up and in the release time coming down
    // (the peak hold adds its own fall of at most 20 ms to the release).
    struct Case { float attack, release; };
    const Case cases[] { { 0.005f, 1.0f }, { 0.05f, 2.0f }, { 0.2f, 5.0f }, { 0.0001f, 1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("attack " + std::to_string (c.attack) + " release " + std::to_string (c.release));
        Detector detector;
        detector.prepare (rate);
        const auto s = settings (0, 1000.0f, 0.0f, c.attack, c.release);
        const auto up = follow (detector, s, constant (1.0f), (int) (10.0 * c.attack * rate) + 4800);
        const auto down = follow (detector, s, constant (0.0f), (int) (3.0 * c.release * rate));

        EXPECT_NEAR (crossingTime (up, 0.1f, 0.9f), juce::jmax ((double) c.attack, 1.0 / rate), 0.02 * c.attack + 2.0 / rate);
        EXPECT_NEAR (crossingTime (down, 0.9f, 0.1f), c.release, 0.03 * c.release);
    }

    // The shortest attack and the longest release: at once up, seconds down.
    Detector detector;
    detector.prepare (rate);
    const auto s = settings (0, 1000.0f, 0.0f, 0.0001f, 5.0f);
    EXPECT_GT (follow (detector, s, sine (0.0), 48).back(), 0.9f);
    follow (detector, s, sine (0.0), 4800);
    EXPECT_GT (follow (detector, s, constant (0.0f), (int) rate).back(), 0.5f) << "still above half a second later";
}

TEST (EnvelopeFollower, ASteadyLowToneGivesASteadyLevel)
{
    // A 40 Hz tone peaks every 12.5 ms. Between its peaks the hold falls over
    // 0.4 x the release (at most 20 ms) and the level follows at the release's
    // pace, so the level ripples by well under 0.01; a hold that fell at the
    // attack's pace would triple that, and a side-chained bass would pump.
    struct Case { double db, sampleRate; };
    for (const auto c : { Case { 0.0, 48000.0 }, Case { -30.0, 44100.0 } })
    {
        SCOPED_TRACE (std::to_string (c.db) + " dB at " + std::to_string (c.sampleRate) + " Hz");
        Detector detector;
        detector.prepare (c.sampleRate);
        const auto out = follow (detector, settings (0, 1000.0f, 0.0f, 0.005f, 0.1f), sine (c.db, 40.0, c.sampleRate),
                                 (int) (2.0 * c.sampleRate));

        // The last half second, twenty periods of the tone.
        const auto [low, high] = std::minmax_element (out.end() - (int) (0.5 * c.sampleRate), out.end());
        EXPECT_LT (*high - *low, 0.0075f);
        EXPECT_NEAR (*low, reading (c.db), 0.015) << "the level sits just below the tone's reading";
    }
}

TEST (EnvelopeFollower, CutoffStaysWithinTheFiltersReach)
{
    struct Case { double sampleRate; float requested; float used; };
    const Case cases[] {
        { 44100.0, 25000.0f, 19845.0f },   // 0.45 of the rate
        { 44100.0, 5.0f, 20.0f },
        { 48000.0, 1000.0f, 1000.0f },
        { 48000.0, 1.0e30f, 21600.0f },
        { 48000.0, -3.0f, 20.0f },
        { 48000.0, std::numeric_limits<float>::quiet_NaN(), 1000.0f },
        { 96000.0, 20000.0f, 20000.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.sampleRate) + " Hz asked " + std::to_string (c.requested));
        for (int type = 1; type <= 3; ++type)
        {
            Detector detector;
            detector.prepare (c.sampleRate);
            const auto out = follow (detector, settings (type, c.requested), sine (0.0, 440.0, c.sampleRate), 2048);
            EXPECT_FLOAT_EQ (detector.filter.getCutoffFrequency(), c.used);
            EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float v) { return v >= 0.0f && v <= 1.0f; }));
        }
    }
}

TEST (EnvelopeFollower, BadInputStaysFiniteAndBoundedAndRecovers)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    struct Case { const char* name; Signal signal; };
    const Case cases[] {
        { "not a number",           constant (nan) },
        { "infinity",               constant (inf) },
        { "minus infinity",         constant (-inf) },
        { "largest float",          constant (std::numeric_limits<float>::max()) },
        { "1e30 alternating",       [] (juce::int64 i) { return i % 2 == 0 ? 1.0e30f : -1.0e30f; } },
        { "NaN among loud samples", [=] (juce::int64 i) { return i % 3 == 0 ? nan : (i % 3 == 1 ? inf : 3.0e20f); } },
        { "denormals",              constant (1.0e-40f) },
    };

    for (const auto& c : cases)
    {
        for (int filter = 0; filter <= 3; ++filter)
        {
            SCOPED_TRACE (std::string (c.name) + ", filter " + std::to_string (filter));
            Detector detector;
            detector.prepare (rate);
            const auto s = settings (filter, 1000.0f, 36.0f);
            const auto bad = follow (detector, s, c.signal, 9600);
            EXPECT_TRUE (std::all_of (bad.begin(), bad.end(), [] (float v) { return v >= 0.0f && v <= 1.0f; }));
            EXPECT_TRUE (std::isfinite (detector.inputLevel.load()));
            EXPECT_LE (detector.inputLevel.load(), 2.0f * Detector::inputLimit);
            EXPECT_TRUE (std::isfinite (detector.peak) && std::isfinite (detector.level));

            // Nothing sticks: a -30 dB tone (at 0 dB gain) reads half again.
            const auto after = follow (detector, settings (filter), sine (-30.0), (int) (2.0 * rate));
            const auto expected = reading (-30.0 + (filter == 0 ? 0.0 : filterGainDb (filter, 1000.0, 1000.0)));
            EXPECT_NEAR (meanOf (after, after.size() - 4800), expected, 0.012);
        }
    }

    // No channel at all: the output falls to 0 and the input level reads 0.
    Detector detector;
    detector.prepare (rate);
    follow (detector, settings(), sine (0.0), 4800);
    std::vector<float> out (48000);
    detector.process (nullptr, 0, out.data(), (int) out.size(), settings());
    EXPECT_LT (out.back(), 1.0e-5f);
    EXPECT_EQ (detector.inputLevel.load(), 0.0f);
    detector.process (nullptr, 0, out.data(), 0, settings());
    EXPECT_EQ (detector.outputLevel.load(), out.back()) << "an empty run keeps the level";
}

// At rest, silence in leaves the follower at rest, as it would step by step;
// a tone after it reads exactly as on a fresh follower.
TEST (EnvelopeFollower, SilenceAtRestLeavesItAtRest)
{
    // As in the audio callback, where a decay ends at 0 rather than among the denormals.
    juce::ScopedNoDenormals noDenormals;
    Detector rested, fresh;
    rested.prepare (rate);
    fresh.prepare (rate);
    const auto s = settings (0, 1000.0f, 0.0f, 0.005f, 0.01f);
    follow (rested, s, sine (-20.0), 4800);
    for (int block = 0; block < 4000 && ! (rested.peak == 0.0 && rested.level == 0.0); ++block)
        follow (rested, s, constant (0.0f), 256);
    ASSERT_EQ (rested.peak, 0.0);
    ASSERT_EQ (rested.level, 0.0);

    const auto quiet = follow (rested, s, constant (-0.0f), 2400);
    EXPECT_TRUE (std::all_of (quiet.begin(), quiet.end(), [] (float v) { return v == 0.0f; }));
    EXPECT_EQ (rested.outputLevel.load(), 0.0f);
    EXPECT_EQ (rested.inputLevel.load(), 0.0f);

    EXPECT_EQ (follow (rested, s, sine (-12.0), 4800), follow (fresh, s, sine (-12.0), 4800));
}

namespace
{
    struct FeedingProcessor
    {
        /** Sets every follower to a source and runs the processor for half a
            second with a 1 kHz sine of its own level in each buffer channel. */
        void run (KovraProcessor& p, int source, const std::vector<Signal>& channels)
        {
            for (int k = 0; k < 3; ++k)
            {
                auto* parameter = p.parameterTree.getParameter (EnvelopeFollower::idPrefix (k) + "Source");
                parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) source));
            }
            p.prepareToPlay (rate, 512);

            juce::AudioBuffer<float> buffer ((int) channels.size(), 512);
            juce::MidiBuffer midi;
            for (juce::int64 origin = 0; origin < (juce::int64) (0.5 * rate); origin += 512)
            {
                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    for (int i = 0; i < 512; ++i)
                        buffer.setSample (c, i, channels[(size_t) c] (origin + i));
                p.processBlock (buffer, midi);
            }
        }
    };
}

TEST (EnvelopeFollower, SourcesPickTheirChannelsByBusLayout)
{
    // The buffer's channels hold sines at their own levels: the main input's
    // first, then the side chain's. Each source reads the loudest of its
    // channels: -36, -24, -12 and 0 dB read 0.4, 0.6, 0.8 and 1.
    using Set = juce::AudioChannelSet;
    struct Case { const char* name; Set main, side; std::vector<double> channelDb; std::array<double, 7> bySource; };
    const Case cases[] {
        { "stereo input and side chain", Set::stereo(), Set::stereo(),     { -36, -24, -12, 0 }, { 1.0, 0.6, 1.0, 0.4, 0.6, 0.8, 1.0 } },
        { "mono input: R reads L",       Set::mono(),   Set::stereo(),     { -36, -12, 0 },      { 1.0, 0.4, 1.0, 0.4, 0.4, 0.8, 1.0 } },
        { "mono side chain: R reads L",  Set::stereo(), Set::mono(),       { -36, -24, -12 },    { 0.8, 0.6, 0.8, 0.4, 0.6, 0.8, 0.8 } },
        { "side chain disabled",         Set::stereo(), Set::disabled(),   { -36, -24 },         { 0.6, 0.6, 0.0, 0.4, 0.6, 0.0, 0.0 } },
        { "buffer without the side chain's channels", Set::stereo(), Set::stereo(), { -36, -24 }, { 0.6, 0.6, 0.0, 0.4, 0.6, 0.0, 0.0 } },
        { "input disabled: side chain from channel 0", Set::disabled(), Set::stereo(), { -12, 0 }, { 1.0, 0.0, 1.0, 0.0, 0.0, 0.8, 1.0 } },
    };

    for (const auto& c : cases)
    {
        KovraProcessor p;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.main);
        layout.inputBuses.add (c.side);
        layout.outputBuses.add (Set::stereo());
        ASSERT_TRUE (p.setBusesLayout (layout)) << c.name;

        std::vector<Signal> channels;
        for (auto db : c.channelDb)
            channels.push_back (sine (db));
        // The output channels past the inputs carry nothing in.
        while (channels.size() < 2)
            channels.push_back (constant (0.0f));

        for (int source = 0; source < 7; ++source)
        {
            SCOPED_TRACE (std::string (c.name) + ", source " + std::to_string (source));
            FeedingProcessor().run (p, source, channels);
            const auto expected = c.bySource[(size_t) source];
            for (int k = 0; k < 3; ++k)
            {
                const auto& detector = p.followers[(size_t) k].detector;
                EXPECT_NEAR (p.followerBuffer.getSample (k, 511), expected, 0.012) << "follower " << k + 1;
                EXPECT_EQ (p.followerBuffer.getSample (k, 511), detector.outputLevel.load());
                const auto input = expected == 0.0 ? 0.0 : amplitudeOf (60.0 * expected - 60.0);
                EXPECT_NEAR (detector.inputLevel.load(), input, 0.001 + 0.001 * input);
            }
        }
    }
}

TEST (EnvelopeFollower, ProcessorKeepsFollowersFiniteOnBadSideChain)
{
    ProcessorHarness harness;
    auto& p = harness.processor;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Signal> channels {
        sine (-6.0), sine (-6.0),
        [=] (juce::int64 i) { return i % 5 == 0 ? nan : 1.0e35f; },
        [] (juce::int64 i) { return i % 2 == 0 ? std::numeric_limits<float>::infinity() : -3.0e38f; },
    };

    for (int source : { 0, 2, 6 })
    {
        SCOPED_TRACE ("source " + std::to_string (source));
        FeedingProcessor().run (p, source, channels);
        for (int k = 0; k < 3; ++k)
        {
            for (int i = 0; i < 512; ++i)
            {
                const auto v = p.followerBuffer.getSample (k, i);
                ASSERT_TRUE (v >= 0.0f && v <= 1.0f) << v;
            }
            EXPECT_TRUE (std::isfinite (p.followers[(size_t) k].detector.inputLevel.load()));
        }
        EXPECT_NEAR (p.followerBuffer.getSample (0, 511), 1.0f, 1.0e-3f) << "the loud side chain reads full";
    }
}
