/*
 * Tests for the look and feel's painters of combo boxes, tooltips, popup menus, scroll bars and
 * the corner resizer, each run under a theme chosen through paintertest::Themed. Most tests render
 * a component or a single painter call into an image and check pixels at fixed positions against
 * palette colours, or compare whole images with each other. Box and HeadingsFlag are scope guards:
 * Box attaches the look and feel to a combo box and detaches it again, and HeadingsFlag sets the
 * global menu-headings flag and puts back the value it found. Several renders are also saved as
 * PNG files.
 */
#include "PainterTestSupport.h"

using ui::ThemeName;
using paintertest::Themed;
namespace painting = ui::painting;

namespace
{
    /** An empty combo box of a given width, laid out by the look and feel. */
    struct Box
    {
        // The look and feel is attached before the size is set, so the resize that positions the
        // combo box's text label already goes through the themed layout.
        Box (ui::PanelLookAndFeel& lookAndFeel, int width, int height = 22)
        {
            box.setLookAndFeel (&lookAndFeel);
            box.setSize (width, height);
        }

        // Detaching in the destructor means the combo box holds no pointer to the look and feel
        // once it goes; each Box is therefore declared after its Themed, so it is destroyed first.
        ~Box()   { box.setLookAndFeel (nullptr); }

        juce::ComboBox box;
    };

    /** The menu-headings flag set for one scope, and put back afterwards. */
    struct HeadingsFlag
    {
        // The flag is reached through a function returning an assignable reference; the old value
        // is saved first so a test that fails midway still leaves the flag as the next test
        // expects.
        explicit HeadingsFlag (bool on) : saved (ui::familyMenuHeadingsEverywhere())   { ui::familyMenuHeadingsEverywhere() = on; }
        ~HeadingsFlag()   { ui::familyMenuHeadingsEverywhere() = saved; }
        const bool saved;
    };

    /** The horizontal middle of the pixels of a channel that stand out from the background. */
    float middleOfMarks (const juce::Image& image, juce::Rectangle<int> area, int channel, int above)
    {
        // left starts at the largest int and right at -1, so a right still below zero after the
        // scan means no pixel passed the threshold.
        int left = std::numeric_limits<int>::max(), right = -1;

        // Each pixel is measured alone through a 1 by 1 rectangle, so the result is the span from
        // the leftmost to the rightmost marked column over all rows of the area.
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (paintertest::peakChannel (image, { x, y, 1, 1 }, channel) > above)
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                }

        // The +1 counts the width of the rightmost pixel: marks from x 50 to x 54 give (50 + 54 +
        // 1) / 2 = 52.5, the centre of those five pixels; -1 reports no marks at all.
        return right < 0 ? -1.0f : (float) (left + right + 1) / 2.0f;
    }
}

