#include "DrawerTestSupport.h"
#include "PanelTestSupport.h"
#include "editor/EnvelopeShapes.h"
#include "editor/EnvelopesDrawer.h"
#include "editor/FollowersDrawer.h"
#include "editor/LfosDrawer.h"
#include "editor/OperatorEnvelopesDrawer.h"
#include "engine/ModulationTables.h"

using namespace drawertest;

namespace
{
    using ui::ThemeName;

    /** Every begin, value and end of the parameters whose IDs start with a prefix, in
        the order the processor reports them across parameters. */
    struct GestureOrder : juce::AudioProcessorListener
    {
        GestureOrder (KovraProcessor& p, juce::String idPrefix) : processor (p), prefix (std::move (idPrefix))
        {
            processor.addListener (this);
        }

        ~GestureOrder() override   { processor.removeListener (this); }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            note (index, "=" + juce::String (value));
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override   { note (index, " begin"); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override     { note (index, " end"); }

        void note (int index, const juce::String& what)
        {
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
            if (parameter != nullptr && parameter->paramID.startsWith (prefix))
                events.add (parameter->paramID.fromFirstOccurrenceOf (prefix, false, false) + what);
        }

        KovraProcessor& processor;
        const juce::String prefix;
        juce::StringArray events;
    };

    /** Whether a control shows inside a drawer: it and every parent up to the drawer visible. */
    bool shows (const juce::Component& c, const juce::Component& drawer)
    {
        for (auto* p = &c; p != nullptr && p != &drawer; p = p->getParentComponent())
            if (! p->isVisible())
                return false;
        return true;
    }

    using Named = std::pair<const char*, juce::Component*>;

    /** The names of the controls that show, space-separated. */
    juce::String showing (std::initializer_list<Named> controls, const juce::Component& drawer)
    {
        juce::StringArray names;
        for (const auto& [name, c] : controls)
            if (shows (*c, drawer))
                names.add (name);
        return names.joinIntoString (" ");
    }

    /** 'x' for each enabled control, '.' for each greyed one. */
    template <typename Controls>
    juce::String enabledFlags (const Controls& controls)
    {
        juce::String flags;
        for (const auto& c : controls)
            flags << (c->isEnabled() ? "x" : ".");
        return flags;
    }

    juce::String followerParameter (int index, const char* field)
    {
        return (index == 0 ? juce::String ("follower") : "follower" + juce::String (index + 1)) + field;
    }

