/*
 * Tests ExactFloat, a float parameter that keeps its normalised value exactly as set;
 * restoreExactValue, which writes a saved plain value straight into a tree's raw value; and the
 * readout text functions. TreeHost is a minimal AudioProcessor that exists only to own a tree,
 * either of two test parameters or of the full processor layout. Readouts are compared with
 * snprintf in the "C" locale, then checked again under a decimal-comma locale that CommaLocale
 * switches to and back from. bitsOf compares floats by bit pattern, so no rounding, sign or NaN
 * difference passes unseen.
 */
#include <gtest/gtest.h>
#include "processor/KovraProcessor.h"
#include "processor/ParameterBuilder.h"
#include "processor/ParameterLayout.h"
#include "processor/Readouts.h"
#include "ReadoutCases.h"
#include "TemporaryHome.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using dv::params::ExactFloat;

namespace
{
    uint32_t bitsOf (float f)
    {
        uint32_t b;
        // memcpy copies the bits without breaking aliasing rules; equal patterns mean 0.0f and
        // -0.0f differ while a NaN matches a copy of itself.
        std::memcpy (&b, &f, sizeof b);
        return b;
    }

    std::unique_ptr<ExactFloat> makeExact (juce::NormalisableRange<float> range, float def, const char* id = "x")
    {
        // The id also serves as the display name, with version hint 1.
        return std::make_unique<ExactFloat> (juce::ParameterID { id, 1 }, id, range, def);
    }

    /** The smallest processor that can own a parameter tree. */
    struct TreeHost : juce::AudioProcessor
    {
        // The tree uses no undo manager and takes over the layout's parameters.
        explicit TreeHost (juce::AudioProcessorValueTreeState::ParameterLayout parameters = layout())
            : tree (*this, nullptr, "T", std::move (parameters)) {}

        static juce::AudioProcessorValueTreeState::ParameterLayout layout()
        {
            juce::AudioProcessorValueTreeState::ParameterLayout l;
            l.add (makeExact ({ 0.0f, 1.0f }, 0.5f, "unit"));
            // The skew of 0.3 gives more normalised travel to short times, and the interval of 0
            // leaves the range continuous.
            l.add (makeExact ({ 0.001f, 5.0f, 0.0f, 0.3f }, 0.005f, "time"));
            return l;
        }

        const juce::String getName() const override                     { return "T"; }
        void prepareToPlay (double, int) override                        {}
        void releaseResources() override                                 {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        using juce::AudioProcessor::processBlock;
        double getTailLengthSeconds() const override                     { return 0; }
        bool acceptsMidi() const override                                { return false; }
        bool producesMidi() const override                               { return false; }
        juce::AudioProcessorEditor* createEditor() override              { return nullptr; }
        bool hasEditor() const override                                  { return false; }
        int getNumPrograms() override                                    { return 1; }
        int getCurrentProgram() override                                 { return 0; }
        void setCurrentProgram (int) override                            {}
        const juce::String getProgramName (int) override                 { return {}; }
        void changeProgramName (int, const juce::String&) override       {}
        void getStateInformation (juce::MemoryBlock&) override           {}
        void setStateInformation (const void*, int) override             {}

        juce::AudioProcessorValueTreeState tree;
    };
}

TEST (ExactFloat, KeepsTheNormalisedValueExactlyAsSet)
{
    auto p = makeExact ({ 0.0f, 1.0f }, 0.0f);
    p->setValue (0.3f);
    // The value read back has the same bits that were set, with no snapping to a step.
    EXPECT_EQ (bitsOf (p->getValue()), bitsOf (0.3f));
    EXPECT_EQ (bitsOf (p->getPlainValue()), bitsOf (p->range.convertFrom0to1 (0.3f)));

    auto skewed = makeExact ({ 0.001f, 5.0f, 0.0f, 0.3f }, 0.005f);
    EXPECT_EQ (bitsOf (skewed->getPlainValue()), bitsOf (0.005f));
    // A new parameter starts at its default plain value, 0.005, stored normalised through the
    // skewed range.
    EXPECT_EQ (skewed->getValue(), skewed->range.convertTo0to1 (0.005f));

    // Even with an interval of 1 the parameter reports the largest int as its step count and is
    // not discrete.
    EXPECT_EQ (makeExact ({ 0.0f, 10.0f, 1.0f }, 3.0f)->getNumSteps(), 2147483647);
    EXPECT_EQ (p->getNumSteps(), 2147483647);
    EXPECT_FALSE (p->isDiscrete());
}

TEST (ExactFloat, HoldsUnsafeValuesAtTheRangeOrIgnoresThem)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();

