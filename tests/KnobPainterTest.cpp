/*
 * Tests the knob painter's geometry, colours and readouts, mostly by painting a bare rotary slider
 * through painting::drawKnob and sampling pixels at chosen radii and angles. Dial owns the slider
 * and attaches the look and feel for its lifetime. at() turns a polar position about the centre of
 * a 60 x 60 image into a pixel, and start, end and top describe the default sweep. Themed selects
 * a theme and holds the look and feel each case uses; ui::palette() is read after it, so expected
 * colours belong to that theme. Later tests cover modulation from a Knob's tracker, the skirt
 * colour property, the value box font and the popup bubble.
 */
#include "PainterTestSupport.h"

using ui::ThemeName;
using paintertest::Themed;
namespace painting = ui::painting;

namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;

    /** A bare rotary slider, as the look and feel sees every knob. */
    struct Dial
    {
        // The defaults give a 0 to 1 range on a 60 x 60 knob, the size at() assumes; NoTextBox
        // leaves the whole area to the knob.
        explicit Dial (ui::PanelLookAndFeel& lookAndFeel, double minimum = 0.0, double maximum = 1.0, int size = 60)
        {
            slider.setLookAndFeel (&lookAndFeel);
            slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
            slider.setRange (minimum, maximum);
            slider.setSize (size, size);
        }

        // Detaches the look and feel before the slider is destroyed, since the slider keeps only a
        // pointer to it.
        ~Dial()   { slider.setLookAndFeel (nullptr); }

        /** The knob as drawRotarySlider paints it, with a live modulation when given. */
        juce::Image paint (ui::PanelLookAndFeel&, std::optional<painting::LiveModulation> live = {})
        {
            // drawKnob takes the value as a proportion of the travel from 0 to 1, together with
            // the slider's own start and end angles.
            const auto params = slider.getRotaryParameters();
            const auto pos = (float) slider.valueToProportionOfLength (slider.getValue());
            // Rendered on transparent black so that pixels outside the knob stay empty and colour
            // counts see only what drawKnob paints.
            return uitest::render (slider.getWidth(), slider.getHeight(), [&] (juce::Graphics& g)
            {
                painting::drawKnob (g, 0, 0, slider.getWidth(), slider.getHeight(), pos,
                                    params.startAngleRadians, params.endAngleRadians, slider, live);
            }, juce::Colours::transparentBlack);
        }

        juce::Slider slider;
    };

    /** The pixel at radius r and angle (clockwise from 12 o'clock) about the centre of a 60 x 60 knob. */
    juce::Colour at (const juce::Image& image, float r, float angle)
    {
        // Angle 0 points up and increases clockwise, so x adds r sin and y subtracts r cos; for
        // example, r 12 at angle 0 samples pixel (30, 18).
        return image.getPixelAt ((int) std::floor (30.0f + r * std::sin (angle)),
                                 (int) std::floor (30.0f - r * std::cos (angle)));
    }

    // The framework's default sweep: from 7 o'clock round to 5 o'clock.
    constexpr float start = 1.2f * pi, end = 2.8f * pi, top = 2.0f * pi;
}

