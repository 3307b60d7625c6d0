/*
    Writes the walnut veneer of the cabinet's end cheeks: a 320 x 3072 baseline
    JPEG whose grain runs down the strip. The picture is made from seeded value
    noise only, so the same program always writes the same image:

        KovraWoodTexture <output.jpg>

    The grain is noise stretched along y and bent sideways by a slower noise
    field (the warp), so the fibres wander the way a sliced log's do; broad bands,
    fine fibres and short dark pores are laid over it, and the tone is mapped
    between a mid and a light brown. The end cheeks cut, tint and shade it.
*/
#include <juce_graphics/juce_graphics.h>

namespace
{
    constexpr int width = 320, height = 3072;
    constexpr juce::uint32 seed = 0x5eed0a1u;

    /** A well-mixed 32-bit hash of a lattice point and a layer. */
    juce::uint32 hash (int x, int y, juce::uint32 layer)
    {
        auto h = (juce::uint32) x * 0x8da6b343u ^ (juce::uint32) y * 0xd8163841u ^ (layer + seed) * 0xcb1ab31fu;
        h ^= h >> 16;  h *= 0x7feb352du;
        h ^= h >> 15;  h *= 0x846ca68bu;
        h ^= h >> 16;
        return h;
    }

    /** Smoothly interpolated lattice noise from 0 to 1. */
    float noise (float x, float y, juce::uint32 layer)
    {
        const auto xi = (int) std::floor (x), yi = (int) std::floor (y);
        const auto fx = x - (float) xi, fy = y - (float) yi;
        const auto sx = fx * fx * (3.0f - 2.0f * fx), sy = fy * fy * (3.0f - 2.0f * fy);
        const auto at = [&] (int dx, int dy) { return (float) (hash (xi + dx, yi + dy, layer) >> 8) / 16777215.0f; };

        const auto top = at (0, 0) + (at (1, 0) - at (0, 0)) * sx;
        const auto bottom = at (0, 1) + (at (1, 1) - at (0, 1)) * sx;
        return top + (bottom - top) * sy;
    }

    /** Four octaves of noise, from 0 to 1. */
    float fractal (float x, float y, juce::uint32 layer)
    {
        float sum = 0.0f, amplitude = 0.5f, total = 0.0f;

        for (juce::uint32 octave = 0; octave < 4; ++octave)
        {
            sum += amplitude * noise (x, y, layer * 8 + octave);
            total += amplitude;
            x *= 2.0f;
            y *= 2.0f;
            amplitude *= 0.5f;
        }

        return sum / total;
    }

    float smoothstep (float edge0, float edge1, float v)
    {
        const auto t = juce::jlimit (0.0f, 1.0f, (v - edge0) / (edge1 - edge0));
        return t * t * (3.0f - 2.0f * t);
    }

    /** The tone of the veneer at a pixel, 0 (darkest) to 1 (lightest). */
    float tone (int px, int py)
    {
        const auto x = (float) px, y = (float) py;

        // The warp: slow sideways bends of the grain, larger ones over finer ones.
        const auto warp = (fractal (x / 110.0f, y / 900.0f, 1) - 0.5f) * 90.0f
                        + (fractal (x / 30.0f, y / 220.0f, 2) - 0.5f) * 14.0f;
        const auto u = x + warp;

        const auto bands  = fractal (u / 48.0f, y / 1400.0f, 3);      // broad light and dark bands
        const auto grain  = fractal (u / 6.0f,  y / 300.0f,  4);      // the visible streaks
        const auto fibres = noise   (u / 1.7f,  y / 45.0f,   5);      // fine fibres
        const auto pores  = noise   (u / 1.6f,  y / 22.0f,   6);      // short dark pores

        // Dark grain lines where the streak field crosses the middle.
        const auto line = 1.0f - smoothstep (0.0f, 0.045f, std::abs (grain - 0.5f));

        auto t = 0.15f + 0.95f * (bands - 0.25f) + 0.45f * (grain - 0.5f) + 0.12f * (fibres - 0.5f);
        t -= 0.22f * line;
        t -= 0.25f * smoothstep (0.82f, 0.95f, pores);
        return juce::jlimit (0.0f, 1.0f, t);
    }

    juce::Image makeVeneer()
    {
        const juce::Colour dark (0xff7a5232), light (0xffc8976a);
        juce::Image image (juce::Image::RGB, width, height, false);
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.setPixelColour (x, y, dark.interpolatedWith (light, tone (x, y)));

        return image;
    }
}

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: KovraWoodTexture <output.jpg>" << std::endl;
        return 2;
    }

    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (0.88f);

    if (! out.openedOk() || ! jpeg.writeImageToStream (makeVeneer(), out))
    {
        std::cerr << "could not write " << file.getFullPathName() << std::endl;
        return 1;
    }

    return 0;
}
