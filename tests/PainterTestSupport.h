#pragma once

#include "UiTestSupport.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace juce
{
    // The framework's own step of its message loop, which the tests run by hand.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

/*  Small helpers for the tests of the look and feel's painters: a look and feel
    that takes the palette of the theme in scope, the label a combo box or slider
    makes for itself, and colour measures that survive antialiasing. */
namespace paintertest
{
    using ui::ThemeName;

    /** The theme (with the application's Vintage hook for Vintage) and a look and
        feel filled from its palette, for one scope. */
    struct Themed
    {
        explicit Themed (ThemeName theme, bool hook = true) : scope (theme, hook)
        {
            lookAndFeel.applyPalette();
        }

        uitest::ThemeScope scope;
        ui::PanelLookAndFeel lookAndFeel;
    };

    inline const char* nameOf (ThemeName theme)
    {
        return theme == ThemeName::Vintage ? "vintage" : theme == ThemeName::Panel ? "panel" : "night";
    }

    /** Runs the message loop by hand for a while (windows, menus and timers need it).
        The messages already waiting always run, even when the time is up at the first
        look at the clock: a loaded machine may suspend the thread for that long. */
    inline void pumpMessages (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        do
        {
            while (juce::dispatchNextMessageOnSystemQueue (true)) {}
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        while (juce::Time::getMillisecondCounter() < end);
    }

    /** Dispatches messages until done() holds or the time runs out, and says whether it
        holds: a loaded machine can take far longer to deliver a posted message than any
        fixed wait allows. */
    template <typename Condition>
    bool pumpMessagesUntil (Condition&& done, int timeoutMilliseconds = 5000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

        while (! done() && juce::Time::getMillisecondCounter() < end)
            pumpMessages (5);

        return done();
    }

    /** Runs every message that is waiting, and every message those post in turn,
        until none is left; whether any ran. */
    inline bool runWhatIsWaiting()
    {
        bool ran = false;

        while (juce::dispatchNextMessageOnSystemQueue (true))
            ran = true;

        return ran;
    }

    /** Runs the message loop until every message posted before the call has been
        handled (they are handled in the order they were posted), and says whether
        that happened in time: what a component asked for through a message has then
        been done, however slowly the machine delivers it. */
    inline bool runMessagesPostedSoFar (int timeoutMilliseconds = 5000)
    {
        auto reached = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([reached] { reached->store (true); });
        return pumpMessagesUntil ([reached] { return reached->load(); }, timeoutMilliseconds);
    }

    /** The label a combo box or a slider made as its child. */
    inline juce::Label* childLabel (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;
        return nullptr;
    }

    /** The colour seen where a colour is drawn over another. */
    inline juce::Colour over (juce::Colour background, juce::Colour top)
    {
        return background.overlaidWith (top);
    }

    /** The largest value of one channel (0 red, 1 green, 2 blue) inside an area. */
    inline int peakChannel (const juce::Image& image, juce::Rectangle<int> area, int channel)
    {
        int peak = 0;
        area = area.getIntersection (image.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                peak = juce::jmax (peak, (int) (channel == 0 ? c.getRed() : channel == 1 ? c.getGreen() : c.getBlue()));
            }

        return peak;
    }

    /** How many pixels inside an area are the colour, within the tolerance. */
    inline int countColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 3)
    {
        int n = 0;
        area = area.getIntersection (image.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += uitest::near (image.getPixelAt (x, y), colour, tolerance) ? 1 : 0;

        return n;
    }
}
