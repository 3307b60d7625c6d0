/*
 * Checks the header's pure helpers and the pictures they paint, in every theme. `layout` places
 * the status and legend areas beside two widget rectangles fixed where the panel puts them, and
 * `paintHeader` paints a whole panel-sized image through `PanelHeader::paint`, so a test reads
 * colours at absolute pixels. The status-line cases decide which text wins from a message's age,
 * learning being armed and a touched parameter. A 3000 ms lifetime is measured on a wrapping
 * millisecond counter. Other tests cover meter scaling and decay, tempo and clock texts, the name
 * plate, and text contrast against the ground it sits on.
 */
#include "PainterTestSupport.h"
#include "editor/PanelHeader.h"
#include "editor/PresetNamePlate.h"
#include "processor/KovraProcessor.h"

using paintertest::Themed;
using ui::ThemeName;

namespace
{
    // The header's widgets where the panel puts them: the status area then starts
    // at x 546 and is 200 px wide, 130 in Vintage, where Help takes 70 px.
    const juce::Rectangle<int> qualityChoice { 472, 15, 56, 24 }, gainKnob { 790, 5, 44, 44 };

    // Takes Vintage from the theme in use, so it must run under a `Themed` scope for the layout to
    // match the theme being painted.
    PanelHeader::Layout layout()
    {
        return PanelHeader::layoutFor (qualityChoice, gainKnob, ui::themeInUse == ThemeName::Vintage);
    }

    // An empty `status` leaves the tempo readout in the status area. `performShown` true drops the
    // drawer backdrop, which the every-theme test reads at (640, 740).
    juce::Image paintHeader (const juce::String& status, bool performShown, float tempo = 120.0f, int source = 0)
    {
        return uitest::render (1280, 898, [&] (juce::Graphics& g)
        {
            PanelHeader::paint (g, 1280, layout(), status, tempo, source, performShown);
        });
    }

    juce::Colour slot (int n)   { return ui::palette().slot (n); }
}

// The cases show these rules: a message stands while younger than 3000 ms, whatever the armed
// state. An expired or empty message gives the armed prompt when learning is armed, or nothing. A
// touched parameter while armed gives the prompt naming it, and a touched parameter while not
// armed gives nothing.
TEST (PanelHeader, StatusLineFollowsMidiLearn)
{
    TemporaryHome home;
    KovraProcessor processor;
    auto& learn = processor.midiLearn;
    // 100000 keeps `now - age` clear of wrapping for every case age, which goes up to 5000.
    const juce::uint32 now = 100000;
    const auto gain = processor.parameterTree.getParameter ("gain");
    // The parameter name is cut by `getName (40)`, so the expected prompt stays right for a name
    // of any length.
    const auto prompt = "Now move a control on your MIDI controller for " + dv::compat::utf8 ("\xe2\x80\x9c")
                      + gain->getName (40) + dv::compat::utf8 ("\xe2\x80\x9d");

    struct Case { const char* message; juce::uint32 age; bool armed; bool touched; juce::String expected; };
    const Case cases[] {
        { "Mapped", 0, false, false, "Mapped" },
        { "Mapped", 2999, true, false, "Mapped" },
        { "Mapped", 3000, false, false, "" },
        { "Mapped", 3000, true, false, "MIDI Learn: touch a control in the synth" },
        { "", 0, true, false, "MIDI Learn: touch a control in the synth" },
        { "", 0, true, true, prompt },
        { "Mapped", 5000, true, true, prompt },
        { "", 0, false, true, "" },
    };
    for (const auto& c : cases)
    {
        learn.statusText = c.message;
        learn.statusTime = now - c.age;
        learn.armed = c.armed;
        // -1 stands for no parameter touched since learning was armed.
        learn.pendingParameter = c.touched ? gain->getParameterIndex() : -1;
        EXPECT_EQ (PanelHeader::statusLine (learn, now), c.expected) << c.message << " at " << (int) c.age;
    }

    // The counter wraps: a message posted just before it did is still young.
    learn.statusText = "Wrapped";
    // The counter subtraction is unsigned: 100 - 0xfffffff0 wraps to 116 ms, which is under 3000,
    // so the message still shows.
    learn.statusTime = 0xfffffff0u;
    learn.armed = false;
    EXPECT_EQ (PanelHeader::statusLine (learn, 100), "Wrapped");
}

