#include "DrawerTestSupport.h"
#include "editor/EnvelopeShapes.h"
#include "editor/OperatorsDrawer.h"
#include "editor/VoiceDrawer.h"
#include "engine/ModulationTables.h"

using namespace drawertest;

namespace
{
    using ui::ThemeName;

    /** A page that counts its refreshes. */
    struct CountingPage : DrawerPage
    {
        using DrawerPage::DrawerPage;
        void update() override   { ++updates; }
        void paint (juce::Graphics&) override {}
        void resized() override {}
        int updates = 0;
    };
}

//==============================================================================
TEST_F (Bench, PageReadsTheAlgorithmAndPollsOnlyWhileShown)
{
    CountingPage page (processor);
    auto* algorithm = processor.parameterTree.getRawParameterValue ("algorithm");

    const std::pair<float, int> readings[] {
        { 11.9f, 11 }, { -0.5f, 0 }, { 20.0f, 11 }, { 3.0f, 3 }, { 2.999f, 2 },
        { std::numeric_limits<float>::quiet_NaN(), 0 }, { -1.0e9f, 0 },
    };
    for (auto [raw, expected] : readings)
    {
        algorithm->store (raw);
        EXPECT_EQ (page.currentAlgorithm(), expected) << raw;
    }

    // The same operator is a carrier in one algorithm and a modulator in another.
    algorithm->store ((float) stack);
    EXPECT_EQ (page.operatorColour (0), ui::palette().slot (16));
    EXPECT_EQ (page.operatorColour (1), ui::palette().slot (17));
    algorithm->store ((float) additive);
    EXPECT_EQ (page.operatorColour (1), ui::palette().slot (16));

    EXPECT_EQ (page.updates, 0);
    EXPECT_FALSE (page.isTimerRunning()) << "a page polls only once shown";

    page.setVisible (true);
    EXPECT_EQ (page.updates, 1) << "showing refreshes at once";
    EXPECT_TRUE (page.isTimerRunning());
    EXPECT_EQ (page.getTimerInterval(), 66);

    page.setVisible (false);
    EXPECT_FALSE (page.isTimerRunning());
    EXPECT_EQ (page.updates, 1);

    // The page's own flag counts: shown inside a hidden parent it polls.
    juce::Component parent;
    parent.addChildComponent (page);
    page.setVisible (true);
    EXPECT_EQ (page.updates, 2);
    EXPECT_TRUE (page.isTimerRunning());

    // And the timer calls update.
    paintertest::pumpMessagesUntil ([&] { return page.updates >= 4; }, 3000);
    EXPECT_GE (page.updates, 4);
}

TEST_F (Bench, GreyingSetsOpacityByThemeAndLeavesControlsDisabledElsewhere)
{
    const auto alphaByte = [] (const juce::Component& c) { return juce::roundToInt (c.getAlpha() * 255.0f); };

    for (auto [theme, name] : uitest::allThemes)
    {
        SCOPED_TRACE (name);
        uitest::ThemeScope scope (theme, true);
        const int greyed = theme == ThemeName::Vintage ? 128 : 77;    // 255 x 0.5, 255 x 0.3

        juce::Component control;
        DrawerPage::setGreyed (control, true);
        EXPECT_FALSE (control.isEnabled());
        EXPECT_EQ (alphaByte (control), greyed);

        DrawerPage::setGreyed (control, true);
        EXPECT_EQ (alphaByte (control), greyed) << "greying twice is greying once";

        DrawerPage::setGreyed (control, false);
        EXPECT_TRUE (control.isEnabled());
        EXPECT_EQ (alphaByte (control), 255);

        // Under a disabled parent greying changes nothing, not even the opacity;
        // restoring sets the control's own flag and opacity.
        juce::Component parent, child;
        parent.addAndMakeVisible (child);
        parent.setEnabled (false);
        DrawerPage::setGreyed (child, true);
        EXPECT_EQ (alphaByte (child), 255);
        EXPECT_FALSE (child.isEnabled());

        child.setEnabled (false);
        child.setAlpha (0.5f);
        DrawerPage::setGreyed (child, false);
        EXPECT_EQ (alphaByte (child), 255);
        parent.setEnabled (true);
        EXPECT_TRUE (child.isEnabled());
    }

    // Without the application's hook Vintage has no greyed opacity of its own: 0.3.
    uitest::ThemeScope bare (ThemeName::Vintage, false);
    juce::Component control;
    DrawerPage::setGreyed (control, true);
    EXPECT_EQ (alphaByte (control), 77);
}

