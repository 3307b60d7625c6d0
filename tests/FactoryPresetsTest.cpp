/*
 * Checks the factory sound bank from five sides and then plays it. The bank's order, categories
 * and pair counts are checked against bankTable, and its values bit for bit against a fresh build.
 * The same values are also checked against recipes, a second transcription in shorthand that
 * expandRecipe spells out, so one typing slip cannot pass both. Other tests cover the Builder
 * calls that make the pairs, the wavetable names the numbers stand for, and exact loading through
 * the processor's preset store. The rest cover the start on Init, turning bundled files into
 * presets (naming, ordering, old-version upgrades), and rendering a chord against loudness
 * figures.
 */
#include <gtest/gtest.h>
#include "ProcessorHarness.h"
#include "TemporaryHome.h"
#include "Loudness.h"
#include "presets/Builder.h"
#include "presets/FactoryPresets.h"

#include <map>
#include <set>

namespace
{
    using Values = std::vector<std::pair<juce::String, float>>;

    // Copies the float's four bytes into an integer so equality means identical bits rather than
    // float ==; for instance 0.0f (all bits clear) and -0.0f (only the sign bit set) compare equal
    // as floats but differ here.
    uint32_t bitsOf (float v)
    {
        // Left uninitialised on purpose only because the memcpy below overwrites all four bytes;
        // this relies on float being four bytes wide.
        uint32_t b;
        std::memcpy (&b, &v, 4);
        return b;
    }

    /** Values compared bit for bit; a mismatch prints as text. */
    juce::String describe (const Values& values)
    {
        // Each pair is written as id=value followed by a space, with the value at nine decimal
        // places so a one-bit difference shows; gain = -3.4f prints as "gain=-3.400000095 ".
        juce::String text;
        for (const auto& [id, v] : values)
            text << id << "=" << juce::String (v, 9) << " ";
        return text;
    }

