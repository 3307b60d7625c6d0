/*
 * Checks ReadoutReader, which turns typed text back into a plain value for a readout function on a
 * NormalisableRange. The plain tests cover splitting text around its number, words, refusals, a
 * search for readouts that are not proportional, learnt unit factors and racing first reads. The
 * fixture tests build one KovraProcessor for the whole suite and check that its parameters read
 * text the same way a standalone reader does, read back their own text unchanged, and never leave
 * their range. Parameter values set by one fixture test stay set for the next.
 */
#include <gtest/gtest.h>
#include "processor/KovraProcessor.h"
#include "processor/ParameterLayout.h"
#include "processor/ReadoutReader.h"
#include "processor/Readouts.h"

#include <thread>

using dv::params::ReadoutReader;

namespace
{
    using ReadoutFn = juce::String (*) (float, int);

    // The interval is 0, so the range is continuous and snapping only clamps; a skew of 1 makes
    // the mapping linear.
    juce::NormalisableRange<float> range (float start, float end, float skew = 1.0f)
    {
        return { start, end, 0.0f, skew };
    }

    // Decodes as UTF-8, so non-ASCII cases such as the U+2212 minus arrive as single characters.
    juce::String utf8 (const char* text)   { return juce::String::fromUTF8 (text); }

    /** The value the j-th of the reader's 401 samples takes on a range. */
    float sample (const juce::NormalisableRange<float>& r, int j)
    {
        // Maps j in 0..400 to the proportion j/400. For example, on the bipolar range j = 199
        // gives -1 + 2 × 0.4975 = -0.005, the value the word test expects.
        return r.snapToLegalValue (r.convertFrom0to1 ((float) j / 400.0f));
    }
}

TEST (ReadoutReader, SplitTakesTextApartAroundItsNumber)
{
    // The prefix and suffix are expected lowercased with spaces removed ("Exp 40%" gives "exp" and
    // "%"). Decimals counts the digits after the separator, and a comma is taken as that separator
    // ("0,25" has 2). ok is false when text remains after the number that cannot be a unit, or
    // when no text remains at all.
    struct Case { const char* text; bool ok, hasNumber; const char* prefix; const char* suffix; double number; int decimals; };
    // "1,000.5" is not read as a thousand: the first comma is the separator, so the number stops
    // at 1 and ",000.5" is left over as the suffix. A lone "-" is treated as a word, not as a
    // number.
    const Case cases[] {
        { " 250 ms ", true, true, "", "ms", 250.0, 0 },
        { "0,25 s", true, true, "", "s", 0.25, 2 },
        { "1,000.5", false, true, "", ",000.5", 1.0, 0 },
        { "L35", true, true, "l", "", 35.0, 0 },
        { "Exp 40%", true, true, "exp", "%", 40.0, 0 },
        { "+1.5 dB/oct", true, true, "", "db/oct", 1.5, 1 },
        { u8"\u221212 dB", true, true, "", "db", -12.0, 0 },
        { "-.5", true, true, "", "", -0.5, 1 },
        { "3.s", true, true, "", "s", 3.0, 0 },
        { "1.2.3 s", false, true, "", ".3s", 1.2, 1 },
        { "On 1.50 s", true, true, "on", "s", 1.5, 2 },
        { "Linear", true, false, "linear", "", 0.0, 0 },
        { "-", true, false, "-", "", 0.0, 0 },
        { "   ", false, false, "", "", 0.0, 0 },
    };

    for (const auto& c : cases)
    {
        const auto s = ReadoutReader::split (utf8 (c.text));
        EXPECT_EQ (s.ok, c.ok) << c.text;
        EXPECT_EQ (s.hasNumber, c.hasNumber) << c.text;
        EXPECT_EQ (s.prefix, c.prefix) << c.text;
        EXPECT_EQ (s.suffix, c.suffix) << c.text;
        EXPECT_EQ (s.number, c.number) << c.text;
        EXPECT_EQ (s.decimals, c.decimals) << c.text;
    }

    // The factor that turns a number in the first unit into the second unit: 1 s is 1000 ms and 1
    // Hz is 0.001 kHz. A result of 0 means the two units belong to different families.
    EXPECT_EQ (ReadoutReader::sameFamily ("s", "ms"), 1000.0);
    EXPECT_EQ (ReadoutReader::sameFamily ("hz", "khz"), 0.001);
    EXPECT_EQ (ReadoutReader::sameFamily ("s", "hz"), 0.0);
}

