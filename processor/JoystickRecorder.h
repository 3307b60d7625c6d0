#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

namespace dv
{
    /** The joystick gesture: at most 12000 timed points, recorded and played
        back on the audio thread, drawn by the Perform page.
        Placeholder until recording and playback are built: only the storage
        exists, and nothing writes or reads it yet. */
    class JoystickRecorder
    {
    public:
        struct Point
        {
            float time = 0.0f, x = 0.0f, y = 0.0f;
        };

        static constexpr int maxPoints = 12000;
        static inline const juce::Identifier treeType { "JOYSTICK_MOTION" };

        JoystickRecorder() : points ((size_t) maxPoints) {}

        std::vector<Point> points;
        juce::SpinLock lock;
        std::atomic<int> pointCount { 0 };
        std::atomic<int> revision { 0 };
        std::atomic<int> playRequest { -1 };
        std::atomic<bool> recordArmed { false }, recording { false }, playing { false }, synced { false };
        std::atomic<float> length { 0.0f };
        std::atomic<float> beats { 1.0f };
        std::atomic<float> bpm { 120.0f };
        std::atomic<float> playX { 0.0f }, playY { 0.0f };
    };
}
