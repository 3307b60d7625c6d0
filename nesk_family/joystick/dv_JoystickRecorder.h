#pragma once

namespace dv
{
    /**
        The joystick gesture: at most 12000 timed points of the Perform page's
        stick, recorded on the audio thread and played back in a loop in place
        of "joyX" and "joyY", free or following the beat.

        Three parties share it. The audio thread records and plays in process(),
        which only ever tries the lock. The joystick widget flips the switches
        (recordArmed, playRequest, synced), reads the flags and copies the path
        under the lock when revision moves. State saving and presets keep it as a
        "JOYSTICK_MOTION" value tree, on the message thread.
    */
    class JoystickRecorder
    {
    public:
        struct Point
        {
            float time = 0.0f, x = 0.0f, y = 0.0f;
        };

        static constexpr int maxPoints = 12000;
        static inline const juce::Identifier treeType { "JOYSTICK_MOTION" };

        JoystickRecorder();

        /** The gesture as a "JOYSTICK_MOTION" tree, or an invalid tree when
            fewer than two points are held. Message thread; waits for the lock. */
        juce::ValueTree toValueTree() const;

        /** Loads a gesture, or clears the recorder when the tree holds no usable
            one. Values out of range are brought into it, and nothing that is not
            a finite number gets through: such a stick position becomes 0, such a
            time the time before it, and a length, tempo or beat count its default.
            Message thread; waits for the lock. */
        void fromValueTree (const juce::ValueTree& tree);

        /** What the audio thread hands the recorder for one sub-block. */
        struct Span
        {
            float stickX = 0.0f, stickY = 0.0f;    // "joyX" and "joyY" for the sub-block
            int length = 0;                        // samples
            double sampleRate = 44100.0;
            double tempo = 120.0;                  // BPM
            bool hasSongPosition = false;          // the song sample of the first sample, when the block is song-locked
            juce::int64 songPosition = 0;
            const double* beatPositions = nullptr; // one per sample of the sub-block, or null
            int beatCount = 0;
        };

        /** Audio thread: records the stick when armed and writes the joystick
            channels of one sub-block, played back or live. When the lock is busy
            the stick goes through unchanged and nothing else is touched. */
        void process (const Span& span, float* x, float* y) noexcept;

        std::vector<Point> points;
        juce::SpinLock lock;
        std::atomic<int> pointCount { 0 };
        std::atomic<int> revision { 0 };
        std::atomic<int> playRequest { -1 };   // -1 none, 0 stop, 1 play
        std::atomic<bool> recordArmed { false }, recording { false }, playing { false }, synced { false };
        std::atomic<double> length { 0.0 };    // seconds, held at single precision
        std::atomic<double> beats { 1.0 };
        std::atomic<double> bpm { 120.0 };
        std::atomic<float> playX { 0.0f }, playY { 0.0f };

        // The audio thread's own.
        double recordedSeconds = 0.0;
        double syncBeat = 0.0;
        juce::int64 recordSamples = 0;
        juce::int64 playSamples = 0;
        juce::int64 syncAnchor = 0;
        int recordIndex = 0;
        int playStartOffset = 0;
        float armX = 0.0f, armY = 0.0f;
        float playStartX = 0.0f, playStartY = 0.0f;
        bool wasArmed = false;

    private:
        void clear();
        void startTake (float x, float y) noexcept;
        void startPlayback (float x, float y) noexcept;
        bool finishTake (double tempo, float x, float y) noexcept;
        void playBack (const Span& span, double rate, float* x, float* y) noexcept;
        Point pointAt (double seconds) const noexcept;

        JUCE_DECLARE_NON_COPYABLE (JoystickRecorder)
    };
}
