#pragma once

#include "WidgetTestSupport.h"

/*  Shapes, a bare display and a display over the first modulation envelope's
    parameters, shared by the envelope display tests. */
namespace envtest
{
    using Stage = ui::EnvelopeShape::Stage;
    inline Stage ramp (float time, float level, const char* name = "")
    {
        Stage s;
        s.kind = 0;
        s.time = time;
        s.level = level;
        s.name = name;
        return s;
    }

    inline Stage flat (float time)
    {
        Stage s;
        s.kind = 1;
        s.time = time;
        return s;
    }

    inline Stage sustain()
    {
        Stage s;
        s.kind = 2;
        return s;
    }

    /** Attack 0.01 s, decay 0.25 s to 0.6, sustain, release 0.5 s. */
    inline ui::EnvelopeShape adsr()
    {
        ui::EnvelopeShape shape;
        shape.stages = { ramp (0.01f, 1.0f), ramp (0.25f, 0.6f), sustain(), ramp (0.5f, 0.0f) };
        shape.releaseIndex = 3;
        return shape;
    }

    /** Stages of the same time each, the last one released, looping over all held ones. */
    inline ui::EnvelopeShape looped (int stages, float time)
    {
        ui::EnvelopeShape shape;
        for (int i = 0; i < stages; ++i)
            shape.stages.push_back (ramp (time, i % 2 == 0 ? 1.0f : 0.3f));
        shape.releaseIndex = stages - 1;
        shape.loopStart = 0;
        return shape;
    }

    /** The drawing order as text: the stage number, "r" for a repeat, "x" once released. */
    inline juce::String orderOf (const ui::EnvelopeDisplay& display)
    {
        juce::StringArray words;
        for (const auto& s : display.segments)
            words.add (juce::String (s.stage) + (s.repeat ? "r" : "") + (s.released ? "x" : ""));
        return words.joinIntoString (" ");
    }

    /** A display showing whatever shape and playhead the test puts in it. */
    struct Display
    {
        explicit Display (ui::EnvelopeShape s, int w = 210, int h = 68)
            : shape (std::move (s))
        {
            display.setSize (w, h);
            display.shapeSource = [this] { return shape; };
            display.playheadSource = [this] { return head; };
            display.update();
        }

        /** Where the playhead stands after one poll. */
        juce::Point<float> headAt (double sinceNoteOn, double sinceNoteOff = -1.0, float level = 0.0f)
        {
            head = ui::EnvelopePlayhead { sinceNoteOn, sinceNoteOff, level };
            display.trailCount = 0;
            display.update();
            return display.trail[0];
        }

        ui::EnvelopeShape shape;
        std::optional<ui::EnvelopePlayhead> head;
        ui::EnvelopeDisplay display;
    };

    /** An envelope of the first modulation envelope's parameters, as an owner builds it. */
    struct Bench
    {
        Bench()
        {
            display.setSize (210, 68);          // a plot 60 px high
            display.setEditable (true);
            display.shapeSource = [this] { return fromParameters(); };
            setPlain (attack, 0.1f);
            setPlain (decay, 0.1f);
            setPlain (release, 0.1f);
            setPlain (level, 0.25f);
            display.update();
        }

        ui::EnvelopeShape fromParameters() const
        {
            const auto plain = [] (const juce::RangedAudioParameter& p) { return p.convertFrom0to1 (p.getValue()); };

            if (ownerDropsStagesAbove.has_value() && decay.getValue() > *ownerDropsStagesAbove)
                return {};

            auto a = ramp (plain (attack), 1.0f, "A");
            a.text = attack.getCurrentValueAsText();
            a.timeParameter = &attack;
            a.curve = plain (bend);
            a.curveParameter = &bend;

            auto d = ramp (plain (decay), plain (level), "D");
            d.text = decay.getCurrentValueAsText();
            d.timeParameter = &decay;

            auto s = sustain();
            s.name = "S";
            s.text = level.getCurrentValueAsText();
            s.levelParameter = &level;

            auto r = ramp (plain (release), 0.0f, "R");
            r.text = release.getCurrentValueAsText();
            r.timeParameter = &release;

            ui::EnvelopeShape shape;
            shape.stages = { a, d, s, r };
            shape.releaseIndex = 3;
            return shape;
        }

        /** Sets a plain value without any gesture, forgets the log and shows the change. */
        void setPlain (juce::RangedAudioParameter& p, float plain)
        {
            p.setValueNotifyingHost (p.convertTo0to1 (plain));
            log.clear();
            display.update();
        }

        /** The handle that moves a parameter (the diamond, when asked for), or -1. */
        int handleFor (const juce::RangedAudioParameter& p, bool diamond = false) const
        {
            for (size_t i = 0; i < display.handles.size(); ++i)
                if (display.handles[i].parameter == &p && display.handles[i].diamond == diamond)
                    return (int) i;
            return -1;
        }

        juce::Point<float> positionOf (const juce::RangedAudioParameter& p, bool diamond = false) const
        {
            const auto i = handleFor (p, diamond);
            EXPECT_GE (i, 0) << p.paramID;
            return i >= 0 ? display.handles[(size_t) i].position : juce::Point<float>();
        }

        uitest::TemporaryHome home;
        KovraProcessor processor;
        juce::RangedAudioParameter& attack { *processor.parameterTree.getParameter ("env1attack") };
        juce::RangedAudioParameter& decay { *processor.parameterTree.getParameter ("env1decay") };
        juce::RangedAudioParameter& level { *processor.parameterTree.getParameter ("env1sustain") };
        juce::RangedAudioParameter& release { *processor.parameterTree.getParameter ("env1release") };
        juce::RangedAudioParameter& bend { *processor.parameterTree.getParameter ("env1attackCurve") };
        uitest::GestureLog log { processor, { "env1attack", "env1decay", "env1sustain", "env1release", "env1attackCurve" } };
        std::optional<float> ownerDropsStagesAbove;
        ui::EnvelopeDisplay display;
    };
}