// A word is expected to read as the lowest sample whose text shows it, whatever the current value
// (0.7 here). Case and trailing spaces are ignored.
TEST (ReadoutReader, WordsGiveTheFirstValueThatShowsThem)
{
    const auto bipolar = range (-1.0f, 1.0f);
    const auto firstCentre = sample (bipolar, 199);
    EXPECT_NEAR (firstCentre, -0.004999995f, 1.0e-8f);

    ReadoutReader pan (dv::params::panText, bipolar);
    ReadoutReader curve (dv::params::curveText, bipolar);

    EXPECT_EQ (pan.read ("c", 0.7f), firstCentre);
    EXPECT_EQ (dv::params::panText (firstCentre, 0), "C");
    EXPECT_EQ (curve.read ("linear", 0.7f), firstCentre);
    EXPECT_EQ (curve.read ("LINEAR ", 0.7f), firstCentre);
    EXPECT_FALSE (curve.read ("abc", 0.7f).has_value());
}

// The time reader must refuse malformed numbers, unknown or foreign units, a prefix the readout
// never shows, a trailing number, exponent notation and nan/inf. The pan reader must refuse a
// prefix other than L or R, a time unit and a word other than "C".
TEST (ReadoutReader, RefusesTextThatFitsNowhere)
{
    ReadoutReader time (dv::params::timeText, range (0.001f, 5.0f, 0.3f));
    ReadoutReader pan (dv::params::panText, range (-1.0f, 1.0f));

    for (auto* text : { "1.2.3 s", "abc", "", "  ", "5 xyz", "1e5", "5 hz", "l5 ms", "5 s 3", "nan", "inf" })
        EXPECT_FALSE (time.read (text, 1.0f).has_value()) << text;

    for (auto* text : { "x35", "35 ms", "l35r", "centre" })
        EXPECT_FALSE (pan.read (text, 0.0f).has_value()) << text;
}

// 10 - v² = 6 gives v = 2. Text past the largest value the readout shows (10) must clamp to the
// range's start, where the falling readout is highest.
TEST (ReadoutReader, SearchesAReadoutThatIsNotProportional)
{
    // A squared readout: no factor fits, so the reader searches for the value that shows the number.
    const auto squared = [] (float v, int) { return juce::String (v * v, 3) + " sq"; };
    const auto falling = [] (float v, int) { return juce::String (10.0f - v * v, 2) + " left"; };

    ReadoutReader up (squared, range (0.0f, 2.0f));
    ReadoutReader down (falling, range (0.0f, 3.0f));

    // 1.5² = 2.25. The bare "1" carries no unit, so it must be read in the only unit the readout
    // shows.
    EXPECT_NEAR (*up.read ("2.25 sq", 0.5f), 1.5f, 1.0e-3f);
    EXPECT_NEAR (*up.read ("1", 0.5f), 1.0f, 1.0e-3f);
    EXPECT_NEAR (*down.read ("6 left", 1.0f), 2.0f, 1.0e-3f);
    EXPECT_NEAR (*down.read ("99 left", 1.0f), 0.0f, 1.0e-9f);   // past the end: the range's start

    // The first read fills the table; the squared readout's unit must be marked inexact because no
    // single factor maps its number to the value.
    ASSERT_FALSE (up.table->units.empty());
    EXPECT_FALSE (up.table->units.front().exact);
}

