#include "UiTestSupport.h"

using ui::ThemeName;

namespace
{
    /** A scope fed from a list of frames, one per call; an empty frame reports no samples. */
    struct Feed
    {
        std::vector<std::vector<float>> frames;
        std::optional<int> reported {}; // the count the callback claims, when not the frame's size
        int calls = 0;

        ui::PhosphorScope::Fill callback()
        {
            return [this] (float* samples, int count)
            {
                const auto& frame = frames[(size_t) juce::jmin (calls++, (int) frames.size() - 1)];
                const auto n = juce::jmin ((int) frame.size(), count);
                std::copy (frame.begin(), frame.begin() + n, samples);
                return reported.value_or (n);
            };
        }
    };

    std::vector<float> constant (int n, float value)   { return std::vector<float> ((size_t) n, value); }

    std::vector<float> sine (int n, float peak)
    {
        std::vector<float> s ((size_t) n);
        for (int i = 0; i < n; ++i)
            s[(size_t) i] = peak * std::sin (juce::MathConstants<float>::twoPi * (float) i / (float) (n - 1));
        return s;
    }

    /** The highest alpha of the persistence image in one column. */
    int brightestIn (const juce::Image& image, int x)
    {
        int best = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            best = juce::jmax (best, (int) image.getPixelAt (x, y).getAlpha());
        return best;
    }

    /** The row of the brightest pixel in one column. */
    int rowOfBrightest (const juce::Image& image, int x)
    {
        int best = -1, row = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            if ((int) image.getPixelAt (x, y).getAlpha() > best)
                best = image.getPixelAt (x, y).getAlpha(), row = y;
        return row;
    }
}

TEST (PhosphorScope, GainFallsAtOnceAndRisesByAFifthOfADecibelAFrame)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<float>> frames;
        float gain;
        bool hadSignal;
    };

    const Case cases[] {
        { "first frame at peak 0.085 takes its target", { constant (64, -0.085f) }, 10.0f, true },
        { "from gain 1, peak 0.085 rises one step", { constant (64, 0.85f), constant (64, 0.085f) }, 1.023293f, true },
        { "two steps", { constant (64, 0.85f), constant (64, 0.085f), constant (64, 0.085f) }, 1.023293f * 1.023293f, true },
        { "a louder frame takes its target at once", { constant (64, 0.085f), constant (64, 1.7f) }, 0.5f, true },
        { "silence aims at the ceiling", { constant (64, 0.0f) }, 1000.0f, true },
        { "a step never passes its target", { constant (64, 0.85f), constant (64, 0.84f) }, 0.85f / 0.84f, true },
        { "one sample is no frame: gain kept", { constant (64, 0.085f), constant (1, 0.5f) }, 10.0f, false },
        { "after a gap the target comes at once", { constant (64, 0.85f), {}, constant (64, 0.085f) }, 10.0f, true },
        { "samples that are no number count as 0",
          { { 0.5f, std::numeric_limits<float>::quiet_NaN(), -0.25f, std::numeric_limits<float>::infinity() } }, 1.7f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Feed feed { c.frames };
        ui::PhosphorScope scope (feed.callback());
        scope.setSize (200, 100);

        for (size_t i = 0; i < c.frames.size(); ++i)
            scope.takeFrame();

        EXPECT_NEAR (scope.getTraceGain(), c.gain, c.gain * 1.0e-6f);
        EXPECT_EQ (scope.getHadSignal(), c.hadSignal);
    }
}

