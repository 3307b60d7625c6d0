/*
 * Paints the editor's two wooden side cheeks from a veneer image that is handed over by pointer.
 * All state sits in one function-local record: setWood stores the pointer and marks the record
 * stale, and the next paint decodes the image and cuts a toned left and right cheek from it. The
 * cuts are kept until the cheek width, editor height or theme changes. Bevel shading and four
 * screws are drawn over the wood at the scale cheekWidth / nominalWidth. When nothing decodes,
 * both cheeks fall back to a flat palette fill.
 */
namespace ui
{
    namespace
    {
        /** The veneer handed over, its decoded image and the cheeks cut from it for one
            size and theme. */
        struct Wood
        {
            Wood()
            {
                // Images outlive this record's construction, and the framework's leak
                // counters for them must outlive the record, or a debug build reports
                // the kept cuts as leaks at exit: make the counters first.
                juce::Image primer (juce::Image::ARGB, 1, 1, true);
            }

            // Borrowed encoded bytes, never owned or copied; null or a size of 4 or less leaves
            // the image invalid.
            const void* data = nullptr;
            size_t size = 0;
            // Cleared by every setWood, so the next paint decodes the current data again.
            bool decoded = false;
            juce::Image image, leftCut, rightCut;
            // The size the cached cuts were made for. A cutWidth of 0 never equals a painted
            // width, because paint returns early for widths of 0 or less, so zeroing it forces a
            // recut.
            int cutWidth = 0, cutHeight = 0;
            ThemeName cutTheme = ThemeName::Night;
        };

        // Function-local static, so the record and its leak-counter primer are built at first use,
        // and every caller shares this one record.
        Wood& wood()
        {
            static Wood record;
            return record;
        }

        // Clamps to 0..255 before converting, so out-of-range channel values saturate instead of
        // wrapping; for example 0.2 gives 51.
        juce::uint8 toByte (float v) noexcept
        {
            return v <= 0.0f ? 0 : (v >= 1.0f ? 255 : (juce::uint8) juce::roundToInt (v * 255.0f));
        }

        /** One cheek, d x h, from the strip of the veneer starting at column sx: scaled so
            the grain keeps its proportions, then toned (darker still in Night). */
        juce::Image cut (const juce::Image& source, int sx, int d, int h, ThemeName theme)
        {
            // Starts fully transparent; the pixel loop below rewrites every pixel as opaque.
            juce::Image result (juce::Image::ARGB, d, h, true);

            {
                // The Graphics lives in its own block so it is destroyed before the BitmapData
                // below reads and rewrites the pixels.
                juce::Graphics g (result);
                g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
                const auto c = juce::jmin (source.getWidth(), EndCheeks::stripWidth);
                // Takes as many source rows as keep the cut's aspect ratio. For example d = 44, h
                // = 600 and c = 132 ask for 1800 rows; this is clamped to the image height, and
                // the grain stretches when the image is shorter.
                const auto stripHeight = juce::jlimit (1, source.getHeight(), juce::roundToInt ((double) h * c / d));
                g.drawImage (source, 0, 0, d, h, sx, 0, c, stripHeight);
            }

            const auto night = theme == ThemeName::Night;
            juce::Image::BitmapData pixels (result, juce::Image::BitmapData::readWrite);

            for (int y = 0; y < h; ++y)
            {
                for (int x = 0; x < d; ++x)
                {
                    const auto colour = pixels.getPixelColour (x, y);
                    // Red and green go through a 1.6 power and blue is squared, which darkens the
                    // wood and warms it. A mid grey of 0.5 becomes about 0.31, 0.29 and 0.23, and
                    // Night then halves that to about 0.16, 0.14 and 0.09.
                    auto r = juce::jlimit (0.0f, 1.0f, std::pow (colour.getFloatRed(), 1.6f) * 0.94f);
                    auto g = juce::jlimit (0.0f, 1.0f, std::pow (colour.getFloatGreen(), 1.6f) * 0.89f);
                    auto b = juce::jlimit (0.0f, 1.0f, colour.getFloatBlue() * colour.getFloatBlue() * 0.9f);

                    if (night)
                    {
                        r *= 0.5f;
                        g *= 0.46f;
                        b *= 0.42f;
                    }

                    // The colour is built from three bytes, so each result pixel is opaque.
                    pixels.setPixelColour (x, y, juce::Colour (toByte (r), toByte (g), toByte (b)));
                }
            }

            return result;
        }

        /** The cheek's bevel: light from the top left, shadow at the bottom right, and a
            dark seam along the edge that meets the panel. */
        void shade (juce::Graphics& g, juce::Rectangle<float> area, float k)
        {
            const auto& p = palette();
            const auto highlight = p.slot (24), shadow = p.slot (23);
            // The bevel depth is 7 px at scale 1 and is never negative.
            const auto e = juce::jmax (7.0f * k, 0.0f);
            const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
            const auto right = area.getRight(), bottom = area.getBottom();

            const auto fill = [&g] (juce::Rectangle<float> r, juce::Colour from, juce::Point<float> a,
                                    juce::Colour to, juce::Point<float> b)
            {
                g.setGradientFill (juce::ColourGradient (from, a, to, b, false));
                g.fillRect (r);
            };

            // Left and top edges get a highlight that fades inward, and right and bottom edges a
            // shadow that fades toward the edge. This lights the cheek from the top left.
            fill ({ x, y, e, h }, highlight.withAlpha ((juce::uint8) 0x38), { x, y },
                  highlight.withAlpha ((juce::uint8) 0), { x + e, y });
            fill ({ right - e, y, e, h }, shadow.withAlpha ((juce::uint8) 0), { right - e, y },
                  shadow.withAlpha ((juce::uint8) 0x61), { right, y });
            fill ({ x, y, w, e }, highlight.withAlpha ((juce::uint8) 0x29), { x, y },
                  highlight.withAlpha ((juce::uint8) 0), { x, y + e });
            fill ({ x, bottom - e, w, e }, shadow.withAlpha ((juce::uint8) 0), { x, bottom - e },
                  shadow.withAlpha ((juce::uint8) 0x52), { x, bottom });

            const auto seam = juce::jmax (k, 1.0f);
            g.setColour (shadow.withAlpha ((juce::uint8) 0x8c));
            // A cheek starting at x below 1 is the left one, so its seam goes on its right edge.
            // Any other cheek gets the seam on its left edge, the side that meets the panel.
            g.fillRect (juce::Rectangle<float> (x < 1.0f ? right - seam : x, y, seam, h));
        }

