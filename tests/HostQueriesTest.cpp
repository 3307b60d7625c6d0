/*
 * Checks what the processor tells a host: its tail length, the bus layouts it accepts and its
 * programs. The tail tests write raw parameter values through TailFixture, then compare
 * getTailLengthSeconds with stage times plus the output DC blocker's settling time from
 * settlingTime. TailFixture starts all seven operators alike, so each case should give the same
 * tail on each of the twelve algorithms it is tried on. The program test builds processors under a
 * chosen wrapper type inside a PresetHome, and counts, names and selects programs as user preset
 * files appear.
 */
#include <gtest/gtest.h>
#include "processor/KovraProcessor.h"
#include "engine/ModulationTables.h"
#include "TemporaryHome.h"

namespace
{
    /** The time the output's DC blocker takes to fall by 90 dB after the last
        sound: a one-pole high-pass with its corner at f decays as e^(-2 pi f t),
        so ln(10^(90/20)) / (2 pi f). f is read back from the blocker as a
        prepared processor sets it (the lifecycle test measures that corner). */
    double settlingTime()
    {
        constexpr double rate = 48000.0;
        KovraProcessor processor;
        // The corner is turned back into hertz below with the same 48 kHz rate the processor is
        // prepared with, so the two must match.
        processor.prepareToPlay (rate, 64);
        // dcCoefficient is the blocker's pole, so its natural log over the sample period gives the
        // corner; for example, a coefficient of e^(-2 pi 10 / 48000) gives back 10 Hz.
        const auto corner = -std::log (processor.dcCoefficient) * rate / juce::MathConstants<double>::twoPi;
        // ln(10^4.5) is about 10.36, so a 10 Hz corner would settle in 10.36 / (2 pi 10), about
        // 0.165 s.
        return std::log (std::pow (10.0, 90.0 / 20.0)) / (juce::MathConstants<double>::twoPi * corner);
    }

    /** The tail agrees with what the stage times give to well below a sample. */
    constexpr double tolerance = 1.0e-9;

    /** Writes plain values straight into the raw values the tail length reads. */
    struct TailFixture
    {
        // Every operator gets a 2 s release and a 0.5 s decay, with key rate, sync and trapezoid
        // mode off, so whichever operators are carriers, the default tail is 2 s plus settling.
        TailFixture()
        {
            for (int op = 1; op <= 7; ++op)
            {
                set (op, "release", 2.0f);
                set (op, "decay", 0.5f);
                set (op, "keyRate", 0.0f);
                set (op, "envSync", 0.0f);
                set (op, "envMode", 0.0f);
            }
        }

        // Operator fields are named op<n><field>, so set (3, "release", ...) writes op3release.
        void set (int op, const char* field, float value)   { set ("op" + juce::String (op) + field, value); }
        void set (const juce::String& id, float value)
        {
            // Values go straight into the raw atomic in the parameter's own units, with no
            // normalisation.
            auto* raw = processor.parameterTree.getRawParameterValue (id);
            // ASSERT_NE in a void function returns early, so an unknown id fails the test and
            // nothing is written.
            ASSERT_NE (raw, nullptr) << id;
            raw->store (value);
        }

        /** Sets the depth of the first source (or of every source) that can reach the destination. */
        void modulate (const juce::String& destination, float depth, bool everySource = false)
        {
            int routed = 0;
            for (const auto& source : getModSources())
            {
                const auto id = "mod_" + source.id + "_" + destination;
                // A routing parameter exists only for some source and destination pairs, so
                // missing ids are skipped; with everySource false, only the first id found is set.
                if (processor.parameterTree.getRawParameterValue (id) != nullptr && (everySource || routed == 0))
                {
                    set (id, depth);
                    ++routed;
                }
            }
            // A destination that no source reaches fails the test instead of silently leaving the
            // tail unmodulated.
            ASSERT_GT (routed, 0) << destination;
        }

