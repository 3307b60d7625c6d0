#pragma once

namespace ui
{
    /**
        An oscilloscope with the afterglow of a phosphor screen. About 30 times a
        second it asks its owner for the newest block of samples, draws them as a
        glowing trace into a persistence image whose older content fades a little
        each frame, and scales the trace with an automatic gain that drops at once
        for a louder signal and climbs slowly for a quieter one. It rests with its
        window (see Poller).
    */
    class PhosphorScope : public juce::Component,
                          public juce::SettableTooltipClient,
                          public juce::Timer,
                          public Poller
    {
    public:
        /** Writes up to `count` samples into the buffer, left to right, and returns
            how many it wrote; fewer than 2 means no new frame. Message thread. */
        using Fill = std::function<int (float* samples, int count)>;

        /** The timer runs only when there is a fill callback. */
        explicit PhosphorScope (Fill fill);
        ~PhosphorScope() override;

        void paint (juce::Graphics&) override;
        void resized() override;

        /** Draws the next frame, but only while the scope is on screen. */
        void timerCallback() override;
        void restingChanged() override;

        /** The text at the screen's top left (none when empty); repaints. */
        void setCaption (const juce::String& text);
        const juce::String& getCaption() const noexcept       { return caption; }

        /** Fades the image, asks for samples and draws them. */
        void takeFrame();

        /** The caption's line at the top left (empty without a caption), and the area of
            the trace and its grid: inside the margin and, under a caption, clear of it by
            more than the glow's reach, so that no crest runs into the text. */
        juce::Rectangle<int> captionArea() const;
        juce::Rectangle<int> traceArea() const;
        static juce::Font captionFont();

        float getTraceGain() const noexcept                   { return traceGain; }
        bool getHadSignal() const noexcept                    { return hadSignal; }
        const juce::Image& getPersistence() const noexcept    { return persistence; }

        static constexpr int bufferSize = 1024;
        static constexpr int framePeriodMs = 33;
        static constexpr float fade = 0.72f;
        static constexpr float targetPeak = 0.85f;
        static constexpr float peakFloor = 0.000001f;
        static constexpr float gainCeiling = 1000.0f;
        static constexpr float rise = 1.023293f;     // 0.2 dB a frame
        static constexpr float traceLimit = 1.2f;
        static constexpr int margin = 8;
        static constexpr int captionGap = 4;

        /** Fades after which any pixel of the persistence image is down to nothing. */
        static constexpr int framesToClear = 15;

    private:
        Fill fill;
        juce::Image persistence;
        std::vector<float> samples;
        float traceGain = 1.0f;
        bool hadSignal = false;
        juce::String caption;

        // The trace's points and which of them it is drawn through; kept to spare
        // the allocations each frame.
        std::vector<juce::Point<float>> points;
        std::vector<bool> keep;
        std::vector<std::pair<size_t, size_t>> stack;

        // The window's columns, each with the part of it that may still glow and how
        // many fades ago a trace last went in: only those parts are faded and repainted.
        struct Column
        {
            juce::Rectangle<int> lit;
            int fadesSinceTrace = 0;
        };

        static constexpr int columnWidth = 32;
        std::vector<Column> columns;
        std::vector<juce::Range<float>> reach;

        // Screen, grid, caption and frame, drawn once and kept while the size, the
        // caption and the colours stay; the palette they were drawn in.
        juce::Image glass;
        std::array<juce::uint32, 4> glassColours {};
        ThemeName glassTheme {};

        // The part of the screen the trace can reach, kept by an opaque child so that
        // each frame repaints it alone, with nothing behind it.
        struct Window;
        std::unique_ptr<Window> window;

        void drawGlass (juce::Graphics&) const;
        void drawScreen (juce::Graphics&);
        juce::Rectangle<int> windowArea() const;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhosphorScope)
    };
}
