#pragma once

#include "PainterTestSupport.h"
#include "WidgetTestSupport.h"

/*  What the drawer tests share: a real processor with the shared look and feel
    as the editor has it before the panel builds its drawers, drawers built on it
    at the size of the panel's drawer area, and measures over their pictures. */
namespace drawertest
{
    /** The drawer area of the panel. */
    constexpr int drawerWidth = 1256, drawerHeight = 292;

    constexpr int stack = 0, additive = 11;

    struct Bench : ::testing::Test
    {
        juce::SharedResourcePointer<ui::DefaultLookAndFeel> lookAndFeel;
        KovraProcessor processor;

        void setPlain (const juce::String& id, float value)
        {
            auto* parameter = processor.parameterTree.getParameter (id);
            ASSERT_NE (parameter, nullptr) << id;
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        float plain (const juce::String& id)
        {
            return processor.parameterTree.getRawParameterValue (id)->load();
        }

        template <typename Drawer>
        std::unique_ptr<Drawer> shown()
        {
            auto drawer = std::make_unique<Drawer> (processor);
            drawer->setSize (drawerWidth, drawerHeight);
            drawer->setVisible (true);
            return drawer;
        }
    };

    /** What a component paints over the theme's panel colour. */
    inline juce::Image onPanel (juce::Component& component)
    {
        auto image = uitest::render (component.getWidth(), component.getHeight(), [] (juce::Graphics&) {},
                                     ui::palette().windowColour);
        juce::Graphics g (image);
        g.drawImageAt (uitest::render (component), 0, 0);
        return image;
    }

    inline int distance (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
    }

    /** The largest distance of a pixel in an area from a colour, summed over the channels. */
    inline int strongestDeparture (const juce::Image& image, juce::Rectangle<int> area, juce::Colour from)
    {
        int most = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                most = juce::jmax (most, distance (image.getPixelAt (x, y), from));
        return most;
    }

    /** A component's bounds in the drawer's coordinates. */
    inline juce::Rectangle<int> boundsIn (juce::Component& c, juce::Component& drawer)
    {
        return drawer.getLocalArea (c.getParentComponent(), c.getBounds());
    }
}
