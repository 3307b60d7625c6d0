/*
 * Holds a table of expected readout texts that tests share: each entry pairs a readout function
 * with a plain value and the exact text it must give, and some entries also name a parameter that
 * uses that readout. The table is built on the first call and then returned by reference, so
 * callers can walk it without copying. Many entries sit just either side of a rounding or unit
 * boundary, so a change to any readout's rounding will show up here.
 */
#pragma once

#include "processor/Readouts.h"

#include <vector>

/** A readout's text for one plain value. Where a parameter is named, it is one
    that shows this readout and can hold the value, so it must show the same text. */
struct ReadoutCase
{
    /* A plain function pointer, so only functions and capture-free lambdas fit; it has the same
       signature as ReadoutFn in the reader tests. */
    juce::String (*readout) (float, int);
    float value;
    const char* text;
    /* Null when no parameter is named; the entry then checks the readout function alone. */
    const char* parameter = nullptr;
};

inline const std::vector<ReadoutCase>& readoutCases()
{
    using namespace dv::params;
    /* A function-local static, built once on the first call. Since C++11 that first initialisation
       is thread-safe. Boundaries follow the rounded text rather than the raw value: timeText gives
       "999 ms" for 0.99949 but "1.00 s" for 0.9995, and frequencyText gives "999 Hz" for 999.4 but
       "1.00 kHz" for 999.6. Small values either side of zero (±0.004 for panText) must still show
       "C". */
    static const std::vector<ReadoutCase> cases {
        { plainText, 0.5f, "0.50", "feedback" },              { plainText, -1.0f, "-1.00" },               { plainText, -0.001f, "0.00" },
        { decibelText, -12.0f, "-12.0 dB", "gain" },          { decibelText, 36.0f, "36.0 dB", "followerGain" },   { decibelText, -0.04f, "0.0 dB" },
        { timeText, 0.25f, "250 ms", "op1attack" },           { timeText, 1.5f, "1.50 s", "env1release" }, { timeText, 0.0005f, "0 ms" },
        { timeText, 0.9995f, "1.00 s" },                      { timeText, 1.0f, "1.00 s" },                { timeText, 0.99949f, "999 ms" },
        { rateText, 0.25f, "0.25 Hz", "lfo1rate" },           { rateText, 5.5f, "5.5 Hz", "vibRate" },     { rateText, 1.0f, "1.0 Hz" },
        { rateText, 0.996f, "1.0 Hz" },                       { rateText, 0.994f, "0.99 Hz" },
        { percentText, 0.5f, "50%", "macro2" },               { percentText, 0.125f, "12%" },              { percentText, 2.0f, "200%" },
        { panText, -0.35f, "L35", "op1pan" },                 { panText, 1.0f, "R100", "op2pan" },         { panText, 0.0f, "C", "op3pan" },
        { panText, 0.004f, "C" },                             { panText, -0.004f, "C" },
        { centsText, 15.0f, "15 ct", "vibDepth" },            { centsText, 0.4f, "0 ct" },
        { frequencyText, 5.5f, "5.50 Hz", "op1freq" },        { frequencyText, 440.0f, "440 Hz", "op1freq" },
        { frequencyText, 1500.0f, "1.50 kHz", "followerFreq" },
        { frequencyText, 12000.0f, "12.0 kHz", "follower2Freq" },
        { frequencyText, 999.6f, "1.00 kHz" },                { frequencyText, 9999.9f, "10.0 kHz" },      { frequencyText, 10000.0f, "10.0 kHz" },
        { frequencyText, 9.996f, "10 Hz" },                   { frequencyText, 999.4f, "999 Hz" },
        { signedCentsText, 7.0f, "+7 ct", "op1fine" },        { signedCentsText, 0.0f, "0 ct" },
        { signedCentsText, -7.0f, "-7 ct", "op1fine" },       { signedCentsText, 0.4f, "0 ct" },
        { slopeText, 1.5f, "+1.5 dB/oct", "op1keyLevel" },    { slopeText, 0.0f, "0.0 dB/oct" },
        { slopeText, -3.0f, "-3.0 dB/oct", "op1keyLevel" },   { slopeText, 0.05f, "0.1 dB/oct" },          { slopeText, 0.06f, "+0.1 dB/oct" },
        { slopeText, -0.01f, "0.0 dB/oct" },
        { curveText, 0.0f, "Linear", "op1attackCurve" },      { curveText, -0.4f, "Exp 40%", "op1attackCurve" },
        { curveText, 0.25f, "Log 25%", "env2attackCurve" },   { curveText, 0.004f, "Linear" },
        { onTimeText, 0.25f, "On 250 ms", "op1hold" },        { offTimeText, 1.5f, "Off 1.50 s", "op1off" },
        { onTimeText, 0.9999f, "On 1.00 s" },                 { offTimeText, 0.9996f, "Off 1.00 s" },
        { shortTimeText, 0.0025f, "2.5 ms", "followerAttack" },
        { shortTimeText, 0.04f, "40 ms", "follower3Release" },
        { shortTimeText, 1.2f, "1.20 s", "followerRelease" }, { shortTimeText, 0.00999f, "10 ms" },        { shortTimeText, 0.01f, "10 ms" },
        { shortTimeText, 0.00994f, "9.9 ms" },                { shortTimeText, 0.9996f, "1.00 s" },
        { signedText, 0.5f, "+0.50", "mod_lfo1_pitch" },      { signedText, 0.0f, "0.00", "mod_joyx_volume" },
        { signedText, -0.25f, "-0.25", "mod_mac4_op7envreloff" },
        { signedText, -0.001f, "0.00" },                      { signedText, 0.004f, "0.00" },              { signedText, 0.006f, "+0.01" },
    };
    /* The reference points at the static, so it stays valid for the rest of the program. */
    return cases;
}