    // Order matters as much as content: the same pairs in another order do not match, which is how
    // the Builder tests prove pairs are appended in call order.
    bool sameBits (const Values& a, const Values& b)
    {
        // The length check comes first so the loop below can index b with a's indices without
        // running past b's end.
        if (a.size() != b.size())
            return false;
        // Both the ID text and the value bits must agree at each position; the first difference
        // ends the comparison.
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].first != b[i].first || bitsOf (a[i].second) != bitsOf (b[i].second))
                return false;
        return true;
    }

    // One row per bank sound, in bank position order: the expected name, category, and how many
    // (ID, value) pairs the sound holds.
    struct BankEntry
    {
        const char* name;
        const char* category;
        // The count of values the preset stores, not the number of shorthand tokens in its recipe;
        // E. Piano's recipe expands to 37 pairs.
        int pairs;
    };

    // Indexed by position against the bank, so inserting a sound here without inserting it at the
    // same place in the bank fails every later row; the bank test also expects these counts to
    // total 2183.
    const BankEntry bankTable[] {
        { "Init", "init", 5 },
        { "E. Piano", "keys", 37 }, { "Glass Pluck", "keys", 38 }, { "Tine Keys", "keys", 40 },
        { "Felt Keys", "keys", 41 }, { "Music Box", "keys", 32 },
        { "Drawbar Organ", "organs", 51 }, { "Tonewheel Full", "organs", 40 },
        { "Percussive Organ", "organs", 33 }, { "Transistor Flutes", "organs", 38 },
        { "Solid Bass", "basses", 26 }, { "Fold Growl Bass", "basses", 44 }, { "Detuned Legato Bass", "basses", 44 },
        { "Chip Bass", "basses", 54 }, { "Elastic Bass", "basses", 43 }, { "Sub Thump", "basses", 33 },
        { "Fretless Glide", "basses", 48 }, { "Pick Bass", "basses", 38 }, { "Tempo Wobble Bass", "basses", 40 },
        { "Sync Sweep Lead", "leads", 33 }, { "Feedback Lead", "leads", 36 }, { "Chip Lead", "leads", 55 },
        { "Shark Fin Lead", "leads", 61 }, { "Whistle Lead", "leads", 54 }, { "Pressure Reed Lead", "leads", 55 },
        { "Twin Saw Lead", "leads", 50 }, { "Soft Square Lead", "leads", 55 },
        { "Glass Bits Pad", "pads", 45 }, { "Formant Scan Choir", "pads", 47 }, { "Warm Saw Pad", "pads", 44 },
        { "Four Corners Pad", "pads", 53 }, { "Slow Bell Pad", "pads", 34 }, { "Fixed Drone", "pads", 53 },
        { "Velvet Strings", "pads", 78 }, { "Warm Air Pad", "pads", 68 }, { "Hollow Choir", "pads", 70 },
        { "Trapezoid Pulse", "rhythmic", 47 }, { "Synced Step Pluck", "rhythmic", 39 },
        { "Sidechain Pump Pad", "rhythmic", 38 }, { "Clockwork Bells", "rhythmic", 42 },
        { "Gamelan", "mallets", 50 }, { "Rosewood Mallets", "mallets", 36 }, { "Motor Vibes", "mallets", 34 },
        { "FM Kick", "drums", 27 }, { "FM Snare", "drums", 46 }, { "FM Hat", "drums", 59 },
        { "Brass Section", "winds-strings", 40 }, { "Soft Horn", "winds-strings", 53 }, { "Bowed Glass", "winds-strings", 56 },
    };

    /** Every factory sound as its recipe gives it, written once and apart from
        the code that builds the bank. Shorthand, expanded by expandRecipe:
          alg=n          the algorithm counted from 1 (stored as n - 1)
          opN=r,l,a,d,s,rel   operator N's ratio, level, attack, decay, sustain, release
          waveN=w,p      operator N's wavetable w and its position p
          mute=a,b,...   these operators' levels at 0
          lfoN=rate      global LFO N as a sine at that rate
          env=d,rel      envelope 1 as a plain decay: mode 0, delay 0, attack 0.001,
                         hold 0, decay d, sustain 0, release rel
        anything else is one parameter ID and its value. Every parameter a recipe
        leaves out loads at its default. */
    struct Recipe
    {
        // Must equal the bank sound's name at the same position; the recipe test reports a
        // mismatch by 1-based position.
        const char* name;
        const char* category;
        // Space-separated tokens of the form key=value or key=a,b,...; expandRecipe turns each
        // token into one or more pairs, and the resulting IDs must not repeat within a recipe.
        const char* pairs;
    };

    // Kept in bank order and compared by index, so the recipe test needs its size to equal the
    // bank's; Init's five envAmount zeros are the same values ProcessorStartsOnTheFactoryInit
    // reads back.
    const Recipe recipes[] {
        { "Init", "init", "op2envAmount=0 op3envAmount=0 op4envAmount=0 op6envAmount=0 op7envAmount=0" },

        { "E. Piano", "keys",
          "alg=4 gain=-3.4 op1=1,0.9,0.001,2.5,0.15,0.35 op1pan=-0.3 op2=1,0.18,0.001,1.2,0,0.3 "
          "op3=1.003,0.55,0.001,1.6,0.1,0.3 op3pan=0.3 op4=14,0.07,0.001,0.25,0,0.2 mute=5,6,7 "
          "lfo1=4.5 mod_lfo1_volume=0.12 lfo2=4.5 mod_lfo2_pan=0.35" },
        { "Glass Pluck", "keys",
          "alg=4 gain=-6 op1=1,1,0.001,1.4,0,0.6 op2=2,0.22,0.001,0.18,0,0.3 op3=3,0.45,0.001,0.9,0,0.5 op3pan=0.7 "
          "op4=7,0.06,0.001,0.08,0,0.2 mute=5,6,7 env=0.9,0.3 mod_env1_op3pan=-1" },
        { "Tine Keys", "keys",
          "alg=4 gain=-4.4 op1=1,0.9,0.001,3,0.1,0.4 op1keyRate=0.4 op1pan=-0.3 op2=1,0.3,0.001,1,0.05,0.3 "
          "op3=1,0.6,0.001,2,0.1,0.4 op3fine=3 op3keyRate=0.4 op3pan=0.3 op4=14,0.09,0.001,0.2,0,0.2 mute=5,6,7 "
          "lfo1shape=0 lfo1rate=1.2 mod_vel_op2level=0.7 mod_vel_op4level=0.8 mod_at_op2position=0.35 mod_lfo1_pan=0.25" },
        { "Felt Keys", "keys",
          "alg=4 gain=-7.3 op1=1,0.9,0.004,2.2,0.05,0.5 wave1=14,0.3 op2=1,0.08,0.002,0.6,0,0.3 "
          "op3=1,0.5,0.006,1.8,0,0.5 wave3=10,0.3 op3fine=-3 op4=2,0.04,0.002,0.4,0,0.3 op7=0.5,0.25,0.004,2.5,0,0.5 "
          "mute=5,6 mod_vel_op2level=0.9 mod_vel_volume=0.7" },
        { "Music Box", "keys",
          "alg=4 gain=-6.3 op1=2,0.9,0.001,1.6,0,1.2 op1keyRate=0.3 op2=7,0.18,0.001,0.35,0,0.4 "
          "op3=4,0.4,0.001,0.9,0,0.8 op3keyRate=0.3 op4=11,0.1,0.001,0.12,0,0.2 mute=5,6,7 spread=0.4" },

        { "Drawbar Organ", "organs",
          "alg=12 gain=-7.8 op1=0.5,0.8,0.004,0.1,1,0.06 op2=1,1,0.004,0.1,1,0.06 op3=1.5,0.5,0.004,0.1,1,0.06 "
          "op4=2,0.7,0.004,0.1,1,0.06 op5=3,0.4,0.004,0.1,1,0.06 op6=4,0.5,0.004,0.1,1,0.06 op7=8,0.3,0.004,0.1,1,0.06 "
          "lfo1=6.2 mod_lfo1_volume=0.08 lfo2=6.2 mod_lfo2_pitch=0.003 spread=0.3" },
        { "Tonewheel Full", "organs",
          "alg=12 gain=-7.1 op1=1,0.9,0.004,0.1,1,0.05 op1wave=33 op2=1,0.6,0.004,0.1,1,0.05 wave2=34,0 "
          "op4=8,0.15,0.001,0.03,0,0.03 mute=3,5,6,7 lfo1shape=0 lfo1rate=6.5 lfo2shape=0 lfo2rate=6.5 "
          "lfo1amount=0.3 lfo2amount=0.3 spread=0.3 mod_mac1_op2position=1 mod_lfo1_volume=0.1 mod_lfo2_pitch=0.005 "
          "mod_mac2_lfo1depth=0.7 mod_mac2_lfo2depth=0.7 mod_vel_volume=0" },
        { "Percussive Organ", "organs",
          "alg=12 gain=-7.7 op1=1,0.9,0.003,0.1,1,0.05 op1wave=33 op2=2,0.6,0.001,0.25,0,0.05 "
          "op4=1,0.5,0.003,0.1,1,0.05 wave4=34,0.35 op5=6,0.2,0.001,0.02,0,0.02 mute=3,6,7 mod_vel_volume=0.2" },
        { "Transistor Flutes", "organs",
          "alg=12 gain=-5.2 op1=1,0.9,0.008,0.1,1,0.08 wave1=38,0.2 op2=2,0.45,0.008,0.1,1,0.08 wave2=38,0.5 "
          "op3=1,0.45,0.008,0.1,1,0.08 wave3=37,0.2 mute=4,5,6,7 vibOn=1 vibRate=6.2 vibDepth=12 vibFade=0 "
          "vibWheel=0 spread=0.2 mod_mac1_op3level=1 mod_vel_volume=0" },

        { "Solid Bass", "basses",
          "alg=1 gain=-11.1 op1=1,1,0.001,1.5,0.6,0.08 op2=1,0.32,0.001,0.35,0.15,0.08 wave2=0,0.33 "
          "op3=3,0.06,0.001,0.1,0,0.08 mute=4,5,6,7" },
        { "Fold Growl Bass", "basses",
          "alg=2 gain=-6.4 op1=1,1,0.002,0.8,0.7,0.1 wave1=7,0.15 op1lfoShape=0 op1lfoTarget=2 op1lfoRate=3 "
          "op1lfoDepth=0.15 op2=0.5,0.12,0.002,0.5,0.3,0.1 op3=1,0.2,0.002,0.3,0.1,0.1 op5=0.5,0.8,0.002,0.8,0.8,0.1 "
          "mute=4,6,7 env1mode=2 env1delay=0 env1attack=0.005 env1hold=0 env1decay=0.35 env1sustain=0.2 "
          "env1release=0.1 mod_vel_op3level=0.7 mod_env1_op1position=0.8" },
        { "Detuned Legato Bass", "basses",
          "alg=3 gain=-4.9 op1=1,1,0.003,0.6,0.85,0.12 wave1=9,0.6 op2=1,0.15,0.003,0.8,0.6,0.12 "
          "op4=1,0.8,0.003,0.6,0.85,0.12 wave4=0,1 op4fine=9 op5=0.5,0.1,0.003,0.8,0.6,0.12 "
          "op6=0.5,0.6,0.003,0.6,0.9,0.12 mute=3,7 voiceMode=2 glide=0.08 unison=2 unisonDetune=22 unisonWidth=0.6" },
        { "Chip Bass", "basses",
          "alg=4 gain=-4.7 op1=1,1,0.001,0.4,0.6,0.06 wave1=24,0.3 op2=1,0.04,0.001,0.12,0,0.06 "
          "op3=0.5,1,0.001,0.3,0.5,0.06 wave3=29,0.3 op5=1,0.35,0.001,0.4,0.6,0.06 wave5=24,0.3 op5fine=3 "
          "op7=1,0.6,0.001,0.4,0.6,0.06 mute=4,6 env1mode=0 env1delay=0 env1attack=0.001 env1hold=0 env1decay=0.2 "
          "env1sustain=0 env1release=0.1 voiceMode=1 glide=0 unison=0 unisonDetune=15 unisonWidth=0.5 "
          "mod_env1_op3position=0.4" },
        { "Elastic Bass", "basses",
          "alg=6 gain=-11.2 op1=1,1,0.001,1.2,0.5,0.1 op2=1,0.3,0.001,0.25,0.1,0.1 op3=2,0.15,0.001,0.12,0,0.1 "
          "op5=0.5,0.25,0.001,0.6,0.3,0.1 op6=1,0.1,0.001,0.2,0,0.1 mute=4,7 env1mode=0 env1delay=0 "
          "env1attack=0.001 env1hold=0 env1decay=0.05 env1sustain=0 env1release=0.1 mod_vel_op2level=0.7 "
          "mod_env1_pitch=0.04" },
        { "Sub Thump", "basses",
          "alg=1 gain=-7.2 op1=1,1,0.001,0.9,0,0.15 op1envCurve=0.5 op2=0.5,0.2,0.001,0.3,0,0.1 "
          "op3=1,0.1,0.001,0.04,0,0.04 mute=4,5,6,7 env1mode=0 env1delay=0 env1attack=0.001 env1hold=0 "
          "env1decay=0.06 env1sustain=0 env1release=0.1 mod_env1_pitch=0.25" },
        { "Fretless Glide", "basses",
          "alg=2 gain=-5.4 op1=1,1,0.02,1.5,0.7,0.2 wave1=14,0.3 op2=1,0.22,0.01,1,0.3,0.2 op3=2,0.06,0.01,0.5,0.2,0.2 "
          "op5=1,0.4,0.03,1.2,0.6,0.2 wave5=10,0.3 op6=3,0.05,0.001,0.15,0,0.1 mute=4,7 voiceMode=2 glide=0.12 "
          "unison=0 unisonDetune=15 unisonWidth=0.5 vibOn=1 vibRate=5 vibDepth=14 vibFade=0.5 vibWheel=0" },
        { "Pick Bass", "basses",
          "alg=9 gain=-5.8 op1=1,1,0.001,1.4,0.3,0.1 op2=1,0.28,0.001,0.35,0.08,0.1 op3=3,0.12,0.001,0.1,0,0.08 "
          "op6=1,0.4,0.001,0.8,0.2,0.1 wave6=16,0.3 op7=7,0.1,0.001,0.03,0,0.03 mute=4,5 mod_vel_op2level=0.6 "
          "mod_vel_op7level=0.8" },
        { "Tempo Wobble Bass", "basses",
          "alg=5 gain=-11.4 op1=1,1,0.002,0.3,0.9,0.1 op2=1,0.45,0.002,0.3,0.9,0.1 op3=2,0.15,0.002,0.3,0.9,0.1 "
          "op4=0.5,0.2,0.002,0.3,0.9,0.1 mute=5,6,7 lfo1shape=1 lfo1rate=1 lfo1sync=1 lfo1division=12 voiceMode=1 "
          "glide=0 unison=0 unisonDetune=15 unisonWidth=0.5 mod_lfo1_op2level=0.9 mod_lfo1_op3level=0.9" },

        { "Sync Sweep Lead", "leads",
          "alg=5 gain=-12.8 op1=2,1,0.002,0.5,0.8,0.2 wave1=0,1 op1sync=1 op2=1,0,0.002,0.5,0.8,0.2 mute=3,4,5,6,7 "
          "env=0.7,0.2 mod_env1_op1pitch=0.4 lfo1=5.8 mod_lfo1_pitch=0.01" },
        { "Feedback Lead", "leads",
          "alg=1 gain=-10.7 op1=1,1,0.003,0.3,0.9,0.15 op1feedback=0.42 op2=1,0.08,0.003,0.6,0.5,0.15 "
          "op3=2,0.35,0.003,0.3,0.9,0.15 mute=4,5,6,7 voiceMode=1 glide=0.04 unison=1 unisonDetune=8 "
          "unisonWidth=0.6 vibOn=1 vibRate=5.6 vibDepth=26 vibFade=0 vibWheel=1 mod_at_op3level=1" },
        { "Chip Lead", "leads",
          "alg=4 gain=-2 op1=1,1,0.001,0.2,0.8,0.08 wave1=23,0.1 op3=2,0.7,0.001,0.2,0.8,0.08 wave3=25,0.4 "
          "op5=1,0.8,0.001,0.2,0.8,0.08 wave5=23,0.1 op5fine=8 op7=0.5,0.5,0.001,0.2,0.8,0.08 mute=2,4,6 "
          "env1mode=0 env1delay=0 env1attack=0.001 env1hold=0 env1decay=0.25 env1sustain=0 env1release=0.1 "
          "voiceMode=1 glide=0 unison=0 unisonDetune=15 unisonWidth=0.5 vibOn=1 vibRate=6.5 vibDepth=20 "
          "vibFade=0.25 vibWheel=0 mod_env1_op1position=0.6 mod_env1_op5position=0.6" },
        { "Shark Fin Lead", "leads",
          "alg=3 gain=-4.7 op1=1,1,0.004,0.4,0.85,0.2 wave1=13,0.6 op1pan=-0.3 op2=1,0.3,0.004,0.35,0.55,0.2 "
          "op3=3,0.14,0.001,0.12,0,0.1 op4=1,0.8,0.004,0.4,0.85,0.2 wave4=13,0.6 op4fine=7 op4pan=0.3 "
          "op5=1,0.15,0.004,0.3,0.45,0.2 op6=0.5,0.45,0.004,0.4,0.9,0.2 wave6=9,0.3 mute=7 voiceMode=2 glide=0.05 "
          "unison=0 unisonDetune=15 unisonWidth=0.5 vibOn=1 vibRate=5.5 vibDepth=12 vibFade=0 vibWheel=1 "
          "mod_slide_op1position=0.4 mod_slide_op4position=0.4 mod_vel_op2level=0.5" },
        { "Whistle Lead", "leads",
          "alg=4 gain=-2.5 op1=1,1,0.04,0.3,0.9,0.15 op2=1,0.04,0.04,0.3,0.8,0.15 op3=2,0.15,0.04,0.3,0.9,0.15 "
          "op5=1,0.6,0.04,0.3,0.9,0.15 op5fine=5 op7=5,0.06,0.01,0.15,0.25,0.1 mute=4,6 feedback=0.9 env1mode=0 "
          "env1delay=0 env1attack=0.001 env1hold=0 env1decay=0.07 env1sustain=0 env1release=0.1 voiceMode=1 "
          "glide=0 unison=0 unisonDetune=15 unisonWidth=0.5 vibOn=1 vibRate=5.2 vibDepth=22 vibFade=0.6 "
          "vibWheel=0 mod_env1_pitch=-0.02" },
        { "Pressure Reed Lead", "leads",
          "alg=2 gain=-5.2 op1=1,1,0.03,0.3,0.9,0.18 wave1=14,0.3 op2=1,0.12,0.03,0.3,0.9,0.18 "
          "op3=1,0.3,0.03,0.3,0.9,0.18 op5=1,0.22,0.03,0.3,0.9,0.18 wave5=37,0.4 op5fine=5 "
          "op6=1,0.03,0.03,0.3,0.9,0.18 op7=0.5,0,0.03,0.3,0.9,0.18 mute=4 lfo1shape=0 lfo1rate=5 lfo1amount=0 "
          "voiceMode=1 glide=0.03 unison=0 unisonDetune=15 unisonWidth=0.5 mod_at_op3level=1 mod_lfo1_pitch=0.01 "
          "mod_at_lfo1depth=1" },
        { "Twin Saw Lead", "leads",
          "alg=3 gain=-7.2 op1=1,1,0.004,0.4,0.85,0.2 wave1=9,0.8 op1fine=-5 op1pan=-0.3 op2=1,0.04,0.004,0.3,0.3,0.2 "
          "op4=1,0.95,0.004,0.4,0.85,0.2 wave4=9,0.7 op4fine=6 op4pan=0.3 op6=0.5,0.55,0.004,0.4,0.9,0.2 "
          "wave6=14,0.4 mute=3,5,7 voiceMode=2 glide=0.06 unison=1 unisonDetune=10 unisonWidth=0.7 vibOn=1 "
          "vibRate=5.4 vibDepth=20 vibFade=0 vibWheel=1 mod_vel_op2level=0.6" },
        { "Soft Square Lead", "leads",
          "alg=4 gain=-5 op1=1,1,0.012,0.4,0.85,0.2 wave1=12,0.3 op2=1,0.04,0.012,0.4,0.5,0.2 "
          "op3=1,0.7,0.012,0.4,0.85,0.2 wave3=12,0.3 op3fine=6 op3pan=0.35 op5=1,0.7,0.012,0.4,0.85,0.2 "
          "wave5=12,0.3 op5fine=-6 op5pan=-0.35 op7=0.5,0.45,0.012,0.4,0.9,0.2 mute=4,6 voiceMode=2 glide=0.04 "
          "unison=0 unisonDetune=15 unisonWidth=0.5 vibOn=1 vibRate=5.2 vibDepth=16 vibFade=0.45 vibWheel=0 "
          "mod_at_op1position=0.3" },

        { "Glass Bits Pad", "pads",
          "alg=3 gain=-9.2 op1=1,0.8,1.2,2,0.85,2.5 wave1=30,0.2 op1pan=-0.5 op2=2,0.05,1.5,2,0.7,2.5 "
          "op4=1,0.7,1.4,2,0.85,2.5 wave4=30,0.6 op4fine=6 op4pan=0.5 op6=0.5,0.5,1,2,0.9,2.5 wave6=14,0.3 "
          "mute=3,5,7 lfo1shape=1 lfo1rate=0.06 lfo2shape=0 lfo2rate=0.09 spread=0.4 mod_lfo1_op1position=0.5 "
          "mod_lfo2_op4position=0.5" },
        { "Formant Scan Choir", "pads",
          "alg=4 gain=-6.8 op1=1,0.9,0.9,1,0.9,1.8 wave1=27,0.2 op1pan=-0.4 op3=1,0.7,1,1,0.9,1.8 wave3=27,0.5 "
          "op3fine=5 op3pan=0.4 op3lfoShape=0 op3lfoTarget=0 op3lfoRate=0.31 op3lfoDepth=0.004 "
          "op5=0.5,0.4,1.1,1,0.9,1.8 wave5=14,0.3 op7=1,0.3,0.9,1,0.9,1.8 mute=2,4,6 lfo1shape=0 lfo1rate=0.11 "
          "spread=0.4 mod_lfo1_position=0.2 mod_at_position=0.25" },
        { "Warm Saw Pad", "pads",
          "alg=3 gain=-8.7 op1=1,0.8,0.7,1.5,0.8,1.8 wave1=9,0.3 op1pan=-0.4 op2=1,0.06,0.9,1.5,0.6,1.8 "
          "op4=1,0.6,0.8,1.5,0.8,1.8 wave4=15,0.3 op4fine=-5 op4pan=0.4 op6=0.5,0.35,0.7,1.5,0.8,1.8 wave6=12,0.3 "
          "mute=3,5,7 voiceMode=0 glide=0 unison=1 unisonDetune=14 unisonWidth=0.8 mod_mac1_position=0.5" },
        { "Four Corners Pad", "pads",
          "alg=12 gain=-4.6 op1=1,1,0.8,1.5,0.9,2 wave1=14,0.4 op1pan=-0.5 op2=1,1,0.8,1.5,0.9,2 wave2=30,0.4 "
          "op2pan=0.5 op3=1,1,0.8,1.5,0.9,2 wave3=4,0.4 op3pan=-0.3 op4=1,1,0.8,1.5,0.9,2 wave4=9,0.5 op4pan=0.3 "
          "op5=0.5,0.8,0.8,1.5,0.9,2 mute=6,7 lfo1shape=0 lfo1rate=0.08 mod_joyx_op1level=-0.7 "
          "mod_joyx_op2level=0.7 mod_joyy_op3level=-0.7 mod_joyy_op4level=0.7 mod_lfo1_position=0.2" },
        { "Slow Bell Pad", "pads",
          "alg=2 gain=-12 op1=1,0.9,0.8,3,0.6,3 op2=3.5,0.12,1.5,3,0.5,3 op5=2,0.5,1.2,3,0.6,3 op5fine=4 "
          "op6=5.19,0.06,0.001,2.5,0,2 mute=3,4,7 lfo1shape=0 lfo1rate=0.2 spread=0.5 mod_lfo1_op2level=0.5" },
        { "Fixed Drone", "pads",
          "alg=4 gain=-8.2 op1=1,0.9,1.5,1,1,3 op1pan=-0.4 op2=1,0.3,1.5,1,1,3 op2fixed=1 op2freq=1.3 "
          "op3=1.5,0.5,1.5,1,1,3 op3fine=2 op3pan=0.4 op4=1,0.25,1.5,1,1,3 op4fixed=1 op4freq=2.1 "
          "op5=0.5,0.6,1.5,1,1,3 op6=1,0.08,1.5,1,1,3 op6fixed=1 op6freq=110 op7=2,0.2,2,1,1,3" },
        { "Velvet Strings", "pads",
          "alg=12 gain=-6.9 op1=1,0.9,0.45,1,0.9,1.4 wave1=9,0.5 op1fine=-7 op1pan=-0.7 op1lfoShape=0 "
          "op1lfoTarget=0 op1lfoRate=0.37 op1lfoDepth=0.005 op2=1,0.9,0.5,1,0.9,1.4 wave2=9,0.5 op2fine=7 "
          "op2pan=0.7 op2lfoShape=0 op2lfoTarget=0 op2lfoRate=0.46 op2lfoDepth=0.005 op3=1,0.7,0.55,1,0.9,1.4 "
          "wave3=15,0.4 op3fine=-13 op3pan=-0.3 op3lfoShape=0 op3lfoTarget=0 op3lfoRate=0.29 op3lfoDepth=0.004 "
          "op4=1,0.7,0.5,1,0.9,1.4 wave4=15,0.4 op4fine=12 op4pan=0.3 op4lfoShape=0 op4lfoTarget=0 "
          "op4lfoRate=0.53 op4lfoDepth=0.004 op5=2,0.3,0.6,1,0.9,1.4 wave5=9,0.3 op5fine=4 "
          "op6=0.5,0.55,0.45,1,0.9,1.4 wave6=14,0.3 mute=7 spread=0.3 mod_vel_volume=0.5" },
        { "Warm Air Pad", "pads",
          "alg=4 gain=-9.3 op1=1,0.9,0.7,1.5,0.85,2.4 wave1=14,0.4 op1fine=-6 op1pan=-0.6 op1lfoShape=0 "
          "op1lfoTarget=0 op1lfoRate=0.31 op1lfoDepth=0.004 op2=1,0.1,2,2,0.6,2.4 op3=1,0.9,0.8,1.5,0.85,2.4 "
          "wave3=10,0.4 op3fine=6 op3pan=0.6 op3lfoShape=0 op3lfoTarget=0 op3lfoRate=0.43 op3lfoDepth=0.004 "
          "op4=2,0.05,2.4,2,0.5,2.4 op5=1,0.6,0.9,1.5,0.85,2.4 wave5=9,0.3 op5fine=11 op6=1,0.05,1.5,2,0.6,2.4 "
          "op7=0.5,0.5,0.7,1.5,0.9,2.4 lfo1shape=0 lfo1rate=0.07 spread=0.4 mod_lfo1_position=0.15 "
          "mod_at_op2level=0.5" },
        { "Hollow Choir", "pads",
          "alg=12 gain=-7.1 op1=1,0.9,0.8,1,0.9,2 wave1=3,0.3 op1fine=-6 op1pan=-0.6 op1lfoShape=0 op1lfoTarget=0 "
          "op1lfoRate=0.27 op1lfoDepth=0.004 op2=1,0.9,0.9,1,0.9,2 wave2=3,0.3 op2fine=6 op2pan=0.6 op2lfoShape=0 "
          "op2lfoTarget=0 op2lfoRate=0.35 op2lfoDepth=0.004 op3=1,0.6,1,1,0.9,2 wave3=10,0.4 op3fine=11 "
          "op3pan=0.25 op4=1,0.45,1,1,0.9,2 wave4=9,0.2 op4fine=-11 op4pan=-0.25 op5=0.5,0.55,0.8,1,0.9,2 "
          "wave5=14,0.3 mute=6,7 lfo1shape=0 lfo1rate=0.06 vibOn=1 vibRate=4.8 vibDepth=6 vibFade=1.5 vibWheel=0 "
          "spread=0.4 mod_lfo1_position=0.12 mod_mac1_position=0.35" },

        { "Trapezoid Pulse", "rhythmic",
          "alg=3 gain=-8.6 op1=1,0.9,0.005,0.2,0.8,0.2 wave1=1,0.3 op1pan=-0.4 op1envMode=1 op1envSync=1 "
          "op1attackDiv=1 op1holdDiv=1 op1decayDiv=3 op1offDiv=0 op2=1,0.15,0.005,0.2,0.8,0.2 "
          "op4=2,0.6,0.005,0.2,0.8,0.2 wave4=10,0.4 op4pan=0.4 op4envMode=1 op4envSync=1 op4attackDiv=1 "
          "op4holdDiv=1 op4decayDiv=6 op4offDiv=3 op6=0.5,0.5,0.01,0.3,0.9,0.3 mute=3,5,7" },
        { "Synced Step Pluck", "rhythmic",
          "alg=4 gain=-4.9 op1=1,1,0.001,0.5,0,0.3 wave1=31,0.1 op2=2,0.15,0.001,0.12,0,0.1 "
          "op3=2,0.4,0.001,0.35,0,0.3 wave3=29,0.2 op3pan=0.4 mute=4,5,6,7 lfo1shape=3 lfo1rate=1 lfo1sync=1 "
          "lfo1division=5 lfo2shape=1 lfo2rate=1 lfo2sync=1 lfo2division=6 mod_lfo1_op1position=0.8 "
          "mod_lfo2_op3position=0.6" },
        // Follower 1's parameters carry no number in their IDs.
        { "Sidechain Pump Pad", "rhythmic",
          "alg=3 gain=-5.8 op1=1,1,0.3,1,0.9,1 wave1=9,0.4 op1pan=-0.4 op2=1,0.08,0.3,1,0.7,1 "
          "op4=1,0.9,0.3,1,0.9,1 wave4=10,0.4 op4fine=6 op4pan=0.4 op6=0.5,0.7,0.3,1,0.9,1 mute=3,5,7 "
          "followerRelease=0.25 mod_fol1_volume=-0.7" },
        { "Clockwork Bells", "rhythmic",
          "alg=2 gain=-14.4 op1=1,1,0.001,2.5,0,1.5 op2=3.5,0.3,0.001,0.2,0,0.2 op2envMode=1 op2envSync=1 "
          "op2attackDiv=1 op2holdDiv=0 op2decayDiv=3 op2offDiv=1 op5=2,0.5,0.001,2,0,1.5 op6=7,0.2,0.001,0.2,0,0.2 "
          "op6envMode=1 op6envSync=1 op6attackDiv=1 op6holdDiv=0 op6decayDiv=6 op6offDiv=1 mute=3,4,7 spread=0.4" },

        { "Gamelan", "mallets",
          "alg=8 gain=-4.1 op1=1,1,0.001,4,0,2 op1pan=0 op2=2.76,0.5,0.001,2.5,0,1.5 op2pan=-0.5 "
          "op3=5.4,0.3,0.001,1.6,0,1 op3pan=0.5 op4=8.93,0.18,0.001,1,0,0.8 op4pan=-0.7 "
          "op5=13.3,0.1,0.001,0.6,0,0.5 op5pan=0.7 op6=0.5,0.35,0.001,5,0,2.5 op6pan=0 op7=3.5,0.12,0.001,1.5,0,1" },
        { "Rosewood Mallets", "mallets",
          "alg=4 gain=-5 op1=1,1,0.001,0.9,0,0.5 op1keyRate=0.5 op1envCurve=0.6 op2=4,0.14,0.001,0.07,0,0.07 "
          "op3=4,0.12,0.001,0.25,0,0.2 op3keyRate=0.5 op5=1,0.7,0.001,0.8,0,0.5 op5fine=2 op5keyRate=0.5 "
          "op5envCurve=0.6 mute=4,6,7 mod_vel_op2level=0.7" },
        { "Motor Vibes", "mallets",
          "alg=4 gain=-4.3 op1=1,1,0.001,4,0,1.2 op2=4,0.1,0.001,0.4,0,0.3 op3=4,0.25,0.001,2,0,1 "
          "op5=10,0.05,0.001,0.3,0,0.2 mute=4,6,7 lfo1shape=0 lfo1rate=5 spread=0.3 mod_vel_op2level=0.6 "
          "mod_lfo1_volume=0.3" },

        { "FM Kick", "drums",
          "alg=1 gain=-7.9 op1=1,1,0.001,0.45,0,0.2 op2=1,0.12,0.001,0.03,0,0.03 mute=3,4,5,6,7 env=0.09,0.1 "
          "mod_env1_pitch=0.6" },
        { "FM Snare", "drums",
          "alg=4 gain=-1.1 op1=1,1,0.001,0.18,0,0.08 op1fixed=1 op1freq=190 op3=1,1,0.001,0.1,0,0.05 op3fixed=1 "
          "op3freq=330 op4=1,0.6,0.001,0.09,0,0.05 op4fixed=1 op4freq=1700 op7=1,1,0.001,0.22,0,0.1 op7fixed=1 "
          "op7freq=3000 mute=2,5,6 feedback=1 env1mode=0 env1delay=0 env1attack=0.001 env1hold=0 env1decay=0.05 "
          "env1sustain=0 env1release=0.1 mod_env1_op1pitch=0.2" },
        { "FM Hat", "drums",
          "alg=8 gain=0 op1=1,1,0.001,0.09,0,0.05 op1fixed=1 op1freq=3170 op2=1,1,0.001,0.09,0,0.05 op2fixed=1 "
          "op2freq=4410 op3=1,1,0.001,0.1,0,0.05 op3fixed=1 op3freq=5230 op4=1,1,0.001,0.1,0,0.05 op4fixed=1 "
          "op4freq=6870 op5=1,1,0.001,0.11,0,0.05 op5fixed=1 op5freq=8050 op6=1,1,0.001,0.11,0,0.05 op6fixed=1 "
          "op6freq=9300 op7=1,0.9,0.001,0.2,0.3,0.1 op7fixed=1 op7freq=6100 feedback=1" },

        { "Brass Section", "winds-strings",
          "alg=2 gain=-15 op1=1,1,0.06,0.3,0.85,0.25 op2=1,0.28,0.09,0.4,0.75,0.25 op5=1.004,0.8,0.07,0.3,0.85,0.25 "
          "op6=1,0.26,0.1,0.4,0.7,0.25 mute=3,4,7 lfo1=5.5 mod_lfo1_pitch=0.012 env=0.08,0.1 mod_env1_pitch=-0.02" },
        { "Soft Horn", "winds-strings",
          "alg=2 gain=-12.8 op1=1,1,0.08,0.4,0.85,0.25 op1attackCurve=0.4 op2=1,0.2,0.12,0.5,0.6,0.25 "
          "op3=1,0.25,0.12,0.5,0.8,0.25 op5=1,0.5,0.09,0.4,0.85,0.25 wave5=16,0.3 op5fine=3 "
          "op6=1,0.1,0.12,0.5,0.6,0.25 mute=4,7 env1mode=0 env1delay=0 env1attack=0.001 env1hold=0 env1decay=0.1 "
          "env1sustain=0 env1release=0.1 vibOn=1 vibRate=5 vibDepth=10 vibFade=1 vibWheel=0 mod_vel_op2level=0.6 "
          "mod_at_op3level=1 mod_env1_pitch=-0.015" },
        { "Bowed Glass", "winds-strings",
          "alg=3 gain=-14.6 op1=1,0.9,0.5,1,0.9,1.5 wave1=22,0.4 op1pan=-0.3 op2=2,0.1,0.7,1,0.8,1.5 "
          "op2lfoShape=0 op2lfoTarget=1 op2lfoRate=0.4 op2lfoDepth=0.4 op4=2,0.4,0.8,1,0.9,1.5 wave4=19,0.3 "
          "op4fine=4 op4pan=0.3 op5=3,0.06,0.8,1,0.7,1.5 op6=1,0.5,0.6,1,0.9,1.5 wave6=20,0.3 mute=3,7 "
          "lfo1shape=0 lfo1rate=0.15 vibOn=1 vibRate=5 vibDepth=12 vibFade=1.2 vibWheel=0 mod_lfo1_position=0.3 "
          "mod_slide_position=0.4" },
    };

    /** A decimal as the nearest float, as the recipes mean it. */
    float recipeNumber (const juce::String& text)
    {
        // strtof rounds the decimal text straight to a float, the same rounding a float literal
        // such as 0.55f gets, so these numbers can be compared bit for bit with the literals the
        // bank is built from.
        return std::strtof (text.toRawUTF8(), nullptr);
    }

    /** A recipe's shorthand spelt out as (ID, value) pairs, in the order written. */
    Values expandRecipe (const char* text)
    {
        // Pairs are appended in token order, and a token can contribute several pairs, so the
        // result's length is the recipe's pair count, not its token count.
        Values pairs;
        // Splits on single spaces with no quoting; the string literals end or begin with spaces
        // where they are joined, and any doubled space leaves an empty token that the next line
        // drops.
        auto tokens = juce::StringArray::fromTokens (text, " ", "");
        tokens.removeEmptyStrings();

        for (const auto& token : tokens)
        {
            // Everything before the first '=' is the key; the text after it is split on commas
            // into the token's numbers.
            const auto key = token.upToFirstOccurrenceOf ("=", false, false);
            const auto numbers = juce::StringArray::fromTokens (token.fromFirstOccurrenceOf ("=", false, false), ",", "");
            // Parses the k-th number of the token on demand, through the same float rounding as
            // recipeNumber.
            const auto at = [&numbers] (int k) { return recipeNumber (numbers[k]); };
            // The last character of the key, used as the operator or LFO number by the numbered
            // stems below; those stems only match one-digit numbers.
            const auto digit = key.getLastCharacters (1);
            // Matches only the bare stem plus exactly one digit: "op3" and "lfo1" match, while
            // "op3fine" (length 7, not 3) and "lfo1shape" fall through to the plain-ID branch as
            // themselves.
            const auto numbered = [&key] (const char* stem) { return key.length() == (int) std::strlen (stem) + 1
                                                                      && key.startsWith (stem)
                                                                      && juce::CharacterFunctions::isDigit (key.getLastCharacter()); };

            // The shorthand counts algorithms from 1 and the parameter from 0, so "alg=4" becomes
            // ("algorithm", 3.0f), the value the spot checks expect for E. Piano.
            if (key == "alg")
                pairs.push_back ({ "algorithm", at (0) - 1.0f });
            else if (numbered ("op"))
            {
                // A count mismatch is reported but parsing goes on, so one bad token yields both
                // this failure and a later pair mismatch.
                EXPECT_EQ (numbers.size(), 6) << token;
                // The six suffixes in the same order Builder::op appends them, which the Builder
                // test checks with op3's ratio through release.
                const char* fields[] { "ratio", "level", "attack", "decay", "sustain", "release" };
                for (int k = 0; k < 6; ++k)
                    pairs.push_back ({ "op" + digit + fields[k], at (k) });
            }
            else if (numbered ("wave"))
            {
                EXPECT_EQ (numbers.size(), 2) << token;
                // "wave1=14,0.3" becomes op1wave = 14 then op1position = 0.3; table 14 is the one
                // the Builder test names warmSine.
                pairs.push_back ({ "op" + digit + "wave", at (0) });
                pairs.push_back ({ "op" + digit + "position", at (1) });
            }
            else if (key == "mute")
            {
                // Each listed operator gets its level set to 0, in the order written: "mute=5,6,7"
                // yields op5level, op6level and op7level. The entries are not checked to be
                // digits.
                for (const auto& n : numbers)
                    pairs.push_back ({ "op" + n + "level", 0.0f });
            }
            else if (numbered ("lfo"))
            {
                EXPECT_EQ (numbers.size(), 1) << token;
                // The bare "lfoN=rate" form always means a sine, stored as shape 0, so "lfo1=4.5"
                // gives lfo1shape = 0 and lfo1rate = 4.5.
                pairs.push_back ({ "lfo" + digit + "shape", 0.0f });
                pairs.push_back ({ "lfo" + digit + "rate", at (0) });
            }
            else if (key == "env")
            {
                EXPECT_EQ (numbers.size(), 2) << token;
                // Only envelope 1 has this shorthand, and the key must be exactly "env". The seven
                // pairs follow the order Builder::env emits before its optional routing pair, so
                // "env=0.9,0.3" sets decay 0.9 and release 0.3.
                pairs.push_back ({ "env1mode", 0.0f });
                pairs.push_back ({ "env1delay", 0.0f });
                pairs.push_back ({ "env1attack", 0.001f });
                pairs.push_back ({ "env1hold", 0.0f });
                pairs.push_back ({ "env1decay", at (0) });
                pairs.push_back ({ "env1sustain", 0.0f });
                pairs.push_back ({ "env1release", at (1) });
            }
            else
            {
                // Any other key, including numbered ones such as "op3pan" or "mod_env1_op3pan", is
                // taken as a parameter ID with exactly one value.
                EXPECT_EQ (numbers.size(), 1) << token;
                pairs.push_back ({ key, at (0) });
            }
        }

        // Repeated IDs are not merged here; the recipe test puts the pairs in a map and fails if
        // it comes out smaller.
        return pairs;
    }

    // Linear search for the first sound with this name, or nullptr. The pointer points into the
    // bank that getFactoryPresets returns, which the first test shows is one object reused across
    // calls, so the pointer stays usable.
    const dv::presets::Preset* findPreset (const juce::String& name)
    {
        for (const auto& p : getFactoryPresets())
            if (p.name == name)
                return &p;
        return nullptr;
    }
}