TEST (KnobPainter, GeometryOfTheKnob)
{
    // Holds the expected value for each field of knobGeometry's result, in pixels; vintage selects
    // the Vintage variant, which changes only the pointer's width and span and the tick ends.
    struct Case
    {
        const char* what; int x, y, w, h; bool vintage;
        float radius, centreX, centreY, tick, track, trackRadius, cap, pointerWidth, pointerFrom, pointerTo, minorFrom, tickTo;
    };

    // Covers 60 px and 24 px knobs, plain and Vintage, plus an 80 x 60 knob at (10, 5). That
    // knob's radius follows the shorter side, 30, and its centre is the rectangle's middle, (50,
    // 35); every other value matches the 60 x 60 case.
    const Case cases[] {
        { "60 x 60",            0,  0, 60, 60, false, 30, 30, 30, 3.9f, 2.7f, 23.75f, 20.9f, 2.55f, 3.6575f, 20.135f, 28.33f,  25.6f },
        { "60 x 60 in Vintage", 0,  0, 60, 60, true,  30, 30, 30, 3.9f, 2.7f, 23.75f, 20.9f, 3.0f,  7.942f,  18.392f, 28.135f, 25.6f },
        { "80 x 60 at (10, 5)", 10, 5, 80, 60, false, 30, 50, 35, 3.9f, 2.7f, 23.75f, 20.9f, 2.55f, 3.6575f, 20.135f, 28.33f,  25.6f },
        { "a small knob",       0,  0, 24, 24, false, 12, 12, 12, 2.0f, 1.6f, 8.2f,   6.4f,  1.5f,  1.12f,   5.95f,   10.9f,   9.5f },
        { "small in Vintage",   0,  0, 24, 24, true,  12, 12, 12, 2.0f, 1.6f, 8.2f,   6.4f,  1.6f,  2.432f,  5.632f,  10.8f,   9.5f },
    };

    for (const auto& c : cases)
    {
        const auto k = painting::knobGeometry (c.x, c.y, c.w, c.h, c.vintage);
        SCOPED_TRACE (c.what);
        // A tolerance of 1e-4 allows for float rounding in the derived lengths.
        EXPECT_NEAR (k.radius, c.radius, 1e-4f);
        EXPECT_NEAR (k.centreX, c.centreX, 1e-4f);
        EXPECT_NEAR (k.centreY, c.centreY, 1e-4f);
        EXPECT_NEAR (k.tickLength, c.tick, 1e-4f);
        EXPECT_NEAR (k.trackWidth, c.track, 1e-4f);
        EXPECT_NEAR (k.trackRadius, c.trackRadius, 1e-4f);
        EXPECT_NEAR (k.capRadius, c.cap, 1e-4f);
        EXPECT_NEAR (k.pointerWidth, c.pointerWidth, 1e-4f);
        EXPECT_NEAR (k.pointerFrom, c.pointerFrom, 1e-4f);
        EXPECT_NEAR (k.pointerTo, c.pointerTo, 1e-4f);
        EXPECT_NEAR (k.minorTickFrom, c.minorFrom, 1e-4f);
        EXPECT_NEAR (k.tickTo, c.tickTo, 1e-4f);
    }

    // Knobs too small for their minimum sizes keep every radius at 0 or above.
    for (auto size : { 0, 1, 3, 6, 10 })
        for (auto vintage : { false, true })
        {
            // majorTickFrom is checked only here, where sizes from 0 to 10 px would otherwise
            // drive derived radii below zero.
            const auto k = painting::knobGeometry (0, 0, size, size, vintage);
            for (auto r : { k.trackRadius, k.capRadius, k.pointerFrom, k.pointerTo, k.majorTickFrom, k.minorTickFrom, k.tickTo })
                EXPECT_GE (r, 0.0f) << size;
        }
}

TEST (KnobPainter, PointerFollowsTheValue)
{
    for (auto theme : { ThemeName::Night, ThemeName::Panel, ThemeName::Vintage })
    {
        Themed themed (theme);
        Dial dial (themed.lookAndFeel);
        const auto& p = ui::palette();
        const auto vintage = theme == ThemeName::Vintage;
        // The sampling radius lies inside the pointer's span for a 60 px knob: 12 px falls within
        // 3.66 to 20.14, and 13 px falls within Vintage's 7.94 to 18.39.
        const auto midPointer = vintage ? 13.0f : 12.0f;

        for (auto value : { 0.0, 0.25, 0.5, 0.8, 1.0 })
        {
            dial.slider.setValue (value, juce::dontSendNotification);
            const auto image = dial.paint (themed.lookAndFeel);
            // For example, value 0.5 gives 1.2 pi + 0.5 x 1.6 pi = 2 pi, straight up.
            const auto theta = start + (float) value * (end - start);
            SCOPED_TRACE (juce::String (paintertest::nameOf (theme)) + " at " + juce::String (value));

            // The pointer is the main text colour in Vintage and Night, the screens' light ink
            // on the light theme's dark cap; nowhere else on the cap is it that colour.
            const auto pointer = painting::knobMarks ({}).pointer;
            EXPECT_EQ (pointer, vintage ? p.textColour : p.traceColour);
            EXPECT_TRUE (uitest::near (at (image, midPointer, theta), pointer, 40)) << uitest::hex (at (image, midPointer, theta));
            // A quarter turn to either side must not show the pointer colour, so a cap painted
            // entirely in that colour would fail.
            EXPECT_FALSE (uitest::near (at (image, midPointer, theta + 0.5f * pi), pointer, 40));
            EXPECT_FALSE (uitest::near (at (image, midPointer, theta - 0.5f * pi), pointer, 40));
        }
    }
}

