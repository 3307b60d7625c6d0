#include "UiTestSupport.h"

using ui::ThemeName;

namespace
{
    /** A view fed by values the test sets, recording the phases it is asked to draw. */
    struct View
    {
        explicit View (int w = 10, int h = 20)
        {
            view.setSize (w, h);
            view.shapeAt = [this] (double phase) { phases.push_back (phase); return shapeValue; };
            view.shapeKey = [this] { return key; };
            view.liveValue = [this] { return value; };
        }

        juce::Image render()
        {
            phases.clear();
            return uitest::render (view);
        }

        float shapeValue = 0.6f;
        int key = 0;
        std::optional<float> value;
        std::vector<double> phases;
        ui::LfoView view;
    };

    /** Columns of a row, away from the rounded corners, whose pixel differs from the screen. */
    juce::Range<int> inkAlong (const juce::Image& image, int y)
    {
        const auto box = uitest::whereNotColour (image.getClippedImage ({ 1, y, image.getWidth() - 2, 1 }), ui::palette().slot (2), 6);
        return box.isEmpty() ? juce::Range<int>() : juce::Range<int> (box.getX() + 1, box.getRight() + 1);
    }
}

TEST (LfoView, ATenPixelViewDrawsFivePointsOrOnlyTheDotWhenLive)
{
    for (const bool live : { false, true })
    {
        SCOPED_TRACE (live ? "live" : "not live");
        View v;
        v.value = live ? std::optional<float> (-1.0f) : std::nullopt;
        v.view.timerCallback();
        EXPECT_EQ (v.view.lastValue.has_value(), live);

        const auto image = v.render();
        uitest::savePng (image, live ? "lfo-ten-pixels-live" : "lfo-ten-pixels");

        // Height 20: span 15, centre line at y 10; a value of 0.6 at y 5.5, -1 at y 17.5.
        if (live)
        {
            EXPECT_TRUE (v.phases.empty());
            EXPECT_EQ (inkAlong (image, 5), juce::Range<int> (0, 0));
            EXPECT_EQ (inkAlong (image, 17), juce::Range<int> (3, 8));     // the dot, 4.5 across at x 5.5
            EXPECT_TRUE (uitest::pixelIs (image, 5, 17, v.view.waveColour.brighter (0.6f)));
        }
        else
        {
            EXPECT_EQ (v.phases, (std::vector<double> { 0.0, 0.25, 0.5, 0.75, 0.999 }));
            EXPECT_EQ (inkAlong (image, 5), juce::Range<int> (3, 7));       // x 3 to 7, butt ends
            EXPECT_TRUE (uitest::pixelIs (image, 4, 5, ui::palette().slot (2).overlaidWith (v.view.waveColour.withAlpha ((juce::uint8) 0xd9))));
            EXPECT_EQ (inkAlong (image, 17), juce::Range<int> (0, 0));
        }
    }
}

TEST (LfoView, RepaintsOnlyForAKeyAPresenceOrAMoveOfMoreThanOneHundredth)
{
    View v;
    v.value = 0.5f;
    v.view.timerCallback();
    ASSERT_EQ (v.view.lastValue, std::optional<float> (0.5f));

    struct Step { const char* name; std::optional<float> value; int key; std::optional<float> drawn; int drawnKey; };
    const Step steps[] {
        { "0.005 away: no repaint",           0.505f, 0, 0.5f,   0 },
        { "drift adds up past 0.01",          0.512f, 0, 0.512f, 0 },
        { "0.02 away: repaint",               0.532f, 0, 0.532f, 0 },
        { "the shape changes, value steady",  0.532f, 3, 0.532f, 3 },
        { "the LFO stops",                    std::nullopt, 3, std::nullopt, 3 },
        { "and runs again",                   -0.2f, 3, -0.2f, 3 },
        { "a value that is not a number",     std::numeric_limits<float>::quiet_NaN(), 3, 0.0f, 3 },
        { "a value past the end",             7.0f, 3, 1.0f, 3 },
        { "further past it",                  9.0f, 3, 1.0f, 3 },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.name);
        v.value = s.value;
        v.key = s.key;
        v.view.timerCallback();
        EXPECT_EQ (v.view.lastValue, s.drawn);
        EXPECT_EQ (v.view.lastKey, s.drawnKey);
    }

    // Without callbacks the view is not live, and its key is 0.
    v.view.liveValue = nullptr;
    v.view.shapeKey = nullptr;
    v.view.timerCallback();
    EXPECT_FALSE (v.view.lastValue.has_value());
    EXPECT_EQ (v.view.lastKey, 0);
}

