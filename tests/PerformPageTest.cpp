/*
 * Tests ui::PerformPage: where its three sections and child controls land for a range of page
 * sizes, what its knobs, titles and tooltips carry, which scope it shows, and how each theme
 * frames the rendered page. Bench builds a processor and a page around a flat Display, keeping a
 * raw pointer to the display so its bounds can be checked after the page owns it. The theme tests
 * build each page inside its ThemeScope, so expected colours are read from the same palette the
 * page was built with.
 */
#include "WidgetTestSupport.h"

using ui::ThemeName;
using R = juce::Rectangle<int>;

namespace
{
    /** A stand-in display that paints one flat colour. */
    struct Display : juce::Component
    {
        // Flat magenta keeps the display's pixels distinct from anything the page itself paints.
        void paint (juce::Graphics& g) override   { g.fillAll (juce::Colours::magenta); }
    };

    struct Bench
    {
        Bench()
        {
            auto d = std::make_unique<Display>();
            // The pointer must be taken before std::move empties d; it stays valid only while page
            // owns the display.
            display = d.get();
            page = std::make_unique<ui::PerformPage> (processor.parameterTree, std::move (d));
        }

        // Members are built in declaration order, so home exists before processor; page, declared
        // last, is destroyed first, before the parameter tree it was given.
        uitest::TemporaryHome home;
        KovraProcessor processor;
        Display* display = nullptr;
        std::unique_ptr<ui::PerformPage> page;
    };

    juce::Colour skirtOf (const ui::LabelledKnob& k)
    {
        // The property holds a number var; it converts through int64 and keeps the low 32 bits as
        // the ARGB value.
        return juce::Colour ((juce::uint32) (juce::int64) k.knob.getProperties()[ui::skirtColourProperty]);
    }
}

TEST (PerformPage, SectionsAndChildrenFollowThePageSize)
{
    struct Case
    {
        int w, h;
        R macroArea, joystickArea, scopeArea, display, joystick;
        std::array<R, 5> knobs;
    };

    // For 1256 x 826: the macro strip is the bottom 220 px (826 - 220 = 606), the joystick area is
    // a 594 square at the right (1256 - 594 = 662), and the scope area ends 12 px before it (650).
    // The display is inset 14 px at the sides and 32 at the top (650 - 28 = 622, 594 - 46 = 548).
    // Knobs start 24 px in, step by 245, and the last takes the remainder: 4 x 245 + 228 = 1208.
    // Smaller pages clamp sizes to zero, never negative.
    const Case cases[] {
        { 1256, 826, { 0, 606, 1256, 220 }, { 662, 0, 594, 594 }, { 0, 0, 650, 594 }, { 14, 32, 622, 548 }, { 676, 32, 566, 548 },
          { R (24, 638, 225, 174), R (269, 638, 225, 174), R (514, 638, 225, 174), R (759, 638, 225, 174), R (1004, 638, 228, 174) } },
        { 1256, 90, { 0, 60, 1256, 30 }, { 1208, 0, 48, 48 }, { 0, 0, 1196, 48 }, { 14, 32, 1168, 2 }, { 1222, 32, 20, 2 },
          { R (24, 92, 225, 0), R (269, 92, 225, 0), R (514, 92, 225, 0), R (759, 92, 225, 0), R (1004, 92, 228, 0) } },
        { 28, 300, { 0, 200, 28, 100 }, { 14, 0, 14, 188 }, { 0, 0, 2, 188 }, { 14, 32, 0, 142 }, { 28, 32, 0, 142 },
          { R (24, 232, 0, 54), R (24, 232, 0, 54), R (24, 232, 0, 54), R (24, 232, 0, 54), R (24, 232, 0, 54) } },
        { 0, 0, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 14, 32, 0, 0 }, { 14, 32, 0, 0 },
          { R (24, 32, 0, 0), R (24, 32, 0, 0), R (24, 32, 0, 0), R (24, 32, 0, 0), R (24, 32, 0, 0) } },
    };

    Bench bench;
    auto& page = *bench.page;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        page.setSize (c.w, c.h);
        // JUCE skips resized() when setSize leaves the bounds unchanged, so the layout is run
        // explicitly for every case.
        page.resized();

        EXPECT_EQ (page.macroArea, c.macroArea);
        EXPECT_EQ (page.joystickArea, c.joystickArea);
        EXPECT_EQ (page.scopeArea, c.scopeArea);
        EXPECT_EQ (bench.display->getBounds(), c.display);
        EXPECT_EQ (page.joystick.getBounds(), c.joystick);

        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (page.macros[(size_t) i]->getBounds(), c.knobs[(size_t) i]) << "macro " << i + 1;
        // The fifth knob slot is fmDepth, after the four macros.
        EXPECT_EQ (page.fmDepth.getBounds(), c.knobs[4]);
    }
}

