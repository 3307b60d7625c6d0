#include "UiTestSupport.h"

using ui::ThemeName;

namespace
{
    /** Of a Vintage meter's left bar, how many segments from the bottom show their lit colour. */
    int litSegments (const juce::Image& image, int segments)
    {
        const auto& p = ui::palette();
        const auto h = (float) image.getHeight();
        const auto sh = h / (float) segments;
        int lit = 0;

        for (int i = 1; i <= segments; ++i)
        {
            const auto colour = i <= segments - 3 ? p.slot (18) : (i < segments ? p.slot (6) : p.slot (37));
            const auto y = juce::roundToInt (h - ((float) i - 0.5f) * sh - 0.5f);

            if (uitest::near (image.getPixelAt (2, y), colour.brighter (0.2f)))
                ++lit;
            else
                EXPECT_TRUE (uitest::pixelIs (image, 2, y, colour.withMultipliedSaturation (0.6f).withMultipliedBrightness (0.2f)))
                    << "segment " << i << " is neither lit nor unlit";
        }

        return lit;
    }

    /** A tracker over a component, fed from a list the test fills. */
    struct FedTracker
    {
        FedTracker() : tracker (component, [this] { ++changes; })
        {
            tracker.setSource ([this]() -> std::optional<float> { return next; });
        }

        /** One poll with the given value (or none). */
        void poll (std::optional<float> value)
        {
            next = value;
            tracker.timerCallback();
        }

        juce::Component component;
        std::optional<float> next;
        int changes = 0;
        ui::ModulationTracker tracker;
    };
}

TEST (PeakMeter, VintageSegmentsLightFromTheBottomUpToTheLevel)
{
    uitest::ThemeScope vintage (ThemeName::Vintage);

    struct Case { int height; float level; int segments; int lit; };
    const Case cases[] {
        { 28, 0.5f,   8, 4 },    // thresholds 0.0625 ... 0.4375
        { 28, 0.44f,  8, 4 },
        { 28, 0.4375f, 8, 3 },   // a threshold must be passed, not reached
        { 28, 1.7f,   8, 8 },    // above full scale: everything, no more
        { 28, -0.3f,  8, 0 },
        { 70, 0.5f,  20, 10 },
        { 35, 1.0f,  10, 10 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.height) + " px at " + juce::String (c.level));
        ui::PeakMeter meter;
        meter.setSize (10, c.height);
        meter.left = c.level;

        EXPECT_EQ (ui::PeakMeter::segmentsFor ((float) c.height), c.segments);
        EXPECT_EQ (litSegments (uitest::render (meter), c.segments), c.lit);
    }

    // Short meters keep six segments; halves round to even.
    EXPECT_EQ (ui::PeakMeter::segmentsFor (10.0f), 6);
    EXPECT_EQ (ui::PeakMeter::segmentsFor (0.0f), 6);
    EXPECT_EQ (ui::PeakMeter::segmentsFor (3.5f * 8.5f), 8);
    EXPECT_EQ (ui::PeakMeter::segmentsFor (3.5f * 9.5f), 10);
}

TEST (PeakMeter, GradientBarsShowEachChannelAndStayInsideTheMeter)
{
    const auto& p = ui::palette();
    ui::PeakMeter meter;
    meter.setSize (22, 100);    // two bars of 10 px, 2 px apart
    meter.left = 0.5f;
    meter.right = 3.0f;

    const auto image = uitest::render (meter);
    uitest::savePng (image, "peak-meter-night");

    // Left: track above the level, gradient below; right: filled to the top.
    EXPECT_TRUE (uitest::pixelIs (image, 5, 30, p.slot (2)));
    EXPECT_FALSE (uitest::near (image.getPixelAt (5, 70), p.slot (2), 20));
    EXPECT_TRUE (uitest::pixelIs (image, 17, 1, p.slot (14), 12));
    EXPECT_TRUE (uitest::pixelIs (image, 17, 98, p.slot (18), 12));
    EXPECT_EQ (image.getPixelAt (11, 50).getAlpha(), 0);   // the gap between the bars

    // Levels below zero or not a number draw the track alone; sizes down to nothing paint.
    for (auto level : { -1.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        meter.left = meter.right = level;
        const auto empty = uitest::render (meter);
        EXPECT_TRUE (uitest::pixelIs (empty, 5, 95, p.slot (2)));
        EXPECT_TRUE (uitest::pixelIs (empty, 17, 95, p.slot (2)));
    }

    for (auto theme : { ThemeName::Night, ThemeName::Vintage })
    {
        uitest::ThemeScope scope (theme);
        for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (1, 1), juce::Point<int> (3, 2) })
        {
            meter.setSize (size.x, size.y);
            meter.left = 1e30f;
            uitest::render (8, 8, [&] (juce::Graphics& g) { meter.paint (g); });
        }
    }
}

