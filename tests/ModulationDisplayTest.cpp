/*
 * Covers the modulation display: slots map to parameter ids and back, and a value source turns the
 * processor's published live modulation into a ring position on the parameter's normalised range.
 * The processor writes liveModulation and liveModulationActive per slot, and a tracker's timer
 * polls its source and keeps the latest result. connectModulationDisplays walks a component tree
 * and gives matching controls a source and a running timer. Controls that are not showing report
 * no ring even when their parameter is live.
 */
#include "WidgetTestSupport.h"
#include "ProcessorHarness.h"
#include "editor/ModulationDisplay.h"
#include "editor/PerformDisplay.h"

namespace
{
    /** The ring a tracker would draw now: one poll, then its latest value. */
    std::optional<float> polled (ui::ModulationTracker& tracker)
    {
        // Calls the timer callback directly so the test need not wait for the timer; latest then
        // holds that single poll's result.
        tracker.timerCallback();
        return tracker.latest;
    }

    juce::String describe (const std::optional<float>& v)
    {
        // Prints "none" for an empty value so a trace can tell no ring apart from a ring at zero.
        return v.has_value() ? juce::String (*v) : juce::String ("none");
    }
}

TEST (ModulationSlots, EverySlotNamesOneParameterAndFindsItselfAgain)
{
    uitest::TemporaryHome home;
    KovraProcessor processor;

    std::set<juce::String> seen;
    for (int slot = 0; slot < FMVoice::slotCount; ++slot)
    {
        // Each slot must name a real parameter, map back to itself through slotFor, and name an id
        // no other slot uses.
        const auto id = ModulationDisplay::parameterId (slot);
        EXPECT_NE (processor.parameterTree.getParameter (id), nullptr) << "slot " << slot << " names " << id;
        EXPECT_EQ (ModulationDisplay::slotFor (id), slot) << id;
        EXPECT_TRUE (seen.insert (id).second) << id << " twice";
    }

    // Named slots, and the IDs (and slots) that have none.
    const std::pair<const char*, int> cases[] {
        { "op1position", 0 }, { "op1off", 12 }, { "op2position", 13 }, { "op2attack", 20 }, { "op3lfoRate", 31 },
        { "op3lfoDepth", 32 }, { "op4sustain", 48 }, { "op4hold", 49 }, { "op5ratio", 55 }, { "op5freq", 56 },
        { "op6pan", 66 }, { "op6release", 76 }, { "op7level", 80 }, { "op7off", 90 },
        { "env1delay", 91 }, { "env2sustain", 102 }, { "env2release", 103 }, { "env3attack", 106 }, { "env3hold", 107 },
        { "env4off", 118 },
        { "lfo1rate", 119 }, { "lfo4rate", 122 }, { "lfo1amount", 123 }, { "lfo4amount", 126 },
        { "feedback", 127 }, { "gain", 128 },
        { "op0level", -1 }, { "op8level", -1 }, { "env0delay", -1 }, { "env5delay", -1 }, { "lfo0rate", -1 },
        { "lfo5amount", -1 }, { "op1lforate", -1 }, { "lfo1depth", -1 }, { "volume", -1 }, { "op7feedback", -1 },
        { "op1fine", -1 }, { "macro1", -1 }, { "fmDepth", -1 }, { "Gain", -1 }, { "OP1LEVEL", -1 }, { " gain", -1 },
        { "", -1 },
    };

    for (const auto& [id, slot] : cases)
    {
        // The lookup is exact, so "Gain", "OP1LEVEL", " gain" and the empty string all give -1.
        EXPECT_EQ (ModulationDisplay::slotFor (id), slot) << '"' << id << '"';
        if (slot >= 0)
        {
            // Every id that has a slot must also come back unchanged from that slot.
            EXPECT_EQ (ModulationDisplay::parameterId (slot), id);
        }
    }

    // Slots below zero or at or past slotCount, including the int minimum, give an empty id.
    for (auto outside : { -1, FMVoice::slotCount, 1000, std::numeric_limits<int>::min() })
        EXPECT_EQ (ModulationDisplay::parameterId (outside), "") << outside;
}

TEST (ModulationRings, TheSourceShowsTheLiveValueOnItsParameterRange)
{
    uitest::TemporaryHome home;
    KovraProcessor processor;
    auto& tree = processor.parameterTree;
    const auto nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const auto* attack = tree.getParameter ("op1attack");

    struct Case { const char* id; bool active; float live; std::optional<float> ring; };
    const Case cases[] {
        { "op1position", false, 0.7f, {} },          // not live: no ring, whatever the stored value
        { "op1position", true, 0.7f, 0.7f },
        { "op1position", true, 2.0f, 1.0f },          // overshoot stops at the ends
        { "op1position", true, -5.0f, 0.0f },
        { "op1position", true, nan, {} },            // not a number: no ring
        { "op1position", true, inf, {} },
        { "op1position", true, -inf, {} },
        { "gain", true, -12.0f, 0.75f },             // -48 to 0 dB
        { "gain", true, 6.0f, 1.0f },
        { "op1attack", true, 1.0f, attack->convertTo0to1 (1.0f) },   // with the range's skew
    };

    for (const auto& c : cases)
    {
        const auto slot = ModulationDisplay::slotFor (c.id);
        const auto source = ModulationDisplay::valueSource (processor, slot, *tree.getParameter (c.id));
        // The flag and value are set after the source is made, so the source reads them at call
        // time, not at creation.
        processor.liveModulationActive[(size_t) slot] = c.active;
        processor.liveModulation[(size_t) slot] = c.live;

        // An empty result means no ring: the slot is idle or the value is NaN or infinite. A
        // finite value is normalised and clamped to 0..1, e.g. gain -12 dB on -48..0 gives (-12 +
        // 48) / 48 = 0.75.
        const auto ring = source();
        SCOPED_TRACE (juce::String (c.id) + (c.active ? " live " : " idle ") + juce::String (c.live)
                      + " -> " + describe (ring));
        ASSERT_EQ (ring.has_value(), c.ring.has_value());
        if (ring.has_value())
        {
            EXPECT_NEAR (*ring, *c.ring, 1.0e-6f);
        }
    }

    // A plain linear mapping of 1 on 0.001..5 would give (1 - 0.001) / (5 - 0.001); the attack
    // case must differ from it, so the source has to use the parameter's own conversion.
    EXPECT_NE (attack->convertTo0to1 (1.0f), (1.0f - 0.001f) / (5.0f - 0.001f)) << "the skew matters";
}