TEST (ReadoutReader, LearnsExactFactorsForTheUsualUnits)
{
    // Factor means plain value = number × factor: 250 ms × 0.001 = 0.25, and "L35" × -0.01 =
    // -0.35.
    struct Case { ReadoutFn readout; juce::NormalisableRange<float> r; const char* prefix; const char* suffix; double factor; };
    const Case cases[] {
        { dv::params::timeText, range (0.001f, 5.0f, 0.3f), "", "ms", 0.001 },
        { dv::params::timeText, range (0.001f, 5.0f, 0.3f), "", "s", 1.0 },
        { dv::params::percentText, range (0.0f, 1.0f), "", "%", 0.01 },
        { dv::params::panText, range (-1.0f, 1.0f), "l", "", -0.01 },
        { dv::params::frequencyText, logRange (20.0f, 20000.0f), "", "khz", 1000.0 },
        { dv::params::shortTimeText, range (0.0001f, 0.5f, 0.3f), "", "ms", 0.001 },
        { dv::params::offTimeText, range (0.0f, 5.0f, 0.3f), "off", "s", 1.0 },
    };

    for (const auto& c : cases)
    {
        ReadoutReader reader (c.readout, c.r);
        // The result is ignored; the read only serves to build the unit table.
        reader.read ("0", 0.0f);

        const ReadoutReader::Unit* unit = nullptr;
        // If two units match, the later one wins.
        for (const auto& u : reader.table->units)
            if (u.prefix == c.prefix && u.suffix == c.suffix)
                unit = &u;

        ASSERT_NE (unit, nullptr) << c.suffix;
        EXPECT_EQ (unit->factor, c.factor) << c.suffix;
        EXPECT_TRUE (unit->exact) << c.suffix;
    }
}

// Four threads race the first read, which is the one that builds the table. Every result must be
// 0.25; -2 marks a refused read.
TEST (ReadoutReader, ConcurrentFirstReadsAgree)
{
    ReadoutReader reader (dv::params::timeText, range (0.001f, 5.0f, 0.3f));
    std::vector<float> results (4, -1.0f);
    std::vector<std::thread> threads;

    for (size_t t = 0; t < results.size(); ++t)
        threads.emplace_back ([&reader, &results, t] { results[t] = reader.read ("250 ms", 1.0f).value_or (-2.0f); });
    for (auto& thread : threads)
        thread.join();

    for (auto r : results)
        EXPECT_EQ (r, 0.25f);
}

// SetUpTestSuite and TearDownTestSuite create and delete one processor around all tests of this
// suite.
class ReaderThroughParameters : public ::testing::Test
{
protected:
    static void SetUpTestSuite()      { processor = new KovraProcessor(); }
    static void TearDownTestSuite()   { delete processor; processor = nullptr; }

    static dv::params::ExactFloat& parameter (const char* id)
    {
        // The id must name an ExactFloat in the tree, because the cast's result is dereferenced
        // without a check.
        return *dynamic_cast<dv::params::ExactFloat*> (processor->parameterTree.getParameter (id));
    }

    static inline KovraProcessor* processor = nullptr;

    // One parameter for each readout.
    static constexpr const char* families[] {
        "feedback", "gain", "op1attack", "vibRate", "macro1", "op1pan", "vibDepth", "op1freq",
        "op1fine", "op1keyLevel", "op1attackCurve", "op1hold", "op1off", "followerAttack", "mod_lfo1_pitch"
    };
};