//==============================================================================
TEST_F (Bench, DrawersLayOutAsTheWorkedExamples)
{
    auto operators = shown<OperatorsDrawer>();
    auto voice = shown<VoiceDrawer>();
    auto& op1 = *operators->strips[0];
    auto& op7 = *operators->strips[6];

    struct Case
    {
        const char* name;
        juce::Component* component;
        juce::Rectangle<int> expected;
    };

    const Case cases[] {
        { "fader", &op1.level, { 121, 29, 46, 258 } },
        { "LOAD", &op1.load, { 82, 29, 36, 22 } },
        { "wave menu", &op1.wave, { 5, 29, 75, 22 } },
        { "wave view", &op1.waveform, { 5, 54, 113, 30 } },
        { "ratio / fixed", &op1.ratioMode, { 5, 88, 55, 22 } },
        { "sync", op1.sync.get(), { 62, 88, 56, 22 } },
        { "envelope", &op1.envelope, { 5, 253, 113, 34 } },
        { "ratio cell", &op1.ratio, { 5, 114, 56, 67 } },
        { "freq cell", &op1.freq, { 5, 114, 56, 67 } },
        { "fine cell", &op1.fine, { 61, 114, 56, 67 } },
        { "position cell", &op1.position, { 5, 181, 56, 67 } },
        { "pan cell", &op1.pan, { 61, 181, 56, 67 } },
        { "op 7 fader", &op7.level, { 1080 + 121, 29, 46, 258 } },
        { "op 7 without sync: the dash", &operators->noSyncLabel, { 1080 + 62, 88, 56, 22 } },

        { "MODE", &voice->modeLabel, { 10, 36, 44, 22 } },
        { "voice mode", &voice->voiceMode, { 54, 36, 100, 22 } },
        { "UNISON", &voice->unisonLabel, { 178, 36, 58, 22 } },
        { "unison", &voice->unison, { 236, 36, 60, 22 } },
        { "glide", &voice->glide, { 8, 70, 86, 110 } },
        { "detune", &voice->detune, { 100, 70, 86, 110 } },
        { "width", &voice->width, { 192, 70, 86, 110 } },
        { "spread", &voice->spread, { 284, 70, 86, 110 } },
        { "vibrato on", &voice->vibratoOn, { 404, 36, 70, 26 } },
        { "mod wheel", &voice->vibratoWheel, { 482, 36, 120, 26 } },
        { "rate", &voice->vibratoRate, { 404, 70, 146, 110 } },
        { "depth", &voice->vibratoDepth, { 558, 70, 146, 110 } },
        { "fade", &voice->vibratoFade, { 712, 70, 146, 110 } },
        { "RANGE", &voice->rangeLabel, { 890, 36, 100, 18 } },
        { "bend range", &voice->bendRange, { 890, 54, 90, 22 } },
        { "MPE", &voice->mpe, { 1006, 54, 70, 22 } },
        { "NOTE BEND", &voice->noteBendLabel, { 1006, 86, 242, 18 } },
        { "MPE bend range", &voice->mpeBendRange, { 1006, 104, 90, 22 } },
    };

    for (const auto& c : cases)
    {
        ASSERT_NE (c.component, nullptr) << c.name;
        EXPECT_EQ (c.component->getBounds(), c.expected) << c.name;
    }

    const std::vector<juce::Rectangle<int>> columns { { 0, 0, 172, 292 }, { 180, 0, 172, 292 }, { 360, 0, 172, 292 },
                                                      { 540, 0, 172, 292 }, { 720, 0, 172, 292 }, { 900, 0, 172, 292 },
                                                      { 1080, 0, 172, 292 } };
    EXPECT_EQ (operators->columns, columns);
    const std::array<juce::Rectangle<int>, 3> sections { { { 0, 0, 380, 292 }, { 396, 0, 470, 292 }, { 882, 0, 374, 292 } } };
    EXPECT_EQ (voice->sections, sections);

    // Too narrow for their margins: nothing gets a negative size, and a voice
    // drawer under 380 px gives its first section everything.
    for (int w : { 0, 7, 47, 200, 379 })
    {
        SCOPED_TRACE (w);
        operators->setSize (w, 40);
        voice->setSize (w, 20);
        EXPECT_EQ (voice->sections[0], juce::Rectangle<int> (0, 0, w, 20));
        EXPECT_EQ (voice->sections[1].getWidth() + voice->sections[2].getWidth(), 0);

        for (auto* drawer : { (juce::Component*) operators.get(), (juce::Component*) voice.get() })
            for (auto* child : drawer->getChildren())
                EXPECT_TRUE (child->getWidth() >= 0 && child->getHeight() >= 0);

        // The drawers paint at any size.
        if (w > 0)
        {
            uitest::render (*operators);
            uitest::render (*voice);
        }
    }
}

