#include "PainterTestSupport.h"
#include "ProcessorHarness.h"
#include "editor/PerformDisplay.h"
#include "engine/ModulationTables.h"

using ui::ThemeName;
using R = juce::Rectangle<int>;

namespace
{
    /** A frame the audio thread would publish: distinct, irregular samples. */
    void publishFrame (KovraProcessor& p, float scale)
    {
        const juce::SpinLock::ScopedLockType lock (p.scopeLock);
        for (size_t i = 0; i < p.scopeSamples.size(); ++i)
            p.scopeSamples[i] = scale * std::sin (0.37f * (float) i) * (0.1f + (float) i / 511.0f);
        p.scopeSequence.fetch_add (1);
    }

    void setLevels (KovraProcessor& p, std::initializer_list<float> levels)
    {
        size_t i = 0;
        for (auto v : levels)
            p.operatorLevels[i++].store (v);
    }

    void setAlgorithm (KovraProcessor& p, int index)
    {
        auto* algorithm = p.parameterTree.getParameter ("algorithm");
        algorithm->setValueNotifyingHost (algorithm->convertTo0to1 ((float) index));
    }

    /** Where operator i's lamp stands (its centre) in a strip. */
    juce::Point<int> lampCentre (R strip, int i)
    {
        const auto cw = (float) strip.getWidth() / 7.0f;
        const auto lx = (float) strip.getX() + cw * (float) i + (cw - 18.0f) * 0.5f + cw * 0.12f;
        const auto ly = (float) strip.getY() + ((float) strip.getHeight() - 18.0f) * 0.5f;
        return { (int) (lx + 9.0f), (int) (ly + 9.0f) };
    }

    /** A lamp's colour at a level: dark at 0, its colour brightened at full. */
    juce::Colour lampColour (juce::Colour c, float level)
    {
        return c.withMultipliedBrightness (0.25f).interpolatedWith (c.brighter (0.3f), std::sqrt (juce::jlimit (0.0f, 1.0f, level)));
    }

    /** The display with every paint's clip recorded. */
    struct CountingDisplay : PerformDisplay
    {
        using PerformDisplay::PerformDisplay;

        void paint (juce::Graphics& g) override
        {
            clips.push_back (g.getClipBounds());
            PerformDisplay::paint (g);
        }

        std::vector<R> clips;
    };

    /** The theme's panel behind whatever it holds. */
    struct Backdrop : juce::Component
    {
        void paint (juce::Graphics& g) override   { g.fillAll (ui::palette().slot (0)); }
    };
}

TEST (PerformDisplay, TheScopeTakesEachNewFrameOnceResampledEndToEnd)
{
    uitest::TemporaryHome home;
    KovraProcessor p;
    std::vector<float> out (1100, -99.0f);
    const auto read = [&] (int n) { return PerformDisplay::readScopeFrame (p, out.data(), n); };

    EXPECT_EQ (read (512), 0) << "nothing published yet";

    publishFrame (p, 1.0f);
    EXPECT_EQ (read (1), 0) << "fewer than 2 asked";
    EXPECT_EQ (read (0), 0);
    EXPECT_EQ (out[0], -99.0f) << "nothing written";

    ASSERT_EQ (read (512), 512) << "the frame is still new";
    for (size_t i = 0; i < 512; ++i)
        ASSERT_EQ (out[i], p.scopeSamples[i]) << "unchanged at " << i;
    EXPECT_EQ (p.scopeReadSequence, p.scopeSequence.load());
    EXPECT_EQ (read (512), 0) << "the same frame again";

    publishFrame (p, 0.5f);
    ASSERT_EQ (read (2), 2);
    EXPECT_EQ (out[0], p.scopeSamples[0]);
    EXPECT_EQ (out[1], p.scopeSamples[511]);

    // 1023 points: every other one halfway between two samples.
    publishFrame (p, -2.0f);
    ASSERT_EQ (read (1023), 1023);
    for (size_t j = 0; j < 511; ++j)
    {
        ASSERT_EQ (out[2 * j], p.scopeSamples[j]);
        ASSERT_NEAR (out[2 * j + 1], 0.5f * (p.scopeSamples[j] + p.scopeSamples[j + 1]), 1.0e-6f);
    }
    EXPECT_EQ (out[1022], p.scopeSamples[511]);

    // The display's own scope is fed this way: a new frame once, then nothing new.
    PerformDisplay display (p);
    display.setSize (400, 300);
    EXPECT_EQ (display.getChildren().size(), 1);
    auto* scope = dynamic_cast<ui::PhosphorScope*> (display.getChildComponent (0));
    ASSERT_NE (scope, nullptr);
    EXPECT_EQ (scope->getCaption(), "one cycle, newest note");
    EXPECT_TRUE (scope->isVisible() && scope->isTimerRunning());

    publishFrame (p, 0.8f);
    scope->takeFrame();
    EXPECT_TRUE (scope->getHadSignal());
    EXPECT_EQ (p.scopeReadSequence, p.scopeSequence.load());
    scope->takeFrame();
    EXPECT_FALSE (scope->getHadSignal());
}

