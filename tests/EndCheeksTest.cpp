#include "UiTestSupport.h"

using ui::ThemeName;

/*  The wood is one record for the whole process: every test hands over the wood it
    needs first. The gallery comes first, so it sees the application's own first
    hand-over of the embedded veneer. */
namespace
{
    const auto& themes = uitest::allThemes;

    juce::Image cheeks (int w, int h, int d)
    {
        return uitest::render (w, h, [&] (juce::Graphics& g) { ui::EndCheeks::paint (g, w, h, d); },
                               juce::Colours::transparentBlack);
    }

    /** An encoded PNG that stays alive for the rest of the process, as the wood must. */
    const juce::MemoryBlock& keptPng (const juce::Image& image)
    {
        static std::list<juce::MemoryBlock> kept;
        juce::MemoryOutputStream out (kept.emplace_back(), false);
        juce::PNGImageFormat().writeImageToStream (image, out);
        out.flush();
        return kept.back();
    }

    /** Where a column shows something other than the plain wood: the centres of its runs. */
    std::vector<float> runCentres (const juce::Image& image, int x, int from, int to, juce::Colour plain)
    {
        std::vector<float> centres;
        int start = -1;

        for (int y = from; y <= to; ++y)
        {
            const auto off = ! uitest::near (image.getPixelAt (x, y), plain, 8);

            if (off && start < 0)
                start = y;

            if (! off && start >= 0)
            {
                centres.push_back ((float) (start + y) / 2.0f);
                start = -1;
            }
        }

        return centres;
    }

    struct Mean { double r = 0, g = 0, b = 0; };

    Mean meanOf (const juce::Image& image, juce::Rectangle<int> area)
    {
        Mean m;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                m.r += c.getRed();
                m.g += c.getGreen();
                m.b += c.getBlue();
            }

        const auto n = (double) area.getWidth() * area.getHeight();
        return { m.r / n, m.g / n, m.b / n };
    }
}

TEST (EndCheeks, TheEmbeddedVeneerIsCutTonedAndScrewedOnInEveryTheme)
{
    ui::useCabinetWood();
    ui::useCabinetWood();

    for (const auto& [theme, name] : themes)
    {
        SCOPED_TRACE (name);
        uitest::ThemeScope scope (theme, true);
        const auto image = cheeks (240, 420, 44);
        uitest::savePng (image, juce::String ("cheeks-") + name);

        // Brown wood, not the plain fill; the panel's place between the cheeks is untouched.
        for (const auto x : { 10, 230 })
        {
            const auto m = meanOf (image, { x, 60, 1, 300 });
            EXPECT_GT (m.r, m.g);
            EXPECT_GT (m.g, m.b);
            EXPECT_FALSE (uitest::near (image.getPixelAt (x, 200), ui::palette().slot (10), 4));
        }

        EXPECT_EQ (uitest::whereNotColour (image.getClippedImage ({ 44, 0, 152, 420 }), {}, 0), juce::Rectangle<int>());
    }

    // Night is the darkest wood.
    uitest::ThemeScope panel (ThemeName::Panel);
    const auto light = meanOf (cheeks (240, 420, 44), { 8, 40, 28, 340 });
    ui::setTheme (ThemeName::Night);
    const auto dark = meanOf (cheeks (240, 420, 44), { 8, 40, 28, 340 });
    EXPECT_NEAR (dark.r / light.r, 0.5, 0.02);
    EXPECT_NEAR (dark.b / light.b, 0.42, 0.03);
}

TEST (EndCheeks, TheEmbeddedVeneerIsBrownWithVerticalGrain)
{
    const auto veneer = juce::ImageFileFormat::loadFrom (UITextures::WalnutVeneer02Cheeks_jpg,
                                                         (size_t) UITextures::WalnutVeneer02Cheeks_jpgSize);
    ASSERT_TRUE (veneer.isValid());
    EXPECT_EQ (veneer.getWidth(), 320);
    EXPECT_EQ (veneer.getHeight(), 3072);

    const auto m = meanOf (veneer, veneer.getBounds());
    EXPECT_GT (m.r, m.g);
    EXPECT_GT (m.g, m.b);
    EXPECT_GT (m.r, 110.0);      // mid to light brown
    EXPECT_LT (m.r, 220.0);

    // Grain runs down the strip: neighbours differ far less down a column than along a row.
    double down = 0.0, across = 0.0;
    const juce::Image::BitmapData pixels (veneer, juce::Image::BitmapData::readOnly);

    for (int y = 0; y + 1 < veneer.getHeight(); y += 3)
        for (int x = 0; x + 1 < veneer.getWidth(); ++x)
        {
            const auto here = pixels.getPixelColour (x, y).getPerceivedBrightness();
            down   += std::abs (pixels.getPixelColour (x, y + 1).getPerceivedBrightness() - here);
            across += std::abs (pixels.getPixelColour (x + 1, y).getPerceivedBrightness() - here);
        }

    EXPECT_LT (down, 0.5 * across) << "down " << down << ", across " << across;
}