TEST (PhosphorScope, CountsOutsideTheBufferAreLimitedToIt)
{
    const auto frameWithCount = [] (int reported)
    {
        Feed feed { { sine (1024, 0.5f) } };
        feed.reported = reported;
        auto scope = std::make_unique<ui::PhosphorScope> (feed.callback());
        scope->setSize (200, 100);
        scope->takeFrame();
        return std::pair { scope->getHadSignal(), scope->getPersistence().createCopy() };
    };

    const auto [whole, wholeImage] = frameWithCount (1024);
    ASSERT_TRUE (whole);

    // More than the buffer holds reads the buffer and no further.
    for (int reported : { 1025, 5000, std::numeric_limits<int>::max() })
    {
        const auto [signal, image] = frameWithCount (reported);
        EXPECT_TRUE (signal) << reported;
        EXPECT_TRUE (uitest::sameImage (image, wholeImage)) << reported;
    }

    // A negative count is no frame.
    for (int reported : { -1, -7, std::numeric_limits<int>::min() })
    {
        const auto [signal, image] = frameWithCount (reported);
        EXPECT_FALSE (signal) << reported;
        EXPECT_EQ (uitest::whereNotColour (image, {}, 0), juce::Rectangle<int>()) << reported;
    }
}

TEST (PhosphorScope, TraceGeometryFadeAndResize)
{
    Feed feed { { { 0.5f, 0.5f }, {} } };
    ui::PhosphorScope scope (feed.callback());
    EXPECT_FALSE (scope.getPersistence().isValid());
    scope.takeFrame();                                 // nothing to draw into yet
    EXPECT_EQ (feed.calls, 0);

    // Two samples: a straight line over the whole width, at 0.85 of the half height.
    scope.setSize (216, 116);                          // trace area 200 x 100
    scope.takeFrame();
    const auto image = scope.getPersistence();
    const auto y = juce::roundToInt (58.0f - 0.5f * 100.0f * 0.85f - 0.5f);   // 15.5: the row from 15 to 16

    for (int x : { 9, 60, 108, 150, 206 })
    {
        EXPECT_EQ (rowOfBrightest (image, x), y) << x;
        EXPECT_GE (image.getPixelAt (x, y).getAlpha(), 0xe0) << x;
    }

    EXPECT_EQ (brightestIn (image, 2), 0);             // nothing beyond the rounded ends
    EXPECT_EQ (brightestIn (image, 213), 0);
    EXPECT_EQ (image.getPixelAt (108, 58).getAlpha(), 0);

    // No frame: everything fades by 0.72 and the gain stays.
    const auto gain = scope.getTraceGain();
    const auto before = image.createCopy();
    scope.takeFrame();
    EXPECT_FLOAT_EQ (scope.getTraceGain(), gain);
    EXPECT_FALSE (scope.getHadSignal());

    for (const auto& [x, yy] : { std::pair { 108, y }, std::pair { 108, y - 2 }, std::pair { 9, y } })
        EXPECT_NEAR (scope.getPersistence().getPixelAt (x, yy).getAlpha(),
                     before.getPixelAt (x, yy).getAlpha() * 0.72f, 1.0f) << x << ", " << yy;

    // Fifteen more fades leave almost nothing.
    for (int i = 0; i < 15; ++i)
        scope.takeFrame();
    EXPECT_LE (brightestIn (scope.getPersistence(), 108), 2);

    // A resize clears the trace; 0 x 0 still has a 1 x 1 image.
    scope.setSize (0, 0);
    EXPECT_EQ (scope.getPersistence().getBounds(), juce::Rectangle<int> (0, 0, 1, 1));
    EXPECT_EQ (scope.getPersistence().getPixelAt (0, 0).getAlpha(), 0);
    scope.takeFrame();
    EXPECT_EQ (scope.getPersistence().getBounds(), juce::Rectangle<int> (0, 0, 1, 1));
}

