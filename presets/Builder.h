#pragma once

#include <nesk_family/nesk_family_core.h>
#include "../engine/Lfo.h"
#include "../engine/ModEnvelope.h"

namespace factory
{
    /** A global LFO's waveform, stored as the index of its "shape" choice. */
    using Shape = Lfo::Shape;

    /** A modulation envelope's mode, stored as the index of its "mode" choice. */
    using Mode = dv::ModEnvelope::Mode;

    /** A built-in wavetable: its position in the catalogue, which is the value
        of an operator's "wave" choice. The sounds of the factory bank depend on
        this order. */
    enum Wave
    {
        basic = 0, pulse, bright, hollow, vowel, organ, sync, fold, skewSine, roundSaw,
        softTri, slopePulse, sagSquare, sharkFin, warmSine, chargeRamp, halfSine, rectSine,
        quarterPulse, altSine, camelSine, logSquare, pinchSine, chipMorph, steppedSaw,
        steppedSine, crushedSine, formantScan, digiVox, stepPulse, glassBits, dataScan,
        user, tonewheel888, drawbarSweep, divideDownMellow, divideDownBright, comboReed, comboFlute
    };

    /**
        Writes one factory preset: every call appends (parameter ID, plain value)
        pairs to the preset's values, in call order, and returns the builder so
        that the calls of a recipe chain. Nothing is ever read back or replaced;
        values are not checked against the parameter set (the store reports what
        a parameter cannot hold when the preset loads).
    */
    class Builder
    {
    public:
        explicit Builder (const juce::String& name);

        /** The algorithm, counted from 1 as it is shown. */
        Builder& algorithm (int number);
        Builder& gain (float decibels);
        /** An operator's ratio, level and envelope times. */
        Builder& op (int i, float ratio, float level, float attack, float decay, float sustain, float release);
        /** Level 0 for each listed operator. */
        Builder& mute (std::initializer_list<int> operators);
        Builder& pan (int i, float pan);
        Builder& wave (int i, Wave w, float position);
        /** Global LFO n's shape and rate, and its depth to an old-style target number. */
        Builder& lfo (int n, Shape shape, int target, float rate, float depth);
        /** Modulation envelope n's stages, and its depth to an old-style target number. */
        Builder& env (int n, Mode mode, int target, float depth, float delay, float attack,
                      float hold, float decay, float sustain, float release);
        /** A modulation depth between a source and a destination given by their IDs. */
        Builder& pin (const juce::String& source, const juce::String& destination, float depth);
        /** A modulation depth to an old-style target number; nothing when the
            source is unknown or the number chooses no destination. */
        Builder& route (const juce::String& source, int target, float depth);
        Builder& set (const juce::String& id, float value);

        /** The ID of an operator's field: "op", the number, the field. */
        static juce::String id (int i, const char* name);

        dv::presets::Preset preset;

    private:
        /** "lfo1", "env1": the number as one digit. */
        static juce::String numbered (const char* prefix, int n);
    };
}