TEST (PerformDisplay, TheStripTakesTheBottomAndTheScopeTheRest)
{
    uitest::TemporaryHome home;
    KovraProcessor p;
    PerformDisplay display (p);
    auto& scope = *display.getChildComponent (0);

    const struct { int w, h; R strip, scope; } cases[] {
        { 622, 548, R (0, 504, 622, 44), R (0, 0, 622, 496) },
        { 300, 60, R (0, 16, 300, 44), R (0, 0, 300, 8) },
        { 300, 50, R (0, 6, 300, 44), R (0, 0, 300, 0) },     // the gap takes what is left
        { 300, 44, R (0, 0, 300, 44), R (0, 0, 300, 0) },
        { 300, 30, R (0, 0, 300, 30), R (0, 0, 300, 0) },     // lower than a strip: all strip
        { 0, 0, R (0, 0, 0, 0), R (0, 0, 0, 0) },
    };

    for (const auto& c : cases)
    {
        display.setSize (c.w, c.h);
        EXPECT_EQ (display.stripArea(), c.strip) << c.w << " x " << c.h;
        EXPECT_EQ (scope.getBounds(), c.scope) << c.w << " x " << c.h;
    }
}

TEST (PerformDisplay, ALampRisesAtOnceAndFallsByAFifthATickUntilDark)
{
    uitest::TemporaryHome home;
    KovraProcessor p;
    PerformDisplay display (p);

    // Tick by tick, operator 1's published level and the level its lamp shows.
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const struct { float published, shown; } ticks[] {
        { 0.9f, 0.9f },       // rises at once
        { 0.0f, 0.72f },      // falls by a fifth
        { 0.7f, 0.7f },       // a published level above the fall holds it
        { 0.1f, 0.56f },
        { 1.5f, 1.5f },       // kept as published, drawn full
        { nan, 1.2f },        // not a number falls like silence
        { 0.004f, 0.96f },
    };

    for (const auto& t : ticks)
    {
        setLevels (p, { t.published });
        display.update();
        EXPECT_FLOAT_EQ (display.levelShown (0), t.shown) << "published " << t.published;
    }

    // Falling freely: never more than a fifth per tick, dark below 0.003.
    setLevels (p, { 0.0f });
    int ticksToDark = 0;
    for (auto before = display.levelShown (0); before > 0.0f; before = display.levelShown (0))
    {
        display.update();
        const auto after = display.levelShown (0);
        ASSERT_EQ (after, 0.8f * before < 0.003f ? 0.0f : 0.8f * before) << "from " << before;
        ASSERT_LT (++ticksToDark, 100);
    }
    EXPECT_EQ (ticksToDark, 26) << "0.96 down to dark";   // 0.96 x 0.8^25 = 0.0036, then 0.0029
    EXPECT_EQ (display.levelShown (6), 0.0f) << "an operator that never sounded";
}

TEST (PerformDisplay, TicksWorkOnlyOnScreenAndRepaintTheStripOnlyForAChange)
{
    uitest::TemporaryHome home;
    KovraProcessor p;
    CountingDisplay display (p);
    display.setSize (420, 200);
    const auto strip = display.stripArea();

    // Off screen a tick does nothing.
    setLevels (p, { 0.5f });
    setAlgorithm (p, 11);
    display.timerCallback();
    EXPECT_EQ (display.levelShown (0), 0.0f);
    EXPECT_EQ (display.algorithmShown(), 0);

    display.addToDesktop (0);
    display.setVisible (true);
    ASSERT_TRUE (display.isShowing());
    ASSERT_TRUE (paintertest::pumpMessagesUntil ([&] { return ! display.clips.empty(); }));

    // The scope's own frames repaint what lies behind its rounded corners, the
    // display included: stop them, so that only the display's repaints are seen.
    auto* scopeTimer = dynamic_cast<juce::Timer*> (display.getChildComponent (0));
    ASSERT_NE (scopeTimer, nullptr);
    scopeTimer->stopTimer();

    // On screen its own timer catches up.
    EXPECT_TRUE (paintertest::pumpMessagesUntil ([&] { return display.levelShown (0) == 0.5f && display.algorithmShown() == 11; }));

    // What the display asks to repaint, not what gets painted: the window system
    // may expose the window whole at any time, and that is no request of the display's.
    auto& repaints = uitest::RepaintCounter::on (display);

    // Each step: what changes, then whether the strip (and only the strip) is repainted.
    const struct { const char* name; float level; int algorithm; bool repaint; } steps[] {
        { "nothing moved", 0.5f, 11, false },
        { "a level moved by 0.004 or less", 0.503f, 11, false },
        { "the algorithm changed, no level moved", 0.503f, 0, true },
        { "a level moved by more than 0.004", 0.51f, 0, true },
        { "an algorithm outside the table", 0.51f, 40, true },
    };
    auto& algorithm = *p.parameterTree.getRawParameterValue ("algorithm");

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.name);
        repaints.clear();
        setLevels (p, { s.level });
        algorithm.store ((float) s.algorithm);     // as the parameter holds it, unchecked
        display.timerCallback();
        paintertest::pumpMessages (50);            // its own timer may tick too: it must find nothing new

        EXPECT_EQ (repaints.count(), s.repaint ? 1 : 0);
        for (const auto& area : repaints.areas)
            EXPECT_EQ (area, strip);
    }

    // Kept as read, drawn as the last algorithm of the table, where every operator is a carrier.
    EXPECT_EQ (display.algorithmShown(), 40);
    const auto centre = lampCentre (strip, 1);
    EXPECT_TRUE (uitest::pixelIs (uitest::render (display), centre.x, centre.y, lampColour (ui::palette().slot (16), 0.0f), 2));
    display.removeFromDesktop();
}