//==============================================================================
TEST_F (Bench, OperatorStripsFollowTheirParametersAndTheAlgorithm)
{
    setPlain ("algorithm", (float) stack);
    auto drawer = shown<OperatorsDrawer>();
    auto& op3 = *drawer->strips[2];

    // Ratio / Fixed swaps the knob in the shared cell within one refresh; the hidden
    // knob keeps its value.
    EXPECT_TRUE (op3.ratio.isVisible());
    EXPECT_FALSE (op3.freq.isVisible());
    const auto ratio = plain ("op3ratio");
    setPlain ("op3fixed", 1.0f);
    drawer->update();
    EXPECT_TRUE (op3.freq.isVisible());
    EXPECT_FALSE (op3.ratio.isVisible());
    EXPECT_EQ (op3.freq.label.getText(), "FREQ");
    EXPECT_EQ (plain ("op3ratio"), ratio);

    // A modulator's pan is greyed and a drag does not move it; a carrier's is not.
    auto& op2 = *drawer->strips[1];
    EXPECT_TRUE (drawer->strips[0]->pan.isEnabled());
    EXPECT_FALSE (op2.pan.isEnabled());
    EXPECT_NEAR (op2.pan.getAlpha(), 0.3f, 0.5f / 255.0f);
    {
        const auto before = plain ("op2pan");
        uitest::GestureLog log (processor, { "op2pan" });
        uitest::Mouse mouse (op2.pan.knob);
        mouse.press ({ 20.0f, 20.0f });
        mouse.drag ({ 20.0f, -80.0f });
        mouse.release ({ 20.0f, -80.0f });
        EXPECT_EQ (plain ("op2pan"), before);
        EXPECT_EQ (log.shape ("op2pan"), "");
    }

    // Another algorithm makes it a carrier at the next refresh: usable, and the
    // header plates repaint in their new colours.
    setPlain ("algorithm", (float) additive);
    drawer->update();
    EXPECT_TRUE (op2.pan.isEnabled());
    EXPECT_EQ (op2.pan.getAlpha(), 1.0f);
    EXPECT_EQ (op2.level.colour, ui::palette().slot (16));
    EXPECT_EQ (op2.envelope.getCurveColour(), ui::palette().slot (16));

    // The level bar shows a rise at once and falls by the factor 0.8 a tick.
    auto& op1 = *drawer->strips[0];
    processor.operatorLevels[0] = 0.9f;
    drawer->update();
    EXPECT_FLOAT_EQ (op1.level.meterValue, 0.9f);
    processor.operatorLevels[0] = 0.0f;
    for (float expected : { 0.72f, 0.576f, 0.4608f })
    {
        drawer->update();
        EXPECT_NEAR (op1.level.meterValue, expected, 1.0e-6f);
    }
    processor.operatorLevels[0] = 0.7f;
    drawer->update();
    EXPECT_FLOAT_EQ (op1.level.meterValue, 0.7f);
    processor.operatorLevels[0] = std::numeric_limits<float>::quiet_NaN();
    drawer->update();
    EXPECT_NEAR (op1.level.meterValue, 0.56f, 1.0e-6f) << "a level that is not a number counts as silence";

    // Silence takes the bar all the way down, not to a step above the bottom.
    for (int tick = 0; tick < 40; ++tick)
        drawer->update();
    EXPECT_EQ (op1.level.meterValue, 0.0f);

    // The envelope view draws the operator's envelope, with a playhead while a voice sounds.
    op1.envelope.update();
    EXPECT_EQ (op1.envelope.shape, EnvelopeShapes::operatorEnvelope (processor.parameterTree, 0, 120.0));
    EXPECT_FALSE (op1.envelope.playheadSource().has_value());
    processor.displayVoiceActive = true;
    processor.displaySinceNoteOn = 0.25;
    processor.operatorEnvelopeLevels[0] = 0.5f;
    const auto head = op1.envelope.playheadSource();
    ASSERT_TRUE (head.has_value());
    EXPECT_EQ (head->sinceNoteOn, 0.25);
    EXPECT_EQ (head->level, 0.5f);
    processor.displayVoiceActive = false;
}

