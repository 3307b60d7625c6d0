#pragma once

#include <cstdint>

namespace dv
{
    /**
        The multi-mode envelope generator: the four modulation envelopes of a
        voice and the shaped engine of every operator envelope. Six modes, a
        straight or exponential shape for the attack and, separately, for the
        decay and release, and a trapezoid that loops while the key is held.

        The owner writes the configuration fields (times in seconds, already
        synced and modulated) whenever it likes; the running stage, value and
        ramp stay as they are, so a changed time bends the present stage.
        One value per host sample, 0 to 1. Nothing here allocates.
    */
    class ModEnvelope
    {
    public:
        enum Mode : int32_t { ad = 0, asr, adsr, ahdsr, dadsr, trapezoid };
        enum Stage : int32_t { idle = 0, delayStage, attackStage, holdStage, decayStage, sustainStage, releaseStage, offStage };

        // Configuration.
        int32_t mode = adsr;
        float delay = 0.0f, attack = 0.01f, hold = 0.0f, decay = 0.1f;
        float sustain = 1.0f;
        float release = 0.1f, off = 0.0f;
        float curve = 0.0f;         // decay and release: 0 straight, above 0 exponential
        float attackCurve = 0.0f;   // below 0 slow start, 0 straight, above 0 fast start
        bool loop = true;
        double sampleRate = 44100.0;

        // Running state (read by the display feed and the voice).
        Stage stage = idle;
        float value = 0.0f;
        float releaseStep = 0.0f;
        int32_t countdown = 0;
        bool gateHeld = false;
        bool curved = false;
        bool inverted = false;
        float rampStart = 0.0f;
        // The running product and its factor are kept in double: in float the
        // product drifts by up to n ulps and a long ramp would end early or late.
        double rampProduct = 1.0;
        float rampEnd = 0.0f;
        double rampFactor = 1.0;
        int32_t rampRemaining = 0;

        /** Starts the envelope from its present value. */
        void noteOn() noexcept;

        /** Releases the envelope (an AD envelope runs on to its end). */
        void noteOff() noexcept;

        /** Advances one sample and returns the new value. */
        float next() noexcept;

        /** Advances n samples, writing each value; returns how many of them the
            envelope ended still running (n unless it went idle). Idle and
            sustain hold their value without a step per sample. */
        int render (float* out, int n) noexcept;

        /** Prepares the ramp of a stage of the given time from the present value. */
        void startCurve (Stage rampStage, float seconds) noexcept;

        /** Forces the envelope idle at 0, as when its voice stops. */
        void reset() noexcept;

        /** Samples in a stage of the given time: at least one. */
        int32_t stageSamples (float seconds) const noexcept;

        /** Beats of a tempo division choice (quarter note = 1); the index is clamped. */
        static double divisionBeats (int index) noexcept;

        /** A stage time in seconds: the free time, or the division at the tempo
            when synced, times 2^(4 m) for a stage modulation m. */
        static double stageTime (double freeSeconds, int division, bool synced, double bpm, double modulation) noexcept;

    private:
        float decayTarget() const noexcept;
        void endDecay() noexcept;
        void enterAttack() noexcept;
    };
}