TEST (PhosphorScope, FramesAreTakenOnlyWhileShowing)
{
    Feed feed { { sine (256, 0.5f) } };
    ui::PhosphorScope scope (feed.callback());
    EXPECT_TRUE (scope.isTimerRunning());
    scope.setSize (200, 100);

    // Not on screen: the timer neither asks for samples nor fades the picture.
    scope.takeFrame();
    const auto kept = scope.getPersistence().createCopy();
    const auto gain = scope.getTraceGain();
    scope.timerCallback();
    EXPECT_EQ (feed.calls, 1);
    EXPECT_TRUE (uitest::sameImage (scope.getPersistence(), kept));
    EXPECT_FLOAT_EQ (scope.getTraceGain(), gain);

    // On screen it does both.
    scope.addToDesktop (0);
    scope.setVisible (true);
    ASSERT_TRUE (scope.isShowing());
    scope.timerCallback();
    EXPECT_EQ (feed.calls, 2);
    EXPECT_FALSE (uitest::sameImage (scope.getPersistence(), kept));
    scope.removeFromDesktop();

    // Without a callback there is no timer and a frame only fades.
    ui::PhosphorScope idle ({});
    EXPECT_FALSE (idle.isTimerRunning());
    idle.setSize (50, 50);
    idle.takeFrame();
    EXPECT_FALSE (idle.getHadSignal());
}

TEST (PhosphorScope, EachThemeDrawsScreenGridTraceAndCaption)
{
    const auto& themes = uitest::allThemes;

    for (const auto& [theme, name] : themes)
    {
        SCOPED_TRACE (name);
        uitest::ThemeScope themeScope (theme, true);
        const auto& p = ui::palette();

        Feed feed { { sine (400, 0.3f) } };
        ui::PhosphorScope scope (feed.callback());
        scope.setCaption ("one cycle, newest note");
        scope.setSize (416, 216);                      // trace area 400 x 200
        for (int i = 0; i < 4; ++i)
            scope.takeFrame();

        const auto image = uitest::render (scope);
        uitest::savePng (image, juce::String ("phosphor-scope-") + name);

        const auto screen = p.slot (31);
        const auto grid = screen.overlaidWith (p.slot (32).withAlpha ((juce::uint8) 0x14));
        const auto centre = grid.overlaidWith (p.slot (32).withAlpha ((juce::uint8) 0x29));     // over a grid line

        // Under the caption's line (11 px, 14 in Vintage) and 4 px more, down to the margin.
        const auto area = scope.traceArea();
        const auto top = theme == ThemeName::Vintage ? 28 : 25;
        EXPECT_EQ (area, juce::Rectangle<int> (8, top, 400, 208 - top));
        const auto gh = (float) area.getHeight();

        EXPECT_TRUE (uitest::pixelIs (image, 30, 150, screen));                              // between grid lines
        EXPECT_TRUE (uitest::pixelIs (image, 48, 150, grid));                                // x = 400/10 + 8
        EXPECT_TRUE (uitest::pixelIs (image, 30, (int) (gh / 8.0f) + top, grid));            // the first row line
        EXPECT_TRUE (uitest::pixelIs (image, 300, (int) (gh / 2.0f) + top, centre));         // the centre line, away from the trace

        // The sine crosses the middle at a quarter of the way and peaks (0.85 of the
        // half height) a quarter further left; the core is bright phosphor.
        const auto crest = juce::roundToInt ((float) top + gh / 2.0f - 0.425f * gh);
        const auto row = rowOfBrightest (scope.getPersistence(), 108);
        EXPECT_NEAR (row, crest, 1);
        EXPECT_TRUE (uitest::near (image.getPixelAt (108, row), p.slot (32), 40));
        EXPECT_TRUE (uitest::pixelIs (image, 30, 200, screen));

        // The caption sits at the top left; the screen's rim and corners frame it.
        EXPECT_NE (uitest::whereNotColour (image.getClippedImage ({ 12, 10, 150, 10 }), screen, 20), juce::Rectangle<int>());
        EXPECT_FALSE (uitest::near (image.getPixelAt (0, 0), screen, 3));     // a rounded corner

        // Behind the rounded corners the parent shows, never stale pixels.
        struct Ground : juce::Component
        {
            void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::magenta); }
        } ground;
        ground.setSize (416, 216);
        ground.addAndMakeVisible (scope);
        const auto onGround = ground.createComponentSnapshot (ground.getLocalBounds());
        EXPECT_TRUE (uitest::pixelIs (onGround, 0, 0, juce::Colours::magenta));
        EXPECT_TRUE (uitest::pixelIs (onGround, 415, 215, juce::Colours::magenta));
        ground.removeChildComponent (&scope);
    }
}