TEST (LfoView, PollsOnlyWhileShown)
{
    juce::Component window, parent;
    window.addAndMakeVisible (parent);
    View v (60, 24);
    parent.addAndMakeVisible (v.view);
    EXPECT_TRUE (v.view.isTimerRunning());
    EXPECT_EQ (v.view.lastKey, 0) << "showing polls at once";

    // A hidden parent keeps the timer, but its polls do nothing.
    parent.setVisible (false);
    v.key = 2;
    v.view.timerCallback();
    EXPECT_EQ (v.view.lastKey, 0);

    // Hiding the view itself stops the timer; showing it polls again at once.
    parent.setVisible (true);
    v.view.setVisible (false);
    EXPECT_FALSE (v.view.isTimerRunning());
    v.view.setVisible (true);
    EXPECT_TRUE (v.view.isTimerRunning());
    EXPECT_EQ (v.view.lastKey, 2);
}

TEST (LfoView, WaveformsInEveryThemeStayOnTheScreen)
{
    for (const auto& [theme, name] : uitest::allThemes)
    {
        SCOPED_TRACE (name);
        uitest::ThemeScope scope (theme, true);

        std::vector<juce::Image> strip;

        for (int shape = 0; shape < 6; ++shape)
        {
            View v (120, 32);
            v.view.shapeAt = [shape] (double phase)
            {
                switch (shape)
                {
                    case 0:  return (float) std::sin (juce::MathConstants<double>::twoPi * phase);
                    case 1:  return phase < 0.5 ? 1.0f : -1.0f;
                    case 2:  return (float) (2.0 * phase - 1.0);
                    case 3:  return (float) (3.0 * std::sin (juce::MathConstants<double>::twoPi * phase));  // past the ends
                    case 4:  return std::numeric_limits<float>::quiet_NaN();
                    default: return phase < 0.3 ? std::numeric_limits<float>::infinity() : -0.5f;
                }
            };
            v.value = shape % 2 == 0 ? std::optional<float> (0.7f) : std::nullopt;
            v.view.timerCallback();
            strip.push_back (v.render());
        }

        juce::Image sheet (juce::Image::ARGB, 120, 6 * 36, true);
        {
            juce::Graphics g (sheet);
            for (size_t i = 0; i < strip.size(); ++i)
                g.drawImageAt (strip[i], 0, (int) i * 36);
        }
        uitest::savePng (sheet, juce::String ("lfo-") + name);

        // A square wave reaches the bottom of the trace (y 29.5); a curve past the ends is drawn
        // at the limits, clear of the screen's edge; one that is no number lies on the zero line.
        EXPECT_FALSE (inkAlong (strip[1], 29).isEmpty());
        EXPECT_FALSE (inkAlong (strip[3], 29).isEmpty());
        View clipped (120, 32);
        clipped.view.shapeAt = [] (double phase)
        {
            return juce::jlimit (-1.0f, 1.0f, (float) (3.0 * std::sin (juce::MathConstants<double>::twoPi * phase)));
        };
        clipped.view.timerCallback();
        EXPECT_TRUE (uitest::sameImage (strip[3], clipped.render()));
        const auto screen = ui::palette().slot (2);
        EXPECT_EQ (uitest::whereNotColour (strip[4].getClippedImage ({ 4, 3, 100, 26 }), screen, 6),
                   juce::Rectangle<int> (0, 12, 100, 2)) << "only the zero line and the trace over it";
    }
}