// The newer text wins and a tie goes to the notice: at ages 70/70 it is "Notice". An expired
// notice gives way to the armed prompt, while a fresh one hides it.
TEST (PanelHeader, StatusLineShowsTheNewerOfLearnMessageAndNotice)
{
    TemporaryHome home;
    KovraProcessor processor;
    auto& learn = processor.midiLearn;
    const juce::uint32 now = 100000;
    // Marks a learn message as never posted. Its text is then empty, and its time is set to `now`
    // only so the subtraction stays defined.
    const auto none = std::numeric_limits<juce::uint32>::max();

    // Ages in ms of the learn message and of the notice (none: not posted), with
    // learning armed or not.
    struct Case { juce::uint32 learnAge, noticeAge; bool armed; const char* expected; };
    const Case cases[] {
        { none, 0, false, "Notice" },
        { none, 2999, false, "Notice" },
        { none, 3000, false, "" },
        { none, 3000, true, "MIDI Learn: touch a control in the synth" },
        { none, 10, true, "Notice" },
        { 100, 50, false, "Notice" },
        { 50, 100, false, "Mapped" },
        { 70, 70, false, "Notice" },
        { 3000, 2999, false, "Notice" },
        { 2999, 3000, false, "Mapped" },
    };

    for (const auto& c : cases)
    {
        learn.statusText = c.learnAge == none ? "" : "Mapped";
        learn.statusTime = now - (c.learnAge == none ? 0 : c.learnAge);
        learn.armed = c.armed;
        learn.pendingParameter = -1;
        // The notice's time is when it was posted, aged against `now` exactly as the learn message
        // is.
        const PanelHeader::Notice notice { "Notice", now - c.noticeAge };
        EXPECT_EQ (PanelHeader::statusLine (learn, now, notice), c.expected)
            << (int) c.learnAge << " / " << (int) c.noticeAge << (c.armed ? " armed" : "");
    }

    // An empty notice is none, and one posted just before the counter wrapped is young.
    learn.statusText = {};
    learn.armed = false;
    // The notice's time here is `now`, so it would be fresh. It still counts as none only because
    // its text is empty.
    EXPECT_EQ (PanelHeader::statusLine (learn, now, PanelHeader::Notice { {}, now }), "");
    // This is the same wrap as for the learn message: 116 ms old, so it is shown.
    EXPECT_EQ (PanelHeader::statusLine (learn, 100, PanelHeader::Notice { "Wrapped", 0xfffffff0u }), "Wrapped");
}

// `meterLevel` maps a peak to 0..1 in dB from -60 to 0. For 0.1, that is -20 dB, so (-20 + 60) /
// 60 = 2/3. Values above 1 clamp to 1. At or below 0.001 (-60 dB), and for negative, NaN or
// infinite peaks, it gives 0.
TEST (PanelHeader, MeterRisesAtOnceAndFallsIn34Ticks)
{
    const std::pair<float, float> levels[] {
        { 1.0f, 1.0f }, { 2.0f, 1.0f }, { 0.1f, 2.0f / 3.0f }, { 0.001f, 0.0f }, { 0.0001f, 0.0f },
        { 0.0f, 0.0f }, { -0.5f, 0.0f }, { std::nanf (""), 0.0f }, { std::numeric_limits<float>::infinity(), 0.0f },
    };
    for (const auto& [peak, level] : levels)
        EXPECT_NEAR (PanelHeader::meterLevel (peak), level, 1.0e-5f) << peak;

    // A rise takes effect in one tick. A fall drops 0.03 per tick, as the panel test shows with 1
    // becoming 0.97. After 33 ticks, 0.01 is left, and the 34th tick clamps to 0.
    float shown = PanelHeader::nextShownLevel (1.0f, 0.0f);
    EXPECT_EQ (shown, 1.0f);
    int ticks = 0;
    // The 100-tick cap ends the loop should the level never reach 0, so the count check fails
    // rather than hangs.
    while (shown > 0.0f && ticks < 100)
    {
        shown = PanelHeader::nextShownLevel (0.0f, shown);
        ++ticks;
    }
    EXPECT_EQ (ticks, 34);
}