TEST (ComboBoxPainter, NarrowAndWideBoxes)
{
    struct Case
    {
        ThemeName theme; int width; float fontSize; bool strong;
        juce::Rectangle<int> label; juce::BorderSize<int> border; float scale; float chevronX;
    };

    // Widths 59 and 60 straddle the switch between the narrow and the wide layout: 59 keeps the
    // label at x 0 with 47 px, a smaller font and a 0.7 scale, while 60 and 160 inset it to x 2
    // with 16 px fewer than the width. A chevronX of -1 skips the chevron check.
    const Case cases[] {
        { ThemeName::Night,   59, 12.5f, false, { 0, 1, 47, 20 }, { 1, 3, 1, 1 }, 0.7f,  52.5f },
        { ThemeName::Night,   60, 14.5f, false, { 2, 1, 44, 20 }, { 1, 5, 1, 5 }, 0.75f, 51.5f },
        { ThemeName::Panel,   59, 12.5f, false, { 0, 1, 47, 20 }, { 1, 3, 1, 1 }, 0.7f,  -1.0f },
        { ThemeName::Vintage, 59, 13.0f, true,  { 0, 1, 47, 20 }, { 1, 3, 1, 1 }, 0.7f,  52.0f },
        { ThemeName::Vintage, 60, 14.5f, true,  { 2, 1, 44, 20 }, { 1, 5, 1, 5 }, 0.75f, 51.0f },
        { ThemeName::Night,   160, 14.5f, false, { 2, 1, 144, 20 }, { 1, 5, 1, 5 }, 0.75f, 151.5f },
    };

    for (const auto& c : cases)
    {
        // Themed is created first in each pass so the Box, declared after it, is destroyed before
        // the look and feel it points to.
        Themed themed (c.theme);
        Box box (themed.lookAndFeel, c.width);
        auto* label = paintertest::childLabel (box.box);
        ASSERT_NE (label, nullptr);
        SCOPED_TRACE (juce::String (paintertest::nameOf (c.theme)) + " " + juce::String (c.width));

        const auto font = themed.lookAndFeel.getComboBoxFont (box.box);
        EXPECT_FLOAT_EQ (font.getHeight(), c.fontSize);
        // Whether the font is the strong weight is read from the typeface's style name containing
        // SemiBold; only the Vintage cases expect it.
        EXPECT_EQ (font.getTypefacePtr()->getStyle().contains ("SemiBold"), c.strong);
        EXPECT_FLOAT_EQ (label->getFont().getHeight(), c.fontSize);
        EXPECT_EQ (label->getBounds(), c.label) << label->getBounds().toString();
        EXPECT_EQ (label->getBorderSize(), c.border);
        EXPECT_FLOAT_EQ (label->getMinimumHorizontalScale(), c.scale);

        // The chevron stands out from the box's field in its own colour.
        const auto image = uitest::render (box.box);
        const auto vintage = c.theme == ThemeName::Vintage;
        // Vintage is measured in channel 1 and the other themes in channel 2, the channel in which
        // each theme's chevron stands out from its field.
        const auto channel = vintage ? 1 : 2;
        // The field colour is sampled at the middle of the box on row 11 of 22, away from the
        // label text and the chevron.
        const auto field = image.getPixelAt (c.width / 2, 11);
        const auto fieldLevel = paintertest::peakChannel (image, { c.width / 2, 11, 1, 1 }, channel);
        // The chevron is searched in a 14 px square ending 2 px short of the right edge, counting
        // only pixels at least 41 levels above the field in the chosen channel.
        const auto middle = middleOfMarks (image, { c.width - 16, 4, 14, 14 }, channel, fieldLevel + 40);

        // (Panel's dark chevron on its light field is left to the other themes.)
        if (c.chevronX > 0.0f)
        {
            // The field colour is printed on failure so a wrong background can be told apart from
            // a misplaced chevron.
            EXPECT_NEAR (middle, c.chevronX, 0.75f) << uitest::hex (field);
        }

        uitest::savePng (image, juce::String ("combo-") + paintertest::nameOf (c.theme) + "-" + juce::String (c.width));
    }
}

// Each case gives the share of its enabled brightness that the chevron keeps when disabled: 0.25 /
// 0.9, about 0.278, for Night with the hook, 0.5 for Vintage with it and 0.3 for Vintage without.
TEST (ComboBoxPainter, DisabledChevronDimsByThePaletteShare)
{
    struct Case { ThemeName theme; bool hook; float share; };
    for (auto c : { Case { ThemeName::Night, true, 0.25f / 0.9f }, Case { ThemeName::Vintage, true, 0.5f }, Case { ThemeName::Vintage, false, 0.3f } })
    {
        Themed themed (c.theme, c.hook);
        const auto vintage = c.theme == ThemeName::Vintage;
        const auto channel = vintage ? 1 : 2;

        // The lift is the brightest chevron pixel in the box's right part minus the field at (30,
        // 11), so the field's own level cancels out of the ratio.
        auto chevronLift = [&] (bool enabled)
        {
            Box box (themed.lookAndFeel, 60);
            box.box.setEnabled (enabled);
            const auto image = uitest::render (60, 22, [&] (juce::Graphics& g)
            {
                // drawComboBox is called directly with the box only as its source of state, so the
                // enabled flag set just above is the only thing differing between the two renders.
                themed.lookAndFeel.drawComboBox (g, 60, 22, false, 0, 0, 0, 0, box.box);
            });
            return paintertest::peakChannel (image, { 44, 6, 14, 10 }, channel)
                 - paintertest::peakChannel (image, { 30, 11, 1, 1 }, channel);
        };

        // For example an enabled lift of 100 and a disabled lift of 28 give 0.28, within 0.05 of
        // Night's 0.278.
        const auto ratio = (float) chevronLift (false) / (float) chevronLift (true);
        EXPECT_NEAR (ratio, c.share, 0.05f) << paintertest::nameOf (c.theme) << (c.hook ? " with hook" : " without hook");
    }
}