TEST (KnobPainter, BipolarValueArcRunsFromTheMiddle)
{
    Themed night (ThemeName::Night);
    const auto& p = ui::palette();
    // A range from -1 to 1 puts value 0 at the top, which is where the bipolar arc starts.
    Dial dial (night.lookAndFeel, -1.0, 1.0);

    struct Case { double value; bool rightOfTop, leftOfTop; };
    for (auto c : { Case { 0.5, true, false }, Case { 0.0, false, false }, Case { -0.5, false, true }, Case { 1.0, true, false } })
    {
        dial.slider.setValue (c.value, juce::dontSendNotification);
        const auto image = dial.paint (night.lookAndFeel);
        uitest::savePng (image, "knob-bipolar-" + juce::String (c.value));

        // Both samples sit on the track radius, 23.75, at 0.3 rad to either side of the top, where
        // a bipolar arc lights only one side.
        const auto right = at (image, 23.75f, top + 0.3f);
        const auto left  = at (image, 23.75f, top - 0.3f);
        SCOPED_TRACE (c.value);

        // At 0 neither side is lit; at 1.0 the arc covers the right sample and still leaves the
        // left one in the screen colour.
        EXPECT_TRUE (uitest::near (right, c.rightOfTop ? p.accentColour : p.screenColour, 12)) << uitest::hex (right);
        EXPECT_TRUE (uitest::near (left,  c.leftOfTop  ? p.accentColour : p.screenColour, 12)) << uitest::hex (left);
    }

    // A unipolar knob at its minimum shows no arc; at its middle, an arc from the start.
    Dial unipolar (night.lookAndFeel);
    unipolar.slider.setValue (0.0, juce::dontSendNotification);
    // At its minimum a unipolar arc has zero length, so no pixel may be near the accent colour.
    EXPECT_EQ (paintertest::countColour (unipolar.paint (night.lookAndFeel), { 60, 60 }, p.accentColour, 12), 0);
    unipolar.slider.setValue (0.5, juce::dontSendNotification);
    const auto half = unipolar.paint (night.lookAndFeel);
    // At 0.5 the arc runs from 1.2 pi to 2 pi: 0.3 rad past the start lies inside it, and 0.3 rad
    // past the top lies beyond its end.
    EXPECT_TRUE (uitest::near (at (half, 23.75f, start + 0.3f), p.accentColour, 12));
    EXPECT_TRUE (uitest::near (at (half, 23.75f, top + 0.3f), p.screenColour, 12));
}