// Sources at 0 and below read INT, 1 reads HOST, and 2 and above read CLOCK. The tempo is rounded
// to one decimal, so 99.96 shows as "100.0".
TEST (PanelHeader, TempoAndClockTexts)
{
    const std::pair<int, const char*> sources[] { { -4, "INT" }, { 0, "INT" }, { 1, "HOST" }, { 2, "CLOCK" }, { 3, "CLOCK" } };
    for (const auto& [source, name] : sources)
        EXPECT_EQ (PanelHeader::clockSourceName (source), name) << source;

    const std::pair<float, const char*> tempos[] { { 120.0f, "120.0" }, { 60.0f, "60.0" }, { 99.96f, "100.0" }, { 20.04f, "20.0" } };
    for (const auto& [bpm, text] : tempos)
        EXPECT_EQ (PanelHeader::tempoText (bpm), text);
}

// The status area starts 18 px right of the quality choice's right edge (528). Each legend ends 4
// px short of its widget: 376 + 92 = 468 against 472, and 752 + 34 = 786 against 790.
TEST (PanelHeader, AreasBesideTheWidgets)
{
    for (const auto vintage : { false, true })
    {
        const auto l = PanelHeader::layoutFor (qualityChoice, gainKnob, vintage);
        EXPECT_EQ (l.status, juce::Rectangle<float> (546, 10, vintage ? 130 : 200, 36));
        EXPECT_EQ (l.oversamplingLegend, juce::Rectangle<float> (376, 10, 92, 36));
        EXPECT_EQ (l.gainLegend, juce::Rectangle<float> (752, 10, 34, 36));
        EXPECT_EQ (PanelHeader::statusRepaintArea (l, 1280, 898), juce::Rectangle<int> (546, 10, vintage ? 130 : 200, 36));
        // The repaint area is clipped to the panel: a 600 x 30 panel leaves x 546..600 and y
        // 10..30, which gives 54 x 20.
        EXPECT_EQ (PanelHeader::statusRepaintArea (l, 600, 30), juce::Rectangle<int> (546, 10, 54, 20));
    }

    // No room: nothing painted there, nothing repainted.
    const auto squeezed = PanelHeader::layoutFor ({ 472, 15, 56, 24 }, { 560, 5, 44, 44 }, false);
    // With the gain knob at x 560, the area's right edge falls left of its start at 546, giving a
    // width of zero or below.
    EXPECT_LE (squeezed.status.getWidth(), 0.0f);
    EXPECT_TRUE (PanelHeader::statusRepaintArea (squeezed, 1280, 898).isEmpty());
    const auto image = uitest::render (1280, 100, [&] (juce::Graphics& g) { PanelHeader::paintTempo (g, squeezed.status, 120.0f, 0); });
    // The render starts black. Any other pixel would mean `paintTempo` drew into an area with no
    // width.
    EXPECT_TRUE (uitest::whereNotColour (image, juce::Colours::black, 0).isEmpty());
}