TEST (PerformDisplay, EachThemeShowsTheNoteItsLampsAndTheirRoles)
{
    uitest::TemporaryHome home;
    ProcessorHarness harness;
    auto& p = harness.processor;
    juce::SharedResourcePointer<ui::DefaultLookAndFeel> lookAndFeel;
    const auto folder = uitest::snapshotFolder();

    // A sound with two carriers and two modulators playing and three operators muted.
    p.presetManager.loadPreset (1);
    ASSERT_EQ (p.presetManager.currentName, "E. Piano");
    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 57, 0.8f), 0);
    harness.run (512, note);
    for (int block = 0; block < 8; ++block)
        harness.run (512);
    ASSERT_GT (p.scopeSequence.load(), 0);

    const auto sound = (int) p.parameterTree.getRawParameterValue ("algorithm")->load();
    const auto& algorithm = getAlgorithms()[(size_t) sound];

    for (const auto& [theme, name] : uitest::allThemes)
    {
        SCOPED_TRACE (name);
        uitest::ThemeScope scope (theme, true);
        lookAndFeel->lookAndFeel.applyPalette();
        const auto& palette = ui::palette();
        harness.run (512);

        // As the panel builds it: inside the Perform page, on the panel.
        Backdrop backdrop;
        auto owned = std::make_unique<PerformDisplay> (p);
        auto& display = *owned;
        ui::PerformPage page (p.parameterTree, std::move (owned));
        backdrop.addAndMakeVisible (page);
        backdrop.setSize (1256, 826);
        page.setBounds (backdrop.getLocalBounds());
        p.scopeReadSequence = p.scopeSequence.load() - 1;
        dynamic_cast<ui::PhosphorScope&> (*display.getChildComponent (0)).takeFrame();
        display.update();

        const auto image = uitest::render (backdrop);
        const auto origin = display.getBoundsInParent().getPosition() + page.getPosition();
        const auto shot = image.getClippedImage (display.getBounds().withPosition (origin));
        for (const auto& [picture, what] : { std::pair { image, "page" }, std::pair { shot, "display" } })
        {
            const auto file = folder.getChildFile (juce::String ("perform-display-test-") + what + "-" + name + ".png");
            file.deleteFile();
            juce::FileOutputStream out (file);
            EXPECT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (picture, out)) << file.getFullPathName();
        }

        // Each lamp in its role's colour at its level; each label legible on the glass.
        const auto strip = display.stripArea();
        for (int i = 0; i < 7; ++i)
        {
            const auto role = palette.slot (algorithm.carrier[i] != 0 ? 16 : 17);
            const auto centre = lampCentre (strip, i);
            EXPECT_TRUE (uitest::pixelIs (shot, centre.x, centre.y, lampColour (role, display.levelShown (i)), 4))
                << "OP " << i + 1 << " at " << display.levelShown (i);

            const auto label = R (centre.x - 9 - 6 - 30, strip.getY() + 12, 30, strip.getHeight() - 24);
            EXPECT_GE (uitest::strongestContrast (shot, label, palette.slot (2)), 4.5f) << "OP " << i + 1 << " label";
        }
        EXPECT_GT (display.levelShown (0), 0.2f) << "the carrier sounds";
        EXPECT_GT (display.levelShown (1), 0.0f) << "a modulator sounds";
        EXPECT_EQ (display.levelShown (6), 0.0f) << "a muted operator";

        // A carrier at full level is its colour brightened; a silent modulator is dark.
        setLevels (p, { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f });
        for (int tick = 0; tick < 30; ++tick)
            display.update();
        auto lit = uitest::render (display);
        EXPECT_TRUE (uitest::pixelIs (lit, lampCentre (strip, 0).x, lampCentre (strip, 0).y, palette.slot (16).brighter (0.3f), 2));
        EXPECT_TRUE (uitest::pixelIs (lit, lampCentre (strip, 1).x, lampCentre (strip, 1).y,
                                      palette.slot (17).withMultipliedBrightness (0.25f), 2));

        // Every operator a carrier: the next tick recolours the dark lamps too.
        setAlgorithm (p, 11);
        display.update();
        lit = uitest::render (display);
        EXPECT_TRUE (uitest::pixelIs (lit, lampCentre (strip, 1).x, lampCentre (strip, 1).y,
                                      palette.slot (16).withMultipliedBrightness (0.25f), 2));
        setAlgorithm (p, sound);
    }
}