TEST (KnobPainter, DisabledKnobShowsNoArcAndNoModulation)
{
    // The live position is 0.7, inside a range of 0.4 to 0.9, the same numbers later written to a
    // Knob's tracker.
    const painting::LiveModulation live { 0.7f, 0.4f, 0.9f };

    for (auto theme : { ThemeName::Night, ThemeName::Vintage })
    {
        Themed themed (theme);
        const auto& p = ui::palette();
        Dial dial (themed.lookAndFeel);
        dial.slider.setValue (0.3, juce::dontSendNotification);
        SCOPED_TRACE (paintertest::nameOf (theme));

        const auto enabled = dial.paint (themed.lookAndFeel, live);
        uitest::savePng (enabled, juce::String ("knob-modulated-") + paintertest::nameOf (theme));
        // Requiring more than 10 pixels keeps a few stray antialiased pixels from counting as an
        // arc.
        EXPECT_GT (paintertest::countColour (enabled, { 60, 60 }, p.accentColour, 12), 10);
        EXPECT_GT (paintertest::countColour (enabled, { 60, 60 }, p.modulationColour, 12), 10);

        // The modulated position's circle sits on the track at the live value.
        EXPECT_TRUE (uitest::near (at (enabled, 23.75f, start + 0.7f * (end - start)), p.modulationColour, 12));

        dial.slider.setEnabled (false);
        const auto disabled = dial.paint (themed.lookAndFeel, live);
        uitest::savePng (disabled, juce::String ("knob-disabled-") + paintertest::nameOf (theme));
        EXPECT_EQ (paintertest::countColour (disabled, { 60, 60 }, p.accentColour, 12), 0);
        // The wider tolerance of 30 also catches faint shades of the modulation colour, so any
        // remnant of the ring fails.
        EXPECT_EQ (paintertest::countColour (disabled, { 60, 60 }, p.modulationColour, 30), 0);

        // Vintage keeps its pointer; Night greys it out over the cap.
        const auto theta = start + 0.3f * (end - start);

        if (theme == ThemeName::Vintage)
        {
            EXPECT_TRUE (uitest::near (at (disabled, 13.0f, theta), p.textColour, 40));
        }
        else
        {
            // The cap is sampled at -theta, the mirror image across the vertical, where no pointer
            // lies; the pointer pixel must equal the dim text colour at 0x80 alpha composited over
            // that cap colour.
            const auto pointer = at (disabled, 12.0f, theta);
            const auto cap = at (disabled, 12.0f, -theta);
            EXPECT_TRUE (uitest::near (pointer, paintertest::over (cap, p.dimTextColour.withAlpha ((juce::uint8) 0x80)), 24))
                << uitest::hex (pointer);
        }
    }

    // A steady modulation shows the position but no range arc.
    Themed night (ThemeName::Night);
    Dial dial (night.lookAndFeel);
    // A range of 0.5 to 0.501 is too narrow to draw as an arc, while the position 0.5 sits at the
    // top.
    const auto steady = dial.paint (night.lookAndFeel, painting::LiveModulation { 0.5f, 0.5f, 0.501f });
    EXPECT_TRUE (uitest::near (at (steady, 23.75f, top), ui::palette().modulationColour, 12));
    // At 0.6 rad past the top, outside that narrow range, the modulation colour must not appear.
    EXPECT_FALSE (uitest::near (at (steady, 23.75f, top + 0.6f), ui::palette().modulationColour, 40));

    // A plain slider has no tracker, so drawRotarySlider shows no modulation of its own.
    EXPECT_FALSE (painting::liveModulationOf (dial.slider).has_value());

    // A panel knob shows what its tracker holds, and nothing before its first value.
    ui::Knob knob;
    knob.setLookAndFeel (&night.lookAndFeel);
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    knob.setRange (0.0, 1.0);
    knob.setSize (60, 60);
    // Before anything is written to the tracker, no pixel near the modulation colour appears.
    EXPECT_EQ (paintertest::countColour (uitest::render (knob), { 60, 60 }, ui::palette().modulationColour, 12), 0);

    // The tracker's fields are written directly, with no audio running, to give the knob a live
    // value and range.
    knob.tracker.latest = 0.7f;
    knob.tracker.lowest = 0.4f;
    knob.tracker.highest = 0.9f;
    ASSERT_TRUE (painting::liveModulationOf (knob).has_value());
    const auto ring = uitest::render (knob);
    EXPECT_GT (paintertest::countColour (ring, { 60, 60 }, ui::palette().modulationColour, 12), 10);
    EXPECT_TRUE (uitest::near (at (ring, 23.75f, start + 0.7f * (end - start)), ui::palette().modulationColour, 12));
    // Detached before night's look and feel goes out of scope at the end of the test.
    knob.setLookAndFeel (nullptr);
}