// Outside Vintage, the band is slot 1 at half alpha (0x80) over slot 0. The rule at y 54 is slot 3
// from x 5. In Vintage, x 5 on that row stays slot 0 while x 20 is slot 5, so the rule there
// starts further in.
TEST (PanelHeader, HeaderPaintsInEveryTheme)
{
    for (const auto& [theme, name] : uitest::allThemes)
    {
        Themed themed (theme);
        const bool vintage = theme == ThemeName::Vintage;
        const auto image = paintHeader ({}, false);
        uitest::savePng (image.getClippedImage ({ 0, 0, 1280, 60 }), juce::String ("header-") + name);

        // Band and rule.
        EXPECT_TRUE (uitest::pixelIs (image, 5, 5, vintage ? slot (0) : slot (0).overlaidWith (slot (1).withAlpha ((juce::uint8) 0x80))));
        EXPECT_TRUE (uitest::pixelIs (image, 5, 54, vintage ? slot (0) : slot (3))) << name;
        EXPECT_TRUE (uitest::pixelIs (image, 20, 54, vintage ? slot (5) : slot (3))) << name;

        // The drawer backdrop, only outside Vintage and only with the Perform page hidden.
        const auto backdrop = slot (0).overlaidWith (slot (2).withAlpha ((juce::uint8) 0x59));
        EXPECT_TRUE (uitest::pixelIs (image, 640, 740, vintage ? slot (0) : backdrop)) << name;
        EXPECT_TRUE (uitest::pixelIs (paintHeader ({}, true), 640, 740, slot (0))) << name;

        // The tempo window at the status area's left, its label to the right, in the legend colour.
        const juce::Rectangle<int> label (546 + 62, 10, vintage ? 60 : 130, 36);
        EXPECT_GT (paintertest::countColour (image, label, slot (5), 40), 10) << name;

        // A status text replaces the tempo readout, in the carrier colour (shaded
        // where the band would swallow it).
        const auto status = paintHeader ("Mapped CC 74 (ch 1)", false);
        uitest::savePng (status.getClippedImage ({ 530, 0, 260, 56 }), juce::String ("header-status-") + name);
        const auto ink = ui::withContrast (slot (16), status.getPixelAt (5, 28), 4.5f);
        EXPECT_GT (paintertest::countColour (status, { 546, 10, 130, 36 }, ink, 40), 10) << name;
        EXPECT_EQ (ink == slot (16), theme != ThemeName::Panel) << name;
        EXPECT_EQ (paintertest::countColour (status, label, slot (5), 40), 0) << name;
        // Row 39 lies inside the tempo window. With a status text it matches the band at x 5, and
        // without one it differs.
        EXPECT_TRUE (uitest::pixelIs (status, 600, 39, status.getPixelAt (5, 39))) << "no tempo window, " << name;
        EXPECT_FALSE (uitest::pixelIs (image, 600, 39, image.getPixelAt (5, 39))) << "the tempo window, " << name;
    }
}

// Clock source 2 is used here. Segment ink is slot 44 within a tolerance of 24. The width above 40
// px shows that the three digits spread across the window, not into one cell.
TEST (PanelHeader, VintageTempoIsLitSegments)
{
    Themed themed (ThemeName::Vintage);
    const auto image = paintHeader ({}, false, 120.0f, 2);
    uitest::savePng (image.getClippedImage ({ 530, 0, 260, 56 }), "header-tempo-vintage");

    // Every lit segment pixel lies in the window (546, 15, 62, 26), and "1", "2", "0"
    // light their cells from left to right.
    const auto lit = uitest::whereColourLies (image, slot (44), 24);
    ASSERT_FALSE (lit.isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (546, 15, 62, 26).contains (lit)) << lit.toString();
    EXPECT_GT (lit.getWidth(), 40);
    // This checks the window's fixed dark face colour, within a tolerance of 2, inside the
    // window's left edge.
    EXPECT_TRUE (uitest::pixelIs (image, 549, 20, juce::Colour (0xff100302), 2)) << "the dark face";

    // "60.0" at the largest digits still keeps to the window.
    const auto sixty = uitest::whereColourLies (paintHeader ({}, false, 60.0f, 0), slot (44), 24);
    EXPECT_TRUE (juce::Rectangle<int> (546, 15, 62, 26).contains (sixty)) << sixty.toString();
}

