#include "PainterTestSupport.h"
#include "processor/KovraProcessor.h"
#include "boards/SourceDisplays.h"
#include "engine/Lfo.h"

using ui::ThemeName;
using Rect = juce::Rectangle<float>;

namespace
{
    constexpr float rowHeight = 30.0f;

    /** One cell per source row, tall enough for each part of a row to cover whole pixels. */
    std::vector<Rect> tallCells()
    {
        std::vector<Rect> cells;
        for (int r = 0; r < SourceDisplays::numRows; ++r)
            cells.push_back ({ 0.0f, 10.0f + 32.0f * (float) r, 56.0f, rowHeight });
        return cells;
    }

    /** The strip on the theme's panel colour, fed from a processor the test writes to. */
    struct Strip : juce::Component
    {
        Strip()
        {
            setOpaque (true);
            addAndMakeVisible (strip);
            setSize (56, 700);
            strip.setBounds (getLocalBounds());
            strip.repaintedForTest = [this] (juce::Rectangle<int> area) { repaints.push_back (area); };
        }

        void paint (juce::Graphics& g) override   { g.fillAll (ui::palette().windowColour); }

        void placeCells()
        {
            strip.cells = tallCells();
            strip.resized();
        }

        /** A tick of the strip's timer, and what it repainted. */
        std::vector<juce::Rectangle<int>> tick()
        {
            repaints.clear();
            strip.timerCallback();
            return repaints;
        }

        juce::Image picture()   { return uitest::render (*this); }

        juce::Rectangle<int> rowArea (int row) const
        {
            return SourceDisplays::displayArea (strip.cells[(size_t) row]).expanded (2.0f).getSmallestIntegerContainer()
                       .getIntersection (strip.getLocalBounds());
        }

        void setNote (bool active, float velocity = 0.0f, float release = -1.0f, float aftertouch = 0.0f, float slide = 0.0f)
        {
            processor.displayVoiceActive = active;
            processor.displayVelocity = velocity;
            processor.displayReleaseVelocity = release;
            processor.displayAftertouch = aftertouch;
            processor.displaySlide = slide;
        }

        uitest::TemporaryHome home;
        KovraProcessor processor;
        SourceDisplays strip { processor };
        std::vector<juce::Rectangle<int>> repaints;
    };

    /** A follower's input peak that the meter shows as the given level (0 to 1). */
    float peakFor (float level)
    {
        return std::pow (10.0f, (level * 60.0f - 60.0f) / 20.0f);
    }

    /** Sets the feed value behind shown value i to v (note values with a sounding note). */
    void feed (Strip& s, int i, float v)
    {
        auto& p = s.processor;
        p.displayVoiceActive = true;

        if (i < 6)
        {
            auto& detector = p.followers[(size_t) (i / 2)].detector;
            (i % 2 == 0 ? detector.inputLevel : detector.outputLevel) = i % 2 == 0 ? peakFor (v) : v;
        }
        else if (i == 6)   p.displayVelocity = v;
        else if (i == 7)   p.displayReleaseVelocity = v;
        else if (i == 8)   p.displayAftertouch = v;
        else if (i == 9)   p.displaySlide = v;
        else               p.liveControls[(size_t) (i - 10)] = v;
    }

    juce::Colour at (const juce::Image& image, float x, float y)
    {
        return image.getPixelAt ((int) std::floor (x), (int) std::floor (y));
    }
}