    /** Saves a picture under the name given in the folder the snapshots are looked at in. */
    void saveSnapshot (const juce::Image& image, const juce::String& name)
    {
        uitest::savePng (image, name);
    }
}

//==============================================================================
TEST_F (Bench, DrawersTwoLayOutAsTheWorkedExamples)
{
    auto opEnvs = shown<OperatorEnvelopesDrawer>();
    auto lfos = shown<LfosDrawer>();
    auto envs = shown<EnvelopesDrawer>();
    auto followers = shown<FollowersDrawer>();
    auto& op1 = *opEnvs->strips[0];
    auto& lfo1 = *lfos->strips[0];
    auto& global1 = *lfos->strips[7];
    auto& env1 = *envs->envelopes[0];
    auto& f1 = *followers->followers[0];

    const struct { const char* name; juce::Component* component; juce::Rectangle<int> expected; } cases[] {
        { "OP ENVS type menu", &op1.typeMenu, { 5, 29, 162, 22 } },
        { "OP ENVS display", &op1.envelope, { 5, 55, 162, 54 } },
        { "attack cell", &op1.attack, { 5, 113, 54, 58 } },
        { "decay cell", &op1.decay, { 59, 113, 54, 58 } },
        { "sustain cell", &op1.sustain, { 113, 113, 54, 58 } },
        { "On in the sustain cell", &op1.hold, { 113, 113, 54, 58 } },
        { "release cell", &op1.release, { 5, 171, 54, 58 } },
        { "Off in the release cell", &op1.off, { 5, 171, 54, 58 } },
        { "A curve cell", &op1.attackCurve, { 59, 171, 54, 58 } },
        { "D/R curve cell", &op1.envCurve, { 113, 171, 54, 58 } },
        { "amount cell", &op1.amount, { 5, 229, 54, 58 } },
        { "key rate cell", &op1.keyRate, { 59, 229, 54, 58 } },
        { "key level cell", &op1.keyLevel, { 113, 229, 54, 58 } },
        { "attackDiv", &op1.attackDiv, { 7, 137, 50, 22 } },
        { "holdDiv", &op1.holdDiv, { 115, 137, 50, 22 } },
        { "offDiv", &op1.offDiv, { 7, 195, 50, 22 } },
        { "OP 7 ENV display", &opEnvs->strips[6]->envelope, { 1085, 55, 162, 54 } },

        { "LFO shape", &lfo1.shape, { 5, 29, 95, 22 } },
        { "LFO target", lfo1.target.get(), { 5, 55, 95, 22 } },
        { "LFO sync", &lfo1.sync, { 5, 81, 95, 22 } },
        { "LFO view", &lfo1.view, { 5, 107, 95, 30 } },
        { "LFO rate", &lfo1.rate, { 5, 141, 95, 73 } },
        { "LFO division", &lfo1.division, { 7, 173, 91, 22 } },
        { "LFO depth", &lfo1.depth, { 5, 214, 95, 73 } },
        { "OP 2 LFO view", &lfos->strips[1]->view, { 118, 107, 95, 30 } },
        { "global LFO 1 view: 12 px further", &global1.view, { 808, 107, 95, 30 } },
        { "global LFO 4 view", &lfos->strips[10]->view, { 1147, 107, 95, 30 } },

        { "ENV mode", &env1.mode, { 5, 29, 177, 22 } },
        { "ENV sync", &env1.sync, { 186, 29, 114, 22 } },
        { "ENV display", &env1.display, { 5, 55, 295, 74 } },
        { "delay cell", env1.knobs[EnvelopesDrawer::delay].get(), { 5, 133, 59, 77 } },
        { "sustain cell", env1.knobs[EnvelopesDrawer::sustain].get(), { 241, 133, 59, 77 } },
        { "release cell", env1.knobs[EnvelopesDrawer::release].get(), { 5, 210, 59, 77 } },
        { "A curve cell", env1.knobs[EnvelopesDrawer::attackCurve].get(), { 123, 210, 59, 77 } },
        { "D/R curve cell", env1.knobs[EnvelopesDrawer::curve].get(), { 182, 210, 59, 77 } },
        { "delayDiv", env1.divisions[0].get(), { 7, 167, 55, 22 } },
        { "offDiv", env1.divisions[5].get(), { 66, 244, 55, 22 } },
        { "ENV 4 display", &envs->envelopes[3]->display, { 956, 55, 295, 74 } },

        { "help note", &followers->helpNote, { 4, 254, 1248, 36 } },
        { "source", &f1.source, { 5, 29, 198, 22 } },
        { "filter", &f1.filter, { 207, 29, 198, 22 } },
        { "meter", &f1.meter, { 5, 55, 244, 54 } },
        { "sketch", &f1.sketch, { 255, 55, 150, 54 } },
        { "freq", &f1.freq, { 5, 113, 97, 130 } },
        { "gain", &f1.gain, { 106, 113, 97, 130 } },
        { "attack", &f1.attack, { 207, 113, 97, 130 } },
        { "release", &f1.release, { 308, 113, 97, 130 } },
        { "follower 3 sketch", &followers->followers[2]->sketch, { 1099, 55, 150, 54 } },
    };

    for (const auto& c : cases)
    {
        ASSERT_NE (c.component, nullptr) << c.name;
        EXPECT_EQ (c.component->getBounds(), c.expected) << c.name;
    }

    EXPECT_EQ (lfos->columns[6], juce::Rectangle<int> (678, 0, 105, 292));
    EXPECT_EQ (lfos->columns[7], juce::Rectangle<int> (803, 0, 105, 292));
    EXPECT_EQ (envs->columns[3], juce::Rectangle<int> (951, 0, 305, 292));
    EXPECT_EQ (followers->columns[2], juce::Rectangle<int> (844, 0, 410, 248));

    // A followers drawer under 40 px gives its height to the help band.
    followers->setSize (drawerWidth, 30);
    EXPECT_EQ (followers->helpNote.getBounds(), juce::Rectangle<int> (4, 2, 1248, 26));
    for (const auto& column : followers->columns)
        EXPECT_EQ (column.getHeight(), 0);

    // Too small for their margins: nothing gets a negative size, and all paint.
    for (int w : { 0, 7, 60, 200 })
        for (int h : { 0, 3, 39, 120 })
        {
            SCOPED_TRACE (juce::String (w) + " x " + juce::String (h));
            for (auto* drawer : std::initializer_list<juce::Component*> { opEnvs.get(), lfos.get(), envs.get(), followers.get() })
            {
                drawer->setSize (w, h);
                for (auto* child : drawer->getChildren())
                    EXPECT_TRUE (child->getWidth() >= 0 && child->getHeight() >= 0) << child->getBounds().toString();
                if (w > 0 && h > 0)
                    uitest::render (*drawer);
            }
        }
}

//==============================================================================
TEST_F (Bench, OperatorEnvelopeTypeMenuWritesBothHalvesAndFollowsTheParameters)
{
    setPlain ("algorithm", (float) stack);
    auto drawer = shown<OperatorEnvelopesDrawer>();
    auto& s = *drawer->strips[2];

    // Picking an item writes "envMode", then "envSync", each as its own gesture,
    // both even when one of them already holds.
    {
        GestureOrder order (processor, "op3env");
        s.typeMenu.setSelectedId (4, juce::sendNotificationSync);
        s.typeMenu.setSelectedId (1, juce::sendNotificationSync);
        EXPECT_EQ (order.events.joinIntoString (", "),
                   "Mode begin, Mode=1, Mode end, Sync begin, Sync=1, Sync end, "
                   "Mode begin, Mode=0, Mode end, Sync begin, Sync=0, Sync end");
    }

    const std::initializer_list<Named> controls {
        { "A", &s.attack }, { "A-dial", &s.attack.knob }, { "D", &s.decay }, { "D-dial", &s.decay.knob },
        { "S", &s.sustain }, { "S-dial", &s.sustain.knob }, { "R", &s.release }, { "R-dial", &s.release.knob },
        { "On", &s.hold }, { "On-dial", &s.hold.knob }, { "Off", &s.off }, { "Off-dial", &s.off.knob },
        { "A-div", &s.attackDiv }, { "D-div", &s.decayDiv }, { "R-div", &s.releaseDiv }, { "On-div", &s.holdDiv },
        { "Off-div", &s.offDiv }, { "curves", &s.envCurve }, { "amount", &s.amount }, { "keys", &s.keyLevel },
    };

    const struct { int item; float mode, sync; const char* shown; } types[] {
        { 1, 0, 0, "A A-dial D D-dial S S-dial R R-dial curves amount keys" },
        { 2, 0, 1, "A D S S-dial R A-div D-div R-div curves amount keys" },
        { 3, 1, 0, "A A-dial D D-dial On On-dial Off Off-dial curves amount keys" },
        { 4, 1, 1, "A D On Off A-div D-div On-div Off-div curves amount keys" },
    };

    for (const auto& t : types)
    {
        SCOPED_TRACE (t.item);
        setPlain ("op3envMode", t.mode);
        setPlain ("op3envSync", t.sync);

        // A change from outside moves the menu at the next refresh, and writes nothing.
        uitest::GestureLog log (processor, { "op3envMode", "op3envSync" });
        drawer->update();
        EXPECT_EQ (s.typeMenu.getSelectedId(), t.item);
        EXPECT_EQ (log.shape ("op3envMode") + log.shape ("op3envSync"), "");
        EXPECT_EQ (showing (controls, *drawer), t.shown);
    }

    // A pick tells of itself a moment after the list closes, as a list's pick
    // does: a refresh before then leaves the pick on the menu, and the mode and
    // sync follow it once told.
    {
        setPlain ("op3envMode", 0.0f);
        setPlain ("op3envSync", 0.0f);
        drawer->update();
        ASSERT_EQ (s.typeMenu.getSelectedId(), 1);
        s.typeMenu.setSelectedId (3, juce::sendNotificationAsync);
        drawer->update();
        EXPECT_EQ (s.typeMenu.getSelectedId(), 3) << "a refresh undid the pick";
        ASSERT_TRUE (paintertest::runMessagesPostedSoFar());
        EXPECT_EQ (plain ("op3envMode"), 1.0f);
        EXPECT_EQ (plain ("op3envSync"), 0.0f);
        drawer->update();
        EXPECT_EQ (s.typeMenu.getSelectedId(), 3);
    }

    // The amount's double-click follows the operator's role; operator 2 is a
    // modulator in "1. Stack" and a carrier in "12. Additive". The display's curve
    // takes the role's colour at the same refresh.
    auto& op2 = *drawer->strips[1];
    for (auto [algorithm, amount, colourSlot] : { std::tuple { stack, 0.0f, 17 }, std::tuple { additive, 1.0f, 16 } })
    {
        SCOPED_TRACE (algorithm);
        setPlain ("algorithm", (float) algorithm);
        setPlain ("op2envAmount", 0.5f);
        drawer->update();
        EXPECT_EQ (op2.envelope.getCurveColour(), ui::palette().slot (colourSlot));

        uitest::GestureLog log (processor, { "op2envAmount" });
        uitest::Mouse (op2.amount.knob).doubleClick ({ 20.0f, 20.0f });
        EXPECT_EQ (plain ("op2envAmount"), amount);
        EXPECT_EQ (log.gesturesWithValues ("op2envAmount"), (std::vector<std::vector<float>> { { amount } }));
        EXPECT_TRUE (log.valuesOutsideGestures ("op2envAmount").empty());
    }

    // Synced, the attack handle moves the note length, in one gesture from press to release.
    setPlain ("op1envSync", 1.0f);
    setPlain ("op1attackDiv", 6.0f);
    drawer->update();
    auto& display = drawer->strips[0]->envelope;
    display.update();
    int attackHandle = -1;
    for (size_t i = 0; i < display.handles.size(); ++i)
        if (auto* parameter = display.handles[i].parameter; parameter != nullptr && parameter->paramID == "op1attackDiv")
            attackHandle = (int) i;
    ASSERT_GE (attackHandle, 0);
    {
        uitest::GestureLog log (processor, { "op1attackDiv", "op1attack" });
        const auto at = display.handles[(size_t) attackHandle].position;
        uitest::Mouse mouse (display);
        mouse.press (at);
        mouse.drag (at.translated (15.0f, 0.0f));
        mouse.drag (at.translated (40.0f, 0.0f));
        mouse.release (at.translated (40.0f, 0.0f));
        EXPECT_EQ (log.shape ("op1attackDiv"), "begin value end");
        EXPECT_EQ (log.shape ("op1attack"), "");
        EXPECT_GT (plain ("op1attackDiv"), 6.0f);
    }

    // The playhead only while a voice sounds, with this operator's envelope level.
    EXPECT_FALSE (display.playheadSource().has_value());
    processor.displayVoiceActive = true;
    processor.operatorEnvelopeLevels[0] = 0.25f;
    ASSERT_TRUE (display.playheadSource().has_value());
    EXPECT_EQ (display.playheadSource()->level, 0.25f);
    processor.displayVoiceActive = false;
}

// The menu follows only changes of the mode and sync, so its first refresh must
// set it: an editor opens with every operator's menu showing its type, whatever
// the preset loaded before set, on the OP ENVS drawer and when that is picked later.
TEST_F (Bench, AFreshlyOpenedEditorsTypeMenusShowTheCurrentTypes)
{
    PresetHome home;
    const juce::StringArray names { "ADSR", "ADSR Sync", "Trapezoid", "Trap Sync" };
    // Each operator's mode and sync in the preset written below.
    const std::array<std::pair<int, int>, 7> mixed { { { 1, 1 }, { 0, 1 }, { 1, 0 }, { 0, 0 }, { 1, 1 }, { 1, 0 }, { 0, 1 } } };
    juce::String preset ("<KovraPreset version=\"2\">");
    for (int i = 0; i < 7; ++i)
        preset << "<PARAM id=\"" << DrawerPage::operatorId (i, "envMode") << "\" value=\"" << mixed[(size_t) i].first << "\"/>"
               << "<PARAM id=\"" << DrawerPage::operatorId (i, "envSync") << "\" value=\"" << mixed[(size_t) i].second << "\"/>";
    home.write ("Mixed.kovra", preset + "</KovraPreset>");
    auto& store = processor.presetManager;
    store.refreshUserPresets();

    const struct { const char* what; bool mixedTypes; int tab; } cases[] {
        { "the default types, opened on OP ENVS", false, 1 },
        { "a preset of every type, opened on OP ENVS", true, 1 },
        { "a preset of every type, opened on OPERATORS, then OP ENVS picked", true, 0 },
        { "the default types, opened on OPERATORS, then OP ENVS picked", false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (store.loadPreset (c.mixedTypes ? (int) store.factory.size() : 0));
        std::array<juce::String, 7> types;
        for (int i = 0; i < 7; ++i)
        {
            const auto [mode, sync] = c.mixedTypes ? mixed[(size_t) i] : std::pair { 0, 0 };
            ASSERT_EQ (plain (DrawerPage::operatorId (i, "envMode")), (float) mode) << "operator " << i + 1;
            ASSERT_EQ (plain (DrawerPage::operatorId (i, "envSync")), (float) sync) << "operator " << i + 1;
            types[(size_t) i] = names[mode * 2 + sync];
        }

        processor.uiDrawerTab = c.tab;
        paneltest::OpenEditor open { processor };
        auto& panel = open.panel();

        if (c.tab != 1)
            panel.tabButtons[1].setToggleState (true, juce::sendNotification);   // as a click on the tab

        ASSERT_TRUE (panel.operatorEnvelopesDrawer.isVisible());

        for (auto& s : panel.operatorEnvelopesDrawer.strips)
        {
            EXPECT_EQ (s->typeMenu.getText(), types[(size_t) s->index]) << "operator " << s->index + 1;
            EXPECT_EQ (s->typeMenu.getSelectedId(), names.indexOf (types[(size_t) s->index]) + 1) << "operator " << s->index + 1;
        }
    }
}

TEST_F (Bench, OperatorEnvelopeReadoutsByTheme)
{
    for (auto [theme, name] : uitest::allThemes)
    {
        SCOPED_TRACE (name);
        uitest::ThemeScope scope (theme, true);
        const auto vintage = theme == ThemeName::Vintage;
        auto drawer = shown<OperatorEnvelopesDrawer>();
        auto& s = *drawer->strips[0];

        EXPECT_EQ (s.keyLevel.label.getText(), vintage ? "KEY dB/oct" : "KEY LVL");
        if (vintage)
        {
            const std::pair<double, const char*> readouts[] { { 1.5, "+1.5" }, { 0.04, "0.0" }, { 0.06, "+0.1" }, { -3.0, "-3.0" },
                                                              { -0.04, "0.0" } };
            for (auto [value, text] : readouts)
                EXPECT_EQ (s.keyLevel.knob.getTextFromValue (value), text) << value;
        }

        EXPECT_EQ (s.hold.knob.getTextFromValue (0.25), vintage ? "250 ms" : "On 250 ms");
        EXPECT_EQ (s.off.knob.getTextFromValue (1.5), vintage ? "1.50 s" : "Off 1.50 s");
        EXPECT_EQ (s.hold.knob.getTextFromValue (0.9996), juce::String (vintage ? "1.00 s" : "On 1.00 s"));

        // Stage names always, the stages' readouts under them except in Vintage.
        s.envelope.update();
        const auto labels = s.envelope.stageLabels();
        ASSERT_FALSE (labels.empty());
        EXPECT_EQ (std::any_of (labels.begin(), labels.end(), [] (auto& l) { return l.withText; }), ! vintage);
    }
}

//==============================================================================
TEST_F (Bench, LfoStripsSwapRateAndDivisionAndDrawTheirWaves)
{
    setPlain ("algorithm", (float) stack);
    auto drawer = shown<LfosDrawer>();

    // Sync shows the note length under the unchanged "Rate" label within one refresh,
    // whether set by a host (through the parameter) or straight into the value.
    for (auto [strip, id] : { std::pair { 2, "op3lfoSync" }, std::pair { 8, "lfo2sync" } })
    {
        SCOPED_TRACE (id);
        auto& s = *drawer->strips[(size_t) strip];
        EXPECT_EQ (showing ({ { "dial", &s.rate.knob }, { "division", &s.division } }, *drawer), "dial");

        setPlain (id, 1.0f);
        drawer->update();
        EXPECT_EQ (showing ({ { "dial", &s.rate.knob }, { "label", &s.rate.label }, { "division", &s.division } }, *drawer),
                   "label division");
        EXPECT_EQ (s.rate.label.getText(), "RATE");
        EXPECT_TRUE (s.rate.getBounds().contains (s.division.getBounds()));

        processor.parameterTree.getRawParameterValue (id)->store (0.0f);
        drawer->update();
        EXPECT_EQ (showing ({ { "dial", &s.rate.knob }, { "division", &s.division } }, *drawer), "dial");
    }

    // Sample and hold draws one fixed staircase in every view; the other shapes are the LFO's.
    for (int i = 0; i < 11; ++i)
        setPlain (i < 7 ? "op" + juce::String (i + 1) + "lfoShape" : "lfo" + juce::String (i - 6) + "shape", 5.0f);
    for (auto& s : drawer->strips)
    {
        EXPECT_EQ (s->view.shapeKey(), 5);
        for (double phase : { 0.0, 0.2, 0.3, 0.55, 0.9 })
            EXPECT_FLOAT_EQ (s->view.shapeAt (phase), (float) std::sin (std::floor (4.0 * phase) * 2.3)) << phase;
    }
    setPlain ("op1lfoShape", 0.0f);
    EXPECT_NEAR (drawer->strips[0]->view.shapeAt (0.25), 1.0f, 1.0e-6f);
    setPlain ("op1lfoShape", 3.0f);
    EXPECT_NEAR (drawer->strips[0]->view.shapeAt (0.25), 0.5f, 1.0e-6f) << "saw down";

    // The global views mark the processor's published value; the operator views mark nothing.
    processor.displayLfoValues[2] = -0.375f;
    EXPECT_EQ (drawer->strips[9]->view.liveValue(), std::optional<float> (-0.375f));
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE ((bool) drawer->strips[(size_t) i]->view.liveValue) << i;
    EXPECT_EQ (drawer->strips[0]->target->getItemText (3), "Pan");
    EXPECT_EQ (drawer->strips[7]->target.get(), nullptr);

    // The divisions run longest first, the first item being choice 0.
    auto& division = drawer->strips[0]->division;
    EXPECT_EQ (division.getNumItems(), 19);
    EXPECT_EQ (division.getItemText (0) + "|" + division.getItemText (18), "32 bars|1/32");
    setPlain ("op1lfoDivision", 7.0f);
    division.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (plain ("op1lfoDivision"), 0.0f);

    // An algorithm change recolours the operator plates at the next refresh; the global ones stay.
    const auto plates = [&]
    {
        const auto image = onPanel (*drawer);
        juce::String s;
        for (const auto& column : drawer->columns)
        {
            const auto c = image.getPixelAt (column.getX() + 10, 20);
            const auto& p = ui::palette();
            const int d[] { distance (c, p.carrierColour), distance (c, p.modulatorColour), distance (c, p.slot (18)) };
            s << "CML"[std::min_element (std::begin (d), std::end (d)) - std::begin (d)];
        }
        return s;
    };
    EXPECT_EQ (plates(), "CMMMMMMLLLL");
    setPlain ("algorithm", (float) additive);
    drawer->update();
    EXPECT_EQ (plates(), "CCCCCCCLLLL");
}

TEST_F (Bench, LfoRoutingHintFollowsThemeAndHelp)
{
    // The hint's row on a global strip: ink where the hint is printed, none otherwise.
    const struct { ThemeName theme; bool help; bool hint; } cases[] {
        { ThemeName::Night, false, true }, { ThemeName::Panel, false, true },
        { ThemeName::Vintage, true, true }, { ThemeName::Vintage, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.theme) + (c.help ? " help" : ""));
        uitest::ThemeScope scope (c.theme, true);
        lookAndFeel->lookAndFeel.applyPalette();
        const juce::ScopedValueSetter<bool> help (ui::helpIsShown, c.help);
        auto drawer = shown<LfosDrawer>();
        const auto image = onPanel (*drawer);

        const auto column = drawer->columns[8];
        const juce::Rectangle<int> row (column.getX() + 8, 57, column.getWidth() - 16, 18);
        const auto ground = image.getPixelAt (row.getX(), row.getY());
        const auto ink = strongestDeparture (image, row, ground);
        if (c.hint)
            EXPECT_GT (ink, 100);
        else
            EXPECT_LT (ink, 10);
    }

    lookAndFeel->lookAndFeel.applyPalette();
}

//==============================================================================
TEST_F (Bench, EnvelopeColumnsGreyTheStagesTheirModeDoesNotUse)
{
    auto drawer = shown<EnvelopesDrawer>();
    auto& c = *drawer->envelopes[1];

    // Delay, Attack, Hold/On, Decay, Sustain, Release, Off, D/R Curve, A Curve.
    const std::pair<float, const char*> modes[] {
        { 0.0f, ".x.x...xx" }, { 1.0f, ".x...x.xx" }, { 2.0f, ".x.xxx.xx" }, { 3.0f, ".xxxxx.xx" },
        { 4.0f, "xx.xxx.xx" }, { 5.0f, ".xxx..xxx" },
        { 7.0f, ".......xx" },     // a raw value no control can set
    };

    for (auto [mode, flags] : modes)
    {
        SCOPED_TRACE (mode);
        processor.parameterTree.getRawParameterValue ("env2mode")->store (mode);
        setPlain ("env2sync", 0.0f);
        drawer->update();
        EXPECT_EQ (enabledFlags (c.knobs), flags);
        for (auto& d : c.divisions)
            EXPECT_FALSE (shows (*d, *drawer));

        // Synced: the six time dials give way to their note lengths under the same
        // labels; a greyed stage's note length is greyed, not hidden.
        setPlain ("env2sync", 1.0f);
        drawer->update();
        for (int k = 0; k < EnvelopesDrawer::knobCount; ++k)
        {
            auto& knob = *c.knobs[(size_t) k];
            const auto twin = EnvelopesDrawer::twinOf (k);
            EXPECT_TRUE (shows (knob.label, *drawer)) << k;
            EXPECT_EQ (shows (knob.knob, *drawer), twin < 0) << k;
            if (twin >= 0)
            {
                auto& division = *c.divisions[(size_t) twin];
                EXPECT_TRUE (shows (division, *drawer)) << k;
                EXPECT_EQ (division.isEnabled(), knob.isEnabled()) << k;
                EXPECT_EQ (division.getAlpha(), knob.getAlpha()) << k;
            }
        }
    }

    // The display draws the envelope's shape, with a playhead only while a voice sounds.
    setPlain ("env2mode", 3.0f);
    c.display.update();
    EXPECT_EQ (c.display.shape, EnvelopeShapes::modEnvelope (processor.parameterTree, 1, 120.0));
    EXPECT_EQ (c.display.getCurveColour(), ui::palette().slot (19));
    EXPECT_FALSE (c.display.playheadSource().has_value());
    processor.displayVoiceActive = true;
    processor.modEnvelopeLevels[1] = 0.75f;
    ASSERT_TRUE (c.display.playheadSource().has_value());
    EXPECT_EQ (c.display.playheadSource()->level, 0.75f);
    processor.displayVoiceActive = false;

    // A greyed knob cannot be dragged.
    setPlain ("env2mode", 0.0f);
    setPlain ("env2sync", 0.0f);
    drawer->update();
    auto& sustain = *c.knobs[EnvelopesDrawer::sustain];
    ASSERT_FALSE (sustain.isEnabled());
    const auto before = plain ("env2sustain");
    uitest::GestureLog log (processor, { "env2sustain" });
    uitest::Mouse mouse (sustain.knob);
    mouse.press ({ 25.0f, 25.0f });
    mouse.drag ({ 25.0f, -60.0f });
    mouse.release ({ 25.0f, -60.0f });
    EXPECT_EQ (plain ("env2sustain"), before);
    EXPECT_EQ (log.shape ("env2sustain"), "");
}

//==============================================================================
// Synced, in every mode and every column: the note-length box found under each
// stage's label writes that stage's division and nothing else, and is greyed
// exactly when the mode does not run the stage.
TEST_F (Bench, EachNoteLengthBoxWritesItsOwnStageAndGreysWithIt)
{
    auto drawer = shown<EnvelopesDrawer>();
    const char* const modes[] { "AD", "ASR", "ADSR", "AHDSR", "DADSR", "Trapezoid" };

    // Per stage: its label, the field of its division and, in the order of the
    // modes above, 'x' where the mode runs it.
    struct Stage { const char* label; const char* field; const char* runs; };
    const Stage stages[] {
        { "Delay",   "delayDiv",   "....x." },
        { "Attack",  "attackDiv",  "xxxxxx" },
        { "Hold/On", "holdDiv",    "...x.x" },
        { "Decay",   "decayDiv",   "x.xxxx" },
        { "Release", "releaseDiv", ".xxxx." },
        { "Off",     "offDiv",     ".....x" },
    };

    // The labelled knob of a stage in a column, and the one box that lies in its cell.
    const auto knobOf = [&drawer] (juce::Rectangle<int> column, const juce::String& label) -> ui::LabelledKnob*
    {
        for (auto* child : drawer->getChildren())
            if (auto* knob = dynamic_cast<ui::LabelledKnob*> (child))
                if (column.contains (knob->getBounds()) && knob->label.getText().equalsIgnoreCase (label))
                    return knob;
        return nullptr;
    };
    const auto boxesIn = [&drawer] (juce::Rectangle<int> cell)
    {
        std::vector<ui::AttachedChoice*> boxes;
        for (auto* child : drawer->getChildren())
            if (auto* box = dynamic_cast<ui::AttachedChoice*> (child))
                if (child->isVisible() && cell.contains (box->getBounds()))
                    boxes.push_back (box);
        return boxes;
    };

    // Every parameter's plain value, to see which ones a box changed.
    const auto allValues = [this]
    {
        std::map<juce::String, float> values;
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                values[ranged->paramID] = plain (ranged->paramID);
        return values;
    };

    for (int column = 0; column < 4; ++column)
    {
        const auto prefix = "env" + juce::String (column + 1);
        setPlain (prefix + "sync", 1.0f);

        for (int mode = 0; mode < 6; ++mode)
        {
            setPlain (prefix + "mode", (float) mode);
            drawer->update();

            for (const auto& stage : stages)
            {
                SCOPED_TRACE (prefix + " " + modes[mode] + " " + stage.label);
                auto* knob = knobOf (drawer->columns[(size_t) column], stage.label);
                ASSERT_NE (knob, nullptr) << "no knob labelled " << stage.label;
                const auto boxes = boxesIn (knob->getBounds());
                ASSERT_EQ (boxes.size(), 1u) << "boxes in the cell of " << stage.label;
                auto& box = *boxes.front();

                const bool runs = stage.runs[mode] == 'x';
                EXPECT_EQ (box.isEnabled(), runs);
                EXPECT_EQ (box.getAlpha() < 1.0f, ! runs) << "alpha " << box.getAlpha();

                const auto id = prefix + stage.field;
                const auto before = allValues();
                const auto choice = ((int) plain (id) + 7) % 20;
                box.setSelectedItemIndex (choice, juce::sendNotificationSync);

                juce::StringArray changed;
                for (const auto& [other, value] : allValues())
                    if (value != before.at (other))
                        changed.add (other);
                EXPECT_EQ (changed.joinIntoString (" "), id);
                EXPECT_EQ (plain (id), (float) choice);
            }
        }
    }
}

//==============================================================================
TEST_F (Bench, FollowerColumnsAreBoundToTheirFollowers)
{
    auto drawer = shown<FollowersDrawer>();

    // The choices move with their own follower's parameters only.
    const int sources[] { 2, 4, 6 }, filters[] { 3, 2, 1 };
    for (int i = 0; i < 3; ++i)
    {
        setPlain (followerParameter (i, "Source"), (float) sources[i]);
        setPlain (followerParameter (i, "Filter"), (float) filters[i]);
    }

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        auto& c = *drawer->followers[(size_t) i];
        EXPECT_EQ (c.source.getSelectedItemIndex(), sources[i]);
        EXPECT_EQ (c.filter.getSelectedItemIndex(), filters[i]);
        EXPECT_EQ (c.freq.parameterId, followerParameter (i, "Freq"));
        EXPECT_EQ (c.gain.parameterId, followerParameter (i, "Gain"));
        EXPECT_EQ (c.attack.parameterId, followerParameter (i, "Attack"));
        EXPECT_EQ (c.release.parameterId, followerParameter (i, "Release"));

        // A stored value reaches its knob.
        setPlain (followerParameter (i, "Release"), 0.5f);
        EXPECT_NEAR (c.release.knob.getValue(), 0.5, 1.0e-6);

        // "Off" greys the frequency at the next refresh; any filter restores it.
        setPlain (followerParameter (i, "Filter"), 0.0f);
        drawer->update();
        EXPECT_FALSE (c.freq.isEnabled());
        setPlain (followerParameter (i, "Filter"), 3.0f);
        drawer->update();
        EXPECT_TRUE (c.freq.isEnabled());
    }
}