    // Each value is set after 0.4; nan means the 0.4 must stay.
    struct Case { float set; float normalised; float plain; };
    // Values past either end clamp to it, normalised 1 giving the plain 5 and 0 giving 0.001;
    // values slightly above 1 and huge ones clamp the same way.
    const Case cases[] {
        { 1.5f, 1.0f, 5.0f },        { -0.25f, 0.0f, 0.001f },    { inf, 1.0f, 5.0f },        { -inf, 0.0f, 0.001f },
        { 1.0000001f, 1.0f, 5.0f },  { 3.0e38f, 1.0f, 5.0f },     { nan, nan, nan },          { -nan, nan, nan },
    };

    for (const auto& c : cases)
    {
        // A fresh parameter for each case, so no case sees another's value.
        auto skewed = makeExact ({ 0.001f, 5.0f, 0.0f, 0.3f }, 0.005f);
        skewed->setValue (0.4f);
        const auto before = std::pair { skewed->getValue(), skewed->getPlainValue() };
        skewed->setValue (c.set);

        if (std::isnan (c.normalised))
        {
            EXPECT_EQ (bitsOf (skewed->getValue()), bitsOf (before.first)) << c.set;
            EXPECT_EQ (bitsOf (skewed->getPlainValue()), bitsOf (before.second)) << c.set;
        }
        else
        {
            EXPECT_EQ (bitsOf (skewed->getValue()), bitsOf (c.normalised)) << c.set;
            EXPECT_EQ (skewed->getPlainValue(), c.plain) << c.set;
        }
    }

    // Through the tree, as a host would: the raw value the audio thread reads
    // never becomes a NaN or leaves the range.
    TreeHost host;
    auto* time = host.tree.getParameter ("time");
    auto* raw = host.tree.getRawParameterValue ("time");
    // Going through setValueNotifyingHost lets the tree update the raw value as it would for a
    // host change.
    time->setValueNotifyingHost (0.4f);
    const auto held = raw->load();
    time->setValueNotifyingHost (nan);
    EXPECT_EQ (time->getValue(), 0.4f);
    EXPECT_EQ (bitsOf (raw->load()), bitsOf (held));
    // 7 clamps to normalised 1, so the raw plain value reads the range's end, 5.
    time->setValueNotifyingHost (7.0f);
    EXPECT_EQ (time->getValue(), 1.0f);
    EXPECT_EQ (raw->load(), 5.0f);
    time->setValueNotifyingHost (-inf);
    EXPECT_EQ (time->getValue(), 0.0f);
    EXPECT_EQ (raw->load(), 0.001f);
}

TEST (ExactFloat, FallsBackToPlainNumbersWithoutTextFunctions)
{
    auto p = makeExact ({ 0.0f, 1.0f }, 0.0f);
    EXPECT_EQ (p->getText (0.5f, 0), "0.5000000");
    EXPECT_EQ (p->getText (0.5f, 3), "0.5");
    EXPECT_EQ (p->getValueForText ("  0.25abc"), 0.25f);
    EXPECT_EQ (p->getValueForText ("abc"), 0.0f);
}

TEST (ExactFloat, EveryTypedDecimalInsideALayoutRangeRestoresExactly)
{
    // The layout's ranges reach their parameters without a step, so a saved
    // value anywhere inside a range, a typed decimal among them, comes back
    // bit for bit.
    TreeHost host (KovraProcessor::createParameterLayout());
    int checked = 0;

    for (auto* p : host.getParameters())
    {
        auto* exact = dynamic_cast<ExactFloat*> (p);
        if (exact == nullptr)
            continue;

        const auto& range = exact->range;
        for (double fraction : { 0.0, 0.123457, 0.5, 0.987654, 1.0 })
        {
            // Rounds the point at that fraction of the range to four decimals: range 0 to 1 at
            // 0.123457 gives 0.1235. jlimit then keeps a rounded end inside the range.
            const auto decimal = (float) (std::round ((range.start + fraction * (range.end - range.start)) * 1.0e4) / 1.0e4);
            const auto value = juce::jlimit (range.start, range.end, decimal);
            // ASSERT stops at the first parameter that fails, whose id and value the message
            // names.
            ASSERT_TRUE (dv::params::restoreExactValue (host.tree, exact->paramID, value)) << exact->paramID << " " << value;
            ASSERT_EQ (bitsOf (host.tree.getRawParameterValue (exact->paramID)->load()), bitsOf (value)) << exact->paramID;
        }
        ++checked;
    }
    // Proves the loop met ExactFloat parameters at all, so it cannot pass with none checked.
    EXPECT_GT (checked, 2000);
}