// `setShownName` returns whether the shown text changed. On a fresh plate an empty name is no
// change, and repeating "Init" is none either.
TEST (PanelHeader, NamePlateInEveryTheme)
{
    for (const auto& [theme, name] : uitest::allThemes)
    {
        Themed themed (theme);
        PresetNamePlate plate;
        plate.setLookAndFeel (&themed.lookAndFeel);
        plate.setSize (240, 30);
        EXPECT_EQ (plate.getName(), "Preset");
        EXPECT_FALSE (plate.setShownName ({}));
        EXPECT_TRUE (plate.setShownName ("Init"));
        EXPECT_FALSE (plate.setShownName ("Init"));

        const auto shortName = uitest::render (plate);
        uitest::savePng (shortName, juce::String ("plate-") + name);

        if (theme != ThemeName::Vintage)
        {
            // Outside Vintage, the plate shows slot 9 at its left edge, slot 4 text in the first
            // 60 px, and a slot 5 chevron at x 224..234. Vintage draws its chevron in slot 42.
            EXPECT_TRUE (uitest::pixelIs (shortName, 4, 20, slot (9))) << name;
            EXPECT_GT (paintertest::countColour (shortName, { 8, 0, 60, 30 }, slot (4), 40), 10) << name;
            EXPECT_GT (paintertest::countColour (shortName, { 224, 10, 10, 10 }, slot (5), 40), 2) << "chevron, " << name;
        }
        else
        {
            EXPECT_GT (paintertest::countColour (shortName, { 224, 8, 10, 14 }, slot (42), 40), 2) << "chevron, " << name;
        }

        // A long name is cut to its box, clear of the chevron.
        plate.setShownName ("Wide Evolving Pad With An Unreasonably Long Name Indeed");
        const auto longName = uitest::render (plate);
        uitest::savePng (longName, juce::String ("plate-long-") + name);
        // The ground is sampled above the text. The ink search starts at x 9, hence the +9 below.
        // The text must reach past x 190 but end by x 219, short of the chevron at 224.
        const auto ground = longName.getPixelAt (6, 4);
        const auto ink = uitest::whereNotColour (longName.getClippedImage ({ 9, 6, 212, 18 }), ground, 60);
        EXPECT_GT (ink.getRight(), 190) << name;
        EXPECT_LE (ink.getRight() + 9, 219) << name;

        plate.setLookAndFeel (nullptr);
    }
}

// Each text is measured against the pixel it actually sits on. The band is sampled at (5, 28), and
// the tempo digits against the window face at (549, 20).
TEST (PanelHeader, TextStandsOutInEveryTheme)
{
    for (const auto& [theme, name] : uitest::allThemes)
    {
        Themed themed (theme);
        const bool vintage = theme == ThemeName::Vintage;
        const auto tempo = paintHeader ({}, false);
        const auto status = paintHeader ("Mapped CC 74 (ch 1)", false);
        const auto band = tempo.getPixelAt (5, 28);
        const auto window = tempo.getPixelAt (549, 20);

        const std::tuple<const char*, const juce::Image*, juce::Rectangle<int>, juce::Colour, float> cases[] {
            { "status line", &status, { 546, 10, 130, 36 }, band, 4.5f },
            { "legend", &tempo, { 376, 10, 92, 36 }, band, 4.5f },
            { "tempo", &tempo, { 551, 18, 52, 20 }, window, 4.5f },
            { "clock label", &tempo, { 608, 10, 60, 36 }, band, 4.5f },
        };
        for (const auto& [what, image, area, ground, ratio] : cases)
            EXPECT_GE (uitest::strongestContrast (*image, area, ground), ratio) << what << ", " << name;

        PresetNamePlate plate;
        plate.setLookAndFeel (&themed.lookAndFeel);
        plate.setSize (240, 30);
        plate.setShownName ("Init");
        const auto picture = uitest::render (plate);
        // The plate's field is sampled one pixel further in for Vintage, at x 4 rather than 3. The
        // chevron needs only 3.0 against it, while the name text needs 4.5.
        const auto field = picture.getPixelAt (vintage ? 4 : 3, 15);
        EXPECT_GE (uitest::strongestContrast (picture, { 8, 4, 40, 22 }, field), 4.5f) << "plate, " << name;
        EXPECT_GE (uitest::strongestContrast (picture, { 224, 8, 12, 14 }, field), 3.0f) << "chevron, " << name;
        plate.setLookAndFeel (nullptr);
    }
}