TEST_F (Bench, VoiceDrawerGreysWhatHasNoEffect)
{
    setPlain ("unison", 0.0f);
    setPlain ("voiceMode", 0.0f);
    setPlain ("mpe", 0.0f);
    auto drawer = shown<VoiceDrawer>();

    const auto greyed = [&]
    {
        juce::String s;
        for (auto* c : std::initializer_list<juce::Component*> { &drawer->detune, &drawer->width, &drawer->glide,
                                                                 &drawer->mpeBendRange, &drawer->noteBendLabel, &drawer->mpe,
                                                                 &drawer->bendRange, &drawer->spread })
            s << (c->isEnabled() ? "-" : "G");
        return s;
    };

    // detune width glide mpeBend noteBend mpe bendRange spread
    EXPECT_EQ (greyed(), "GGGGG---");

    // Changes from outside (a host, a preset, a controller) show at the next refresh...
    setPlain ("unison", 1.0f);
    setPlain ("voiceMode", 2.0f);
    drawer->update();
    EXPECT_EQ (greyed(), "---GG---");
    setPlain ("mpe", 1.0f);
    setPlain ("voiceMode", 1.0f);
    drawer->update();
    EXPECT_EQ (greyed(), "--------");

    // ...but not while the drawer is hidden: showing it applies the state at once.
    drawer->setVisible (false);
    setPlain ("unison", 0.0f);
    paintertest::pumpMessages (150);
    EXPECT_EQ (greyed(), "--------");
    drawer->setVisible (true);
    EXPECT_EQ (greyed(), "GG------");

    // And the timer refreshes within a tick or two.
    setPlain ("unison", 1.0f);
    EXPECT_TRUE (paintertest::pumpMessagesUntil ([&] { return greyed() == "--------"; }, 3000));

    // A greyed knob cannot be dragged.
    setPlain ("unison", 0.0f);
    drawer->update();
    const auto before = plain ("unisonDetune");
    uitest::Mouse mouse (drawer->detune.knob);
    mouse.press ({ 40.0f, 40.0f });
    mouse.drag ({ 40.0f, -60.0f });
    mouse.release ({ 40.0f, -60.0f });
    EXPECT_EQ (plain ("unisonDetune"), before);
}