TEST (ExactFloat, RestoresSavedPlainValuesBitForBit)
{
    TreeHost host;
    auto& tree = host.tree;
    auto* unit = tree.getRawParameterValue ("unit");
    auto* time = tree.getRawParameterValue ("time");

    EXPECT_TRUE (dv::params::restoreExactValue (tree, "unit", 0.255f));
    EXPECT_EQ (bitsOf (unit->load()), bitsOf (0.255f));
    EXPECT_EQ (tree.getParameter ("unit")->getValue(), 0.5f);    // the parameter itself is not touched

    EXPECT_TRUE (dv::params::restoreExactValue (tree, "time", 0.123456f));
    EXPECT_EQ (bitsOf (time->load()), bitsOf (0.123456f));

    // Values the range cannot hold: the raw value becomes what the parameter holds.
    for (auto bad : { 1.5f, -0.1f, std::numeric_limits<float>::quiet_NaN() })
    {
        unit->store (0.9f);
        // A rejected value returns false and resets the raw value to the parameter's own, here the
        // default 0.5, over the 0.9 stored first.
        EXPECT_FALSE (dv::params::restoreExactValue (tree, "unit", bad)) << bad;
        EXPECT_EQ (unit->load(), 0.5f) << bad;
    }

    unit->store (0.7f);
    time->store (0.2f);
    // An unknown id returns false and leaves every raw value as it was.
    EXPECT_FALSE (dv::params::restoreExactValue (tree, "nothing", 0.3f));
    EXPECT_EQ (unit->load(), 0.7f);
    EXPECT_EQ (time->load(), 0.2f);
}

TEST (Readouts, ShowTheirValuesAsDesigned)
{
    for (const auto& c : readoutCases())
    {
        EXPECT_EQ (c.readout (c.value, 0), c.text) << c.text;
        // A second call with length 2 must return the same text, since readouts ignore the length.
        EXPECT_EQ (c.readout (c.value, 2), c.text) << c.text << " (length ignored)";
    }
}

TEST (Readouts, FixedNotationMatchesTheCLibraryRounding)
{
    // The readouts round from the exact binary value, ties to even, exactly as
    // printf does in the "C" locale, but a value that shows as zero carries no
    // sign: compare over a wide spread of floats and over values whose products
    // land on or next to a tie.
    using namespace dv::params;
    // Precondition: the comparisons with snprintf below hold only in the "C" locale.
    ASSERT_STREQ (std::setlocale (LC_NUMERIC, nullptr), "C");

    const auto printed = [] (const char* format, double v)
    {
        char text[64];
        std::snprintf (text, sizeof (text), format, v);
        const juce::String t (text);
        // snprintf keeps the sign of a value that rounds to zero, such as "-0.00"; the readouts
        // drop it, so it is stripped here for comparison.
        return t.startsWithChar ('-') && t.substring (1).containsOnly ("0.") ? t.substring (1) : t;
    };

    std::vector<float> values { 0.0f, -0.0f, 0.125f, 0.375f, -0.125f, 0.005f, 0.015f, 0.025f, 1.005f, 2.675f,
                                0.05f, 0.15f, 0.25f, -0.05f, 9.995f, 999.95f, 1.0e30f, -3.4e38f, 1.0e-30f,
                                -0.004f, -0.005f, -0.0049f, -0.04f, -1.0e-30f, 0.004f };
    // A fixed seed makes every run draw the same values.
    juce::Random random (20240611);
    for (int i = 0; i < 20000; ++i)
    {
        values.push_back ((random.nextFloat() - 0.5f) * 40.0f);
        // Scales random mantissas by 2 to the powers -30 through 39, covering tiny and huge
        // magnitudes.
        values.push_back (std::ldexp (random.nextFloat(), random.nextInt ({ -30, 40 })));
        // Multiples of 1/8 are exact in binary, so values such as 0.125 sit exactly on a tie at
        // two decimals and must round to even, giving "0.12".
        values.push_back ((float) random.nextInt ({ -4000, 4000 }) / 8.0f);    // exact binary ties
    }

    for (auto v : values)
    {
        ASSERT_EQ (plainText (v, 0), printed ("%.2f", v)) << v;
        ASSERT_EQ (decibelText (v, 0), printed ("%.1f", v) + " dB") << v;
        // A plus sign goes only on positive values that do not show as "0.00".
        ASSERT_EQ (signedText (v, 0), (v > 0.0f && printed ("%.2f", v) != "0.00" ? "+" : "") + printed ("%.2f", v)) << v;
    }
}