//==============================================================================
TEST (TooltipPainter, BoundsFollowTheMouseAndStayInside)
{
    Themed night (ThemeName::Night);
    auto& lf = night.lookAndFeel;

    const juce::String tip ("Operator 1 level");
    // The expected size is the laid-out text wrapped at 320 px, rounded up, plus 18 px across and
    // 12 px down of padding.
    const auto layout = painting::tooltipLayout (tip, 320.0f, juce::Colours::black);
    const auto wt = (int) std::ceil (layout.getWidth()) + 18;
    const auto ht = (int) std::ceil (layout.getHeight()) + 12;
    EXPECT_GT (wt, 40);
    EXPECT_GT (ht, 24);

    const juce::Rectangle<int> screen (0, 0, 1000, 800);

    struct Case { juce::Point<int> mouse; juce::Rectangle<int> parent; juce::Rectangle<int> expected; };
    // Normally the tip sits 24 px right of and 6 px below the mouse; on each axis separately, once
    // the mouse is past the parent's centre the tip moves to the other side, ending 12 px left of
    // or 6 px above the mouse. At (990, 10) in a parent centred on (800, 150) only x flips.
    const Case cases[] {
        { { 100, 100 }, screen,                    { 124, 106, wt, ht } },
        { { 900, 700 }, screen,                    { 900 - (wt + 12), 700 - (ht + 6), wt, ht } },
        { { 500, 400 }, screen,                    { 524, 406, wt, ht } },                       // the centre itself is not past it
        { { 501, 401 }, screen,                    { 501 - (wt + 12), 401 - (ht + 6), wt, ht } },
        { { 990, 10 },  { 600, 0, 400, 300 },      { 990 - (wt + 12), 16, wt, ht } },
        { { 130, 30 },  { 0, 0, 150, 40 },         { 130 - (wt + 12), 30 - (ht + 6), wt, ht } }, // kept inside a small parent
        { { 10, 10 },   { 5, 5, 30, 12 },          { 5, 5, 30, 12 } },                           // a parent smaller than the tip
    };

    for (const auto& c : cases)
    {
        // The cases list the unconstrained placement; where it would leave the parent the
        // expectation is moved inside with constrainedWithin, and a parent smaller than the tip
        // gives the parent's own rectangle.
        auto expected = c.expected;

        // Where the tip would leave the parent, it is moved back inside.
        if (! c.parent.contains (expected))
            expected = expected.constrainedWithin (c.parent);

        const auto bounds = lf.getTooltipBounds (tip, c.mouse, c.parent);
        EXPECT_EQ (bounds, expected) << c.mouse.toString() << " in " << c.parent.toString() << ": " << bounds.toString();
        EXPECT_TRUE (c.parent.contains (bounds)) << bounds.toString();
    }

    // A long tip wraps at 320 pixels of text: at most 338 wide, several lines high.
    const auto longTip = juce::String ("Sets how far the low-frequency oscillator moves the pitch of every operator it reaches, ") +
                         "in semitones, before the modulation matrix adds its own depth and the joystick its sweep.";
    // A wrapped tip can be no wider than 320 px of text plus its 18 px of padding, and being over
    // 300 px shows the text filled most of the wrap width.
    const auto wrapped = lf.getTooltipBounds (longTip, { 100, 100 }, screen);
    EXPECT_LE (wrapped.getWidth(), 338);
    EXPECT_GT (wrapped.getWidth(), 300);
    // Twice the one-line height less one set of padding is two lines of text, so this proves the
    // tip wrapped onto at least a second line.
    EXPECT_GE (wrapped.getHeight(), 2 * ht - 12);

    const auto narrow = lf.getTooltipBounds ("A\nB", { 100, 100 }, screen);
    EXPECT_LT (narrow.getWidth(), wt);
    // An empty tip keeps only its padding, 18 by 12, at the usual offset from the mouse.
    EXPECT_EQ (lf.getTooltipBounds ({}, { 100, 100 }, screen), juce::Rectangle<int> (124, 106, 18, 12));
}

TEST (TooltipPainter, CardWithOutline)
{
    Themed night (ThemeName::Night);
    const auto& p = ui::palette();
    const auto bounds = night.lookAndFeel.getTooltipBounds ("Operator 1 level", {}, { 0, 0, 1000, 800 });

    const auto image = uitest::render (bounds.getWidth(), bounds.getHeight(), [&] (juce::Graphics& g)
    {
        night.lookAndFeel.drawTooltip (g, "Operator 1 level", bounds.getWidth(), bounds.getHeight());
    }, juce::Colours::transparentBlack);
    uitest::savePng (image, "tooltip-night");

    const auto midY = bounds.getHeight() / 2;
    // Along the middle row, x 0 is the outline and x 3 already the raised fill inside it.
    EXPECT_TRUE (uitest::pixelIs (image, 0, midY, p.outlineColour));
    EXPECT_TRUE (uitest::pixelIs (image, 3, midY, p.raisedColour));
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 0x80);   // a rounded corner
    // The text sits inside the margins.
    const auto ink = uitest::whereColourLies (image, p.textColour, 60);
    EXPECT_GE (ink.getX(), 9);
    EXPECT_LE (ink.getRight(), bounds.getWidth() - 9);
    EXPECT_GE (ink.getY(), 6);
}