TEST (PerformPage, KnobsTitlesAndTheScopeOfItsOwn)
{
    uitest::TemporaryHome home;
    KovraProcessor processor;
    auto& tree = processor.parameterTree;

    for (auto theme : { ThemeName::Night, ThemeName::Vintage })
    {
        uitest::ThemeScope scope (theme, true);
        const auto& p = ui::palette();

        // The instrument's page: FM Depth as the fifth knob.
        ui::PerformPage page (tree, std::make_unique<Display>());
        EXPECT_EQ (page.scopeTitle, "FM");
        EXPECT_EQ (page.macroTitle, "MACROS & FM DEPTH");
        EXPECT_EQ (page.fmDepth.parameterId, "fmDepth");
        EXPECT_EQ (page.fmDepth.label.getText(), "FM DEPTH");
        EXPECT_TRUE (page.fmDepth.knob.getTooltip().startsWith ("Scales every operator's modulation"));
        // Skirt colours are derived from palette slots, so the expected value follows each theme.
        EXPECT_EQ (skirtOf (page.fmDepth), p.slot (16).darker (0.45f));

        for (int n = 1; n <= 4; ++n)
        {
            auto& macro = *page.macros[(size_t) n - 1];
            EXPECT_EQ (macro.parameterId, "macro" + juce::String (n));
            EXPECT_EQ (macro.label.getText(), "MACRO " + juce::String (n));
            EXPECT_EQ (macro.knob.getTooltip(), "Macro " + juce::String (n) + ": patch it on the matrix (Macro rows) to any destinations");
            EXPECT_EQ (skirtOf (macro), p.slot (21).darker (0.35f));
            EXPECT_TRUE (macro.isVisible() && macro.getParentComponent() == &page);
        }

        // The own scope stays out of the page while a display is given.
        EXPECT_EQ (page.scope.getParentComponent(), nullptr);
        // While a display is given, the page's own scope is neither a child nor ticking.
        EXPECT_FALSE (page.scope.isTimerRunning());
        EXPECT_EQ (page.joystick.getTooltip().substring (0, 9), "Joystick:");
    }

    // A page with its own titles and fifth knob, and no display: its own scope stands in.
    ui::PerformPage page (tree, "SCREEN", nullptr, { "gain", "Volume", "Output gain" }, "MACROS & VOLUME");
    page.setSize (1256, 826);
    EXPECT_EQ (page.scopeTitle, "SCREEN");
    EXPECT_EQ (page.macroTitle, "MACROS & VOLUME");
    EXPECT_EQ (page.fmDepth.parameterId, "gain");
    EXPECT_EQ (page.fmDepth.label.getText(), "VOLUME");
    EXPECT_EQ (page.scope.getParentComponent(), &page);
    EXPECT_TRUE (page.scope.isVisible());
    // The same bounds the display gets in the 1256 x 826 case.
    EXPECT_EQ (page.scope.getBounds(), R (14, 32, 622, 548));
}

TEST (PerformPage, EachThemeFramesItsThreeSections)
{
    Bench bench;
    juce::SharedResourcePointer<ui::DefaultLookAndFeel> lookAndFeel;
    auto& tree = bench.processor.parameterTree;
    // Off-default values make the knob pointers visibly move in the renders.
    tree.getParameter ("macro2")->setValueNotifyingHost (0.6f);
    tree.getParameter ("fmDepth")->setValueNotifyingHost (0.75f);

    const auto& themes = uitest::allThemes;

    for (const auto& [theme, name] : themes)
    {
        SCOPED_TRACE (name);
        uitest::ThemeScope scope (theme, true);
        // The shared look and feel must re-read the palette after the theme switch, or it keeps
        // the previous theme's colours.
        lookAndFeel->lookAndFeel.applyPalette();
        const auto& p = ui::palette();

        // Built in the theme, as the panel is.
        ui::PerformPage page (tree, std::make_unique<ui::PhosphorScope> ([] (float* s, int n)
        {
            // One full sine cycle of peak 0.6 over 300 samples.
            for (int i = 0; i < 300; ++i)
                s[i] = 0.6f * std::sin (juce::MathConstants<float>::twoPi * (float) i / 299.0f);
            return juce::jmin (n, 300);
        }));
        page.setSize (1256, 826);
        // The joystick and scope are stepped once by hand so the render shows them without waiting
        // for their timers.
        page.joystick.setRecorder (&bench.processor.joystickRecorder);
        page.joystick.timerCallback();
        dynamic_cast<ui::PhosphorScope&> (*page.display).takeFrame();

        const auto image = uitest::render (page);
        uitest::savePng (image, juce::String ("perform-page-") + name);

        // Nothing is drawn outside the sections: the 12-px gaps stay clear.
        EXPECT_EQ (image.getPixelAt (656, 300).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (300, 600).getAlpha(), 0);

        if (theme == ThemeName::Vintage)
        {
            // A printed outline, open inside.
            EXPECT_EQ (image.getPixelAt (6, 300).getAlpha(), 0);
            // Some pixel in the left 4-px strip is drawn, which is the outline.
            EXPECT_NE (uitest::whereNotColour (image.getClippedImage ({ 0, 0, 4, 594 }), {}, 0), R());
        }
        else
        {
            // Slot 1 fills the inside of each of the three sections.
            EXPECT_TRUE (uitest::pixelIs (image, 6, 300, p.slot (1)));
            EXPECT_TRUE (uitest::pixelIs (image, 700, 590, p.slot (1)));
            EXPECT_TRUE (uitest::pixelIs (image, 400, 820, p.slot (1)));

            // The header rule under the title, in the section's colour (Night's own; the
            // light theme's taken deeper), which the title's text reads on the raised panel.
            struct Rule { int x, y, slot; };
            for (const auto& rule : { Rule { 600, 26, 16 }, Rule { 1200, 26, 16 }, Rule { 1200, 632, 21 } })
            {
                const auto ink = image.getPixelAt (rule.x, rule.y);
                // Night uses the slot colour as it is; the other themes darken it until it reaches
                // 4.5:1 contrast against slot 1.
                const auto expected = theme == ThemeName::Night ? p.slot (rule.slot) : ui::withContrast (p.slot (rule.slot), p.slot (1), 4.5f);
                EXPECT_TRUE (uitest::pixelIs (image, rule.x, rule.y, expected)) << rule.slot;
                EXPECT_GE (ui::contrastRatio (ink, p.slot (1)), 4.5f) << rule.slot;
            }
        }
    }
}