// The unit of a bare number follows the current readout: "2" reads as 2 s when "1.50 s" is shown
// but as 0.002 s when "250 ms" is shown. An unsigned pan number takes the side shown. A signed
// curve percentage is multiplied by the shown word's factor, so "-40%" under "Exp 20%" gives 0.4.
TEST_F (ReaderThroughParameters, ReadsTypedTextInTheReadoutsOwnUnits)
{
    const auto time = range (0.001f, 5.0f, 0.3f);
    const auto shortTime = range (0.001f, 0.8f, 0.3f);
    const auto followerAttack = range (0.0001f, 0.5f, 0.3f);
    const auto bipolar = range (-1.0f, 1.0f);
    const auto hold = range (0.0f, 5.0f, 0.3f);
    const auto follower = logRange (20.0f, 20000.0f);
    const auto fixedFrequency = logRange (1.0f, 10000.0f);
    const auto gain = range (-48.0f, 0.0f);
    const auto fine = range (-100.0f, 100.0f);

    // Read by a reader of the readout on the range, with the value the control
    // shows; where a parameter with that readout and range is named, typed into
    // it as well, with its value set to the one shown.
    struct Case { ReadoutFn readout; const juce::NormalisableRange<float>* r; const char* text; float current; float expected;
                  const char* parameter = nullptr; };
    const Case cases[] {
        { dv::params::timeText, &time, "250 ms", 1.5f, 0.25f, "op1attack" },
        { dv::params::timeText, &time, "250ms", 1.0f, 0.25f },
        { dv::params::timeText, &time, "0.25 s", 1.0f, 0.25f },
        { dv::params::timeText, &time, "0,25 s", 0.1f, 0.25f, "op1attack" },
        { dv::params::timeText, &time, "2", 1.5f, 2.0f, "op1attack" },      // shows 1.50 s: seconds
        { dv::params::timeText, &time, "2", 0.25f, 0.002f, "op1attack" },   // shows 250 ms: milliseconds
        { dv::params::timeText, &time, "99 s", 1.0f, 5.0f },         // clamped to the end
        { dv::params::timeText, &time, "-3 s", 1.0f, 0.001f },       // and to the start
        { dv::params::timeText, &shortTime, "0.5 s", 0.1f, 0.5f },   // seconds never shown: through the time family
        { dv::params::shortTimeText, &followerAttack, "2.5 ms", 0.005f, 0.0025f, "followerAttack" },
        { dv::params::panText, &bipolar, "L35", 0.0f, -0.35f, "op1pan" },
        { dv::params::panText, &bipolar, "r20", 0.0f, 0.2f },
        { dv::params::panText, &bipolar, "35", 0.0f, 0.35f },        // "C" shown: the tie goes to "R"
        { dv::params::panText, &bipolar, "35", -0.5f, -0.35f, "op1pan" },   // "L50" shown
        { dv::params::curveText, &bipolar, "exp 40%", 0.0f, -0.4f, "op1attackCurve" },
        { dv::params::curveText, &bipolar, "Log 25 %", 0.0f, 0.25f },
        { dv::params::curveText, &bipolar, "-40%", 0.0f, -0.4f },    // "Linear" shown
        { dv::params::curveText, &bipolar, "-40%", 0.25f, -0.4f },   // "Log 25%" shown
        { dv::params::curveText, &bipolar, "-40%", -0.2f, 0.4f },    // "Exp 20%" shown: -40 times -0.01
        { dv::params::onTimeText, &hold, "on 250 ms", 0.2f, 0.25f, "op1hold" },
        { dv::params::onTimeText, &hold, "250 ms", 0.2f, 0.25f, "op1hold" },
        { dv::params::onTimeText, &hold, "On 2 s", 0.2f, 2.0f },
        { dv::params::frequencyText, &follower, "1.5 khz", 1000.0f, 1500.0f, "followerFreq" },
        { dv::params::frequencyText, &follower, "440hz", 1000.0f, 440.0f },
        { dv::params::frequencyText, &follower, "2500 Hz", 1000.0f, 2500.0f },
        { dv::params::frequencyText, &follower, "0.5 khz", 1000.0f, 500.0f },
        { dv::params::frequencyText, &fixedFrequency, "20000 Hz", 440.0f, 10000.0f, "op1freq" },
        { dv::params::decibelText, &gain, u8"\u221212 dB", 0.0f, -12.0f },
        { dv::params::decibelText, &gain, "-6 dB", 0.0f, -6.0f, "gain" },
        { dv::params::decibelText, &gain, "-6", 0.0f, -6.0f },
        { dv::params::signedCentsText, &fine, "+7 ct", 0.0f, 7.0f },
        { dv::params::signedText, &bipolar, "-0.25", 0.0f, -0.25f },
        { dv::params::signedText, &bipolar, "+0.5", 0.0f, 0.5f, "mod_lfo1_pitch" },
        { dv::params::percentText, &bipolar, "50", 0.2f, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.text) + " at " + juce::String (c.current));
        ReadoutReader reader (c.readout, *c.r);
        const auto value = reader.read (utf8 (c.text), c.current);
        ASSERT_TRUE (value.has_value());
        EXPECT_FLOAT_EQ (*value, c.expected);

        if (c.parameter != nullptr)
        {
            auto& p = parameter (c.parameter);
            // The named parameter must match the case's range and show the same text at the
            // current value; otherwise its read would follow a different readout.
            ASSERT_EQ (p.range.start, c.r->start) << c.parameter;
            ASSERT_EQ (p.range.end, c.r->end) << c.parameter;
            ASSERT_EQ (p.range.skew, c.r->skew) << c.parameter;
            ASSERT_EQ (p.getText (p.convertTo0to1 (c.current), 0), c.readout (c.current, 0)) << c.parameter;

            // The value is set first because how the text is read depends on what the control
            // shows.
            p.setValue (p.convertTo0to1 (c.current));
            EXPECT_FLOAT_EQ (p.textToValue (utf8 (c.text)), c.expected) << c.parameter;
        }
    }
}