        /** A brass screw head with its shadow and slot. */
        void drawScrew (juce::Graphics& g, juce::Point<float> centre, float r, float angle)
        {
            const auto& p = palette();
            const auto cx = centre.x, cy = centre.y;

            g.setColour (p.slot (23).withAlpha ((juce::uint8) 0x73));
            const auto s = 1.22f * r;
            // The drop shadow is 1.22 times the head's radius and is offset down and right.
            g.fillEllipse (cx + 0.08f * r - s, cy + 0.12f * r - s, 2.0f * s, 2.0f * s);

            // The head's gradient runs from a brightened brass at the top left to a darkened one
            // at the bottom right.
            g.setGradientFill (juce::ColourGradient (p.slot (15).brighter (0.35f), cx - r, cy - r,
                                                     p.slot (15).darker (0.55f), cx + r, cy + r, false));
            g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);

            // The slot crosses 86 % of the diameter at the given angle in radians and is at least
            // 1 px thick.
            const auto dx = 0.86f * r * std::cos (angle), dy = 0.86f * r * std::sin (angle);
            g.setColour (p.slot (23).withAlpha ((juce::uint8) 0xb2));
            g.drawLine (cx - dx, cy - dy, cx + dx, cy + dy, juce::jmax (0.3f * r, 1.0f));
        }
    }

    void EndCheeks::setWood (const void* data, size_t size)
    {
        auto& w = wood();
        // Only records the hand-over; decoding waits for paint, so this costs nothing until the
        // next repaint.
        w.data = data;
        w.size = size;
        w.decoded = false;
        // Forces the next paint to recut from the newly decoded image.
        w.cutWidth = 0;
    }

    void EndCheeks::paint (juce::Graphics& g, int editorWidth, int editorHeight, int cheekWidth)
    {
        const auto W = editorWidth, H = editorHeight, d = cheekWidth;

        if (d <= 0 || H <= 0)
            return;

        auto& w = wood();

        // Every hand-over replaces the image, a hand-over of nothing too.
        if (! w.decoded)
        {
            // Data that fails to decode yields an invalid image, so paint takes the flat-fill
            // branch.
            w.image = w.data != nullptr && w.size > 4 ? juce::ImageFileFormat::loadFrom (w.data, w.size) : juce::Image();
            w.decoded = true;
        }

        const juce::Rectangle<float> left (0.0f, 0.0f, (float) d, (float) H),
                                     right ((float) (W - d), 0.0f, (float) d, (float) H);

        if (w.image.isValid())
        {
            // The cache key is width, height and theme; any difference recuts both cheeks.
            if (d != w.cutWidth || H != w.cutHeight || themeInUse != w.cutTheme)
            {
                w.leftCut = cut (w.image, 0, d, H, themeInUse);
                // The right cheek uses the last stripWidth columns, so a 1000 px wide veneer is
                // cut from column 868. An image narrower than stripWidth cuts both cheeks from
                // column 0.
                w.rightCut = cut (w.image, juce::jmax (w.image.getWidth(), stripWidth) - stripWidth, d, H, themeInUse);
                w.cutWidth = d;
                w.cutHeight = H;
                w.cutTheme = themeInUse;
            }

            g.drawImageAt (w.leftCut, 0, 0);
            g.drawImageAt (w.rightCut, W - d, 0);
        }
        else
        {
            g.setColour (palette().slot (10));
            g.fillRect (left);
            g.fillRect (right);
        }

        // The scale of every drawn detail; d = 44 gives 1 and d = 66 gives 1.5.
        const auto k = (float) d / (float) nominalWidth;
        shade (g, left, k);
        shade (g, right, k);

        // Each cheek gets two screws of radius 6.5 k at 22 k from the top. The bottom ones sit 22
        // k from the bottom on the left and 52 k on the right, and each screw has its own slot
        // angle.
        const auto r = 6.5f * k, hf = (float) H;
        const auto leftX = (float) d / 2.0f, rightX = (float) (W - d) + (float) d / 2.0f;
        drawScrew (g, { leftX, 22.0f * k }, r, 0.5f);
        drawScrew (g, { leftX, hf - 22.0f * k }, r, 2.2f);
        drawScrew (g, { rightX, 22.0f * k }, r, 1.3f);
        drawScrew (g, { rightX, hf - 52.0f * k }, r, 2.9f);
    }

    void useCabinetWood()
    {
        static bool handedOver = false;

        // std::exchange returns the previous value, so only the first call gets past this check.
        if (std::exchange (handedOver, true))
            return;

        EndCheeks::setWood (UITextures::WalnutVeneer02Cheeks_jpg, (size_t) UITextures::WalnutVeneer02Cheeks_jpgSize);
    }
}