TEST_F (Bench, FollowersHelpNoteFollowsThemeAndHelp)
{
    for (auto [theme, name] : uitest::allThemes)
        for (bool help : { false, true })
        {
            SCOPED_TRACE (juce::String (name) + (help ? " help" : ""));
            uitest::ThemeScope scope (theme, true);
            const juce::ScopedValueSetter<bool> helpShown (ui::helpIsShown, help);
            const auto expected = theme != ThemeName::Vintage || help;

            auto drawer = shown<FollowersDrawer>();
            EXPECT_EQ (drawer->helpNote.isVisible(), expected) << "when built";

            // The Help switch shows at the next refresh.
            ui::helpIsShown = ! help;
            drawer->update();
            EXPECT_EQ (drawer->helpNote.isVisible(), theme != ThemeName::Vintage || ! help);
        }
}

//==============================================================================
TEST_F (Bench, FollowerMeterWarnsOfSilenceAndHoldsTheInput)
{
    auto& level = processor.followers[0].detector.inputLevel;
    FollowerMeter meter (processor.followers[0]);
    meter.setSize (244, 54);

    // "NO INPUT ON THIS SOURCE" from the first tick, gone after one tick that hears
    // input, back 2000 ms after the last such tick.
    const struct { juce::uint32 now; float level; bool silent; } ticks[] {
        { 100000, 0.0f, true }, { 100033, 0.0011f, false }, { 100066, 0.001f, false },
        { 102033, 0.0f, false }, { 102034, 0.0f, true }, { 102067, 0.5f, false },
    };
    for (const auto& t : ticks)
    {
        level = t.level;
        meter.tick (t.now);
        EXPECT_EQ (meter.silent, t.silent) << t.now;
    }

    // The drawn input: -30 dBFS fills half the bar, then falls by 0.02 a paint; a
    // level above full scale, or one without end, fills it and no more.
    const auto painted = [&] (float input)
    {
        level = input;
        uitest::render (meter);
        return meter.shownInput;
    };
    EXPECT_NEAR (painted (std::pow (10.0f, -30.0f / 20.0f)), 0.5f, 1.0e-5f);
    EXPECT_NEAR (painted (0.0f), 0.48f, 1.0e-5f);
    EXPECT_NEAR (painted (0.0f), 0.46f, 1.0e-5f);
    EXPECT_NEAR (painted (std::numeric_limits<float>::quiet_NaN()), 0.44f, 1.0e-5f);
    for (float loud : { 4.0f, std::numeric_limits<float>::infinity() })
    {
        EXPECT_EQ (painted (loud), 1.0f) << loud;
        EXPECT_NEAR (painted (0.0f), 0.98f, 1.0e-5f) << loud;
    }

    // Narrow and low meters paint too.
    for (auto [w, h] : { std::pair { 1, 1 }, std::pair { 13, 11 }, std::pair { 40, 20 } })
    {
        meter.setSize (w, h);
        uitest::render (meter);
    }
}