        int firstCarrier (int algorithm, bool carrier) const
        {
            // Returns the 1-based number of the first operator whose carrier flag matches carrier,
            // or 0 when none does.
            for (int op = 0; op < 7; ++op)
                if ((getAlgorithms()[(size_t) algorithm].carrier[op] != 0) == carrier)
                    return op + 1;
            return 0;
        }

        KovraProcessor processor;
    };
}

TEST (HostQueries, TailIsTheLongestCarrierStageAtWorst)
{
    // Worked out once and added to every expectation except the ones held at the one-hour cap.
    const double settling = settlingTime();
    using Setup = std::function<void (TailFixture&)>;
    struct Case { const char* name; Setup setup; double expected; };

    const Case cases[] {
        { "release 2 s everywhere", [] (auto&) {}, 2.0 + settling },
        { "key rate 1 gives 4, not 32", [] (auto& f) { for (int op = 1; op <= 7; ++op) f.set (op, "keyRate", 1.0f); }, 8.0 + settling },
        { "key rate 0.25 gives 2^1.25", [] (auto& f) { for (int op = 1; op <= 7; ++op) f.set (op, "keyRate", 0.25f); }, std::exp2 (1.25) * 2.0 + settling },
        { "synced release at division 0", [] (auto& f) { for (int op = 1; op <= 7; ++op) { f.set (op, "envSync", 1.0f); f.set (op, "releaseDiv", 0.0f); } }, settling },
        { "synced release of a beat at 120 BPM", [] (auto& f)
          {
              // Division 9 is expected to last one beat: 0.5 s at the 120 BPM named in the case.
              for (int op = 1; op <= 7; ++op) { f.set (op, "envSync", 1.0f); f.set (op, "releaseDiv", 9.0f); }
          }, 0.5 + settling },
        { "synced release of 32 bars at the 1 BPM floor", [] (auto& f)
          {
              // 0.25 BPM lies below the 1 BPM floor. At that floor, 32 bars of 4 beats take 7680
              // s, so the tail is capped at 3600 s with the settling time inside the cap.
              f.processor.tempoTracker.bpm.store (0.25f);
              for (int op = 1; op <= 7; ++op) { f.set (op, "envSync", 1.0f); f.set (op, "releaseDiv", 19.0f); }
          }, 3600.0 },
        { "synced release of 4 bars at 60 BPM", [] (auto& f)
          {
              // At 60 BPM a beat lasts 1 s, so 4 bars of 4 beats give 16 s.
              f.processor.tempoTracker.bpm.store (60.0f);
              for (int op = 1; op <= 7; ++op) { f.set (op, "envSync", 1.0f); f.set (op, "releaseDiv", 16.0f); }
          }, 16.0 + settling },
        { "trapezoid takes the decay", [] (auto& f) { for (int op = 1; op <= 7; ++op) f.set (op, "envMode", 1.0f); }, 0.5 + settling },
        { "trapezoid takes the synced decay division", [] (auto& f)
          {
              for (int op = 1; op <= 7; ++op)
              {
                  f.set (op, "envMode", 1.0f); f.set (op, "envSync", 1.0f);
                  // Trapezoid mode takes its time from the decay division (12 gives 1 s, two beats
                  // at 120 BPM). The 32-bar release division is set to show it is ignored.
                  f.set (op, "decayDiv", 12.0f); f.set (op, "releaseDiv", 19.0f);
              }
          }, 1.0 + settling },
        { "release modulation of 0.25 doubles", [] (auto& f)
          {
              // A release offset of -0.25 turns the 2 s release into 4 s.
              for (int op = 1; op <= 7; ++op) f.modulate ("op" + juce::String (op) + "envreloff", -0.25f);
          }, 4.0 + settling },
        { "decay modulation leaves an ADSR release alone", [] (auto& f)
          {
              for (int op = 1; op <= 7; ++op) f.modulate ("op" + juce::String (op) + "envdecay", 1.0f);
          }, 2.0 + settling },
        { "trapezoid follows its decay modulation", [] (auto& f)
          {
              // The 0.5 s decay with a depth of 0.5 on its decay gives 2 s.
              for (int op = 1; op <= 7; ++op) { f.set (op, "envMode", 1.0f); f.modulate ("op" + juce::String (op) + "envdecay", 0.5f); }
          }, 2.0 + settling },
        { "never beyond an hour", [] (auto& f)
          {
              for (int op = 1; op <= 7; ++op)
              {
                  f.set (op, "release", 5.0f); f.set (op, "keyRate", 1.0f);
                  // A 5 s release with key rate 1 and every source at full depth on its release
                  // offset would run past an hour, so the tail lands on the 3600 s cap.
                  f.modulate ("op" + juce::String (op) + "envreloff", 1.0f, true);
              }
          }, 3600.0 },
    };

    for (const auto& c : cases)
    {
        // A fresh fixture for each case, so one case's settings never reach the next.
        TailFixture f;
        c.setup (f);
        for (int algorithm = 0; algorithm < 12; ++algorithm)
        {
            // Only the algorithm changes inside the loop. All operators are set alike, so every
            // algorithm must give the same tail.
            f.set ("algorithm", (float) algorithm);
            EXPECT_NEAR (f.processor.getTailLengthSeconds(), c.expected, tolerance) << c.name << ", algorithm " << algorithm;
        }
    }
}

