/*
 * Lays out and paints the Perform page: a display section and a joystick section on top, and a
 * strip of five knobs below. The skirt colours are set once in the constructor from the current
 * palette. resized() stores the three section rectangles, which paint() then frames and titles.
 */
namespace ui
{
    namespace
    {
        void setSkirt (LabelledKnob& k, juce::Colour colour)
        {
            // The unsigned ARGB value is widened to int64 so it is stored without turning
            // negative.
            k.knob.getProperties().set (skirtColourProperty, (juce::int64) colour.getARGB());
            k.knob.repaint();
        }
    }

    PerformFifthKnob PerformPage::fmDepthKnob()
    {
        return { "fmDepth", "FM Depth",
                 "Scales every operator's modulation and feedback: 0% = the carriers alone, 100% = as patched, 200% = twice as deep" };
    }

    // Delegates to the general constructor, with FM Depth as the fifth knob.
    PerformPage::PerformPage (juce::AudioProcessorValueTreeState& parameters, std::unique_ptr<juce::Component> d)
        : PerformPage (parameters, "FM", std::move (d), fmDepthKnob(), "MACROS & FM DEPTH")
    {
    }

    PerformPage::PerformPage (juce::AudioProcessorValueTreeState& parameters, const juce::String& displayTitle,
                              std::unique_ptr<juce::Component> d, const PerformFifthKnob& fifthKnob,
                              const juce::String& knobTitle)
        : display (std::move (d)),
          joystick (parameters, "joyX", "joyY"),
          fmDepth (parameters, fifthKnob.parameterID, fifthKnob.label, fifthKnob.tooltip),
          scopeTitle (displayTitle),
          macroTitle (knobTitle)
    {
        // Only the shown display is added. When a display is given, the page's own scope is never
        // made a child.
        addAndMakeVisible (shownDisplay());
        addAndMakeVisible (joystick);

        // The skirts take the theme in use now; a theme change builds a new page.
        for (int n = 1; n <= macroCount; ++n)
        {
            // The knobs are bound to the parameters "macro1" to "macro4", and array slot n - 1
            // holds macro n.
            auto& macro = macros[(size_t) n - 1];
            macro = std::make_unique<LabelledKnob> (parameters, "macro" + juce::String (n), "Macro " + juce::String (n),
                                                    "Macro " + juce::String (n) + ": patch it on the matrix (Macro rows) to any destinations");
            setSkirt (*macro, palette().slot (21).darker (0.35f));
            addAndMakeVisible (*macro);
        }

        setSkirt (fmDepth, palette().slot (16).darker (0.45f));
        addAndMakeVisible (fmDepth);
    }

    PerformPage::~PerformPage() = default;

    juce::Component& PerformPage::shownDisplay() noexcept
    {
        return display != nullptr ? *display : static_cast<juce::Component&> (scope);
    }

    void PerformPage::resized()
    {
        const auto W = getWidth(), H = getHeight();
        // The knob strip takes a third of the height, capped at 220 px, and the top sections get
        // the rest. With H = 600 the strip is 200 px high at y 400; with H = 900 it is 220 px at y
        // 680.
        const auto mh = juce::jmin (H / 3, 220), th = H - mh;
        macroArea = { 0, th, W, mh };

        const auto uh = juce::jmax (th - 12, 0);
        // The joystick section is a square of side min(W/2, uh) at the right. With W = 1000 and uh
        // = 388 it starts at x 612, and the display section is 600 px wide, leaving a 12 px gap.
        const auto s = juce::jmin (W / 2, uh);
        joystickArea = { W - s, 0, s, uh };
        scopeArea = { 0, 0, juce::jmax (W - s - 12, 0), uh };

        // Inside a section: below its title, 14 px in from the sides.
        const auto inside = [] (juce::Rectangle<int> section)
        {
            // The content sits 32 px below the section's top and 14 px from its bottom; its height
            // is the section's minus 46, never below 0.
            return juce::Rectangle<int> (section.getX() + 14, section.getY() + 32, juce::jmax (section.getWidth() - 28, 0),
                                         juce::jmax (section.getHeight() - 28, 18) - 18);
        };

        shownDisplay().setBounds (inside (scopeArea));
        joystick.setBounds (inside (joystickArea));

        // The usable width is cut into five columns, and the last one takes the remainder. With W
        // = 1000, usable is 972 and each column 194, so the fifth gets 196. Each knob starts 24 px
        // in and is 20 px narrower than its column.
        const auto usable = juce::jmax (W - 28, 0), column = usable / 5;
        const auto knobY = th + 32, knobHeight = juce::jmax (mh - 28, 18) - 18;
        auto x = 24, given = 0;

        for (int i = 0; i < 5; ++i)
        {
            const auto width = i == 0 ? column : (i < 4 ? juce::jmin (column, usable - given) : usable - given);
            auto& knob = i < 4 ? *macros[(size_t) i] : fmDepth;
            knob.setBounds (x, knobY, juce::jmax (width - 20, 0), knobHeight);
            x += width;
            given += width;
        }
    }

    void PerformPage::paint (juce::Graphics& g)
    {
        const auto& p = palette();
        const std::tuple<juce::Rectangle<int>, juce::String, juce::Colour> sections[] {
            { scopeArea, scopeTitle, p.slot (16) },
            { joystickArea, "JOYSTICK", p.slot (16) },
            { macroArea, macroTitle, p.slot (21) },
        };

        for (const auto& [area, title, colour] : sections)
        {
            const auto a = area.toFloat();

            // Vintage prints a boxed title. The other themes draw a rounded panel with a
            // translucent outline and a header at most 20 px tall.
            if (themeInUse == ThemeName::Vintage)
            {
                drawPrintedBox (g, a, title, colour);
                continue;
            }

            g.setColour (p.slot (1));
            g.fillRoundedRectangle (a, 6.0f);
            g.setColour (p.slot (3).withAlpha ((juce::uint8) 0xcc));
            // The half-pixel inset puts the 1 px outline on whole pixels inside the fill.
            g.drawRoundedRectangle (a.getX() + 0.5f, a.getY() + 0.5f, juce::jmax (a.getWidth() - 1.0f, 0.0f),
                                    juce::jmax (a.getHeight() - 1.0f, 0.0f), 6.0f, 1.0f);
            // On the light theme's raised panel its amber and rose are taken deep enough to read.
            drawSectionHeader (g, { a.getX() + 14.0f, a.getY() + 8.0f, juce::jmax (a.getWidth() - 28.0f, 0.0f),
                                    juce::jmin (juce::jmax (a.getHeight() - 16.0f, 0.0f), 20.0f) },
                               title, withContrast (colour, p.slot (1), 4.5f));
        }
    }
}