TEST_F (Bench, FilterSketchDrawsTheResponseAndRepaintsOnlyForAChange)
{
    // The response in dB: -3 at a low-pass cutoff and 12 dB an octave well above;
    // a band-pass peak of 0 dB at the cutoff; off is flat.
    EXPECT_NEAR (FilterSketch::responseDb (1, 1000.0f, 1000.0), -3.01f, 0.02f);
    EXPECT_NEAR (FilterSketch::responseDb (1, 1000.0f, 8000.0) - FilterSketch::responseDb (1, 1000.0f, 16000.0), 12.0f, 0.1f);
    EXPECT_NEAR (FilterSketch::responseDb (2, 1000.0f, 1000.0), -3.01f, 0.02f);
    EXPECT_NEAR (FilterSketch::responseDb (3, 1000.0f, 1000.0), 0.0f, 0.01f);
    EXPECT_LT (FilterSketch::responseDb (3, 1000.0f, 200.0), -10.0f);
    for (int type : { 0, 9, -1 })
        EXPECT_EQ (FilterSketch::responseDb (type, 1000.0f, 50.0), 0.0f);
    EXPECT_TRUE (std::isfinite (FilterSketch::responseDb (1, std::numeric_limits<float>::quiet_NaN(), 100.0)));

    std::atomic<float> type { 1.0f }, frequency { 1000.0f };
    FilterSketch sketch (type, frequency);
    sketch.setSize (150, 54);
    EXPECT_TRUE (sketch.isTimerRunning());
    EXPECT_EQ (sketch.getTimerInterval(), 66);

    // Only a change of type or frequency is taken (and repainted).
    const struct { float type, frequency; int shownType; float shownFrequency; } steps[] {
        { 1.0f, 1000.0f, 1, 1000.0f }, { 1.7f, 1000.0f, 1, 1000.0f }, { 3.0f, 1000.0f, 3, 1000.0f },
        { 3.0f, 2000.0f, 3, 2000.0f }, { 9.0f, 2000.0f, 9, 2000.0f },
    };
    for (const auto& s : steps)
    {
        type = s.type;
        frequency = s.frequency;
        sketch.timerCallback();
        EXPECT_EQ (sketch.shownType, s.shownType);
        EXPECT_EQ (sketch.shownFrequency, s.shownFrequency);
    }

    // Where the curve crosses the 1 kHz line, and whether the marker stands there:
    // pw 138 and ph 44, so 1 kHz lies at x 84.2, 0 dB at y 8.4 and -3 dB at y 11.8.
    const auto& p = ui::palette();
    const auto curveAt = [&] (const juce::Image& image, int x)
    {
        int best = -1, bestDistance = 1 << 30;
        for (int y = 5; y < 49; ++y)
            if (const auto d = distance (image.getPixelAt (x, y), p.slot (20)); d < bestDistance)
                best = y, bestDistance = d;
        return best;
    };

    const auto drawn = [&] (float t, float f)
    {
        type = t;
        frequency = f;
        sketch.timerCallback();
        return onPanel (sketch);
    };

    const auto lowPass = drawn (1.0f, 1000.0f);
    EXPECT_NEAR (curveAt (lowPass, 84), 11.8, 1.0);
    EXPECT_NEAR (curveAt (lowPass, 10), 8.4, 1.0) << "flat below the cutoff";
    EXPECT_NEAR (curveAt (drawn (3.0f, 1000.0f), 84), 8.4, 1.0) << "band-pass peak";

    // The marker stands on the 1 kHz line and moves with the cutoff: at 2 kHz it
    // lies at x 97.5. Below the curve both pictures have the same fill.
    const auto lowPassHigher = drawn (1.0f, 2000.0f);
    EXPECT_GT (distance (lowPass.getPixelAt (84, 40), lowPassHigher.getPixelAt (84, 40)), 30);
    EXPECT_GT (distance (lowPassHigher.getPixelAt (97, 40), lowPass.getPixelAt (97, 40)), 30);

    // Off: a flat line at 5 + 44 x 3 / 39 in the text colour, and no marker: the
    // frequency changes nothing.
    const auto off = drawn (0.0f, 1000.0f);
    for (int x : { 10, 84, 140 })
        EXPECT_LT (distance (off.getPixelAt (x, 8), p.slot (8)), distance (off.getPixelAt (x, 30), p.slot (8))) << x;
    EXPECT_TRUE (uitest::sameImage (off, drawn (0.0f, 2000.0f)));

    // Under 12 px wide the plot is a single point at 20 Hz: nothing that is not a number.
    for (float pw : { 0.0f, 0.5f })
    {
        const auto point = FilterSketch::responseCurve (1, 1000.0f, pw, 44.0f).getBounds();
        EXPECT_EQ (point.getPosition().x, 6.0f) << pw;
        EXPECT_NEAR (point.getY(), FilterSketch::yOfDb (0.0f, 5.0f, 44.0f), 0.01f) << pw;
        EXPECT_TRUE (point.isEmpty()) << pw;
    }
    for (int w : { 1, 11, 12 })
    {
        sketch.setSize (w, 54);
        onPanel (sketch);
    }
}