// Only the text must survive the round trip, not the value. The 0.37 offset keeps the 40 samples
// per family off round proportions; k = 0 gives 0.00925.
TEST_F (ReaderThroughParameters, TextReadsBackToTheSameText)
{
    for (auto* id : families)
    {
        auto& p = parameter (id);

        for (int k = 0; k < 40; ++k)
        {
            const auto normalised = ((float) k + 0.37f) / 40.0f;
            const auto text = p.getText (normalised, 0);
            // Sets the shown value before reading back, as ReadsTypedTextInTheReadoutsOwnUnits
            // does.
            p.setValue (normalised);
            const auto back = p.getValueForText (text);
            EXPECT_EQ (p.getText (back, 0), text) << id << " at " << normalised;
        }
    }
}

// Covers overflowing, tiny, malformed, non-ASCII, unit-mismatched and prefix-mismatched text. Each
// one must neither throw nor give a non-finite value or one outside the range.
TEST_F (ReaderThroughParameters, UnreadableTextKeepsTheValueAndNothingLeavesTheRange)
{
    const char* texts[] {
        "", "   ", "-", ".", "+.", "abc", "1.2.3 s", "--5", "5-", "..5", ",5", "1,000.5", "nan", "inf", "-inf",
        "1e999", "99999999999999999999999999999999999999999999999", "-99999999999999999999999999999999999999999999",
        "0.0000000000000000000000000000000000000000000001", u8"\u00bd", u8"\u0661\u0662", "L", "R 5 5", "exp", "%",
        "\t7\t", "5 kHz", "Off 3 s", "On -2 ms", "+0", "-0"
    };

    for (auto* id : families)
    {
        auto& p = parameter (id);
        // held is the plain value at 0.3, which the unreadable texts below must leave unchanged.
        p.setValue (0.3f);
        const auto held = p.getPlainValue();

        for (auto* text : texts)
        {
            float plain = 0.0f, normalised = 0.0f;
            EXPECT_NO_THROW (plain = p.textToValue (utf8 (text))) << id << " " << text;
            EXPECT_NO_THROW (normalised = p.getValueForText (utf8 (text))) << id << " " << text;

            EXPECT_TRUE (std::isfinite (plain)) << id << " " << text;
            EXPECT_GE (plain, p.range.start) << id << " " << text;
            EXPECT_LE (plain, p.range.end) << id << " " << text;
            EXPECT_GE (normalised, 0.0f) << id << " " << text;
            EXPECT_LE (normalised, 1.0f) << id << " " << text;
        }

        // For these five texts, textToValue must return exactly the current plain value.
        for (auto* text : { "", "abc", "1.2.3 s", "5 x", "nan" })
            EXPECT_EQ (p.textToValue (text), held) << id << " " << text;
    }
}