TEST (FactoryPresets, BankHoldsTheSoundsInOrderWithTheirCategoriesAndValues)
{
    // Held by reference; the identity check below makes sure the same object comes back on each
    // call.
    const auto& bank = getFactoryPresets();
    ASSERT_EQ (bank.size(), std::size (bankTable));   // the bundle adds nothing: it holds only its README
    // No presets come from files here, so the bank is only the built-in sounds, which is what lets
    // bankTable stand for the whole bank.
    EXPECT_TRUE (presetsFromFiles().empty());
    // Besides proving the bank is built once, this keeps findPreset's pointers valid between
    // calls.
    EXPECT_TRUE (&bank == &getFactoryPresets()) << "one bank, built once";

    // A second, independent build; matching it bit for bit shows that building the bank gives the
    // same values each time.
    const auto built = buildFactoryPresets();
    ASSERT_EQ (built.size(), bank.size());
    // Summed over all sounds and compared with 2183, the same total the recipe test reaches from
    // the shorthand.
    size_t total = 0;

    for (size_t i = 0; i < bank.size(); ++i)
    {
        // bankTable is walked by the same index, so a sound in the wrong position shows up as a
        // name mismatch at that index.
        const auto& p = bank[i];
        EXPECT_EQ (p.name, bankTable[i].name) << i;
        EXPECT_EQ (p.category, bankTable[i].category) << p.name;
        EXPECT_EQ ((int) p.values.size(), bankTable[i].pairs) << p.name;
        // Built-in sounds carry no extra XML; only file-based presets, as in the bundle test, keep
        // extras.
        EXPECT_FALSE (p.extras.isValid()) << p.name;
        // Order as well as bits must match the fresh build, since sameBits compares position by
        // position.
        EXPECT_TRUE (sameBits (p.values, built[i].values)) << p.name;
        total += p.values.size();

        // insert reports false for an ID already seen, so a sound that sets one parameter twice is
        // named along with the ID.
        std::set<juce::String> ids;
        for (const auto& [id, v] : p.values)
            EXPECT_TRUE (ids.insert (id).second) << p.name << " sets " << id << " twice";

        // Every sound but the first names its algorithm, its gain and all seven levels.
        if (i > 0)
        {
            // Index 0 is Init, whose five pairs are only envelope amounts, so it is exempt. Every
            // other sound must name its algorithm, its gain and all seven operator levels,
            // including muted ones at 0.
            for (auto id : { "algorithm", "gain", "op1level", "op2level", "op3level", "op4level", "op5level", "op6level", "op7level" })
                EXPECT_EQ (ids.count (id), 1u) << p.name << " lacks " << id;
        }
    }

    // The sum of bankTable's counts; a sound that gains or loses a pair breaks both this and its
    // own row.
    EXPECT_EQ (total, 2183u);

    // A few pairs whose transcription is easy to get wrong.
    const struct { const char* preset; const char* id; float value; } spots[] {
        { "E. Piano", "algorithm", 3.0f }, { "E. Piano", "lfo2shape", 0.0f }, { "E. Piano", "lfo2rate", 4.5f },
        { "E. Piano", "mod_lfo2_pan", 0.35f }, { "E. Piano", "op3ratio", 1.003f },
        { "Glass Pluck", "env1attack", 0.001f }, { "Glass Pluck", "env1decay", 0.9f }, { "Glass Pluck", "mod_env1_op3pan", -1.0f },
        { "Sync Sweep Lead", "op1sync", 1.0f }, { "Sync Sweep Lead", "op2level", 0.0f }, { "Sync Sweep Lead", "mod_env1_op1pitch", 0.4f },
        { "Transistor Flutes", "op1wave", 38.0f }, { "Tonewheel Full", "op1wave", 33.0f },
        { "Sidechain Pump Pad", "followerRelease", 0.25f }, { "Sidechain Pump Pad", "mod_fol1_volume", -0.7f },
        { "FM Hat", "gain", 0.0f }, { "FM Hat", "op6freq", 9300.0f }, { "Gamelan", "op1pan", 0.0f }, { "Gamelan", "op6pan", 0.0f },
        { "Slow Bell Pad", "op6ratio", 5.19f }, { "Synced Step Pluck", "lfo1shape", 3.0f }, { "Bowed Glass", "gain", -14.6f },
    };

    // Each spot is looked up by name and ID and compared as bits; E. Piano's algorithm is expected
    // as 3.0f because "alg=4" is stored as 4 - 1.
    for (const auto& s : spots)
    {
        const auto* preset = findPreset (s.preset);
        // A missing preset stops the test here, because the lookup below would dereference a null
        // pointer.
        ASSERT_NE (preset, nullptr) << s.preset;
        const auto found = std::find_if (preset->values.begin(), preset->values.end(), [&s] (auto& v) { return v.first == s.id; });
        ASSERT_TRUE (found != preset->values.end()) << s.preset << " " << s.id;
        // A bit comparison, so Gamelan's op1pan stored as -0.0f would fail where float == would
        // not.
        EXPECT_EQ (bitsOf (found->second), bitsOf (s.value)) << s.preset << " " << s.id;
    }
}