TEST (HostQueries, TailCountsCarriersOnly)
{
    const double settling = settlingTime();
    for (int algorithm = 0; algorithm < 12; ++algorithm)
    {
        TailFixture f;
        f.set ("algorithm", (float) algorithm);
        // All releases are 0.25 s, below the 2 s default, so any operator that counts shows up
        // above it.
        for (int op = 1; op <= 7; ++op)
            f.set (op, "release", 0.25f);

        // firstCarrier returns 0 for an algorithm with no modulator, and this check is then
        // skipped.
        if (const int modulator = f.firstCarrier (algorithm, false); modulator != 0)
        {
            f.set (modulator, "release", 4.0f);
            // A 4 s modulator release must leave the tail at the carriers' 0.25 s.
            EXPECT_NEAR (f.processor.getTailLengthSeconds(), 0.25 + settling, tolerance) << "a modulator's release, algorithm " << algorithm;
        }

        // With the modulator still at 4 s, the first carrier's 3 s sets the tail: the longest
        // carrier wins, not the longest operator.
        f.set (f.firstCarrier (algorithm, true), "release", 3.0f);
        EXPECT_NEAR (f.processor.getTailLengthSeconds(), 3.0 + settling, tolerance) << "the longest carrier, algorithm " << algorithm;
    }

    // Out-of-range algorithm numbers are held to the list.
    TailFixture f;
    // Algorithm 40 lies past the twelve tried above, yet the tail still comes from the fixture's 2
    // s releases.
    f.set ("algorithm", 40.0f);
    EXPECT_NEAR (f.processor.getTailLengthSeconds(), 2.0 + settling, tolerance);
}

TEST (HostQueries, MainOutputIsMonoOrStereoAndInputsMayBeOff)
{
    using Set = juce::AudioChannelSet;
    // Inputs are listed as main bus then side chain.
    struct Case { const char* name; juce::Array<Set> inputs, outputs; bool accepted; };
    // Accepted layouts are a mono or stereo output, and inputs that are mono, stereo, disabled or
    // absent. Losing the output or using 5.1 anywhere is refused.
    const Case cases[] {
        { "stereo throughout", { Set::stereo(), Set::stereo() }, { Set::stereo() }, true },
        { "mono output", { Set::stereo(), Set::stereo() }, { Set::mono() }, true },
        { "mono inputs", { Set::mono(), Set::mono() }, { Set::stereo() }, true },
        { "side chain off", { Set::stereo(), Set::disabled() }, { Set::stereo() }, true },
        { "no inputs at all", {}, { Set::stereo() }, true },
        { "no output bus", { Set::stereo(), Set::stereo() }, {}, false },
        { "output off", { Set::stereo(), Set::stereo() }, { Set::disabled() }, false },
        { "5.1 output", { Set::stereo(), Set::stereo() }, { Set::create5point1() }, false },
        { "5.1 side chain", { Set::stereo(), Set::create5point1() }, { Set::stereo() }, false },
    };

    // One processor answers every case in turn.
    KovraProcessor processor;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.inputs;
        layout.outputBuses = c.outputs;
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted) << c.name;
    }
}

