#pragma once

#include <gtest/gtest.h>
#include "editor/KovraEditor.h"
#include "TemporaryHome.h"
#include <dlfcn.h>

/*  Helpers for the interface tests: components and paint functions rendered into
    ARGB images, pixel probes with a small tolerance, scopes that set the theme or
    point HOME somewhere fresh, and PNGs saved next to the test program to look at. */
namespace uitest
{
    /** Lets windows (value bubbles, menus, tooltips) open on a bare X server. The
        framework installs its own X error handler only in a standalone application;
        elsewhere Xlib's default handler ends the process at the first error, and
        without a window manager a new window always raises one (WM_PROTOCOLS does
        not exist there, so the framework sets a property with atom 0). */
    inline bool ignoreXErrors()
    {
        if (auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        {
            using Handler = int (*) (void*, void*);
            if (auto* set = reinterpret_cast<Handler (*) (Handler)> (dlsym (x11, "XSetErrorHandler")))
                set ([] (void*, void*) { return 0; });
        }

        return true;
    }

    /** Every interface test program ignores X errors from the start. */
    inline const bool xErrorsIgnored = ignoreXErrors();

    /** A component as it paints itself, at scale 1. */
    inline juce::Image render (juce::Component& component)
    {
        return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f)
                        .convertedToFormat (juce::Image::ARGB);
    }