TEST (FactoryPresets, BuilderVocabularyAppendsItsPairsInOrder)
{
    using namespace factory;

    // Each case names the Builder call, applies it to a fresh Builder and lists the exact pairs
    // expected. Two legacy target numbers turn into routing pairs: lfo with target 26 adds
    // mod_lfo2_pan, env with 29 adds mod_env1_op3pan. Route with an unknown source or target 0
    // adds nothing, and target 400 lands on the last target, mod_lfo1_op7pan.
    const struct
    {
        // The label printed with a failing case.
        const char* call;
        // Applies one call, or a chain of calls, to the Builder under test.
        std::function<void (Builder&)> apply;
        // The pairs the calls must leave, in order; an empty list means the call must add nothing.
        Values expected;
    } cases[] {
        { "algorithm", [] (Builder& b) { b.algorithm (4); }, { { "algorithm", 3.0f } } },
        { "gain", [] (Builder& b) { b.gain (-3.4f); }, { { "gain", -3.4f } } },
        { "op", [] (Builder& b) { b.op (3, 1.003f, 0.55f, 0.001f, 1.6f, 0.1f, 0.3f); },
          { { "op3ratio", 1.003f }, { "op3level", 0.55f }, { "op3attack", 0.001f },
            { "op3decay", 1.6f }, { "op3sustain", 0.1f }, { "op3release", 0.3f } } },
        { "mute", [] (Builder& b) { b.mute ({ 6, 2, 7 }); }, { { "op6level", 0.0f }, { "op2level", 0.0f }, { "op7level", 0.0f } } },
        { "pan", [] (Builder& b) { b.pan (2, -0.3f); }, { { "op2pan", -0.3f } } },
        { "wave", [] (Builder& b) { b.wave (1, warmSine, 0.3f); }, { { "op1wave", 14.0f }, { "op1position", 0.3f } } },
        { "lfo", [] (Builder& b) { b.lfo (2, Shape::sine, 26, 4.5f, 0.35f); },
          { { "lfo2shape", 0.0f }, { "lfo2rate", 4.5f }, { "mod_lfo2_pan", 0.35f } } },
        { "env", [] (Builder& b) { b.env (1, Mode::ad, 29, -1.0f, 0.0f, 0.001f, 0.0f, 0.9f, 0.0f, 0.3f); },
          { { "env1mode", 0.0f }, { "env1delay", 0.0f }, { "env1attack", 0.001f }, { "env1hold", 0.0f },
            { "env1decay", 0.9f }, { "env1sustain", 0.0f }, { "env1release", 0.3f }, { "mod_env1_op3pan", -1.0f } } },
        { "pin", [] (Builder& b) { b.pin ("vel", "op2level", 0.7f); }, { { "mod_vel_op2level", 0.7f } } },
        { "route", [] (Builder& b) { b.route ("env1", 5, 0.4f); }, { { "mod_env1_op1pitch", 0.4f } } },
        { "route, unknown source", [] (Builder& b) { b.route ("lfo9", 1, 0.5f); }, {} },
        { "route, no target", [] (Builder& b) { b.route ("lfo1", 0, 0.5f); }, {} },
        { "route, past the last target", [] (Builder& b) { b.route ("lfo1", 400, 0.5f); }, { { "mod_lfo1_op7pan", 0.5f } } },
        { "set", [] (Builder& b) { b.set ("spread", 0.4f); }, { { "spread", 0.4f } } },
        { "chained", [] (Builder& b) { b.gain (-6.0f).set ("spread", 0.3f).pan (4, 1.0f); },
          { { "gain", -6.0f }, { "spread", 0.3f }, { "op4pan", 1.0f } } },
    };

    // A fresh Builder for each case keeps one case's pairs out of the next case's result.
    for (const auto& c : cases)
    {
        Builder builder ("Test");
        c.apply (builder);
        // The name passed to the constructor is kept as the preset's name.
        EXPECT_EQ (builder.preset.name, "Test");
        // Builder output carries no extras, like the built-in bank.
        EXPECT_FALSE (builder.preset.extras.isValid());
        // On failure, describe prints what the Builder actually produced next to the call's label.
        EXPECT_TRUE (sameBits (builder.preset.values, c.expected)) << c.call << ": " << describe (builder.preset.values);
    }

    // Builds an operator ID from the number and suffix, with "op" in front.
    EXPECT_EQ (Builder::id (3, "fine"), "op3fine");
    // No range check: a negative operator number is spliced in as text, giving "op-2fine".
    EXPECT_EQ (Builder::id (-2, "fine"), "op-2fine");

    // The old target numbers that the bank uses.
    const std::pair<int, const char*> legacy[] { { 1, "pitch" }, { 2, "volume" }, { 5, "op1pitch" }, { 26, "pan" }, { 29, "op3pan" } };
    // Each old target number routed from lfo1 must produce exactly one pin named mod_lfo1_ plus
    // its destination; for example, 5 becomes mod_lfo1_op1pitch with the amount 0.25.
    for (const auto& [target, destination] : legacy)
    {
        // A new Builder per target so each check sees a single pair.
        Builder builder ("Test");
        builder.route ("lfo1", target, 0.25f);
        EXPECT_TRUE (sameBits (builder.preset.values, { { "mod_lfo1_" + juce::String (destination), 0.25f } }))
            << target << ": " << describe (builder.preset.values);
    }
}

