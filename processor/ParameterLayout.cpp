/*
 * Builds the processor's whole parameter list in a fixed order: globals, the oversampling choice,
 * seven operators, four global LFOs, four modulation envelopes, three envelope followers, then one
 * depth per allowed source-destination pair. Identifiers come from a prefix, a number and a field
 * name, such as "op3ratio" or "lfo2rate". Names follow the same pattern, such as "Op 3 Ratio".
 * Small helpers supply the ranges and the choice lists, and the readout functions come from
 * Readouts.h. The list is handed to the layout in the order it was built.
 */
#include "KovraProcessor.h"
#include "ParameterBuilder.h"
#include "ParameterLayout.h"
#include "Readouts.h"
#include "../engine/ModulationTables.h"

namespace
{
    /** What differs between the operators' defaults. */
    struct OperatorDefaults
    {
        // Only these six values vary between operators; every other operator default is the same
        // for all seven.
        float ratio, level, attack, decay, sustain, release;
    };

    // Row n - 1 holds operator n's values; for example, operator 3 starts at ratio 3 and level
    // 0.12, and operator 7 has zero sustain.
    constexpr OperatorDefaults operatorDefaults[7] {
        { 1.0f, 1.0f,  0.005f, 1.5f, 0.5f, 0.5f },
        { 1.0f, 0.25f, 0.005f, 0.8f, 0.3f, 0.5f },
        { 3.0f, 0.12f, 0.005f, 0.5f, 0.2f, 0.4f },
        { 1.0f, 0.05f, 0.005f, 0.5f, 0.2f, 0.4f },
        { 2.0f, 0.6f,  0.005f, 1.0f, 0.4f, 0.5f },
        { 2.0f, 0.2f,  0.005f, 0.6f, 0.2f, 0.4f },
        { 7.0f, 0.05f, 0.005f, 0.3f, 0.0f, 0.3f },
    };

    // A continuous, unskewed range whose normalised position maps straight onto start to end.
    juce::NormalisableRange<float> linear (float start, float end)
    {
        return { start, end };
    }

    juce::NormalisableRange<float> skewed (float start, float end, float skew)
    {
        // Interval 0 keeps the range continuous. A skew below 1 gives more of the normalised
        // travel to the low end. With (0.001, 5, 0.3), normalised 0.5 maps to 0.001 + 4.999 ×
        // 0.5^(1/0.3), which is about 0.497.
        return { start, end, 0.0f, skew };
    }

    void addBool (dv::params::ParameterList& list, const juce::String& id, const juce::String& name)
    {
        // Every switch added here starts off.
        list.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, false));
    }
}

juce::StringArray getBendRangeNames()
{
    juce::StringArray names;
    // Eight entries, each the number after a plus-minus sign; index 1 (±2) is the default used for
    // "bendRange".
    for (auto* n : { "1", "2", "3", "4", "5", "7", "12", "24" })
        names.add (dv::compat::utf8 (u8"\u00b1") + n);
    return names;
}

juce::StringArray getMpeBendRangeNames()
{
    juce::StringArray names;
    // Four entries; index 2 (±48) is the default used for "mpeBendRange".
    for (auto* n : { "12", "24", "48", "96" })
        names.add (dv::compat::utf8 (u8"\u00b1") + n);
    return names;
}

juce::StringArray getEnvelopeDivisionNames()
{
    // Index 1 is "1/32", 6 is "1/8" and 9 is "1/4". These indices are the defaults passed below
    // for attack, release and decay, so reordering the list changes those defaults.
    return { "0", "1/32", "1/16 T", "1/16", "1/16 D", "1/8 T", "1/8", "1/8 D", "1/4 T", "1/4",
             "1/4 D", "1/2 T", "1/2", "1/2 D", "1 bar", "2 bars", "4 bars", "8 bars", "16 bars", "32 bars" };
}

juce::StringArray getLfoDivisionNames()
{
    // Index 9 is "1/4", the LFO default. Within each note value the order here is plain, dotted,
    // triplet, while the envelope list uses triplet, plain, dotted, so an index does not mean the
    // same thing in both lists.
    return { "32 bars", "16 bars", "8 bars", "4 bars", "2 bars", "1 bar", "1/2", "1/2 D", "1/2 T",
             "1/4", "1/4 D", "1/4 T", "1/8", "1/8 D", "1/8 T", "1/16", "1/16 D", "1/16 T", "1/32" };
}