TEST (KnobPainter, SkirtColourPropertyTintsTheSkirt)
{
    const auto red = juce::Colour (0xffc03030);

    for (auto theme : { ThemeName::Night, ThemeName::Vintage })
    {
        Themed themed (theme);
        Dial plain (themed.lookAndFeel), tinted (themed.lookAndFeel), voided (themed.lookAndFeel);
        // The property holds the ARGB value as int64; a void var must paint exactly like no
        // property at all, as the comparison with voided checks.
        tinted.slider.getProperties().set (ui::skirtColourProperty, (juce::int64) red.getARGB());
        voided.slider.getProperties().set (ui::skirtColourProperty, juce::var());

        const auto plainImage = plain.paint (themed.lookAndFeel);
        const auto tintedImage = tinted.paint (themed.lookAndFeel);
        uitest::savePng (tintedImage, juce::String ("knob-skirt-") + paintertest::nameOf (theme));
        SCOPED_TRACE (paintertest::nameOf (theme));

        // Between the cap and the skirt's edge, at the bottom of the knob.
        const auto skirt = tintedImage.getPixelAt (30, 48);
        // Pixel (30, 48) lies between the cap and the skirt's edge at the bottom; red must exceed
        // green there by more than 20.
        EXPECT_GT ((int) skirt.getRed(), (int) skirt.getGreen() + 20) << uitest::hex (skirt);
        EXPECT_FALSE (uitest::near (plainImage.getPixelAt (30, 48), skirt, 10));
        EXPECT_TRUE (uitest::sameImage (plainImage, voided.paint (themed.lookAndFeel)));

        // Pixel (30, 11) near the top of the skirt shows the brightened end of its gradient.
        if (theme == ThemeName::Night)
        {
            // The skirt runs from the colour brightened at its top to the colour darkened at its bottom.
            EXPECT_TRUE (uitest::near (tintedImage.getPixelAt (30, 11), red.brighter (0.15f), 16)) << uitest::hex (tintedImage.getPixelAt (30, 11));
            EXPECT_TRUE (uitest::near (plainImage.getPixelAt (30, 11), ui::palette().skirtLightColour, 16));
        }
    }
}

TEST (KnobPainter, ReadoutFontAndValueBox)
{
    // face is matched as a substring of the typeface name, medium says whether the weight style is
    // present, size is the expected font height and scale is the box's minimum horizontal scale.
    struct Case { ThemeName theme; int w, h; const char* face; bool medium; float size; float scale; };
    // Night switches face between 64 px and 63 px boxes, and lower boxes shrink the font: heights
    // 20, 14 and 10 give 12.5, 10.92 and 9.0. Vintage keeps one face at 14.
    const Case cases[] {
        { ThemeName::Night,   64, 20, "IBM Plex Mono",    false, 12.5f, 0.75f },
        { ThemeName::Night,   63, 20, "Barlow Condensed", true,  13.0f, 0.6f },
        { ThemeName::Night,   80, 20, "IBM Plex Mono",    false, 12.5f, 0.75f },
        { ThemeName::Panel,   50, 10, "Barlow Condensed", true,  10.0f, 0.6f },
        { ThemeName::Night,   80, 14, "IBM Plex Mono",    false, 10.92f, 0.75f },
        { ThemeName::Night,   64, 10, "IBM Plex Mono",    false, 9.0f,  0.75f },
        { ThemeName::Night,   30, 12, "Barlow Condensed", true,  11.04f, 0.6f },
        { ThemeName::Vintage, 80, 20, "IBM Plex Mono",    true,  14.0f, 0.75f },
        { ThemeName::Vintage, 50, 10, "IBM Plex Mono",    true,  14.0f, 0.6f },
    };

    for (const auto& c : cases)
    {
        Themed themed (c.theme);
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
        slider.setLookAndFeel (&themed.lookAndFeel);
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, c.w, c.h);
        SCOPED_TRACE (juce::String (paintertest::nameOf (c.theme)) + " " + juce::String (c.w) + " x " + juce::String (c.h));

        const auto font = themed.lookAndFeel.readoutFontFor (slider);
        EXPECT_TRUE (font.getTypefacePtr()->getName().contains (c.face)) << font.getTypefacePtr()->getName();
        // The style searched for depends on the face: a name starting with 'I' looks for Medium,
        // any other looks for SemiBold.
        EXPECT_EQ (font.getTypefacePtr()->getStyle().contains (c.face[0] == 'I' ? "Medium" : "SemiBold"), c.medium);
        EXPECT_NEAR (font.getHeight(), c.size, 1e-4f);

        // The slider's child label is its value box; its font height must match readoutFontFor, so
        // the box is set up with that same font.
        auto* box = paintertest::childLabel (slider);
        ASSERT_NE (box, nullptr);
        EXPECT_NEAR (box->getFont().getHeight(), c.size, 1e-4f);
        EXPECT_FLOAT_EQ (box->getMinimumHorizontalScale(), c.scale);
        EXPECT_EQ (box->getJustificationType(), juce::Justification (juce::Justification::centred));
        slider.setLookAndFeel (nullptr);
    }
}