TEST (SourceDisplays, ShowsNothingUntilItHasCellsThenSitsLevelWithTheRows)
{
    uitest::ThemeScope scope (ThemeName::Night, true);
    Strip s;

    // Without cells: no children placed, nothing painted, the timer idle.
    EXPECT_TRUE (s.strip.lfoView (0).getBounds().isEmpty());
    EXPECT_TRUE (s.tick().empty());
    EXPECT_TRUE (uitest::whereNotColour (s.picture(), ui::palette().windowColour, 0).isEmpty());

    // Eight cells place the children, but only all 21 paint and poll.
    const auto all = tallCells();
    s.strip.cells = std::vector<Rect> (all.begin(), all.begin() + 8);
    s.strip.resized();
    EXPECT_FALSE (s.strip.envelopeDisplay (3).getBounds().isEmpty());
    EXPECT_TRUE (s.tick().empty());

    s.placeCells();

    for (int n = 0; n < 4; ++n)
    {
        EXPECT_EQ (s.strip.lfoView (n).getBounds(), SourceDisplays::displayArea (s.strip.cells[(size_t) n]).getSmallestIntegerContainer());
        EXPECT_EQ (s.strip.envelopeDisplay (n).getBounds(),
                   SourceDisplays::displayArea (s.strip.cells[(size_t) (4 + n)]).getSmallestIntegerContainer());
    }

    // The display of a board row of 14 px: 2 px in, 1.68 px from its top and bottom; a
    // row too low for the inner margins gives an inner area of no height, never less.
    const auto expectNear = [] (Rect actual, Rect expected)
    {
        EXPECT_NEAR (actual.getX(), expected.getX(), 1.0e-4f);
        EXPECT_NEAR (actual.getY(), expected.getY(), 1.0e-4f);
        EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 1.0e-4f);
        EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 1.0e-4f);
    };
    expectNear (SourceDisplays::displayArea ({ 0.0f, 144.0f, 56.0f, 14.0f }), { 2.0f, 145.68f, 52.0f, 10.64f });
    expectNear (SourceDisplays::innerArea ({ 0.0f, 0.0f, 56.0f, 4.0f }), { 5.0f, 3.48f, 46.0f, 0.0f });

    // Clicks pass through: a parent finds what lies under the strip.
    s.setVisible (true);
    EXPECT_EQ (s.getComponentAt (20, 200), &s);
}

TEST (SourceDisplays, ARowRepaintsAloneOnceItsValueMovesPastItsThreshold)
{
    Strip s;
    s.placeCells();
    s.processor.displayVoiceActive = true;
    s.tick();

    struct Case { int index; float start, small, large; };
    const Case cases[] {
        { 0, 0.5f, 0.009f, 0.02f },    // follower 1 input meter
        { 3, 0.3f, 0.009f, 0.011f },   // follower 2 output
        { 6, 0.5f, 0.009f, 0.02f },    // velocity
        { 7, 0.4f, 0.009f, 0.02f },    // release velocity
        { 8, 0.2f, 0.009f, 0.02f },    // aftertouch
        { 9, 0.7f, -0.009f, -0.02f },  // slide
        { 10, 0.1f, 0.004f, 0.006f },  // joystick X
        { 11, -0.5f, -0.004f, -0.01f },// joystick Y
        { 15, 0.9f, 0.004f, 0.01f },   // macro 4
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        const auto row = SourceDisplays::rowOf (c.index);
        feed (s, c.index, c.start);
        EXPECT_EQ (s.tick(), std::vector<juce::Rectangle<int>> { s.rowArea (row) });
        EXPECT_NEAR (s.strip.shownValue (c.index), c.start, 1.0e-5f);

        feed (s, c.index, c.start + c.small);
        EXPECT_TRUE (s.tick().empty()) << "a move within the threshold repaints nothing";

        feed (s, c.index, c.start + c.large);
        EXPECT_EQ (s.tick(), std::vector<juce::Rectangle<int>> { s.rowArea (row) }) << "that row alone";
        EXPECT_NEAR (s.strip.shownValue (c.index), c.start + c.large, 1.0e-5f);
    }

    // Once no note sounds, the four note rows read -1 and repaint.
    s.processor.displayVoiceActive = false;
    EXPECT_EQ (s.tick(), (std::vector<juce::Rectangle<int>> { s.rowArea (11), s.rowArea (12), s.rowArea (13), s.rowArea (14) }));
}