juce::NormalisableRange<float> logRange (float start, float end)
{
    // Both ends must be positive for the power and logarithm below to be defined.
    return { start, end,
             [] (float rangeStart, float rangeEnd, float normalised)
             {
                 // Normalised to plain: start × (end / start)^n. With (1, 10000), 0.5 gives 100
                 // and 0.75 gives 1000. With (20, 20000), the middle is about 632.
                 return rangeStart * std::pow (rangeEnd / rangeStart, normalised);
             },
             [] (float rangeStart, float rangeEnd, float plain)
             {
                 // Plain to normalised, the inverse of the above. For example, 440 in (1, 10000)
                 // gives log(440) / log(10000), about 0.661.
                 return std::log (plain / rangeStart) / std::log (rangeEnd / rangeStart);
             } };
}

juce::AudioProcessorValueTreeState::ParameterLayout KovraProcessor::createParameterLayout()
{
    using namespace dv::params;

    ParameterList list;
    // Reserved up front so the many push_backs below do not reallocate the vector.
    list.reserve (2666);

    // Shared by the operator LFOs and the global LFOs, so both use the same index for each shape.
    const juce::StringArray shapes { "Sine", "Triangle", "Saw Up", "Saw Down", "Square", "S&H" };
    const juce::StringArray freeSync { "Free", "Sync" };
    const auto envelopeDivisions = getEnvelopeDivisionNames();
    const auto lfoDivisions = getLfoDivisionNames();

    // Globals, with the macros after the joystick.
    addChoice (list, "algorithm", "Algorithm", getAlgorithmNames(), 1);
    // This is operator 7's feedback: the operator loop below gives only operators 1 to 6 a
    // feedback parameter of their own.
    addFloat (list, "feedback", "Feedback (Op 7)", linear (0.0f, 1.0f), 0.0f, plainText);
    // Gain is shown in decibels from -48 to 0, starting at -12.
    addFloat (list, "gain", "Gain", linear (-48.0f, 0.0f), -12.0f, decibelText);
    addFloat (list, "joyX", "Joystick X", linear (-1.0f, 1.0f), 0.0f, plainText);
    addFloat (list, "joyY", "Joystick Y", linear (-1.0f, 1.0f), 0.0f, plainText);

    // Identifiers run "macro1" to "macro4".
    for (int n = 1; n <= 4; ++n)
        addFloat (list, "macro" + juce::String (n), "Macro " + juce::String (n), linear (0.0f, 1.0f), 0.0f, percentText);

    // The range reaches 2 and the readout is a percentage, so the default of 1 sits at the middle
    // of the range.
    addFloat (list, "fmDepth", "FM Depth", linear (0.0f, 2.0f), 1.0f, percentText);
    addFloat (list, "spread", "Spread", linear (0.0f, 1.0f), 0.0f, percentText);
    addBool (list, "vibOn", "Vibrato On");
    addBool (list, "vibWheel", "Vibrato Mod Wheel");
    addFloat (list, "vibRate", "Vibrato Rate", linear (3.0f, 9.0f), 5.5f, rateText);
    // Index 1 of the bend range names, the ±2 entry.
    addChoice (list, "bendRange", "Pitch Bend Range", getBendRangeNames(), 1);
    addBool (list, "mpe", "MPE");
    addChoice (list, "mpeBendRange", "MPE Note Bend Range", getMpeBendRangeNames(), 2);
    addFloat (list, "vibDepth", "Vibrato Depth", skewed (0.0f, 100.0f, 0.6f), 25.0f, centsText);
    addFloat (list, "vibFade", "Vibrato Fade", skewed (0.0f, 2.0f, 0.6f), 0.4f, timeText);
    addChoice (list, "voiceMode", "Voice Mode", { "Poly", "Mono", "Legato" }, 0);
    addFloat (list, "glide", "Glide", skewed (0.0f, 2.0f, 0.4f), 0.0f, timeText);
    // The entry at index i reads i + 1, so the default index 0 shows "1".
    addChoice (list, "unison", "Unison Voices", { "1", "2", "3", "4", "5", "6", "7", "8" }, 0);
    addFloat (list, "unisonDetune", "Unison Detune", linear (0.0f, 100.0f), 15.0f, centsText);
    addFloat (list, "unisonWidth", "Unison Width", linear (0.0f, 1.0f), 0.5f, percentText);

    // Hosts must not automate the oversampling factor: changing it reallocates.
    list.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "quality", 1 }, "Oversampling",
                                                                  juce::StringArray { "1x", "2x", "4x" }, 1,
                                                                  juce::AudioParameterChoiceAttributes().withAutomatable (false)));

    // Operators; operator 7 has no sync and its feedback is the global one.
    const auto waves = dv::wavetable::getWavetableNames();

    // Operator 7 gets two fewer parameters than the others because it has no "sync" and no
    // "feedback" of its own.
    for (int n = 1; n <= 7; ++n)
    {
        const auto& d = operatorDefaults[n - 1];
        // For example, n = 2 and "wave" give "op2wave".
        const auto id = [n] (const char* field) { return "op" + juce::String (n) + field; };
        const auto name = [n] (const char* text) { return "Op " + juce::String (n) + " " + text; };

        addChoice (list, id ("wave"), name ("Wave"), waves, 0);
        addFloat (list, id ("position"), name ("Position"), linear (0.0f, 1.0f), 0.0f, plainText);
        if (n < 7)
            addChoice (list, id ("sync"), name ("Sync to Op ") + juce::String (n + 1), { "Off", "Hard", "Soft" }, 0);
        // Ratios run from 0.25 to 16, and the skew of 0.5 gives more travel to the low ratios.
        addFloat (list, id ("ratio"), name ("Ratio"), skewed (0.25f, 16.0f, 0.5f), d.ratio, plainText);
        addFloat (list, id ("level"), name ("Level"), skewed (0.0f, 1.0f, 0.5f), d.level, plainText);
        addFloat (list, id ("pan"), name ("Pan"), linear (-1.0f, 1.0f), 0.0f, panText);
        addFloat (list, id ("attack"), name ("Attack"), skewed (0.001f, 5.0f, 0.3f), d.attack, timeText);
        addFloat (list, id ("decay"), name ("Decay"), skewed (0.001f, 5.0f, 0.3f), d.decay, timeText);
        addFloat (list, id ("sustain"), name ("Sustain"), linear (0.0f, 1.0f), d.sustain, plainText);
        addFloat (list, id ("release"), name ("Release"), skewed (0.001f, 5.0f, 0.3f), d.release, timeText);
        addChoice (list, id ("envSync"), name ("Env Sync"), freeSync, 0);
        // The defaults are index 1 ("1/32") for attack, 9 ("1/4") for decay and 6 ("1/8") for
        // release.
        addChoice (list, id ("attackDiv"), name ("Attack (synced)"), envelopeDivisions, 1);
        addChoice (list, id ("decayDiv"), name ("Decay (synced)"), envelopeDivisions, 9);
        addChoice (list, id ("releaseDiv"), name ("Release (synced)"), envelopeDivisions, 6);
        addChoice (list, id ("envMode"), name ("Env Mode"), { "ADSR", "Trapezoid" }, 0);
        addFloat (list, id ("envAmount"), name ("Env Amount"), linear (0.0f, 1.0f), 1.0f, percentText);
        // The identifiers "hold" and "off" carry the shown names "On" and "Off", so text searches
        // by name and by identifier find different words.
        addFloat (list, id ("hold"), name ("On"), skewed (0.0f, 5.0f, 0.3f), 0.2f, onTimeText);
        addFloat (list, id ("off"), name ("Off"), skewed (0.0f, 5.0f, 0.3f), 0.2f, offTimeText);
        addChoice (list, id ("holdDiv"), name ("On (synced)"), envelopeDivisions, 6);
        addChoice (list, id ("offDiv"), name ("Off (synced)"), envelopeDivisions, 6);
        addChoice (list, id ("fixed"), name ("Freq Mode"), { "Ratio", "Fixed" }, 0);
        // A logarithmic range from 1 to 10000 Hz; the default of 440 sits at about 0.661 of the
        // travel.
        addFloat (list, id ("freq"), name ("Fixed Freq"), logRange (1.0f, 10000.0f), 440.0f, frequencyText);
        addFloat (list, id ("fine"), name ("Fine"), linear (-100.0f, 100.0f), 0.0f, signedCentsText);
        // The same n < 7 test as for sync. Any code reading "opNfeedback" must not expect
        // "op7feedback".
        if (n < 7)
            addFloat (list, id ("feedback"), name ("Feedback"), linear (0.0f, 1.0f), 0.0f, plainText);
        addFloat (list, id ("envCurve"), name ("Env Curve"), linear (0.0f, 1.0f), 0.0f, percentText);
        addFloat (list, id ("attackCurve"), name ("Attack Curve"), linear (-1.0f, 1.0f), 0.0f, curveText);
        addFloat (list, id ("keyRate"), name ("Key Rate"), linear (0.0f, 1.0f), 0.0f, percentText);
        addFloat (list, id ("keyLevel"), name ("Key Level"), linear (-12.0f, 12.0f), 0.0f, slopeText);
        addChoice (list, id ("lfoShape"), name ("LFO Shape"), shapes, 0);
        // The target is chosen by index: 0 pitch, 1 level, 2 position, 3 pan.
        addChoice (list, id ("lfoTarget"), name ("LFO Target"), { "Pitch", "Level", "Position", "Pan" }, 0);
        addFloat (list, id ("lfoRate"), name ("LFO Rate"), skewed (0.01f, 30.0f, 0.3f), 5.0f, rateText);
        addChoice (list, id ("lfoSync"), name ("LFO Sync"), freeSync, 0);
        addChoice (list, id ("lfoDivision"), name ("LFO Division"), lfoDivisions, 9);
        addFloat (list, id ("lfoDepth"), name ("LFO Depth"), skewed (0.0f, 1.0f, 0.4f), 0.0f, plainText);
    }

    // Global LFOs.
    for (int n = 1; n <= 4; ++n)
    {
        // Identifiers run "lfo1shape" to "lfo4amount"; the "amount" parameter is shown as "Depth".
        const auto id = [n] (const char* field) { return "lfo" + juce::String (n) + field; };
        const auto name = [n] (const char* text) { return "LFO " + juce::String (n) + " " + text; };

        addChoice (list, id ("shape"), name ("Shape"), shapes, 0);
        addFloat (list, id ("rate"), name ("Rate"), skewed (0.01f, 30.0f, 0.3f), 1.0f, rateText);
        addChoice (list, id ("sync"), name ("Sync"), freeSync, 0);
        addChoice (list, id ("division"), name ("Division"), lfoDivisions, 9);
        addFloat (list, id ("amount"), name ("Depth"), linear (0.0f, 1.0f), 1.0f, plainText);
    }

    // Modulation envelopes.
    for (int n = 1; n <= 4; ++n)
    {
        const auto id = [n] (const char* field) { return "env" + juce::String (n) + field; };
        const auto name = [n] (const char* text) { return "Env " + juce::String (n) + " " + text; };

        // Default index 2 is "ADSR".
        addChoice (list, id ("mode"), name ("Mode"), { "AD", "ASR", "ADSR", "AHDSR", "DADSR", "Trapezoid" }, 2);
        addFloat (list, id ("delay"), name ("Delay"), skewed (0.0f, 5.0f, 0.3f), 0.0f, timeText);
        addFloat (list, id ("attack"), name ("Attack"), skewed (0.001f, 10.0f, 0.3f), 0.01f, timeText);
        addFloat (list, id ("hold"), name ("Hold"), skewed (0.0f, 5.0f, 0.3f), 0.0f, timeText);
        addFloat (list, id ("decay"), name ("Decay"), skewed (0.001f, 10.0f, 0.3f), 0.5f, timeText);
        addFloat (list, id ("sustain"), name ("Sustain"), linear (0.0f, 1.0f), 0.5f, plainText);
        addFloat (list, id ("release"), name ("Release"), skewed (0.001f, 10.0f, 0.3f), 0.5f, timeText);
        addFloat (list, id ("off"), name ("Off (trapezoid)"), skewed (0.0f, 5.0f, 0.3f), 0.25f, timeText);
        addFloat (list, id ("curve"), name ("Curve"), linear (0.0f, 1.0f), 0.0f, percentText);
        addFloat (list, id ("attackCurve"), name ("Attack Curve"), linear (-1.0f, 1.0f), 0.0f, curveText);
        addChoice (list, id ("sync"), name ("Sync"), freeSync, 0);
        addChoice (list, id ("delayDiv"), name ("Delay (synced)"), envelopeDivisions, 0);
        addChoice (list, id ("attackDiv"), name ("Attack (synced)"), envelopeDivisions, 1);
        addChoice (list, id ("holdDiv"), name ("Hold (synced)"), envelopeDivisions, 0);
        addChoice (list, id ("decayDiv"), name ("Decay (synced)"), envelopeDivisions, 9);
        addChoice (list, id ("releaseDiv"), name ("Release (synced)"), envelopeDivisions, 6);
        addChoice (list, id ("offDiv"), name ("Off (synced)"), envelopeDivisions, 6);
    }

    // Envelope followers; follower 1's identifiers carry no number.
    for (int n = 1; n <= 3; ++n)
    {
        // Each identifier is this prefix followed by a capitalised field, such as prefix +
        // "Source".
        const auto prefix = EnvelopeFollower::idPrefix (n - 1);
        const auto id = [&prefix] (const char* field) { return prefix + field; };
        const auto name = [n] (const char* text) { return "Follower " + juce::String (n) + " " + text; };

        addChoice (list, id ("Source"), name ("Source"),
                   { "In + Sidechain", "Input", "Sidechain", "Input L", "Input R", "Sidechain L", "Sidechain R" }, 0);
        addChoice (list, id ("Filter"), name ("Filter"), { "Off", "Low-pass", "High-pass", "Band-pass" }, 0);
        // Logarithmic from 20 Hz to 20 kHz, so the middle of the travel is about 632 Hz and the
        // 1000 Hz default sits a little above it.
        addFloat (list, id ("Freq"), name ("Filter Freq"), logRange (20.0f, 20000.0f), 1000.0f, frequencyText);
        addFloat (list, id ("Gain"), name ("Gain"), linear (-24.0f, 36.0f), 0.0f, decibelText);
        addFloat (list, id ("Attack"), name ("Attack"), skewed (0.0001f, 0.5f, 0.3f), 0.005f, shortTimeText);
        addFloat (list, id ("Release"), name ("Release"), skewed (0.005f, 5.0f, 0.3f), 0.15f, shortTimeText);
    }

    // Modulation depths, source by source. Envelopes and the per-note sources
    // cannot drive a global LFO's rate: the global LFOs run once for all voices.
    const Readout depthReadout = signedText;

    // The outer loop is over sources, so all of one source's depths sit next to each other in the
    // list.
    for (const auto& source : getModSources())
    {
        const auto k = source.kind;
        const auto noLfoRate = k == ModSource::modEnvelope || k == ModSource::velocity || k == ModSource::aftertouch
                            || k == ModSource::slide || k == ModSource::releaseVelocity;

        for (const auto& destination : getModDestinations())
        {
            // Skipped pairs get no parameter at all, so no "mod_" identifier exists for them and a
            // lookup by that identifier finds nothing.
            if (noLfoRate && destination.kind == ModDestination::lfoRate)
                continue;

            // Velocity to volume is the only pair that starts at full depth; every other depth
            // starts at 0.
            const auto defaultDepth = k == ModSource::velocity && destination.kind == ModDestination::volume ? 1.0f : 0.0f;
            // The identifier is "mod_", the source id, "_" and the destination id; the name is
            // "source > destination". Depths are signed, from -1 to 1.
            addFloat (list, "mod_" + source.id + "_" + destination.id, source.name + " > " + destination.name,
                      linear (-1.0f, 1.0f), defaultDepth, depthReadout);
        }
    }

    // The layout takes ownership of each parameter in list order, which is the order the host
    // sees.
    return { list.begin(), list.end() };
}