// The slopes well away from the cutoff, where a wrong order of filter shows (at
// the cutoff every type reads -3 dB or 0 dB whatever its slope): the rise in dB
// from one frequency to the octave above it.
TEST_F (Bench, FilterSketchSlopesTwelveDecibelsAnOctaveAwayFromTheCutoff)
{
    const struct
    {
        const char* name;
        int type;
        float cutoff;
        double from;
        double rise;
    } slopes[] {
        { "high-pass, four octaves below", 2, 2000.0f, 62.5, 12.0 },
        { "high-pass, three octaves below", 2, 2000.0f, 125.0, 12.0 },
        { "high-pass, well above: flat", 2, 1000.0f, 8000.0, 0.0 },
        { "low-pass, well above", 1, 1000.0f, 8000.0, -12.0 },
        { "low-pass, well below: flat", 1, 1000.0f, 31.25, 0.0 },
        { "band-pass, below", 3, 1000.0f, 31.25, 6.0 },
        { "band-pass, above", 3, 1000.0f, 8000.0, -6.0 },
    };
    for (const auto& s : slopes)
        EXPECT_NEAR (FilterSketch::responseDb (s.type, s.cutoff, 2.0 * s.from) - FilterSketch::responseDb (s.type, s.cutoff, s.from),
                     s.rise, 0.1) << s.name;

    // As drawn: a high-pass at 1 kHz on a plot 138 x 44 px reads -24.1 dB at 250 Hz
    // (x 56.3, y 35.6) and -12.3 dB at 500 Hz (x 70.1, y 22.2).
    std::atomic<float> type { 2.0f }, frequency { 1000.0f };
    FilterSketch sketch (type, frequency);
    sketch.setSize (150, 54);
    sketch.timerCallback();
    const auto image = onPanel (sketch);
    uitest::savePng (image, "filter-sketch-high-pass");

    const auto curveAt = [&] (int x)
    {
        int best = -1, bestDistance = 1 << 30;
        for (int y = 5; y < 49; ++y)
            if (const auto d = distance (image.getPixelAt (x, y), ui::palette().slot (20)); d < bestDistance)
                best = y, bestDistance = d;
        return best;
    };
    EXPECT_NEAR (curveAt (56), 35.6, 1.0) << "250 Hz";
    EXPECT_NEAR (curveAt (70), 22.2, 1.0) << "500 Hz";
}