TEST (EndCheeks, ScrewsSitAt22FromTheTopAnd22Or52FromTheBottom)
{
    static const char junk[] = "not an image at all";
    ui::EndCheeks::setWood (junk, sizeof (junk));

    struct Case { int d; float k; };

    for (const auto& c : { Case { 44, 1.0f }, Case { 66, 1.5f } })
    {
        SCOPED_TRACE (c.d);
        const int w = 400, h = 600;
        const auto image = cheeks (w, h, c.d);
        const auto plain = ui::palette().slot (10);
        const auto margin = (int) std::ceil (7.0f * c.k) + 1;

        // The screw's shadow lies 0.12 r lower than its head, so a column's run centres 0.78 k low.
        const auto left = runCentres (image, c.d / 2, margin, h - margin, plain);
        const auto right = runCentres (image, w - c.d + c.d / 2, margin, h - margin, plain);
        const auto low = 0.78f * c.k;

        ASSERT_EQ (left.size(), 2u);
        ASSERT_EQ (right.size(), 2u);
        EXPECT_NEAR (left[0], 22.0f * c.k + low, 1.0f);
        EXPECT_NEAR (left[1], (float) h - 22.0f * c.k + low, 1.0f);
        EXPECT_NEAR (right[0], 22.0f * c.k + low, 1.0f);
        EXPECT_NEAR (right[1], (float) h - 52.0f * c.k + low, 1.0f);

        // Each seam faces the panel: the left cheek's on its right edge, the right cheek's on
        // its left, darkening that edge beyond the bevel the two cheeks share.
        const auto brightness = [&] (int x) { return image.getPixelAt (x, 300).getPerceivedBrightness(); };
        EXPECT_LT (brightness (c.d - 1), brightness (w - 1) - 0.02f);
        EXPECT_LT (brightness (w - c.d), brightness (0) - 0.02f);
    }
}

TEST (EndCheeks, AUniformVeneerTakesTheToneOfEachTheme)
{
    // Columns 0 to 187 in one colour, 188 to 319 in another: the right cheek is cut
    // from the rightmost 132 columns, the left one from the first 132.
    juce::Image veneer (juce::Image::RGB, 320, 600, false);
    veneer.clear ({ 0, 0, 188, 600 }, juce::Colour (200, 150, 100));
    veneer.clear ({ 188, 0, 132, 600 }, juce::Colour (90, 140, 210));
    const auto& png = keptPng (veneer);
    ui::EndCheeks::setWood (png.getData(), png.getSize());

    struct Case { ThemeName theme; juce::Colour left, right; };
    const Case cases[] {
        { ThemeName::Panel,   juce::Colour (162, 97, 35), juce::Colour (45, 87, 156) },
        { ThemeName::Night,   juce::Colour (81, 45, 15),  juce::Colour (23, 40, 65) },
        { ThemeName::Vintage, juce::Colour (162, 97, 35), juce::Colour (45, 87, 156) },
        { ThemeName::Panel,   juce::Colour (162, 97, 35), juce::Colour (45, 87, 156) },     // cut again
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.theme);
        uitest::ThemeScope scope (c.theme);
        const auto image = cheeks (300, 400, 44);
        EXPECT_TRUE (uitest::pixelIs (image, 22, 200, c.left, 1));
        EXPECT_TRUE (uitest::pixelIs (image, 278, 200, c.right, 1));
        EXPECT_TRUE (uitest::pixelIs (image, 22, 120, c.left, 1));
    }
}

TEST (EndCheeks, BadWoodAndEmptySizesPaintPlainOrNothing)
{
    // (The framework's decoders are not safe on damaged images: a PNG or GIF with a bad
    // chunk, or a JPEG cut inside its headers, ends the process. Only the program's own
    // texture is ever handed over.)
    static const unsigned char jpegStart[] { 0xff, 0xd8, 0xff, 0xe0 };
    static const char text[] = "walnut, but only in words";
    const auto& png = keptPng (juce::Image (juce::Image::RGB, 32, 32, true));

    struct Case { const char* name; const void* data; size_t size; };
    const Case cases[] {
        { "a hand-over of nothing", nullptr, 0 },
        { "four bytes", jpegStart, sizeof (jpegStart) },
        { "four bytes of a good image", png.getData(), 4 },
        { "bytes of no image format", text, sizeof (text) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ui::EndCheeks::setWood (c.data, c.size);

        for (const auto& [theme, name] : themes)
        {
            uitest::ThemeScope scope (theme, true);
            const auto image = cheeks (200, 300, 44);
            EXPECT_TRUE (uitest::pixelIs (image, 22, 150, ui::palette().slot (10), 0)) << name;
            EXPECT_TRUE (uitest::pixelIs (image, 178, 150, ui::palette().slot (10), 0)) << name;
        }
    }

    // A cheek width or a height of 0 or less paints nothing at all.
    for (const auto& [d, h] : { std::pair { 0, 300 }, { -5, 300 }, { 44, 0 }, { 44, -1 } })
    {
        const auto image = uitest::render (200, 300, [&, d = d, h = h] (juce::Graphics& g) { ui::EndCheeks::paint (g, 200, h, d); },
                                           juce::Colours::transparentBlack);
        EXPECT_TRUE (uitest::whereNotColour (image, {}, 0).isEmpty()) << d << " x " << h;
    }
}