TEST (ModulationTracker, KeepsTheExtremesOfTheLast36Polls)
{
    FedTracker fed;
    fed.poll (0.2f);
    fed.poll (0.8f);

    for (int after = 1; after <= 40; ++after)
    {
        fed.poll (0.2f);
        ASSERT_TRUE (fed.tracker.latest.has_value());
        EXPECT_FLOAT_EQ (*fed.tracker.latest, 0.2f);
        EXPECT_FLOAT_EQ (fed.tracker.lowest, 0.2f);
        EXPECT_FLOAT_EQ (fed.tracker.highest, after < 36 ? 0.8f : 0.2f) << after << " polls after the 0.8";
    }

    // 0.2, 0.8, then the change to 0.2 and the 0.8 leaving the window: four calls.
    EXPECT_EQ (fed.changes, 4);
}

TEST (ModulationTracker, CallsOnlyWhenSomethingMoves)
{
    FedTracker fed;

    struct Step { std::optional<float> value; bool called; };
    const Step steps[] {
        { 0.5f,           true  },   // the first value
        { 0.5f,           false },
        { 0.5005f,        false },   // within 0.001 of all three
        { 0.51f,          true  },
        { std::nullopt,   true  },   // the source went empty: once
        { std::nullopt,   false },
        { std::nullopt,   false },
        { 0.9f,           true  },   // values return
    };

    for (size_t i = 0; i < std::size (steps); ++i)
    {
        const auto before = fed.changes;
        fed.poll (steps[i].value);
        EXPECT_EQ (fed.changes - before, steps[i].called ? 1 : 0) << "step " << i;
    }

    // After the empty stretch the extremes start again from the new value only.
    EXPECT_FLOAT_EQ (fed.tracker.lowest, 0.9f);
    EXPECT_FLOAT_EQ (fed.tracker.highest, 0.9f);
    EXPECT_EQ (fed.tracker.count, 1);
}

TEST (ModulationTracker, PollsOnlyWithASourceAndWhileItsComponentShows)
{
    juce::Component window, group, knob;
    window.addChildComponent (group);     // the top-level's own visibility does not count
    group.addAndMakeVisible (knob);
    group.setVisible (true);

    int changes = 0, reads = 0;
    ui::ModulationTracker tracker (knob, [&] { ++changes; });
    EXPECT_FALSE (tracker.isTimerRunning());

    tracker.setSource ([&]() -> std::optional<float> { ++reads; return 0.3f; });
    EXPECT_TRUE (tracker.isTimerRunning());

    tracker.timerCallback();
    EXPECT_EQ (reads, 1);
    EXPECT_EQ (changes, 1);

    // A hidden parent: no poll, no call, the last values stay.
    group.setVisible (false);
    tracker.timerCallback();
    tracker.timerCallback();
    EXPECT_EQ (reads, 1);
    EXPECT_EQ (changes, 1);
    ASSERT_TRUE (tracker.latest.has_value());
    EXPECT_FLOAT_EQ (*tracker.latest, 0.3f);

    // The component itself hidden: the same.
    group.setVisible (true);
    knob.setVisible (false);
    tracker.timerCallback();
    EXPECT_EQ (reads, 1);

    knob.setVisible (true);
    tracker.timerCallback();
    EXPECT_EQ (reads, 2);

    tracker.setSource ({});
    EXPECT_FALSE (tracker.isTimerRunning());
    tracker.timerCallback();
    EXPECT_EQ (reads, 2);
}
