#pragma once

namespace ui
{
    /**
        What an envelope display draws: stages left to right, where the release
        part begins, an optional loop, and the levels and bends of the ramps. The
        owner builds it from parameter values; the display only compares, lays out
        and draws it.
    */
    struct EnvelopeShape
    {
        /** One stage of the envelope. Copied by value. */
        struct Stage
        {
            enum Kind : int
            {
                ramp = 0,       // to `level` over `time`
                hold = 1,       // the level it starts at, for `time`
                sustain = 2     // held while the key is down, untimed
            };

            int kind = ramp;
            /** Short label under the stage, and a second line under it; empty = none. */
            juce::String name, text;
            /** Seconds, for ramps and timed flat stages. */
            float time = 0.0f;
            /** 0 to 1: where a ramp ends. */
            float level = 0.0f;
            /** Moved by the handle at the stage's end (not owned, may be null). */
            juce::RangedAudioParameter* timeParameter = nullptr;
            /** Moved by the handle in the middle of a sustain. */
            juce::RangedAudioParameter* levelParameter = nullptr;
            /** The ramp's own signed bend; when absent the shape's curvature applies. */
            std::optional<float> curve;
            /** Moved by the diamond handle in the middle of the stage. */
            juce::RangedAudioParameter* curveParameter = nullptr;

            bool operator== (const Stage&) const;
            bool operator!= (const Stage& other) const   { return ! operator== (other); }
        };

        std::vector<Stage> stages;
        /** First stage that runs after the key is released; -1: all stages are held. */
        int releaseIndex = -1;
        /** First stage of a loop repeating to the end of the held part; -1: none. */
        int loopStart = -1;
        /** The level the first stage starts at. */
        float startLevel = 0.0f;
        /** Bend of the ramps without their own curve; 0 or less is straight. */
        float curvature = 0.0f;
        /** The release begins at level 1, not where the held part ended. */
        bool releaseFromFull = false;

        bool operator== (const EnvelopeShape&) const;
        bool operator!= (const EnvelopeShape& other) const   { return ! operator== (other); }
    };

    /** Where the note shown stands on its envelope. */
    struct EnvelopePlayhead
    {
        /** Seconds since the note-on. */
        double sinceNoteOn = 0.0;
        /** Seconds since the note-off; negative while the key is held. */
        double sinceNoteOff = -1.0;
        /** The envelope's current output, 0 to 1. */
        float level = 0.0f;
    };
}