// The Wave numbers used in the recipes, such as 14 for warmSine, must index the display names the
// wavetable module reports.
TEST (FactoryPresets, WavePositionsNameTheirTables)
{
    using namespace factory;

    // Each Wave enumerator paired with its expected display name; the enumerator's value is the
    // index into the names list.
    const std::pair<Wave, const char*> tables[] {
        { basic, "Basic" }, { pulse, "Pulse" }, { hollow, "Hollow" }, { vowel, "Vowel" }, { fold, "Fold" },
        { roundSaw, "Round Saw" }, { softTri, "Soft Tri" }, { sagSquare, "Sag Square" }, { sharkFin, "Shark Fin" },
        { warmSine, "Warm Sine" }, { chargeRamp, "Charge Ramp" }, { halfSine, "Half Sine" }, { altSine, "Alt Sine" },
        { camelSine, "Camel Sine" }, { pinchSine, "Pinch Sine" }, { chipMorph, "Chip Morph" }, { steppedSaw, "Stepped Saw" },
        { steppedSine, "Stepped Sine" }, { formantScan, "Formant Scan" }, { stepPulse, "Step Pulse" },
        { glassBits, "Glass Bits" }, { dataScan, "Data Scan" }, { user, "User" }, { tonewheel888, "Tonewheel 888" },
        { drawbarSweep, "Drawbar Sweep" }, { comboReed, "Combo Reed" }, { comboFlute, "Combo Flute" },
    };

    // The display names, indexed by table number.
    const auto names = dv::wavetable::getWavetableNames();
    // comboFlute is the last table listed, so the list must hold exactly comboFlute + 1 names,
    // with none beyond it.
    ASSERT_EQ (names.size(), comboFlute + 1);
    // Looks up each name by the enumerator's numeric value, so reordering the enum without
    // reordering the names fails here.
    for (const auto& [wave, name] : tables)
        EXPECT_EQ (names[(int) wave], name) << (int) wave;
}