//==============================================================================
TEST_F (Bench, MenusHoldTheirEntries)
{
    auto drawer = shown<OperatorsDrawer>();
    auto& op1 = *drawer->strips[0];

    juce::StringArray headings;
    int items = 0;
    for (juce::PopupMenu::MenuItemIterator it (*op1.wave.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
            headings.add (item.text);
        else if (item.itemID != 0)
        {
            EXPECT_EQ (item.text, dv::wavetable::getWavetableNames()[item.itemID - 1]);
            ++items;
        }
    }
    EXPECT_EQ (items, 39);
    EXPECT_EQ (headings.joinIntoString (","), "Classic,Analogue,FM Chip,Digital,User,Organ");
    EXPECT_EQ (op1.wave.getItemText (op1.wave.indexOfItemId (OperatorsDrawer::userItemId)), "User");

    // Each entry position is its table: choosing entry 30 sets table 29.
    setPlain ("op1wave", 29.0f);
    EXPECT_EQ (op1.wave.getSelectedId(), 30);

    ASSERT_NE (op1.sync, nullptr);
    juce::StringArray sync;
    for (int i = 0; i < op1.sync->getNumItems(); ++i)
        sync.add (op1.sync->getItemText (i));
    EXPECT_EQ (sync.joinIntoString ("|"), juce::String::fromUTF8 (u8"No sync|Hard \u2192 2|Soft \u2192 2"));
    EXPECT_EQ (drawer->strips[5]->sync->getItemText (1), juce::String::fromUTF8 (u8"Hard \u2192 7"));
    EXPECT_EQ (drawer->strips[6]->sync.get(), nullptr);
    EXPECT_EQ (drawer->noSyncLabel.getText(), juce::String::fromUTF8 (u8"\u2014"));

    EXPECT_EQ (op1.ratioMode.getItemText (1), "Fixed Hz");
    const auto* shortNames = op1.wave.getProperties()[ui::shortNamesProperty].getArray();
    ASSERT_NE (shortNames, nullptr);
    EXPECT_EQ (shortNames->size(), 8);
    EXPECT_EQ ((*shortNames)[7].toString(), "Tonewhl 888");
}

//==============================================================================
TEST_F (Bench, WaveViewDrawsTheFrameItReads)
{
    auto drawer = shown<OperatorsDrawer>();
    auto& view = drawer->strips[1]->waveform;

    // The columns of the view's inside that carry ink: a trace runs across all of
    // them, the centred prompt leaves both ends bare.
    const auto inkedColumns = [&]
    {
        const auto image = onPanel (view);
        const auto screen = image.getPixelAt (3, 2);
        juce::String columns;
        for (int x = 4; x < image.getWidth() - 4; ++x)
        {
            bool ink = false;
            for (int y = 3; y < image.getHeight() - 3; ++y)
                ink = ink || distance (image.getPixelAt (x, y), screen) > 60;
            columns << (ink ? "#" : ".");
        }
        return columns;
    };

    setPlain ("op2wave", 0.0f);
    drawer->update();
    EXPECT_FALSE (inkedColumns().contains (".")) << inkedColumns();

    // "User" with nothing loaded: the prompt instead of a trace.
    setPlain ("op2wave", 32.0f);
    drawer->update();
    const auto prompt = inkedColumns();
    EXPECT_TRUE (prompt.startsWith ("..........") && prompt.endsWith ("..........")) << prompt;
    EXPECT_TRUE (prompt.contains ("###")) << prompt;

    // A one-frame table does not depend on its position; a many-frame one does.
    const auto at = [&] (float wave, float position)
    {
        setPlain ("op2wave", wave);
        setPlain ("op2position", position);
        drawer->update();
        return onPanel (view);
    };
    int oneFrame = -1, manyFrames = -1;
    for (int k = 0; k < 39; ++k)
    {
        const auto frames = dv::wavetable::getWavetables()[(size_t) k].frames;
        if (frames == 1 && oneFrame < 0 && k != 32) oneFrame = k;
        if (frames > 4 && manyFrames < 0) manyFrames = k;
    }
    ASSERT_GE (oneFrame, 0);
    ASSERT_GE (manyFrames, 0);
    EXPECT_TRUE (uitest::sameImage (at ((float) oneFrame, 0.0f), at ((float) oneFrame, 1.0f)));
    EXPECT_FALSE (uitest::sameImage (at ((float) manyFrames, 0.0f), at ((float) manyFrames, 1.0f)));

    // The view takes no clicks: they fall through to the drawer.
    EXPECT_EQ (drawer->getComponentAt (view.getBounds().getCentre()), drawer.get());

    // Too narrow for a trace (under 7 px): the screen alone, no point that is not a number.
    for (int w : { 1, 6, 7 })
    {
        view.setSize (w, 30);
        const auto image = onPanel (view);
        EXPECT_EQ (image.getWidth(), w);
    }
}

//==============================================================================
// Both drawers in the three themes, on the panel's colour: the pictures are
// saved to look at; the probes catch a plate in the wrong colour, a greyed pan
// drawn like a usable one, a missing trace, and faint labels.
TEST_F (Bench, DrawersPaintInEveryTheme)
{
    for (auto [theme, name] : uitest::allThemes)
    {
        SCOPED_TRACE (name);
        uitest::ThemeScope scope (theme, true);
        lookAndFeel->lookAndFeel.applyPalette();
        const auto& p = ui::palette();

        setPlain ("algorithm", (float) stack);
        setPlain ("op3fixed", 1.0f);
        setPlain ("op2wave", 32.0f);
        setPlain ("op4wave", 20.0f);
        setPlain ("op4position", 0.4f);
        setPlain ("unison", 0.0f);
        setPlain ("mpe", 0.0f);
        processor.operatorLevels[0] = 0.6f;
        processor.operatorLevels[2] = 0.3f;

        auto operators = shown<OperatorsDrawer>();
        auto voice = shown<VoiceDrawer>();
        paintertest::pumpMessages (120);     // the envelope views poll on their own timers
        const auto opImage = onPanel (*operators);
        const auto voiceImage = onPanel (*voice);
        uitest::savePng (opImage, juce::String ("operators-drawer-") + name);
        uitest::savePng (voiceImage, juce::String ("voice-drawer-") + name);

        // OP 1 is the carrier of "Stack", OP 2 a modulator: their plates show it.
        const auto plate1 = opImage.getPixelAt (10, 20), plate2 = opImage.getPixelAt (180 + 10, 20);
        EXPECT_LT (distance (plate1, p.carrierColour), distance (plate1, p.modulatorColour)) << uitest::hex (plate1);
        EXPECT_LT (distance (plate2, p.modulatorColour), distance (plate2, p.carrierColour)) << uitest::hex (plate2);

        // The greyed pan of operator 2 stands out less from its ground than its usable fine knob.
        auto& op2 = *operators->strips[1];
        const auto ground = opImage.getPixelAt (180 + 3, 150);
        EXPECT_LT (strongestDeparture (opImage, boundsIn (op2.pan, *operators), ground),
                   strongestDeparture (opImage, boundsIn (op2.fine, *operators), ground) * 0.6);

        // Operator 4's view carries its trace.
        const auto view = boundsIn (operators->strips[3]->waveform, *operators);
        const auto screen = opImage.getPixelAt (view.getX() + 4, view.getY() + 4);
        EXPECT_GT (paintertest::countColour (opImage, view, screen.overlaidWith (p.slot (7).withAlpha ((juce::uint8) 0xd9)), 60), 100);

        // The column ground: a rounded panel in Night and Panel, a printed outline in Vintage.
        const auto inside = voiceImage.getPixelAt (200, 250);
        if (theme == ThemeName::Vintage)
            EXPECT_TRUE (uitest::near (inside, p.windowColour, 2)) << uitest::hex (inside);
        else
            EXPECT_TRUE (uitest::near (inside, p.windowColour.overlaidWith (p.slot (1).withAlpha ((juce::uint8) 0x8c)), 2)) << uitest::hex (inside);

        // What the drawers write reads against that ground: the labels, the sync dash
        // and the knob legends in the dim text colour, the prompt on a view's screen.
        EXPECT_GE (ui::contrastRatio (p.slot (5), inside), 4.5f) << "dim text on a column";
        EXPECT_GE (ui::contrastRatio (p.slot (8), p.screenColour), 4.5f) << "the prompt on a view's screen";


    }

    lookAndFeel->lookAndFeel.applyPalette();
}