TEST (SourceDisplays, MetersAndNoteRowsDrawTheirValues)
{
    EXPECT_FLOAT_EQ (SourceDisplays::meterLevel (std::pow (10.0f, -30.0f / 20.0f)), 0.5f);
    EXPECT_FLOAT_EQ (SourceDisplays::meterLevel (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (SourceDisplays::meterLevel (-1.0f), 0.0f);
    EXPECT_FLOAT_EQ (SourceDisplays::meterLevel (1.0e-5f), 0.0f);
    EXPECT_FLOAT_EQ (SourceDisplays::meterLevel (2.0f), 1.0f);

    for (const auto& [theme, name] : uitest::allThemes)
    {
        SCOPED_TRACE (name);
        paintertest::Themed themed (theme);
        const auto& p = ui::palette();
        Strip s;
        s.placeCells();

        const auto inner = [&s] (int row) { return SourceDisplays::innerArea (s.strip.cells[(size_t) row]); };
        const auto along = [&inner] (int row, float fraction, float height)
        {
            const auto r = inner (row);
            return juce::Point<float> (r.getX() + fraction * r.getWidth(), r.getY() + height * r.getHeight());
        };

        // Empty: no note, controls at rest, followers silent.
        s.setNote (false);
        s.tick();
        const auto empty = s.picture();

        // Follower 1 at -30 dBFS in and 0.25 out, a note at velocity 0.5, joystick X
        // at -1 and Y at 0.5, macro 1 full.
        s.processor.followers[0].detector.inputLevel = peakFor (0.5f);
        s.processor.followers[0].detector.outputLevel = 0.25f;
        s.setNote (true, 0.5f, -1.0f, 0.0f, 0.0f);
        s.processor.liveControls[0] = -1.0f;
        s.processor.liveControls[1] = 0.5f;
        s.processor.liveControls[2] = 1.0f;
        s.tick();
        const auto lit = s.picture();
        uitest::savePng (lit, juce::String ("source-strip-") + name);

        const auto changed = [&] (juce::Point<float> pt) { return ! uitest::near (at (lit, pt.x, pt.y), at (empty, pt.x, pt.y), 6); };

        struct Probe { const char* what; int row; float fraction, height; bool lit; };
        const Probe probes[] {
            { "velocity: the wedge's left half", 11, 0.45f, 0.9f, true },
            { "velocity: not its right half", 11, 0.55f, 0.9f, false },
            { "joystick X at -1: the left half", 15, 0.1f, 0.5f, true },
            { "joystick X at -1: the left half to the centre", 15, 0.45f, 0.5f, true },
            { "joystick X at -1: not the right half", 15, 0.6f, 0.5f, false },
            { "joystick Y at 0.5: the quarter right of the centre", 16, 0.7f, 0.5f, true },
            { "joystick Y at 0.5: not beyond it", 16, 0.8f, 0.5f, false },
            { "joystick Y at 0.5: not left of the centre", 16, 0.4f, 0.5f, false },
            { "macro 1 full: its left end", 17, 0.1f, 0.5f, true },
            { "macro 1 full: its right end", 17, 0.9f, 0.5f, true },
            { "macro 2 at 0: empty", 18, 0.5f, 0.5f, false },
            { "release velocity while held: empty", 12, 0.5f, 0.5f, false },
        };

        for (const auto& probe : probes)
            EXPECT_EQ (changed (along (probe.row, probe.fraction, probe.height)), probe.lit) << probe.what;

        // Lit levels stand out from the glass 3 : 1, in the perform colour where it does.
        const auto glassOf = [&] (int row) { const auto r = inner (row); return at (lit, r.getRight() - 1.5f, r.getY() + 1.5f); };
        const auto head = along (11, 0.45f, 0.9f), macro = along (17, 0.5f, 0.5f);
        EXPECT_GE (ui::contrastRatio (at (lit, head.x, head.y), glassOf (13)), 3.0f) << "velocity";
        EXPECT_GE (ui::contrastRatio (at (lit, macro.x, macro.y), glassOf (13)), 3.0f) << "macro";

        if (ui::contrastRatio (p.performColour, p.screenColour) >= 3.0f)
        {
            EXPECT_TRUE (uitest::near (at (lit, head.x, head.y), p.performColour, 6)) << uitest::hex (at (lit, head.x, head.y));
        }

        // The follower's input meter: plain bars light up to half; LED ladders are
        // segments, so a full meter still shows gaps along it.
        const auto input = inner (8);
        const auto barY = input.getY() + 0.2f * input.getHeight();

        if (! p.ledMeters)
        {
            EXPECT_TRUE (changed ({ input.getX() + 0.45f * input.getWidth(), barY }));
            EXPECT_FALSE (changed ({ input.getX() + 0.55f * input.getWidth(), barY }));

            // Both bars stand out from the screen as indicators do, 3 : 1.
            const auto glass = at (lit, input.getX() + 0.8f * input.getWidth(), barY);
            const auto outputY = input.getBottom() - 2.0f;
            EXPECT_GE (ui::contrastRatio (at (lit, input.getX() + 2.0f, barY), glass), 3.0f) << "input";
            EXPECT_GE (ui::contrastRatio (at (lit, input.getX() + 2.0f, outputY), glass), 3.0f) << "output";
            continue;
        }

        EXPECT_EQ (theme, ThemeName::Vintage);
        s.processor.followers[0].detector.inputLevel = 1.0f;
        s.tick();
        const auto full = s.picture();
        int changes = 0;
        for (int x = (int) input.getX() + 1; x < (int) input.getRight() - 1; ++x)
            changes += uitest::near (full.getPixelAt (x, (int) barY), full.getPixelAt (x + 1, (int) barY), 10) ? 0 : 1;
        EXPECT_GE (changes, 8) << "an LED ladder's segments";
    }
}

TEST (SourceDisplays, LfoAndEnvelopeViewsReadTheirParametersAndTheFeed)
{
    Strip s;
    s.placeCells();
    auto& tree = s.processor.parameterTree;
    const auto setChoice = [&tree] (const juce::String& id, float index)
    {
        auto* parameter = tree.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (index));
    };

    // Sample and hold: the same four-step staircase whatever the LFO's seed.
    setChoice ("lfo2shape", 5.0f);
    auto& view = s.strip.lfoView (1);
    EXPECT_EQ (view.shapeKey(), 5);
    for (const auto phase : { 0.1, 0.3, 0.6, 0.9 })
        EXPECT_FLOAT_EQ (view.shapeAt (phase), (float) std::sin (std::floor (4.0 * phase) * 2.3)) << phase;

    // Other shapes are the waveform itself; the live value is the feed's.
    setChoice ("lfo2shape", 2.0f);
    EXPECT_EQ (view.shapeKey(), 2);
    EXPECT_FLOAT_EQ (view.shapeAt (0.3), Lfo().atPhase (2, 0.3));
    s.processor.displayLfoValues[1] = -0.75f;
    ASSERT_TRUE (view.liveValue().has_value());
    EXPECT_FLOAT_EQ (*view.liveValue(), -0.75f);

    // Envelope 3's playhead follows the newest note, and only while one sounds.
    auto& display = s.strip.envelopeDisplay (2);
    EXPECT_EQ (display.getCurveColour(), ui::palette().envelopeColour);
    EXPECT_FALSE (display.isEditable());
    s.processor.displayVoiceActive = false;
    EXPECT_FALSE (display.playheadSource().has_value());

    s.processor.displayVoiceActive = true;
    s.processor.displaySinceNoteOn = 1.5;
    s.processor.displaySinceNoteOff = 0.25;
    s.processor.modEnvelopeLevels[2] = 0.4f;
    const auto playhead = display.playheadSource();
    ASSERT_TRUE (playhead.has_value());
    EXPECT_DOUBLE_EQ (playhead->sinceNoteOn, 1.5);
    EXPECT_DOUBLE_EQ (playhead->sinceNoteOff, 0.25);
    EXPECT_FLOAT_EQ (playhead->level, 0.4f);

    // Its shape is envelope 3's, built afresh at each call.
    EXPECT_FALSE (display.shapeSource().stages.empty());
    setChoice ("env3mode", 0.0f);
    EXPECT_EQ (display.shapeSource().stages.size(), 2u) << "AD: attack and decay";
}