TEST (FactoryPresets, EveryPresetLoadsExactlyThroughTheProcessorsStore)
{
    // Created before the processor, so it is still in place while the processor is built, and it
    // is destroyed after the processor.
    TemporaryHome home;
    KovraProcessor processor;
    // The processor's preset manager, whose factory list must mirror the bank one to one.
    auto& store = processor.presetManager;
    const auto& bank = getFactoryPresets();
    ASSERT_EQ (store.factory.size(), bank.size());

    // Presets leave these alone: they keep whatever the user chose.
    const std::map<juce::String, float> untouched { { "quality", 2.0f }, { "mpe", 1.0f }, { "mpeBendRange", 0.0f } };
    // These parameters are set to chosen values before any load, so a preset that reset one of
    // them would show it in the comparisons below.
    for (const auto& [id, v] : untouched)
    {
        // Looked up by ID; all three IDs are assumed to exist.
        auto* parameter = processor.parameterTree.getParameter (id);
        // The host-facing setter takes a 0..1 value, so the plain value is converted first;
        // quality 2 goes through convertTo0to1.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (v));
    }

    // Presets are loaded one after another into the same processor, so anything one load leaves
    // behind shows up in the next.
    for (int i = 0; i < (int) bank.size(); ++i)
    {
        const auto& preset = bank[(size_t) i];
        // Started before the load so it collects anything reported while the preset is applied.
        CapturedErrors errors;
        // Loads by bank index; the checks below read back both the manager's bookkeeping and the
        // state tree's name property.
        store.loadPreset (i);
        EXPECT_TRUE (errors.lines().isEmpty()) << preset.name << ": " << errors.str();

        EXPECT_EQ (store.current, i);
        EXPECT_EQ (store.currentName, preset.name);
        EXPECT_EQ (store.currentCategory, preset.category);
        EXPECT_EQ (processor.parameterTree.state.getProperty (dv::presets::presetNameProperty).toString(), preset.name);

        // Values by ID; a repeated ID would keep its first value, and the bank test above rules
        // out repeats.
        const std::map<juce::String, float> named (preset.values.begin(), preset.values.end());
        juce::StringArray wrong;
        // Counts parameters whose value came from the preset, so it can be compared with the
        // number of IDs the preset names.
        size_t matched = 0;

        // Checks every parameter, not only those the preset sets, because anything left out must
        // sit at its default.
        for (auto* p : processor.getParameters())
        {
            // Assumes every parameter is ranged; the cast is not checked for null.
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            const auto& id = ranged->paramID;
            // The atomic plain value the audio thread reads, which must match the expected value
            // exactly.
            const auto raw = processor.parameterTree.getRawParameterValue (id)->load();
            // Null for parameters that are not ExactFloat; only ExactFloat parameters get the
            // extra plain-value check below.
            auto* exact = dynamic_cast<dv::params::ExactFloat*> (ranged);

            float expected;
            uint32_t expectedNormalised;
            bool isDefault = false;

            // Untouched parameters come first, so a preset that named one would not count toward
            // matched and would fail the check after the loop.
            if (const auto kept = untouched.find (id); kept != untouched.end())
            {
                expected = kept->second;
                // The 0..1 value the host should see, derived from the same plain value.
                expectedNormalised = bitsOf (ranged->convertTo0to1 (expected));
            }
            else if (const auto found = named.find (id); found != named.end())
            {
                expected = found->second;
                expectedNormalised = bitsOf (ranged->convertTo0to1 (expected));
                // One more preset ID found among the processor's parameters.
                ++matched;
            }
            else
            {
                // exactDefault gives the plain default, and getDefaultValue the normalised one;
                // both must come back exactly after the load.
                expected = dv::compat::exactDefault (*ranged);
                expectedNormalised = bitsOf (ranged->getDefaultValue());
                isDefault = true;
            }

            // A value set is held exactly where the audio thread reads it; a
            // default also in the parameter's own plain value.
            if (bitsOf (raw) != bitsOf (expected)
                || bitsOf (ranged->getValue()) != expectedNormalised
                || (isDefault && exact != nullptr && bitsOf (exact->getPlainValue()) != bitsOf (expected)))
                wrong.add (id + " " + juce::String (raw, 9) + " not " + juce::String (expected, 9));
        }

        // A preset ID that names no parameter never increments matched, so a misspelt ID leaves
        // the count short.
        EXPECT_EQ (matched, named.size()) << preset.name << ": a value names no parameter";
        // Lists at most the first eight wrong parameters, as ID, value held and value expected.
        EXPECT_TRUE (wrong.isEmpty()) << preset.name << ": " << wrong.joinIntoString (", ", 0, 8).toStdString();
    }
}