//==============================================================================
TEST (MenuPainter, SectionHeadingsFrameworkBeforeTheFlagEngravedAfter)
{
    const juce::Rectangle<int> area (0, 0, 200, 22);
    const auto black = juce::Colours::black;

    // heading calls the themed override through normal virtual dispatch, while frameworks below
    // renders the base class's version of the same call for comparison.
    auto heading = [&] (ui::PanelLookAndFeel& lf, const juce::String& name)
    {
        return uitest::render (200, 22, [&] (juce::Graphics& g) { lf.drawPopupMenuSectionHeader (g, area, name); }, black);
    };

    auto frameworks = [&] (ui::PanelLookAndFeel& lf, const juce::String& name)
    {
        return uitest::render (200, 22, [&] (juce::Graphics& g)
        {
            // The qualified call skips virtual dispatch, so the base class's own drawing runs even
            // though the look and feel overrides it.
            static_cast<juce::LookAndFeel_V2&> (lf).juce::LookAndFeel_V2::drawPopupMenuSectionHeader (g, area, name);
        }, black);
    };

    {
        // Before the editor sets the flag: the framework's heading, also in Vintage without the printed headings.
        HeadingsFlag flag (false);
        // With the flag off, Night and Vintage without the hook must match the framework's heading
        // pixel for pixel.
        for (auto theme : { ThemeName::Night, ThemeName::Vintage })
        {
            Themed themed (theme, false);
            EXPECT_TRUE (uitest::sameImage (heading (themed.lookAndFeel, "Basses"), frameworks (themed.lookAndFeel, "Basses")))
                << paintertest::nameOf (theme);
        }
    }

    // slot is the palette entry the heading is drawn in: 5 for Night and Panel, 8 for Vintage;
    // Vintage with the hook is engraved even with the flag off.
    struct Case { ThemeName theme; bool flag; bool hook; int slot; };
    for (auto c : { Case { ThemeName::Night, true, true, 5 }, Case { ThemeName::Panel, true, true, 5 },
                    Case { ThemeName::Vintage, false, true, 8 }, Case { ThemeName::Vintage, true, true, 8 } })
    {
        HeadingsFlag flag (c.flag);
        Themed themed (c.theme, c.hook);
        const auto colour = ui::palette().slot (c.slot);
        const auto image = heading (themed.lookAndFeel, "Basses");
        uitest::savePng (image, juce::String ("menu-heading-") + paintertest::nameOf (c.theme) + (c.flag ? "" : "-printed"));
        SCOPED_TRACE (juce::String (paintertest::nameOf (c.theme)) + (c.flag ? " flag" : " printed"));

        EXPECT_FALSE (uitest::sameImage (image, frameworks (themed.lookAndFeel, "Basses")));
        // A one-pixel rule from x 10 to 8 pixels short of the right end.
        const auto rule = paintertest::over (black, colour.withAlpha ((juce::uint8) 0x73));
        // Lit at x 10 and 191 but black at 9 and 192 on the bottom row, and black on row 20, so
        // the rule is one row thick and spans x 10 to 191, ending 8 px before the 200 px width.
        EXPECT_TRUE (uitest::pixelIs (image, 10, 21, rule));
        EXPECT_TRUE (uitest::pixelIs (image, 191, 21, rule));
        EXPECT_TRUE (uitest::pixelIs (image, 192, 21, black));
        EXPECT_TRUE (uitest::pixelIs (image, 9, 21, black));
        EXPECT_TRUE (uitest::pixelIs (image, 100, 20, black));
        // Engraved capitals in the heading colour, from x 10.
        const auto ink = uitest::whereColourLies (image, colour, 30);
        EXPECT_GE (ink.getX(), 10);
        EXPECT_LT (ink.getBottom(), 21);
        // Rendering the lowercase name and the capitalised one to the same image shows the painter
        // uppercases the text itself.
        EXPECT_TRUE (uitest::sameImage (image, heading (themed.lookAndFeel, "BASSES")));
    }
}