    /** What a paint function draws on a w x h image filled with a background colour. */
    inline juce::Image render (int w, int h, const std::function<void (juce::Graphics&)>& paint,
                               juce::Colour background = juce::Colours::black)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        g.fillAll (background);
        paint (g);
        return image;
    }

    inline bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
    {
        return std::abs ((int) a.getRed()   - (int) b.getRed())   <= tolerance
            && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
            && std::abs ((int) a.getBlue()  - (int) b.getBlue())  <= tolerance
            && std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance;
    }

    inline juce::String hex (juce::Colour c)   { return "0x" + c.toDisplayString (true).toLowerCase(); }

    /** The pixel at (x, y) is the colour, within the tolerance. */
    inline ::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y,
                                               juce::Colour expected, int tolerance = 3)
    {
        if (! image.getBounds().contains (x, y))
            return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is outside the image";

        const auto actual = image.getPixelAt (x, y);

        if (near (actual, expected, tolerance))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << hex (actual)
                                             << ", expected " << hex (expected);
    }

    /** A focus mark: the pixel at `ring` (a ring drawn just inside a control's
        left edge) stands 3:1 from the face three pixels further in, and from the
        same place when the focus is elsewhere. */
    inline ::testing::AssertionResult marksFocus (const juce::Image& focused, const juce::Image& unfocused, juce::Point<int> ring)
    {
        const auto face = ring + juce::Point<int> (3, 0);
        const auto mark = focused.getPixelAt (ring.x, ring.y);

        if (ui::contrastRatio (mark, focused.getPixelAt (face.x, face.y)) < 3.0f)
            return ::testing::AssertionFailure() << hex (mark) << " on " << hex (focused.getPixelAt (face.x, face.y));

        if (ui::contrastRatio (mark, unfocused.getPixelAt (ring.x, ring.y)) < 3.0f)
            return ::testing::AssertionFailure() << hex (mark) << " where the focus is elsewhere " << hex (unfocused.getPixelAt (ring.x, ring.y));

        return ::testing::AssertionSuccess();
    }

    /** The smallest rectangle holding every pixel of a colour (empty when there is none). */
    inline juce::Rectangle<int> whereColourLies (const juce::Image& image, juce::Colour colour, int tolerance = 3)
    {
        juce::Rectangle<int> box;
        bool any = false;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (near (image.getPixelAt (x, y), colour, tolerance))
                {
                    const juce::Rectangle<int> pixel (x, y, 1, 1);
                    box = any ? box.getUnion (pixel) : pixel;
                    any = true;
                }

        return box;
    }

    /** Every pixel that differs from a colour by more than the tolerance. */
    inline juce::Rectangle<int> whereNotColour (const juce::Image& image, juce::Colour colour, int tolerance = 3)
    {
        juce::Rectangle<int> box;
        bool any = false;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (! near (image.getPixelAt (x, y), colour, tolerance))
                {
                    const juce::Rectangle<int> pixel (x, y, 1, 1);
                    box = any ? box.getUnion (pixel) : pixel;
                    any = true;
                }

        return box;
    }

    inline bool sameImage (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }

    /** The contrast of the pixel of an area that stands out most from a colour: the
        core of the text drawn there. */
    inline float strongestContrast (const juce::Image& image, juce::Rectangle<int> area, juce::Colour ground)
    {
        float best = 1.0f;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                best = std::max (best, ui::contrastRatio (image.getPixelAt (x, y), ground));
        return best;
    }

    /** Where pictures are saved to look at: <test program's folder>/ui-snapshots,
        inside the build tree, so that two builds can run their tests at once. */
    inline juce::File snapshotFolder()
    {
        const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                .getParentDirectory().getChildFile ("ui-snapshots");
        folder.createDirectory();
        return folder;
    }

    /** Saves an image as <name>.png in the snapshot folder, laid on the panel colour
        of the theme in use, as it would stand on the panel: contrast cannot be
        judged against a transparent ground. */
    inline juce::File savePng (const juce::Image& image, const juce::String& name)
    {
        const auto file = snapshotFolder().getChildFile (name + ".png");
        file.deleteFile();

        juce::Image picture (juce::Image::RGB, juce::jmax (image.getWidth(), 1), juce::jmax (image.getHeight(), 1), false);
        {
            juce::Graphics g (picture);
            g.fillAll (ui::palette().windowColour);
            g.setOpacity (1.0f);
            g.drawImageAt (image, 0, 0);
        }

        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        EXPECT_TRUE (out.openedOk() && png.writeImageToStream (picture, out)) << file.getFullPathName();
        return file;
    }

    /** The three themes, each with the name its pictures are saved under. */
    inline const std::pair<ui::ThemeName, const char*> allThemes[] {
        { ui::ThemeName::Night, "night" }, { ui::ThemeName::Panel, "panel" }, { ui::ThemeName::Vintage, "vintage" } };

    /** Sets a theme, with or without the application's Vintage hook, for one scope;
        afterwards the theme is Night and no hook is installed. */
    struct ThemeScope
    {
        explicit ThemeScope (ui::ThemeName theme, bool withApplicationHook = false)
        {
            ui::setVintageCharacter (withApplicationHook ? std::function<void (ui::Palette&)> (KovraEditor::applyVintageCharacter)
                                                         : std::function<void (ui::Palette&)>());
            ui::setTheme (theme);
        }

        ~ThemeScope()
        {
            ui::setVintageCharacter ({});
            ui::setTheme (ui::ThemeName::Night);
        }

        JUCE_DECLARE_NON_COPYABLE (ThemeScope)
    };

    /** Every repaint a component asks for, of itself or of a child, in its own
        coordinates. It sees the requests, not the paints: an expose from the window
        system, or a repaint of a sibling or a parent, never reaches it, so a test can
        say that a component asked for nothing without waiting for quiet. Installed as
        the component's cached image, which the component then owns; it paints the
        component as it would paint itself. */
    struct RepaintCounter : juce::CachedComponentImage
    {
        /** Installs a counter on a component and returns it. */
        static RepaintCounter& on (juce::Component& component)
        {
            auto* counter = new RepaintCounter (component);
            component.setCachedComponentImage (counter);
            return *counter;
        }

        void paint (juce::Graphics& g) override     { owner.paintEntireComponent (g, false); }
        bool invalidateAll() override               { areas.push_back (owner.getLocalBounds()); return true; }
        bool invalidate (const juce::Rectangle<int>& area) override   { areas.push_back (area); return true; }
        void releaseResources() override            {}

        int count() const                           { return (int) areas.size(); }
        void clear()                                { areas.clear(); }

        /** The union of every area asked for since the last clear. */
        juce::Rectangle<int> total() const
        {
            juce::Rectangle<int> all;
            for (const auto& a : areas)
                all = all.isEmpty() ? a : all.getUnion (a);
            return all;
        }

        std::vector<juce::Rectangle<int>> areas;

    private:
        explicit RepaintCounter (juce::Component& c) : owner (c) {}
        juce::Component& owner;
    };

    /** Glyphs a paint drew, each with the height of the font it was set in. */
    struct DrawnGlyphs
    {
        struct Glyph
        {
            juce::juce_wchar character;
            float height;
            juce::String family;
        };

        std::vector<Glyph> glyphs;

        /** The glyphs set in one typeface family ("IBM Plex Mono", "Barlow Condensed"). */
        DrawnGlyphs in (const juce::String& family) const
        {
            DrawnGlyphs some;
            for (const auto& g : glyphs)
                if (g.family == family)
                    some.glyphs.push_back (g);
            return some;
        }

        /** The characters set below a height, with the heights they are set in. */
        juce::String below (float height) const
        {
            juce::String text;
            for (const auto& g : glyphs)
                if (g.height < height)
                    text << juce::String::charToString (g.character) << " (" << g.height << " px) ";
            return text;
        }

        /** The characters in the order they were drawn. */
        juce::String text() const
        {
            juce::String t;
            for (const auto& g : glyphs)
                t << juce::String::charToString (g.character);
            return t;
        }
    };

    /** A renderer that logs every glyph it draws, with the height of its font, while
        it renders into an image as the screen would. The embedded typefaces number
        their glyphs by character. */
    struct GlyphLog : juce::LowLevelGraphicsSoftwareRenderer
    {
        GlyphLog (const juce::Image& image, DrawnGlyphs& log) : juce::LowLevelGraphicsSoftwareRenderer (image), into (log) {}

        void drawGlyph (int glyph, const juce::AffineTransform& transform) override
        {
            into.glyphs.push_back ({ (juce::juce_wchar) glyph, getFont().getHeight(), getFont().getTypefaceName() });
            juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyph, transform);
        }

        DrawnGlyphs& into;
    };

    /** The glyphs a paint function draws on a w x h image. */
    inline DrawnGlyphs glyphsDrawn (int w, int h, const std::function<void (juce::Graphics&)>& paint)
    {
        DrawnGlyphs drawn;
        juce::Image image (juce::Image::ARGB, juce::jmax (w, 1), juce::jmax (h, 1), true);
        GlyphLog log (image, drawn);
        juce::Graphics g (log);
        paint (g);
        return drawn;
    }

    /** Points HOME at a fresh, empty temporary folder for one scope. */
    using ::TemporaryHome;
}