TEST (PhosphorScope, TheCrestAtTheTargetPeakNeverReachesTheCaption)
{
    for (const auto& [theme, name] : uitest::allThemes)
        for (auto height : { 216, 120, 60 })
        {
            SCOPED_TRACE (juce::String (name) + ", " + juce::String (height) + " px high");
            uitest::ThemeScope themeScope (theme, true);

            // Any level is scaled to the target peak: the crest stands as high as a trace goes.
            Feed feed { { sine (400, 0.3f) } };
            ui::PhosphorScope scope (feed.callback());
            scope.setCaption ("one cycle, newest note");
            scope.setSize (416, height);
            scope.takeFrame();

            // The topmost pixel that the trace's glow touches lies below the caption's line.
            const auto& trace = scope.getPersistence();
            int topmost = trace.getHeight();
            for (int y = trace.getHeight() - 1; y >= 0; --y)
                for (int x = 0; x < trace.getWidth(); ++x)
                    if (trace.getPixelAt (x, y).getAlpha() > 0)
                        topmost = y;

            const auto caption = scope.captionArea();
            EXPECT_FALSE (caption.isEmpty());
            EXPECT_GE (topmost, caption.getBottom()) << caption.toString();
            EXPECT_TRUE (scope.getLocalBounds().reduced (ui::PhosphorScope::margin).contains (scope.traceArea()));

            // Without a caption the trace has the whole screen inside the margin.
            scope.setCaption ({});
            EXPECT_EQ (scope.traceArea(), scope.getLocalBounds().reduced (ui::PhosphorScope::margin));
        }
}

TEST (PhosphorScope, AFadedTraceLeavesTheBareScreenAndAThemeChangeRedrawsIt)
{
    const auto bare = []
    {
        ui::PhosphorScope scope ({});
        scope.setCaption ("one cycle, newest note");
        scope.setSize (416, 216);
        return uitest::render (scope);
    };

    uitest::ThemeScope night (ThemeName::Night, true);
    Feed feed { { sine (400, 0.3f), sine (400, 0.3f), sine (400, 0.6f), {} } };
    ui::PhosphorScope scope (feed.callback());
    scope.setCaption ("one cycle, newest note");
    scope.setSize (416, 216);

    for (int i = 0; i < 3; ++i)
        scope.takeFrame();

    // The trace shows, and still shows after all but the last fade.
    const auto lit = uitest::render (scope);
    uitest::savePng (lit, "phosphor-scope-lit");
    EXPECT_FALSE (uitest::sameImage (lit, bare()));

    for (int i = 1; i < ui::PhosphorScope::framesToClear; ++i)
        scope.takeFrame();
    EXPECT_FALSE (uitest::sameImage (uitest::render (scope), bare()));

    // The last fade takes the image down to the bare screen, pixel for pixel.
    scope.takeFrame();
    const auto faded = uitest::render (scope);
    uitest::savePng (faded, "phosphor-scope-faded");
    EXPECT_TRUE (uitest::sameImage (faded, bare()));
    EXPECT_EQ (uitest::whereNotColour (scope.getPersistence(), {}, 0), juce::Rectangle<int>());

    // Drawn once in one theme, the screen follows a change to another.
    for (const auto& [theme, name] : uitest::allThemes)
    {
        SCOPED_TRACE (name);
        uitest::ThemeScope other (theme, true);
        EXPECT_TRUE (uitest::sameImage (uitest::render (scope), bare()));
    }
}