TEST (MenuPainter, MenuFontAndBackground)
{
    for (auto theme : { ThemeName::Night, ThemeName::Panel, ThemeName::Vintage })
    {
        Themed themed (theme);
        const auto font = themed.lookAndFeel.getPopupMenuFont();
        // All three themes share one popup menu font: 16 px high, the expected typeface, and not
        // the SemiBold weight.
        EXPECT_FLOAT_EQ (font.getHeight(), 16.0f);
        EXPECT_TRUE (font.getTypefacePtr()->getName().contains ("Barlow Condensed"));
        EXPECT_FALSE (font.getTypefacePtr()->getStyle().contains ("SemiBold"));

        const auto image = uitest::render (40, 40, [&] (juce::Graphics& g) { themed.lookAndFeel.drawPopupMenuBackground (g, 40, 40); });
        // The background comes from palette slot 39 for Vintage, 9 for Panel and 1 for Night, and
        // is checked at the corner as well as the centre, so the fill reaches the very corner.
        const auto expected = theme == ThemeName::Vintage ? 39 : theme == ThemeName::Panel ? 9 : 1;
        EXPECT_TRUE (uitest::pixelIs (image, 20, 20, ui::palette().slot (expected))) << paintertest::nameOf (theme);
        EXPECT_TRUE (uitest::pixelIs (image, 0, 0, ui::palette().slot (expected)));
    }
}

//==============================================================================
TEST (ScrollBarPainter, LcdFieldsShowOnlyTheThumb)
{
    Themed vintage (ThemeName::Vintage);
    const auto& p = ui::palette();
    // true makes the bar vertical; it only supplies state to drawScrollbar and is never shown.
    juce::ScrollBar bar (true);
    const auto black = juce::Colours::black;

    for (auto over : { false, true })
    {
        const auto image = uitest::render (10, 100, [&] (juce::Graphics& g)
        {
            // The thumb starts at 20 and is 30 long; only the hover flag changes between the two
            // passes.
            vintage.lookAndFeel.drawScrollbar (g, bar, 0, 0, 10, 100, true, 20, 30, over, false);
        }, black);

        const auto thumb = over ? p.lcdTextColour : p.screenTextColour;
        SCOPED_TRACE (over ? "hovered" : "resting");
        // The thumb is (2, 21, 6, 28): 6 wide, 2 shorter than its size, and no track around it.
        EXPECT_EQ (uitest::whereNotColour (image, black), juce::Rectangle<int> (2, 21, 6, 28));
        EXPECT_TRUE (uitest::pixelIs (image, 5, 35, thumb));
    }

    // A horizontal bar, and a thumb of no size.
    const auto flat = uitest::render (100, 10, [&] (juce::Graphics& g)
    {
        vintage.lookAndFeel.drawScrollbar (g, bar, 0, 0, 100, 10, false, 40, 20, false, true);
    }, black);
    // Horizontally the same rule holds: a thumb at 40 of size 20 becomes x 41 with 18 px, inset 2
    // px from top and bottom.
    EXPECT_EQ (uitest::whereNotColour (flat, black), juce::Rectangle<int> (41, 2, 18, 6));

    const auto none = uitest::render (10, 100, [&] (juce::Graphics& g)
    {
        // A thumb of size 0 must draw nothing at all, not even a track.
        vintage.lookAndFeel.drawScrollbar (g, bar, 0, 0, 10, 100, true, 20, 0, false, false);
    }, black);
    EXPECT_TRUE (uitest::whereNotColour (none, black).isEmpty());

    // Without LCD fields the framework draws its own bar.
    Themed night (ThemeName::Night);
    const auto framework = uitest::render (10, 100, [&] (juce::Graphics& g)
    {
        night.lookAndFeel.drawScrollbar (g, bar, 0, 0, 10, 100, true, 20, 30, false, false);
    }, black);
    // Night has no LCD fields, so its bar must both differ from the LCD thumb and draw something.
    EXPECT_NE (uitest::whereNotColour (framework, black), juce::Rectangle<int> (2, 21, 6, 28));
    EXPECT_FALSE (uitest::whereNotColour (framework, black).isEmpty());
}

TEST (ResizerPainter, RidgesInTheCorner)
{
    Themed night (ThemeName::Night);
    const auto grey = juce::Colour (0xff808080);

    auto ridges = [&] (bool over)
    {
        return uitest::render (16, 16, [&] (juce::Graphics& g) { night.lookAndFeel.drawCornerResizer (g, 16, 16, over, false); }, grey);
    };

    const auto resting = ridges (false), hovered = ridges (true);
    uitest::savePng (hovered, "resizer-night");

    // Only below the diagonal from (3.2, 16) to (16, 3.2).
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (x + y < 15)
            {
                EXPECT_TRUE (uitest::pixelIs (resting, x, y, grey));
            }

    // The grooves are darker while hovered.
    EXPECT_LT (paintertest::peakChannel (hovered, { 8, 9, 1, 1 }, 0), paintertest::peakChannel (resting, { 8, 9, 1, 1 }, 0));
}