namespace
{
    /** Switches LC_NUMERIC to a locale that writes a decimal comma, as some hosts
        do, and back to "C" afterwards. Uses an installed one, or builds one into
        a temporary folder with localedef where the locale sources exist. */
    struct CommaLocale
    {
        CommaLocale()
        {
            // Installed locales are tried first; building one is the fallback.
            for (auto* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR" })
                if (use (name))
                    return;

            folder.createDirectory();
            juce::ChildProcess localedef;
            const auto target = folder.getChildFile ("de_DE.UTF-8").getFullPathName();

            if (! localedef.start (juce::StringArray { "localedef", "-c", "-i", "de_DE", "-f", "UTF-8", target }))
            {
                why = "localedef could not be started";
                return;
            }

            const auto output = localedef.readAllProcessOutput();
            // LOCPATH points setlocale at the folder the locale was built into, and must be set
            // before use looks it up.
            setenv ("LOCPATH", folder.getFullPathName().toRawUTF8(), 1);

            if (! use ("de_DE.UTF-8"))
                why = "localedef could not build de_DE (exit code " + juce::String (localedef.getExitCode()) + "): " + output;
        }

        ~CommaLocale()
        {
            // Returns the process to the "C" locale so later tests format as before.
            std::setlocale (LC_NUMERIC, "C");
            unsetenv ("LOCPATH");
        }

        bool use (const char* name)
        {
            if (std::setlocale (LC_NUMERIC, name) == nullptr)
                return false;

            char text[16];
            // A successful setlocale is not enough: the locale counts only if snprintf then writes
            // "0,5".
            std::snprintf (text, sizeof (text), "%.1f", 0.5);
            active = juce::String (text) == "0,5";

            if (! active)
                std::setlocale (LC_NUMERIC, "C");

            return active;
        }

        bool active = false;
        juce::String why;
        TemporaryFolder temporary { "kovra-locale" };
        // Declared after temporary, so the reference binds to a constructed folder.
        const juce::File& folder = temporary.folder;
    };
}

TEST (Readouts, KeepTheDecimalPointUnderACommaLocale)
{
    CommaLocale locale;
    if (! locale.active)
    {
        // A skip counts as a pass: where the suite runs unattended (CI set), a
        // machine without the locale sources must fail, not skip.
        const auto* ci = std::getenv ("CI");
        // An empty CI variable counts as not set.
        if (ci != nullptr && *ci != 0)
            FAIL() << "CI is set but no decimal-comma locale is installed or can be built (install-deps.sh installs "
                      "\"locales\"): " << locale.why;
        GTEST_SKIP() << "no locale with a decimal comma is installed or can be built here: " << locale.why;
    }

    using namespace dv::params;
    // Each readout keeps a decimal point although snprintf in this locale writes commas.
    EXPECT_EQ (plainText (0.5f, 0), "0.50");
    EXPECT_EQ (decibelText (-12.0f, 0), "-12.0 dB");
    EXPECT_EQ (timeText (1.5f, 0), "1.50 s");
    EXPECT_EQ (rateText (0.25f, 0), "0.25 Hz");
    EXPECT_EQ (frequencyText (1500.0f, 0), "1.50 kHz");
    EXPECT_EQ (slopeText (-3.0f, 0), "-3.0 dB/oct");
    EXPECT_EQ (shortTimeText (0.0025f, 0), "2.5 ms");
    EXPECT_EQ (signedText (-0.25f, 0), "-0.25");
    EXPECT_EQ (offTimeText (1.5f, 0), "Off 1.50 s");
}

TEST (ParameterBuilder, TypedTextThatCannotBeReadLeavesTheValue)
{
    auto p = dv::params::Builder::makeFloat ("t", "T", { 0.001f, 5.0f, 0.0f, 0.3f }, 0.5f, dv::params::timeText);
    // Unreadable text gives the current plain value, before any setValue the default 0.5, so
    // typing nonsense changes nothing.
    EXPECT_EQ (p->textToValue ("nonsense"), 0.5f);         // nothing set yet: the default
    p->setValue (0.7f);
    EXPECT_EQ (p->textToValue ("nonsense"), p->getPlainValue());
    // Text in milliseconds parses to seconds, here 0.25.
    EXPECT_EQ (p->textToValue ("250 ms"), 0.25f);
    EXPECT_EQ (p->getText (p->getValueForText ("1.5 s"), 0), "1.50 s");
}