TEST (ModulationRings, EveryKnobAndFaderOfATreeGetsItsRingShownOrHidden)
{
    uitest::TemporaryHome home;
    ProcessorHarness harness;
    auto& processor = harness.processor;
    auto& tree = processor.parameterTree;

    // A header knob, a hidden drawer with a column of controls, and a hidden Perform page.
    juce::Component root, drawer, column;
    ui::LabelledKnob gain (tree, "gain", "", "Output gain");
    ui::LabelledKnob level (tree, "op3level", "Level", "");
    ui::LabelledKnob fine (tree, "op3fine", "Fine", "");
    ui::Fader pan (*tree.getParameter ("op5pan"));
    ui::Fader macroFader (*tree.getParameter ("macro2"));
    juce::Label leaf ("leaf", "no children");
    ui::PerformPage perform (tree, std::make_unique<PerformDisplay> (processor));

    root.addAndMakeVisible (gain);
    root.addChildComponent (drawer);
    drawer.addAndMakeVisible (column);
    for (auto* c : std::initializer_list<juce::Component*> { &level, &fine, &pan, &macroFader, &leaf })
        column.addAndMakeVisible (c);
    root.addChildComponent (perform);

    // Binds after the tree is built, including the hidden drawer and the hidden Perform page, so
    // hidden controls are bound too.
    ModulationDisplay::connectModulationDisplays (processor, root);

    const std::pair<const char*, ui::ModulationTracker*> bound[] {
        { "gain", &gain.knob.tracker }, { "op3level", &level.knob.tracker }, { "op5pan", &pan.tracker } };
    const std::pair<const char*, ui::ModulationTracker*> unbound[] {
        { "op3fine", &fine.knob.tracker }, { "macro2", &macroFader.tracker }, { "macro1", &perform.macros[0]->knob.tracker },
        { "macro4", &perform.macros[3]->knob.tracker }, { "fmDepth", &perform.fmDepth.knob.tracker } };

    // Bound controls need both a value source and a running timer; the controls in the unbound
    // list must have neither.
    for (const auto& [id, tracker] : bound)
        EXPECT_TRUE (tracker->valueSource && tracker->isTimerRunning()) << id;
    for (const auto& [id, tracker] : unbound)
        EXPECT_FALSE (tracker->valueSource || tracker->isTimerRunning()) << id;

    // Nothing live yet: no ring anywhere.
    for (const auto& [id, tracker] : bound)
        EXPECT_FALSE (polled (*tracker).has_value()) << id;

    // Macro 1 turns operator 3 down and pans operator 5; the velocity's depth on
    // volume makes the gain live as well. The processor publishes it all.
    const std::pair<const char*, float> settings[] {
        { "op3level", 0.8f }, { "macro1", 1.0f }, { "mod_mac1_op3level", -0.5f }, { "mod_mac1_op5pan", 0.5f } };
    // Values are given in parameter units and converted to normalised form before being set, as a
    // host would set them.
    for (const auto& [id, value] : settings)
        tree.getParameter (id)->setValueNotifyingHost (tree.getParameter (id)->convertTo0to1 (value));
    // Twenty blocks of 512 samples give the processor time to publish its live values.
    for (int block = 0; block < 20; ++block)
        harness.run (512);

    // Normalises the published live value through the parameter's own range, the same way the
    // value source does, and checks that the slot is flagged live.
    const auto expected = [&] (const char* id)
    {
        const auto slot = (size_t) ModulationDisplay::slotFor (id);
        EXPECT_TRUE (processor.liveModulationActive[slot].load()) << id << " is live";
        return tree.getParameter (id)->convertTo0to1 (processor.liveModulation[slot].load());
    };

    // The gain knob in view shows its ring at once; the drawer's controls only
    // once the drawer is shown.
    ASSERT_TRUE (polled (gain.knob.tracker).has_value());
    EXPECT_NEAR (*gain.knob.tracker.latest, expected ("gain"), 1.0e-6f);
    // The drawer is hidden, so its level knob shows no ring even though its parameter is live.
    EXPECT_FALSE (polled (level.knob.tracker).has_value()) << "hidden drawer";

    drawer.setVisible (true);
    ASSERT_TRUE (polled (level.knob.tracker).has_value());
    ASSERT_TRUE (polled (pan.tracker).has_value());
    EXPECT_NEAR (*level.knob.tracker.latest, expected ("op3level"), 1.0e-6f);
    // Macro 1 at 1.0 with depth -0.5 pulls the live level below the stored normalised value.
    EXPECT_LT (*level.knob.tracker.latest, tree.getParameter ("op3level")->getValue()) << "the macro turns it down";
    EXPECT_NEAR (*pan.tracker.latest, expected ("op5pan"), 1.0e-6f);
    // Macro 1 with depth +0.5 moves operator 5's pan above its centre value of 0.5.
    EXPECT_GT (*pan.tracker.latest, 0.5f) << "panned right of centre";
}
