#include "EnvelopeShapes.h"
#include "../engine/ModEnvelope.h"
#include "../processor/ParameterLayout.h"
#include "../processor/Readouts.h"

namespace EnvelopeShapes
{
namespace
{
    using Stage = ui::EnvelopeShape::Stage;

    constexpr int ramp = 0, hold = 1, sustain = 2;

    /** One envelope's parameters: "op3" + field, "env2" + field. */
    struct Reader
    {
        const juce::AudioProcessorValueTreeState& parameters;
        juce::String prefix;
        double bpm;
        bool synced = false;

        float value (const char* field) const
        {
            const auto* raw = parameters.getRawParameterValue (prefix + field);
            return raw != nullptr ? raw->load() : 0.0f;
        }

        juce::RangedAudioParameter* parameter (const char* field) const
        {
            return parameters.getParameter (prefix + field);
        }

        /** A stage of a kind and level, timed by the field and its division twin. */
        Stage timed (int kind, const char* name, const char* field, float level) const
        {
            const auto time = timing (parameters, prefix + field, prefix + field + "Div", synced, bpm);

            Stage s;
            s.kind = kind;
            s.name = name;
            s.text = time.text;
            s.time = time.seconds;
            s.timeParameter = time.parameter;
            s.level = level;
            return s;
        }

        Stage attack() const
        {
            auto s = timed (ramp, "A", "attack", 1.0f);
            s.curve = value ("attackCurve");
            s.curveParameter = parameter ("attackCurve");
            return s;
        }

        Stage sustainAt (float level, juce::RangedAudioParameter* levelParameter) const
        {
            Stage s;
            s.kind = sustain;
            s.name = "S";
            s.level = level;
            s.levelParameter = levelParameter;
            return s;
        }

        /** A looping trapezoid leaves its loop at note-off falling at the speed of
            its decay, so its release shows the decay's time with no handle of its own. */
        Stage trapezoidRelease() const
        {
            auto s = timed (ramp, "R", "decay", 0.0f);
            s.timeParameter = nullptr;
            return s;
        }

        /** The shape every builder starts from. */
        ui::EnvelopeShape start (const char* syncField, const char* curveField)
        {
            synced = value (syncField) > 0.5f;

            ui::EnvelopeShape shape;
            shape.releaseIndex = -1;
            shape.loopStart = -1;
            shape.startLevel = 0.0f;
            shape.releaseFromFull = false;
            shape.curvature = value (curveField);
            return shape;
        }
    };

    void makeTrapezoid (ui::EnvelopeShape& shape, const Reader& r, float floor)
    {
        shape.stages = { r.attack(),
                         r.timed (hold, "ON", "hold", 1.0f),
                         r.timed (ramp, "D", "decay", floor),
                         r.timed (hold, "OFF", "off", floor),
                         r.trapezoidRelease() };
        shape.releaseIndex = 4;
        shape.loopStart = 0;
        shape.releaseFromFull = true;
    }
}

juce::String divisionText (int index)
{
    static const auto names = getEnvelopeDivisionNames();
    return juce::isPositiveAndBelow (index, names.size()) ? names[index] : juce::String();
}

double divisionBeats (int index)
{
    return dv::ModEnvelope::divisionBeats (index);
}

Timing timing (const juce::AudioProcessorValueTreeState& parameters, const juce::String& secondsID,
               const juce::String& divisionID, bool synced, double bpm)
{
    Timing t;

    if (synced)
    {
        const auto* raw = parameters.getRawParameterValue (divisionID);
        // Truncated toward zero; held within a step of the table, so the cast is safe.
        const auto index = (int) juce::jlimit (-1.0, 20.0, raw != nullptr ? (double) raw->load() : 0.0);
        t.seconds = (float) (divisionBeats (index) * 60.0 / std::max (bpm, 1.0));
        t.text = divisionText (index);
        t.parameter = parameters.getParameter (divisionID);
        return t;
    }

    const auto* raw = parameters.getRawParameterValue (secondsID);
    t.seconds = raw != nullptr ? raw->load() : 0.0f;
    // The knobs' own readout: rounded before the unit is chosen, so 0.9996 s reads "1.00 s".
    t.text = dv::params::timeText (t.seconds, 0);
    t.parameter = parameters.getParameter (secondsID);
    return t;
}

ui::EnvelopeShape operatorEnvelope (const juce::AudioProcessorValueTreeState& parameters, int index, double bpm)
{
    Reader r { parameters, "op" + juce::String (index + 1), bpm };
    auto shape = r.start ("envSync", "envCurve");

    // The amount scales the decay target, sustain and floor towards full level:
    // at 0 the envelope holds the note at 1 between its attack and its release.
    const auto amount = r.value ("envAmount");
    const auto scaled = [amount] (float level) { return (1.0f - amount) + amount * level; };

    if (r.value ("envMode") > 0.5f)
    {
        makeTrapezoid (shape, r, scaled (0.0f));
        return shape;
    }

    const auto level = scaled (r.value ("sustain"));
    shape.stages = { r.attack(),
                     r.timed (ramp, "D", "decay", level),
                     r.sustainAt (level, r.parameter ("sustain")),
                     r.timed (ramp, "R", "release", 0.0f) };
    shape.releaseIndex = 3;
    return shape;
}

ui::EnvelopeShape modEnvelope (const juce::AudioProcessorValueTreeState& parameters, int index, double bpm)
{
    Reader r { parameters, "env" + juce::String (index + 1), bpm };
    auto shape = r.start ("sync", "curve");

    // A modulation envelope's depth lives in the matrix: levels are not scaled.
    const auto s = r.value ("sustain");
    const auto decayToSustain = [&] { return r.timed (ramp, "D", "decay", s); };
    const auto held = [&] { return r.sustainAt (s, r.parameter ("sustain")); };
    const auto release = [&] { return r.timed (ramp, "R", "release", 0.0f); };

    switch ((int) juce::jlimit (-1.0f, 6.0f, r.value ("mode")))
    {
        case 0:     // AD: runs through once, whatever the key does
            shape.stages = { r.attack(), r.timed (ramp, "D", "decay", 0.0f) };
            break;

        case 1:     // ASR
            shape.stages = { r.attack(), r.sustainAt (1.0f, nullptr), release() };
            shape.releaseIndex = 2;
            break;

        case 2:     // ADSR
            shape.stages = { r.attack(), decayToSustain(), held(), release() };
            shape.releaseIndex = 3;
            break;

        case 3:     // AHDSR
            shape.stages = { r.attack(), r.timed (hold, "H", "hold", 1.0f), decayToSustain(), held(), release() };
            shape.releaseIndex = 4;
            break;

        case 4:     // DADSR
            shape.stages = { r.timed (hold, "DL", "delay", 0.0f), r.attack(), decayToSustain(), held(), release() };
            shape.releaseIndex = 4;
            break;

        case 5:
            makeTrapezoid (shape, r, 0.0f);
            break;

        default:
            break;
    }

    return shape;
}
}