//==============================================================================
TEST_F (Bench, DrawersTwoSurviveRawValuesNoControlCanSet)
{
    auto opEnvs = shown<OperatorEnvelopesDrawer>();
    auto lfos = shown<LfosDrawer>();
    auto envs = shown<EnvelopesDrawer>();
    auto followers = shown<FollowersDrawer>();

    const auto nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const std::pair<const char*, float> raws[] {
        { "op1attackDiv", 25.0f }, { "op1envSync", 1.0f }, { "op2envMode", 7.0f }, { "op3envMode", nan },
        { "op1lfoDivision", 25.0f }, { "op1lfoSync", 1.0f }, { "op2lfoShape", 9.0f }, { "lfo1shape", -3.0f },
        { "env1mode", 7.0f }, { "env2delayDiv", 25.0f }, { "env2sync", 1.0f }, { "env3mode", nan },
        { "followerFilter", 9.0f }, { "follower2Filter", nan }, { "follower3Freq", inf }, { "followerFreq", nan },
    };
    for (auto [id, value] : raws)
        processor.parameterTree.getRawParameterValue (id)->store (value);

    processor.tempoTracker.bpm = 0.0f;
    processor.followers[0].detector.inputLevel = nan;
    processor.followers[1].detector.inputLevel = 1.0e30f;
    processor.followers[2].detector.outputLevel = inf;
    processor.displayLfoValues[0] = nan;

    for (auto* drawer : std::initializer_list<DrawerPage*> { opEnvs.get(), lfos.get(), envs.get(), followers.get() })
    {
        drawer->update();
        for (auto& s : opEnvs->strips)
            s->envelope.update();
        for (auto& c : envs->envelopes)
            c->display.update();
        for (auto& c : followers->followers)
        {
            c->meter.tick (5000);
            c->sketch.timerCallback();
        }
        uitest::render (*drawer);
    }

    EXPECT_EQ (followers->followers[0]->sketch.shownType, 9);
    EXPECT_TRUE (followers->followers[0]->freq.isEnabled());
    EXPECT_EQ (opEnvs->strips[0]->typeMenu.getSelectedId(), 2);
    EXPECT_TRUE (envs->envelopes[0]->display.shape.stages.empty());
}