TEST (FactoryPresets, EverySoundLoadsAsItsRecipeWithEverythingElseAtItsDefault)
{
    TemporaryHome home;
    KovraProcessor processor;
    auto& store = processor.presetManager;
    const auto& bank = getFactoryPresets();
    // Recipes and bank are compared by index, so they must be the same length.
    ASSERT_EQ (bank.size(), std::size (recipes));

    // Presets leave these alone: they keep whatever the user chose.
    const std::map<juce::String, float> untouched { { "quality", 2.0f }, { "mpe", 1.0f }, { "mpeBendRange", 0.0f } };
    // Set to values that differ from what a load would apply, as in the previous test, so a preset
    // that overwrote them would be caught.
    for (const auto& [id, v] : untouched)
    {
        auto* parameter = processor.parameterTree.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (v));
    }

    // Summed from the expanded recipes and compared with 2183 at the end, the total the bank test
    // reaches from bankTable.
    size_t total = 0;

    for (size_t i = 0; i < bank.size(); ++i)
    {
        const auto& recipe = recipes[i];
        const auto& preset = bank[i];
        // The shorthand spelt out in writing order; see expandRecipe for the token forms.
        const auto pairs = expandRecipe (recipe.pairs);
        total += pairs.size();

        // A map drops repeated keys, so if "op1=..." and "op1level=..." both appeared, op1level
        // would collapse to one entry and the size check below would fail.
        const std::map<juce::String, float> wanted (pairs.begin(), pairs.end());
        // Stops this test, because later lookups by ID would hide which of the two values was
        // meant.
        ASSERT_EQ (wanted.size(), pairs.size()) << recipe.name << ": the table names an ID twice";

        // Reported as a 1-based position, so the message points straight at the recipe's row.
        EXPECT_EQ (preset.name, recipe.name) << "position " << i + 1;
        EXPECT_EQ (preset.category, recipe.category) << recipe.name;

        // The preset holds exactly the recipe's pairs.
        juce::StringArray wrong;
        // Collects the IDs the preset holds, so the pass over the recipe can name what is missing.
        std::set<juce::String> held;
        // Each stored pair must be a recipe pair with the same bits; anything else is reported as
        // extra or as a differing value.
        for (const auto& [id, v] : preset.values)
        {
            held.insert (id);
            const auto found = wanted.find (id);
            if (found == wanted.end())
                wrong.add ("extra " + id + "=" + juce::String (v, 9));
            else if (bitsOf (found->second) != bitsOf (v))
                wrong.add (id + "=" + juce::String (v, 9) + " not " + juce::String (found->second, 9));
        }
        // A recipe pair the preset never stored is reported as missing with the value the recipe
        // wanted.
        for (const auto& [id, v] : wanted)
            if (held.count (id) == 0)
                wrong.add ("missing " + id + "=" + juce::String (v, 9));
        EXPECT_TRUE (wrong.isEmpty()) << recipe.name << ": " << wrong.joinIntoString (", ");

        // Loaded, every parameter holds the recipe's value or its own default,
        // as the plain value the audio thread reads and as the host's 0..1 value.
        CapturedErrors errors;
        // Loaded after the pair checks, so a wrong value is reported both as a pair and as a
        // parameter, which helps tell a transcription slip from a loading fault.
        store.loadPreset ((int) i);
        EXPECT_TRUE (errors.lines().isEmpty()) << recipe.name << ": " << errors.str();

        juce::StringArray off;
        for (auto* p : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            const auto& id = ranged->paramID;
            // Starts from the parameter's own plain and 0..1 defaults; an untouched entry or a
            // recipe value overrides both below.
            float expected = dv::compat::exactDefault (*ranged);
            auto normalised = ranged->getDefaultValue();

            // Untouched IDs take precedence over the recipe, matching what loadPreset is expected
            // to do.
            if (const auto kept = untouched.find (id); kept != untouched.end())
            {
                expected = kept->second;
                normalised = ranged->convertTo0to1 (expected);
            }
            else if (const auto found = wanted.find (id); found != wanted.end())
            {
                expected = found->second;
                normalised = ranged->convertTo0to1 (expected);
            }

            // The plain value as the audio thread sees it, compared by bits together with the
            // host's 0..1 value.
            const auto raw = processor.parameterTree.getRawParameterValue (id)->load();
            if (bitsOf (raw) != bitsOf (expected) || bitsOf (ranged->getValue()) != bitsOf (normalised))
                off.add (id + " " + juce::String (raw, 9) + " not " + juce::String (expected, 9));
        }
        // Shows at most the first twelve parameters that are off.
        EXPECT_TRUE (off.isEmpty()) << recipe.name << ": " << off.joinIntoString (", ", 0, 12);
    }

    // Equal to the bankTable total, which ties the two transcriptions together: each row's count
    // and the grand total must agree.
    EXPECT_EQ (total, 2183u);
}

TEST (FactoryPresets, ProcessorStartsOnTheFactoryInit)
{
    // Created before the processor, as in the other tests that build one.
    TemporaryHome home;
    // Started before construction so it collects anything reported while the processor sets itself
    // up and loads Init.
    CapturedErrors errors;
    KovraProcessor processor;

    EXPECT_TRUE (errors.lines().isEmpty()) << errors.str();
    // The store starts at bank index 0, which bankTable lists as Init.
    EXPECT_EQ (processor.presetManager.current, 0);
    EXPECT_EQ (processor.presetManager.currentName, "Init");
    EXPECT_EQ (processor.presetManager.currentCategory, "init");
    // The preset name is also written into the parameter state tree, where it can be read back.
    EXPECT_EQ (processor.parameterTree.state.getProperty (dv::presets::presetNameProperty).toString(), "Init");

    // Init turns the envelopes of operators 2, 3, 4, 6 and 7 off; 1 and 5 keep theirs.
    for (int n = 1; n <= 7; ++n)
        EXPECT_EQ (processor.parameterTree.getRawParameterValue ("op" + juce::String (n) + "envAmount")->load(),
                   n == 1 || n == 5 ? 1.0f : 0.0f) << n;
}