TEST (KnobPainter, ValueBubble)
{
    for (auto theme : { ThemeName::Night, ThemeName::Vintage })
    {
        Themed themed (theme);
        const auto& p = ui::palette();
        juce::Slider slider;
        // A bubble with fixed 40 x 14 content that draws nothing itself, so only drawBubble's body
        // and shadow reach the image.
        struct Bubble : juce::BubbleComponent
        {
            void getContentSize (int& w, int& h) override   { w = 40; h = 14; }
            void paintContent (juce::Graphics&, int, int) override {}
        } bubble;
        bubble.setLookAndFeel (&themed.lookAndFeel);
        SCOPED_TRACE (paintertest::nameOf (theme));

        EXPECT_EQ (themed.lookAndFeel.getSliderPopupPlacement (slider), juce::BubbleComponent::above);
        const auto font = themed.lookAndFeel.getSliderPopupFont (slider);
        EXPECT_TRUE (font.getTypefacePtr()->getName().contains ("IBM Plex Mono"));
        EXPECT_TRUE (font.getTypefacePtr()->getStyle().contains ("Medium"));
        EXPECT_FLOAT_EQ (font.getHeight(), 14.0f);

        const auto black = juce::Colours::black;
        const auto image = uitest::render (60, 30, [&] (juce::Graphics& g)
        {
            // The tip is at (30, 29), below a body that spans y 5 to 25, all on black.
            themed.lookAndFeel.drawBubble (g, bubble, { 30.0f, 29.0f }, { 5.0f, 5.0f, 50.0f, 20.0f });
        }, black);
        uitest::savePng (image, juce::String ("bubble-") + paintertest::nameOf (theme));
        bubble.setLookAndFeel (nullptr);

        if (theme == ThemeName::Vintage)
        {
            EXPECT_TRUE (uitest::pixelIs (image, 30, 15, p.lcdColour));
            EXPECT_TRUE (uitest::pixelIs (image, 5, 15, p.bezelColour));
        }
        else
        {
            EXPECT_TRUE (uitest::pixelIs (image, 30, 15, p.screenColour));
            // At the edge, x 5, the expected colour is the accent at 0x99 alpha composited over
            // the screen colour.
            EXPECT_TRUE (uitest::pixelIs (image, 5, 15, paintertest::over (p.screenColour, p.accentColour.withAlpha ((juce::uint8) 0x99))));
        }

        // No pointer towards the tip: below the body only the shadow.
        EXPECT_LT (paintertest::peakChannel (image, { 0, 27, 60, 3 }, 0), 10);
    }
}