//==============================================================================
// The four drawers in the three themes, on the panel's colour: the pictures are
// saved to look at; the probes catch plates in the wrong colour, a greyed knob
// drawn like a usable one, a missing curve or marker, a wrong bar length and
// plain bars where Vintage has LEDs.
TEST_F (Bench, DrawersTwoPaintInEveryTheme)
{
    for (auto [theme, name] : uitest::allThemes)
    {
        SCOPED_TRACE (name);
        uitest::ThemeScope scope (theme, true);
        const juce::ScopedValueSetter<bool> help (ui::helpIsShown, false);
        lookAndFeel->lookAndFeel.applyPalette();
        const auto& p = ui::palette();

        setPlain ("algorithm", (float) stack);
        setPlain ("op2envMode", 1.0f);
        setPlain ("op3envSync", 1.0f);
        setPlain ("op1lfoSync", 1.0f);
        setPlain ("lfo2shape", 5.0f);
        setPlain ("env1mode", 0.0f);
        setPlain ("env2mode", 5.0f);
        setPlain ("env2sync", 1.0f);
        setPlain ("followerFilter", 1.0f);
        setPlain ("followerFreq", 1000.0f);
        setPlain ("follower2Filter", 0.0f);
        processor.followers[0].detector.inputLevel = std::pow (10.0f, -30.0f / 20.0f);
        processor.followers[0].detector.outputLevel = 0.25f;
        processor.displayLfoValues[0] = 0.5f;

        auto opEnvs = shown<OperatorEnvelopesDrawer>();
        auto lfos = shown<LfosDrawer>();
        auto envs = shown<EnvelopesDrawer>();
        auto followers = shown<FollowersDrawer>();
        for (auto& c : followers->followers)
            c->sketch.timerCallback();
        paintertest::pumpMessages (120);     // the displays and views poll on their own timers

        std::map<juce::String, juce::Image> images;
        for (auto [drawer, drawerName] : { std::pair<juce::Component*, const char*> { opEnvs.get(), "op-envs" },
                                           { lfos.get(), "lfos" }, { envs.get(), "envelopes" }, { followers.get(), "followers" } })
        {
            images[drawerName] = onPanel (*drawer);
            saveSnapshot (images[drawerName], juce::String (drawerName) + "-drawer-" + name);
        }

        // Plates: OP 1 carries in "1. Stack", OP 2 modulates; the global LFOs, the
        // envelopes and the followers have colours of their own.
        const auto plateIs = [&] (const juce::Image& image, int x, juce::Colour expected, juce::Colour other)
        {
            const auto c = image.getPixelAt (x, 20);
            return distance (c, expected) < distance (c, other);
        };
        EXPECT_TRUE (plateIs (images["op-envs"], 10, p.carrierColour, p.modulatorColour));
        EXPECT_TRUE (plateIs (images["op-envs"], 190, p.modulatorColour, p.carrierColour));
        EXPECT_TRUE (plateIs (images["lfos"], lfos->columns[8].getX() + 10, p.slot (18), p.modulatorColour));
        EXPECT_TRUE (plateIs (images["envelopes"], 10, p.slot (19), p.carrierColour));
        EXPECT_TRUE (plateIs (images["followers"], 10, p.slot (20), p.carrierColour));

        // The help note and the routing hint stand on the drawer's ground and the columns'.
        EXPECT_GE (ui::contrastRatio (p.slot (5), p.windowColour), 4.5f);
        EXPECT_GE (ui::contrastRatio (p.slot (5), images["lfos"].getPixelAt (lfos->columns[8].getX() + 8, 60)), 4.5f);

        // ENV 1 in AD: the greyed sustain stands out less than the usable attack.
        {
            auto& c = *envs->envelopes[0];
            const auto& image = images["envelopes"];
            const auto ground = image.getPixelAt (3, 200);
            EXPECT_LT (strongestDeparture (image, boundsIn (*c.knobs[EnvelopesDrawer::sustain], *envs), ground),
                       strongestDeparture (image, boundsIn (*c.knobs[EnvelopesDrawer::attack], *envs), ground) * 0.7);
        }

        // Follower 1: the sketch's curve crosses the 1 kHz line 3 dB down, the marker
        // stands on it; the IN bar is half full (plain bars) or lit to half (LEDs).
        {
            auto& c = *followers->followers[0];
            const auto& image = images["followers"];
            const auto sketch = boundsIn (c.sketch, *followers);
            int curve = -1, closest = 1 << 30;
            for (int y = 5; y < 49; ++y)
                if (const auto d = distance (image.getPixelAt (sketch.getX() + 84, sketch.getY() + y), p.slot (20)); d < closest)
                    curve = y, closest = d;
            EXPECT_NEAR (curve, 11.8, 1.0);
            EXPECT_GT (distance (image.getPixelAt (sketch.getX() + 84, sketch.getY() + 40),
                                 image.getPixelAt (sketch.getX() + 70, sketch.getY() + 40)), 20);

            // IN: x from 37 (after its label) to 244 - 7 = 237, 200 px; half is x 137.
            const auto meter = boundsIn (c.meter, *followers);
            const auto y = meter.getY() + 6 + 20 / 2;
            const auto lit = [&] (int x) { return image.getPixelAt (meter.getX() + x, y); };
            if (! p.ledMeters)
            {
                const auto filled = p.slot (1).overlaidWith (p.slot (7).withAlpha ((juce::uint8) 0x80));
                EXPECT_LT (distance (lit (130), filled), 12) << uitest::hex (lit (130));
                EXPECT_GT (distance (lit (145), filled), 12) << uitest::hex (lit (145));
            }
            else
            {
                // LEDs: gaps between the lamps, lit ones brighter on the left half.
                juce::Array<int> levels;
                for (int x = 38; x < 236; ++x)
                    levels.addIfNotAlreadyThere (lit (x).getBrightness() > 0.35f ? 1 : 0);
                EXPECT_EQ (levels.size(), 2);
                const auto brightest = [&] (int from, int to)
                {
                    float b = 0.0f;
                    for (int x = from; x < to; ++x)
                        b = std::max (b, lit (x).getBrightness());
                    return b;
                };
                EXPECT_GT (brightest (40, 130), brightest (150, 235) + 0.15f);
            }
        }
    }

    lookAndFeel->lookAndFeel.applyPalette();
}