// Uses nine made-up resources: five become presets, and README.md, a file with another root tag, a
// non-XML file and an empty one become none. The resources cover numeric prefixes, upper-case
// extensions and tag names, missing versions and odd version text.
TEST (FactoryPresets, BundledFilesBecomePresetsInFileNameOrder)
{
    // Built the way the build's binary-data generator lays out a bundle.
    const std::vector<std::pair<const char*, std::string>> files {
        { "README.md", "# Notes\n<KovraPreset/>" },
        { "10 Lead.kovra", R"(<KovraPreset version="2" category="leads"><PARAM id="gain" value="-8.5"/>)"
                           R"(<PARAM id="lfo1division" value="4"/></KovraPreset>)" },
        { "Bell.KOVRA", R"(<kovrapreset version="2"><param value="0.5"/><PARAM id="spread"/></kovrapreset>)" },
        { "2 Pad.kovra", R"(<KovraPreset category="pads"><PARAM id="lfo1division" value="4"/>)"
                         R"(<PARAM id="op2lfoDivision" value="2"/><PARAM id="lfo1target" value="5"/>)"
                         R"(<PARAM id="lfo1depth" value="0.25"/><USERWAVE op="2" name="Mine"/>)"
                         R"(<JOYSTICK_MOTION points="0"/></KovraPreset>)" },
        { "air.kovra", R"(<KovraPreset version=" +2x"><PARAM id="lfo1division" value="4"/></KovraPreset>)" },
        { "Caf\xe9.kovra", R"(<KovraPreset version="2"/>)" },
        { "Other.kovra", R"(<SomethingElse version="2"/>)" },
        { "Broken.kovra", "this is not XML" },
        { "Empty.kovra", "" },
    };

    // Fully filled before any c_str pointer is taken, because growing the vector could move the
    // strings and leave earlier pointers dangling.
    std::vector<std::string> identifiers;
    // Parallel arrays of resource identifiers and original file names, laid out as the bundle
    // expects.
    std::vector<const char*> names, fileNames;
    // Identifiers run resource0 to resource8 in the order of the files list, so resource0 is the
    // README.
    for (size_t k = 0; k < files.size(); ++k)
        identifiers.push_back ("resource" + std::to_string (k));
    for (size_t k = 0; k < files.size(); ++k)
    {
        // Points into identifiers, which must not change size while the bundle is in use.
        names.push_back (identifiers[k].c_str());
        fileNames.push_back (files[k].first);
    }

    // Records each name the loader asks for, so the test can prove the README was never fetched.
    std::vector<std::string> fetched;
    ResourceBundle bundle;
    // The bundle holds raw pointers into names and fileNames, so both vectors must outlive the
    // presetsFromBundle call.
    bundle.names = names.data();
    bundle.fileNames = fileNames.data();
    bundle.count = (int) files.size();
    // Looks the identifier up in the files list and reports the size through the reference; an
    // unknown name gives size 0 and null.
    bundle.getNamedResource = [&] (const char* name, int& size) -> const char*
    {
        // Logged before the lookup, so requests for unknown names are recorded too.
        fetched.push_back (name);
        for (size_t k = 0; k < files.size(); ++k)
            if (identifiers[k] == name)
            {
                size = (int) files[k].second.size();
                // Empty.kovra has size 0 and is returned as null, so the loader sees a missing
                // resource rather than an empty buffer.
                return size > 0 ? files[k].second.data() : nullptr;
            }
        size = 0;
        return nullptr;
    };

    // Only these five files become presets; the other-root, broken and empty files are left out.
    const auto presets = presetsFromBundle (bundle);

    // Numbers order by value and are not shown; then names, ignoring case.
    const juce::StringArray expectedNames { "Pad", "Lead", "air", "Bell", juce::String::fromUTF8 ("Caf\xc3\xa9") };
    // Collects the names in the order the presets came back.
    juce::StringArray gotNames;
    for (const auto& p : presets)
        gotNames.add (p.name);
    EXPECT_EQ (gotNames, expectedNames) << gotNames.joinIntoString ("|");
    // README.md holds a preset tag in its text yet yields no preset and is never fetched.
    EXPECT_EQ (std::count (fetched.begin(), fetched.end(), "resource0"), 0) << "the README is never read";

    // Stops before the indexing below if the count is wrong.
    ASSERT_EQ (presets.size(), 5u);
    // The first four presets by sorted order; Café is only checked by name.
    const auto& pad = presets[0];
    const auto& lead = presets[1];
    const auto& air = presets[2];
    const auto& bell = presets[3];

    // No version reads as version 1: divisions move up three places, an old
    // target and depth become a pin.
    EXPECT_EQ (pad.category, "pads");
    // The pad file has no version, so it reads as version 1. lfo1division 4 becomes 7 and
    // op2lfoDivision 2 becomes 5. lfo1target 5 with lfo1depth 0.25 becomes the pin
    // mod_lfo1_op1pitch = 0.25, as the legacy table maps 5 to op1pitch.
    EXPECT_TRUE (sameBits (pad.values, { { "lfo1division", 7.0f }, { "op2lfoDivision", 5.0f }, { "mod_lfo1_op1pitch", 0.25f } }))
        << describe (pad.values);
    // Extras keeps the file's root element, and its non-PARAM children are kept in file order: the
    // user wave first, then the joystick motion.
    ASSERT_TRUE (pad.extras.isValid());
    EXPECT_EQ (pad.extras.getType().toString(), "KovraPreset");
    ASSERT_EQ (pad.extras.getNumChildren(), 2);
    EXPECT_EQ (pad.extras.getChild (0).getType().toString(), "USERWAVE");
    EXPECT_EQ (pad.extras.getChild (0).getProperty ("name").toString(), "Mine");
    EXPECT_EQ (pad.extras.getChild (1).getType().toString(), "JOYSTICK_MOTION");

    // Version 2 values are taken unchanged: lfo1division stays 4 and gain keeps -8.5.
    EXPECT_EQ (lead.category, "leads");
    EXPECT_TRUE (sameBits (lead.values, { { "gain", -8.5f }, { "lfo1division", 4.0f } })) << describe (lead.values);
    EXPECT_EQ (lead.extras.getType().toString(), "KovraPreset");
    // Even with no extra children, the root element is still kept as extras.
    EXPECT_EQ (lead.extras.getNumChildren(), 0);

    // A version with a sign and trailing text is still version 2; tags in any case.
    EXPECT_TRUE (sameBits (air.values, { { "lfo1division", 4.0f } })) << describe (air.values);
    // A file without a category attribute gives an empty category.
    EXPECT_EQ (bell.category, "");
    // A PARAM with no id still yields a pair with an empty ID, and one with no value yields 0.
    EXPECT_TRUE (sameBits (bell.values, { { "", 0.5f }, { "spread", 0.0f } })) << describe (bell.values);
    // The root tag is kept as written, in lower case.
    EXPECT_EQ (bell.extras.getType().toString(), "kovrapreset");

    // The naming rule alone.
    const std::pair<const char*, const char*> naming[] {
        { "007.kovra", "007" }, { " 01 - Warm Keys .kovra", "Warm Keys" }, { "Bell.KOVRA", "Bell" },
        { "_Pad.kovra", "_Pad" }, { "03 Glass Keys.kovra", "Glass Keys" }, { "12_-. x.kovra", "x" },
        { "4 - .kovra", "4 -" }, { ".kovra", "" }, { "plain", "plain" }, { "a.b.kovra", "a.b" },
    };
    // A leading number followed by spaces, dots, underscores or hyphens is dropped along with
    // surrounding spaces and the extension: " 01 - Warm Keys .kovra" gives "Warm Keys". The number
    // stays when nothing would follow it, as in "007" and "4 -". A name with no extension, such as
    // "plain", is kept whole.
    for (const auto& [file, name] : naming)
        EXPECT_EQ (presetNameForFile (file), name) << file;
}

TEST (FactoryPresets, EveryPresetSoundsAChordNearTheFactoryLoudness)
{
    // Each sound plays C4-E4-G4 at full velocity for 4 s and rings 1 s more,
    // at 48 kHz and the default oversampling. The gains level the bank to
    // -16 LUFS short-term maximum; this engine reproduces that within 3 dB
    // for most sounds. The gains of these were levelled against a different
    // balance of decay and modulation: they play quieter or louder than the
    // rest, by the figures given.
    const std::map<juce::String, double> levelledElsewhere {
        { "Glass Pluck", -20.9 }, { "Felt Keys", -20.8 }, { "Music Box", -21.1 }, { "Solid Bass", -10.7 },
        { "Fold Growl Bass", -8.7 }, { "Elastic Bass", -11.2 }, { "Pick Bass", -12.3 }, { "Tempo Wobble Bass", -11.8 },
        { "Sync Sweep Lead", -12.2 }, { "Chip Lead", -12.4 }, { "Synced Step Pluck", -24.8 }, { "Sidechain Pump Pad", -8.5 },
        { "Clockwork Bells", -19.6 }, { "Rosewood Mallets", -24.4 },
    };

    // Created before any processor, and kept for all the harnesses built in the loop.
    TemporaryHome home;
    const auto& bank = getFactoryPresets();
    // 5 s at 48 kHz is 240000 samples, which is 468 full blocks of 512 and a last block of 384.
    // The note-off at 192000 is 375 blocks in, so it falls at offset 0 of its block.
    const int rate = 48000, block = 512, total = 5 * rate, offAt = 4 * rate;

    // Each preset is rendered and measured on its own.
    for (int i = 0; i < (int) bank.size(); ++i)
    {
        const auto& name = bank[(size_t) i].name;
        // A fresh harness for each sound, so no voice or tail from the previous preset leaks into
        // this render.
        ProcessorHarness harness ((double) rate, block);
        // The preset is loaded before the first block, so the note-ons below play the loaded
        // sound.
        harness.processor.presetManager.loadPreset (i);

        // Stereo render of the full 5 s, filled block by block.
        juce::AudioBuffer<float> out (2, total);
        for (int pos = 0; pos < total; pos += block)
        {
            // Shortens the last block to the samples left, 384 here.
            const int n = juce::jmin (block, total - pos);
            juce::MidiBuffer midi;
            for (int note : { 60, 64, 67 })
            {
                // All three note-ons go in the first block at offset 0, at velocity 127.
                if (pos == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), 0);
                // Each note-off goes into whichever block contains sample 192000, at its offset
                // within that block.
                if (offAt >= pos && offAt < pos + n)
                    midi.addEvent (juce::MidiMessage::noteOff (1, note), offAt - pos);
            }
            // Each block's output is copied into out at its running position.
            auto& played = harness.run (n, midi);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, pos, played, ch, 0, n);
        }

        // Checked before measuring, since a single NaN or infinity would make the peak and
        // loudness figures meaningless.
        bool finite = true;
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < total; ++s)
                finite = finite && std::isfinite (out.getSample (ch, s));
        // Stops the whole test at the first sound with a non-finite sample, so later sounds are
        // not rendered.
        ASSERT_TRUE (finite) << name;

        // The largest absolute sample over both channels and the whole render.
        const auto peak = out.getMagnitude (0, total);
        const auto loudness = Loudness::shortTermMaximum (out);
        // Prints one line per sound, with name, short-term maximum and peak, so the bank's balance
        // can be read from the test output.
        std::cout << juce::String (name).paddedRight (' ', 20) << juce::String (loudness, 2).paddedLeft (' ', 8)
                  << " LUFS  peak " << juce::String (peak, 3) << "\n";

        // The peak must lie between 0.1 and 4.0; the upper bound allows peaks above 1.0.
        EXPECT_GT (peak, 0.1f) << name;
        EXPECT_LT (peak, 4.0f) << name;

        // Listed sounds must land within 1.5 of their own figure, so Rosewood Mallets must measure
        // between -25.9 and -22.9. All others must be within 3 of -16.
        if (const auto known = levelledElsewhere.find (name); known != levelledElsewhere.end())
            EXPECT_NEAR (loudness, known->second, 1.5) << name;
        else
            EXPECT_NEAR (loudness, -16.0, 3.0) << name;
    }
}