TEST (HostQueries, ProgramsAreThePresets)
{
    PresetHome home;
    // Builds a processor under a chosen wrapper type.
    const auto make = [] (juce::AudioProcessor::WrapperType type)
    {
        // JUCE reads the wrapper type when the processor is constructed, so it is set just before
        // make_unique.
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        auto processor = std::make_unique<KovraProcessor>();
        // The type is put back to undefined afterwards so that later processors are not affected.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return processor;
    };

    // Hosts need at least one program, even before there are presets.
    const auto withoutUserFiles = make (juce::AudioProcessor::wrapperType_Standalone);
    const auto factoryCount = (int) withoutUserFiles->presetManager.factory.size();
    // jmax keeps the count at one or more even if there are no factory presets.
    EXPECT_EQ (withoutUserFiles->getNumPrograms(), juce::jmax (1, factoryCount));

    home.write ("Bells.kovra", "<KovraPreset version=\"2\"><PARAM id=\"gain\" value=\"-20\"/></KovraPreset>");
    home.write ("Choir.kovra", "<KovraPreset version=\"2\"><PARAM id=\"gain\" value=\"-10\"/></KovraPreset>");

    // Built after both files are written, so its list already holds them.
    auto processor = make (juce::AudioProcessor::wrapperType_Standalone);
    auto* gain = processor->parameterTree.getRawParameterValue ("gain");
    EXPECT_EQ (processor->getNumPrograms(), factoryCount + 2);
    // A VST3 processor reports a single program, whatever presets exist.
    EXPECT_EQ (make (juce::AudioProcessor::wrapperType_VST3)->getNumPrograms(), 1);

    home.write ("Drums.kovra", "<KovraPreset version=\"2\"/>");
    // A file written after construction is not counted yet.
    EXPECT_EQ (processor->getNumPrograms(), factoryCount + 2);
    // refreshUserPresets rescans the folder and picks up Drums.
    processor->presetManager.refreshUserPresets();
    EXPECT_EQ (processor->getNumPrograms(), factoryCount + 3);

    // Indexes among the user files, after the factory presets.
    const std::pair<int, const char*> names[] { { 0, "Bells" }, { 2, "Drums" }, { 3, "" } };
    // User files follow the factory presets in name order: Bells, Choir, Drums. Index 3 lies past
    // the three files and names nothing.
    for (const auto& [index, name] : names)
        EXPECT_EQ (processor->getProgramName (factoryCount + index), name) << index;
    EXPECT_EQ (processor->getProgramName (-1), "");

    const auto choir = factoryCount + 1;
    // Selecting Choir loads its file, so gain reads the -10 it holds.
    processor->setCurrentProgram (choir);
    EXPECT_EQ (processor->getCurrentProgram(), choir);
    EXPECT_EQ (gain->load(), -10.0f);

    // Out-of-range indexes, including the one just past the last file, leave both the program and
    // the gain as they were.
    for (const int outside : { factoryCount + 3, factoryCount + 99, -1 })
    {
        processor->setCurrentProgram (outside);
        EXPECT_EQ (processor->getCurrentProgram(), choir) << outside;
        EXPECT_EQ (gain->load(), -10.0f) << outside;
    }

    // A rename asked for by the host is ignored.
    processor->changeProgramName (choir, "Renamed");
    EXPECT_EQ (processor->getProgramName (choir), "Choir");

    // With no preset current, the host is told program 0.
    processor->presetManager.current = -1;
    EXPECT_EQ (processor->getCurrentProgram(), 0);
}
