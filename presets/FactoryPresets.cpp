/*
 * Builds the factory preset bank and joins it with the presets read from files.
 * buildFactoryPresets runs one small recipe per sound against a fresh Builder and collects each
 * finished Preset in call order. getFactoryPresets does that join once and hands the combined
 * vector out by const reference for the rest of the program. Recipes are captureless lambdas that
 * chain Builder calls, naming their targets either by operator number or by a string parameter ID.
 * The bank vector, which add appends to, is the only state the recipes share. The order of the add
 * calls is the order of the bank: Init comes first and each category's sounds sit together.
 */
#include "FactoryPresets.h"
#include "Builder.h"

// Every call returns the same vector. The function-local static is built on the first call only,
// and C++ runs that initialisation once even when several threads call at the same time. Files
// added or changed after that first call are therefore never seen by this function.
const std::vector<dv::presets::Preset>& getFactoryPresets()
{
    // The immediately invoked lambda lets the static stay const while it is still assembled in
    // several steps.
    static const std::vector<dv::presets::Preset> presets = []
    {
        // The built-in recipes go first, so their positions in the returned vector do not depend
        // on how many presets the files supply.
        auto list = buildFactoryPresets();
        auto files = presetsFromFiles();
        // The file presets are moved rather than copied. files is discarded right after, so its
        // moved-from elements are never read. If files is empty, list is returned unchanged.
        list.insert (list.end(), std::make_move_iterator (files.begin()), std::make_move_iterator (files.end()));
        return list;
    }();

    // The reference refers to a static, so it stays valid until the program ends.
    return presets;
}

/*  Each recipe states only what differs from the parameters' defaults: loading
    a preset returns everything else to its default first. Every sound but
    "Init" names its algorithm and gain and the level of all seven operators,
    muting those it does not play. The gains level the sounds to one loudness
    (-16 LUFS short-term maximum on a C-E-G chord), so a recipe's gain moves
    with any change to its sound.
*/
std::vector<dv::presets::Preset> buildFactoryPresets()
{
    using namespace factory;

    std::vector<dv::presets::Preset> bank;
    // 49 is exactly the number of add calls below. It is only a capacity hint: a recipe added
    // without updating it still works, at the cost of one reallocation.
    bank.reserve (49);

    // recipe is a plain function pointer, so every recipe must be a lambda without captures, which
    // converts to one implicitly. Adding a capture would stop the call from compiling. The
    // category is stored before the recipe runs, so a recipe could still overwrite it through
    // builder.preset.
    const auto add = [&bank] (const char* name, const char* category, void (*recipe) (Builder&))
    {
        // Each sound gets its own Builder, so each recipe's chained calls land on that sound's
        // preset alone.
        Builder builder (name);
        builder.preset.category = category;
        recipe (builder);
        // builder.preset is passed as an lvalue, so the bank receives a copy, and the Builder ends
        // with this lambda.
        bank.push_back (builder.preset);
    };

    // Only the envAmount IDs of operators 2, 3, 4, 6 and 7 are written. Operators 1 and 5 are not
    // named, so their envAmount keeps its default, as does every other parameter.
    add ("Init", "init", [] (Builder& b)
    {
        b.set ("op2envAmount", 0).set ("op3envAmount", 0).set ("op4envAmount", 0).set ("op6envAmount", 0)
         .set ("op7envAmount", 0);
    });

    // The first argument of op, pan and wave, and the values given to mute, are operator numbers
    // from 1 to 7. These are the same numbers embedded in IDs such as op3fine. Here operators 1 to
    // 4 are set and 5 to 7 are muted, so all seven are accounted for. The two pans are equal and
    // opposite, -0.3 and 0.3.
    add ("E. Piano", "keys", [] (Builder& b)
    {
        b.algorithm (4).gain (-3.4f)
         .op (1, 1, 0.9f, 0.001f, 2.5f, 0.15f, 0.35f).pan (1, -0.3f)
         .op (2, 1, 0.18f, 0.001f, 1.2f, 0, 0.3f)
         .op (3, 1.003f, 0.55f, 0.001f, 1.6f, 0.1f, 0.3f).pan (3, 0.3f)
         .op (4, 14, 0.07f, 0.001f, 0.25f, 0, 0.2f)
         .mute ({ 5, 6, 7 })
         .lfo (1, Shape::sine, 2, 4.5f, 0.12f).lfo (2, Shape::sine, 26, 4.5f, 0.35f);
    });

    // env (1, ...) and lfo (1, ...) are shorthand Builder calls. Other recipes write env1 and lfo1
    // IDs one at a time with set instead. Both styles occur in this bank, so check for both when
    // editing a sound's envelope or LFO.
    add ("Glass Pluck", "keys", [] (Builder& b)
    {
        b.algorithm (4).gain (-6)
         .op (1, 1, 1, 0.001f, 1.4f, 0, 0.6f)
         .op (2, 2, 0.22f, 0.001f, 0.18f, 0, 0.3f)
         .op (3, 3, 0.45f, 0.001f, 0.9f, 0, 0.5f).pan (3, 0.7f)
         .op (4, 7, 0.06f, 0.001f, 0.08f, 0, 0.2f)
         .mute ({ 5, 6, 7 })
         .env (1, Mode::ad, 29, -1, 0, 0.001f, 0, 0.9f, 0, 0.3f);
    });

    add ("Tine Keys", "keys", [] (Builder& b)
    {
        // set and pin take a string ID, so the operator a call affects comes from the number
        // inside the ID. op3fine and op3keyRate belong to operator 3 because of their text, not
        // because they follow op (3, ...) in the chain.
        b.algorithm (4).gain (-4.4f)
         .op (1, 1, 0.9f, 0.001f, 3, 0.1f, 0.4f).set ("op1keyRate", 0.4f).pan (1, -0.3f)
         .op (2, 1, 0.3f, 0.001f, 1, 0.05f, 0.3f)
         .op (3, 1, 0.6f, 0.001f, 2, 0.1f, 0.4f).set ("op3fine", 3).set ("op3keyRate", 0.4f).pan (3, 0.3f)
         .op (4, 14, 0.09f, 0.001f, 0.2f, 0, 0.2f)
         .mute ({ 5, 6, 7 })
         .set ("lfo1shape", Shape::sine).set ("lfo1rate", 1.2f).pin ("vel", "op2level", 0.7f)
         .pin ("vel", "op4level", 0.8f).pin ("at", "op2position", 0.35f).pin ("lfo1", "pan", 0.25f);
    });

    add ("Felt Keys", "keys", [] (Builder& b)
    {
        // Operators 1 to 4 and 7 are set and only 5 and 6 are muted. An operator left out of both
        // op and mute would keep its default level, because loading resets everything else to
        // default; it would not fall silent.
        b.algorithm (4).gain (-7.3f)
         .op (1, 1, 0.9f, 0.004f, 2.2f, 0.05f, 0.5f).wave (1, warmSine, 0.3f)
         .op (2, 1, 0.08f, 0.002f, 0.6f, 0, 0.3f)
         .op (3, 1, 0.5f, 0.006f, 1.8f, 0, 0.5f).wave (3, softTri, 0.3f).set ("op3fine", -3)
         .op (4, 2, 0.04f, 0.002f, 0.4f, 0, 0.3f)
         .op (7, 0.5f, 0.25f, 0.004f, 2.5f, 0, 0.5f)
         .mute ({ 5, 6 })
         .pin ("vel", "op2level", 0.9f).pin ("vel", "volume", 0.7f);
    });

    add ("Music Box", "keys", [] (Builder& b)
    {
        // spread carries no operator prefix, so one value applies to the whole preset. Other
        // recipes in this bank use values from 0.2 to 0.5.
        b.algorithm (4).gain (-6.3f)
         .op (1, 2, 0.9f, 0.001f, 1.6f, 0, 1.2f).set ("op1keyRate", 0.3f)
         .op (2, 7, 0.18f, 0.001f, 0.35f, 0, 0.4f)
         .op (3, 4, 0.4f, 0.001f, 0.9f, 0, 0.8f).set ("op3keyRate", 0.3f)
         .op (4, 11, 0.1f, 0.001f, 0.12f, 0, 0.2f)
         .mute ({ 5, 6, 7 })
         .set ("spread", 0.4f);
    });

    add ("Drawbar Organ", "organs", [] (Builder& b)
    {
        // All seven operators share the same four values after the third argument. They differ
        // only in the second and third values, so editing the shared envelope figures means
        // changing seven lines alike.
        b.algorithm (12).gain (-7.8f)
         .op (1, 0.5f, 0.8f, 0.004f, 0.1f, 1, 0.06f)
         .op (2, 1, 1, 0.004f, 0.1f, 1, 0.06f)
         .op (3, 1.5f, 0.5f, 0.004f, 0.1f, 1, 0.06f)
         .op (4, 2, 0.7f, 0.004f, 0.1f, 1, 0.06f)
         .op (5, 3, 0.4f, 0.004f, 0.1f, 1, 0.06f)
         .op (6, 4, 0.5f, 0.004f, 0.1f, 1, 0.06f)
         .op (7, 8, 0.3f, 0.004f, 0.1f, 1, 0.06f)
         .lfo (1, Shape::sine, 2, 6.2f, 0.08f).lfo (2, Shape::sine, 1, 6.2f, 0.003f).set ("spread", 0.3f);
    });

    add ("Tonewheel Full", "organs", [] (Builder& b)
    {
        // Operator 1's wave is given with set on op1wave, while operator 2 uses wave (), which
        // also takes a third value. Both routes appear in the bank. mac2 is pinned to lfo1depth
        // and lfo2depth with the same 0.7.
        b.algorithm (12).gain (-7.1f)
         .op (1, 1, 0.9f, 0.004f, 0.1f, 1, 0.05f).set ("op1wave", tonewheel888)
         .op (2, 1, 0.6f, 0.004f, 0.1f, 1, 0.05f).wave (2, drawbarSweep, 0)
         .op (4, 8, 0.15f, 0.001f, 0.03f, 0, 0.03f)
         .mute ({ 3, 5, 6, 7 })
         .set ("lfo1shape", Shape::sine).set ("lfo1rate", 6.5f).set ("lfo2shape", Shape::sine)
         .set ("lfo2rate", 6.5f).set ("lfo1amount", 0.3f).set ("lfo2amount", 0.3f).set ("spread", 0.3f)
         .pin ("mac1", "op2position", 1).pin ("lfo1", "volume", 0.1f).pin ("lfo2", "pitch", 0.005f)
         .pin ("mac2", "lfo1depth", 0.7f).pin ("mac2", "lfo2depth", 0.7f).pin ("vel", "volume", 0);
    });

    add ("Percussive Organ", "organs", [] (Builder& b)
    {
        // Muted operators need not be the highest numbers: operator 3 is muted here while 4 and 5
        // play.
        b.algorithm (12).gain (-7.7f)
         .op (1, 1, 0.9f, 0.003f, 0.1f, 1, 0.05f).set ("op1wave", tonewheel888)
         .op (2, 2, 0.6f, 0.001f, 0.25f, 0, 0.05f)
         .op (4, 1, 0.5f, 0.003f, 0.1f, 1, 0.05f).wave (4, drawbarSweep, 0.35f)
         .op (5, 6, 0.2f, 0.001f, 0.02f, 0, 0.02f)
         .mute ({ 3, 6, 7 })
         .pin ("vel", "volume", 0.2f);
    });

    add ("Transistor Flutes", "organs", [] (Builder& b)
    {
        // Every recipe that sets vibOn to 1 also sets vibRate, vibDepth, vibFade and vibWheel
        // together, and this one follows that pattern.
        b.algorithm (12).gain (-5.2f)
         .op (1, 1, 0.9f, 0.008f, 0.1f, 1, 0.08f).wave (1, comboFlute, 0.2f)
         .op (2, 2, 0.45f, 0.008f, 0.1f, 1, 0.08f).wave (2, comboFlute, 0.5f)
         .op (3, 1, 0.45f, 0.008f, 0.1f, 1, 0.08f).wave (3, comboReed, 0.2f)
         .mute ({ 4, 5, 6, 7 })
         .set ("vibOn", 1).set ("vibRate", 6.2f).set ("vibDepth", 12).set ("vibFade", 0).set ("vibWheel", 0)
         .set ("spread", 0.2f).pin ("mac1", "op3level", 1).pin ("vel", "volume", 0);
    });

    add ("Solid Bass", "basses", [] (Builder& b)
    {
        // algorithm takes a plain number. Across this bank only 1, 2, 3, 4, 5, 6, 8, 9 and 12
        // appear.
        b.algorithm (1).gain (-11.1f)
         .op (1, 1, 1, 0.001f, 1.5f, 0.6f, 0.08f)
         .op (2, 1, 0.32f, 0.001f, 0.35f, 0.15f, 0.08f).wave (2, basic, 0.33f)
         .op (3, 3, 0.06f, 0.001f, 0.1f, 0, 0.08f)
         .mute ({ 4, 5, 6, 7 });
    });

    add ("Fold Growl Bass", "basses", [] (Builder& b)
    {
        // The extra indent under op (1, ...) is layout only: those set calls chain on the same
        // Builder as the rest. The op1lfo IDs tie them to operator 1. The seven env1 IDs here are
        // written out in full, each one named.
        b.algorithm (2).gain (-6.4f)
         .op (1, 1, 1, 0.002f, 0.8f, 0.7f, 0.1f).wave (1, fold, 0.15f).set ("op1lfoShape", Shape::sine)
             .set ("op1lfoTarget", 2).set ("op1lfoRate", 3).set ("op1lfoDepth", 0.15f)
         .op (2, 0.5f, 0.12f, 0.002f, 0.5f, 0.3f, 0.1f)
         .op (3, 1, 0.2f, 0.002f, 0.3f, 0.1f, 0.1f)
         .op (5, 0.5f, 0.8f, 0.002f, 0.8f, 0.8f, 0.1f)
         .mute ({ 4, 6, 7 })
         .set ("env1mode", Mode::adsr).set ("env1delay", 0).set ("env1attack", 0.005f).set ("env1hold", 0)
         .set ("env1decay", 0.35f).set ("env1sustain", 0.2f).set ("env1release", 0.1f)
         .pin ("vel", "op3level", 0.7f).pin ("env1", "op1position", 0.8f);
    });

    add ("Detuned Legato Bass", "basses", [] (Builder& b)
    {
        // voiceMode takes 0, 1 or 2 in this bank, and unison takes 0, 1 or 2. This is the only
        // recipe with unison 2. op4fine 9 offsets operator 4 against operator 1, which has the
        // same first op values.
        b.algorithm (3).gain (-4.9f)
         .op (1, 1, 1, 0.003f, 0.6f, 0.85f, 0.12f).wave (1, roundSaw, 0.6f)
         .op (2, 1, 0.15f, 0.003f, 0.8f, 0.6f, 0.12f)
         .op (4, 1, 0.8f, 0.003f, 0.6f, 0.85f, 0.12f).wave (4, basic, 1).set ("op4fine", 9)
         .op (5, 0.5f, 0.1f, 0.003f, 0.8f, 0.6f, 0.12f)
         .op (6, 0.5f, 0.6f, 0.003f, 0.6f, 0.9f, 0.12f)
         .mute ({ 3, 7 })
         .set ("voiceMode", 2).set ("glide", 0.08f).set ("unison", 2).set ("unisonDetune", 22)
         .set ("unisonWidth", 0.6f);
    });

    add ("Chip Bass", "basses", [] (Builder& b)
    {
        // Operators 1 and 5 share steppedSaw at 0.3 and differ by op5fine 3 and their levels. env1
        // is spelled out with set and then pinned to op3position.
        b.algorithm (4).gain (-4.7f)
         .op (1, 1, 1, 0.001f, 0.4f, 0.6f, 0.06f).wave (1, steppedSaw, 0.3f)
         .op (2, 1, 0.04f, 0.001f, 0.12f, 0, 0.06f)
         .op (3, 0.5f, 1, 0.001f, 0.3f, 0.5f, 0.06f).wave (3, stepPulse, 0.3f)
         .op (5, 1, 0.35f, 0.001f, 0.4f, 0.6f, 0.06f).wave (5, steppedSaw, 0.3f).set ("op5fine", 3)
         .op (7, 1, 0.6f, 0.001f, 0.4f, 0.6f, 0.06f)
         .mute ({ 4, 6 })
         .set ("env1mode", Mode::ad).set ("env1delay", 0).set ("env1attack", 0.001f).set ("env1hold", 0)
         .set ("env1decay", 0.2f).set ("env1sustain", 0).set ("env1release", 0.1f).set ("voiceMode", 1)
         .set ("glide", 0).set ("unison", 0).set ("unisonDetune", 15).set ("unisonWidth", 0.5f)
         .pin ("env1", "op3position", 0.4f);
    });

    add ("Elastic Bass", "basses", [] (Builder& b)
    {
        // Pin amounts are per sound and not a shared constant. env1 reaches pitch with 0.04 here,
        // 0.25 in Sub Thump, -0.02 in Whistle Lead and -0.015 in Soft Horn.
        b.algorithm (6).gain (-11.2f)
         .op (1, 1, 1, 0.001f, 1.2f, 0.5f, 0.1f)
         .op (2, 1, 0.3f, 0.001f, 0.25f, 0.1f, 0.1f)
         .op (3, 2, 0.15f, 0.001f, 0.12f, 0, 0.1f)
         .op (5, 0.5f, 0.25f, 0.001f, 0.6f, 0.3f, 0.1f)
         .op (6, 1, 0.1f, 0.001f, 0.2f, 0, 0.1f)
         .mute ({ 4, 7 })
         .set ("env1mode", Mode::ad).set ("env1delay", 0).set ("env1attack", 0.001f).set ("env1hold", 0)
         .set ("env1decay", 0.05f).set ("env1sustain", 0).set ("env1release", 0.1f)
         .pin ("vel", "op2level", 0.7f).pin ("env1", "pitch", 0.04f);
    });

    add ("Sub Thump", "basses", [] (Builder& b)
    {
        // op1envCurve is set only for operator 1. Rosewood Mallets sets the same kind of ID on
        // operators 1 and 5.
        b.algorithm (1).gain (-7.2f)
         .op (1, 1, 1, 0.001f, 0.9f, 0, 0.15f).set ("op1envCurve", 0.5f)
         .op (2, 0.5f, 0.2f, 0.001f, 0.3f, 0, 0.1f)
         .op (3, 1, 0.1f, 0.001f, 0.04f, 0, 0.04f)
         .mute ({ 4, 5, 6, 7 })
         .set ("env1mode", Mode::ad).set ("env1delay", 0).set ("env1attack", 0.001f).set ("env1hold", 0)
         .set ("env1decay", 0.06f).set ("env1sustain", 0).set ("env1release", 0.1f)
         .pin ("env1", "pitch", 0.25f);
    });

    add ("Fretless Glide", "basses", [] (Builder& b)
    {
        // glide is written together with voiceMode in each recipe that sets it. Here voiceMode 2
        // comes with glide 0.12, and vibFade is 0.5.
        b.algorithm (2).gain (-5.4f)
         .op (1, 1, 1, 0.02f, 1.5f, 0.7f, 0.2f).wave (1, warmSine, 0.3f)
         .op (2, 1, 0.22f, 0.01f, 1, 0.3f, 0.2f)
         .op (3, 2, 0.06f, 0.01f, 0.5f, 0.2f, 0.2f)
         .op (5, 1, 0.4f, 0.03f, 1.2f, 0.6f, 0.2f).wave (5, softTri, 0.3f)
         .op (6, 3, 0.05f, 0.001f, 0.15f, 0, 0.1f)
         .mute ({ 4, 7 })
         .set ("voiceMode", 2).set ("glide", 0.12f).set ("unison", 0).set ("unisonDetune", 15)
         .set ("unisonWidth", 0.5f).set ("vibOn", 1).set ("vibRate", 5).set ("vibDepth", 14)
         .set ("vibFade", 0.5f).set ("vibWheel", 0);
    });

    add ("Pick Bass", "basses", [] (Builder& b)
    {
        // Algorithm 9 appears only in this recipe. Two separate pins from vel carry different
        // amounts, 0.6 and 0.8, to operators 2 and 7.
        b.algorithm (9).gain (-5.8f)
         .op (1, 1, 1, 0.001f, 1.4f, 0.3f, 0.1f)
         .op (2, 1, 0.28f, 0.001f, 0.35f, 0.08f, 0.1f)
         .op (3, 3, 0.12f, 0.001f, 0.1f, 0, 0.08f)
         .op (6, 1, 0.4f, 0.001f, 0.8f, 0.2f, 0.1f).wave (6, halfSine, 0.3f)
         .op (7, 7, 0.1f, 0.001f, 0.03f, 0, 0.03f)
         .mute ({ 4, 5 })
         .pin ("vel", "op2level", 0.6f).pin ("vel", "op7level", 0.8f);
    });

    add ("Tempo Wobble Bass", "basses", [] (Builder& b)
    {
        // With lfo1sync at 1, lfo1division is given alongside lfo1rate 1. Synced Step Pluck uses
        // divisions 5 and 6 the same way.
        b.algorithm (5).gain (-11.4f)
         .op (1, 1, 1, 0.002f, 0.3f, 0.9f, 0.1f)
         .op (2, 1, 0.45f, 0.002f, 0.3f, 0.9f, 0.1f)
         .op (3, 2, 0.15f, 0.002f, 0.3f, 0.9f, 0.1f)
         .op (4, 0.5f, 0.2f, 0.002f, 0.3f, 0.9f, 0.1f)
         .mute ({ 5, 6, 7 })
         .set ("lfo1shape", Shape::triangle).set ("lfo1rate", 1).set ("lfo1sync", 1).set ("lfo1division", 12)
         .set ("voiceMode", 1).set ("glide", 0).set ("unison", 0).set ("unisonDetune", 15)
         .set ("unisonWidth", 0.5f).pin ("lfo1", "op2level", 0.9f).pin ("lfo1", "op3level", 0.9f);
    });

    add ("Sync Sweep Lead", "leads", [] (Builder& b)
    {
        // op1sync belongs to operator 1 and is distinct from lfo-level sync IDs such as lfo1sync.
        // Operator 2 is listed with 0 as its third op value rather than being muted.
        b.algorithm (5).gain (-12.8f)
         .op (1, 2, 1, 0.002f, 0.5f, 0.8f, 0.2f).wave (1, basic, 1).set ("op1sync", 1)
         .op (2, 1, 0, 0.002f, 0.5f, 0.8f, 0.2f)
         .mute ({ 3, 4, 5, 6, 7 })
         .env (1, Mode::ad, 5, 0.4f, 0, 0.001f, 0, 0.7f, 0, 0.2f).lfo (1, Shape::sine, 1, 5.8f, 0.01f);
    });

    add ("Feedback Lead", "leads", [] (Builder& b)
    {
        // op1feedback targets operator 1 alone. Whistle Lead, FM Snare and FM Hat set the
        // unprefixed feedback ID instead, and the two are different parameter IDs.
        b.algorithm (1).gain (-10.7f)
         .op (1, 1, 1, 0.003f, 0.3f, 0.9f, 0.15f).set ("op1feedback", 0.42f)
         .op (2, 1, 0.08f, 0.003f, 0.6f, 0.5f, 0.15f)
         .op (3, 2, 0.35f, 0.003f, 0.3f, 0.9f, 0.15f)
         .mute ({ 4, 5, 6, 7 })
         .set ("voiceMode", 1).set ("glide", 0.04f).set ("unison", 1).set ("unisonDetune", 8)
         .set ("unisonWidth", 0.6f).set ("vibOn", 1).set ("vibRate", 5.6f).set ("vibDepth", 26)
         .set ("vibFade", 0).set ("vibWheel", 1).pin ("at", "op3level", 1);
    });

    add ("Chip Lead", "leads", [] (Builder& b)
    {
        // Operators 1 and 5 share chipMorph at 0.1 and the same 0.6 env1 pin to their position
        // IDs. They differ by op5fine 8 and their levels, so an edit to one usually needs its twin
        // changed too.
        b.algorithm (4).gain (-2)
         .op (1, 1, 1, 0.001f, 0.2f, 0.8f, 0.08f).wave (1, chipMorph, 0.1f)
         .op (3, 2, 0.7f, 0.001f, 0.2f, 0.8f, 0.08f).wave (3, steppedSine, 0.4f)
         .op (5, 1, 0.8f, 0.001f, 0.2f, 0.8f, 0.08f).wave (5, chipMorph, 0.1f).set ("op5fine", 8)
         .op (7, 0.5f, 0.5f, 0.001f, 0.2f, 0.8f, 0.08f)
         .mute ({ 2, 4, 6 })
         .set ("env1mode", Mode::ad).set ("env1delay", 0).set ("env1attack", 0.001f).set ("env1hold", 0)
         .set ("env1decay", 0.25f).set ("env1sustain", 0).set ("env1release", 0.1f).set ("voiceMode", 1)
         .set ("glide", 0).set ("unison", 0).set ("unisonDetune", 15).set ("unisonWidth", 0.5f)
         .set ("vibOn", 1).set ("vibRate", 6.5f).set ("vibDepth", 20).set ("vibFade", 0.25f)
         .set ("vibWheel", 0).pin ("env1", "op1position", 0.6f).pin ("env1", "op5position", 0.6f);
    });

    add ("Shark Fin Lead", "leads", [] (Builder& b)
    {
        // The pair of operators 1 and 4 is mirrored: pans of -0.3 and 0.3, with slide pinned to
        // both position IDs at 0.4. op4fine 7 is the only offset between them.
        b.algorithm (3).gain (-4.7f)
         .op (1, 1, 1, 0.004f, 0.4f, 0.85f, 0.2f).wave (1, sharkFin, 0.6f).pan (1, -0.3f)
         .op (2, 1, 0.3f, 0.004f, 0.35f, 0.55f, 0.2f)
         .op (3, 3, 0.14f, 0.001f, 0.12f, 0, 0.1f)
         .op (4, 1, 0.8f, 0.004f, 0.4f, 0.85f, 0.2f).wave (4, sharkFin, 0.6f).set ("op4fine", 7).pan (4, 0.3f)
         .op (5, 1, 0.15f, 0.004f, 0.3f, 0.45f, 0.2f)
         .op (6, 0.5f, 0.45f, 0.004f, 0.4f, 0.9f, 0.2f).wave (6, roundSaw, 0.3f)
         .mute ({ 7 })
         .set ("voiceMode", 2).set ("glide", 0.05f).set ("unison", 0).set ("unisonDetune", 15)
         .set ("unisonWidth", 0.5f).set ("vibOn", 1).set ("vibRate", 5.5f).set ("vibDepth", 12)
         .set ("vibFade", 0).set ("vibWheel", 1).pin ("slide", "op1position", 0.4f)
         .pin ("slide", "op4position", 0.4f).pin ("vel", "op2level", 0.5f);
    });

    add ("Whistle Lead", "leads", [] (Builder& b)
    {
        // The pin from env1 to pitch has a negative amount, -0.02. Pins accept signs, as Four
        // Corners Pad and Soft Horn also show.
        b.algorithm (4).gain (-2.5f)
         .op (1, 1, 1, 0.04f, 0.3f, 0.9f, 0.15f)
         .op (2, 1, 0.04f, 0.04f, 0.3f, 0.8f, 0.15f)
         .op (3, 2, 0.15f, 0.04f, 0.3f, 0.9f, 0.15f)
         .op (5, 1, 0.6f, 0.04f, 0.3f, 0.9f, 0.15f).set ("op5fine", 5)
         .op (7, 5, 0.06f, 0.01f, 0.15f, 0.25f, 0.1f)
         .mute ({ 4, 6 })
         .set ("feedback", 0.9f).set ("env1mode", Mode::ad).set ("env1delay", 0).set ("env1attack", 0.001f)
         .set ("env1hold", 0).set ("env1decay", 0.07f).set ("env1sustain", 0).set ("env1release", 0.1f)
         .set ("voiceMode", 1).set ("glide", 0).set ("unison", 0).set ("unisonDetune", 15)
         .set ("unisonWidth", 0.5f).set ("vibOn", 1).set ("vibRate", 5.2f).set ("vibDepth", 22)
         .set ("vibFade", 0.6f).set ("vibWheel", 0).pin ("env1", "pitch", -0.02f);
    });

    add ("Pressure Reed Lead", "leads", [] (Builder& b)
    {
        // lfo1amount is written as 0 here, while at is pinned to lfo1depth at 1. Operator 7 is
        // listed with a third op value of 0 rather than being muted.
        b.algorithm (2).gain (-5.2f)
         .op (1, 1, 1, 0.03f, 0.3f, 0.9f, 0.18f).wave (1, warmSine, 0.3f)
         .op (2, 1, 0.12f, 0.03f, 0.3f, 0.9f, 0.18f)
         .op (3, 1, 0.3f, 0.03f, 0.3f, 0.9f, 0.18f)
         .op (5, 1, 0.22f, 0.03f, 0.3f, 0.9f, 0.18f).wave (5, comboReed, 0.4f).set ("op5fine", 5)
         .op (6, 1, 0.03f, 0.03f, 0.3f, 0.9f, 0.18f)
         .op (7, 0.5f, 0, 0.03f, 0.3f, 0.9f, 0.18f)
         .mute ({ 4 })
         .set ("lfo1shape", Shape::sine).set ("lfo1rate", 5).set ("lfo1amount", 0).set ("voiceMode", 1)
         .set ("glide", 0.03f).set ("unison", 0).set ("unisonDetune", 15).set ("unisonWidth", 0.5f)
         .pin ("at", "op3level", 1).pin ("lfo1", "pitch", 0.01f).pin ("at", "lfo1depth", 1);
    });

    add ("Twin Saw Lead", "leads", [] (Builder& b)
    {
        // The detunes of operators 1 and 4 are not symmetric, -5 against 6, while their pans are
        // equal and opposite, -0.3 and 0.3.
        b.algorithm (3).gain (-7.2f)
         .op (1, 1, 1, 0.004f, 0.4f, 0.85f, 0.2f).wave (1, roundSaw, 0.8f).set ("op1fine", -5).pan (1, -0.3f)
         .op (2, 1, 0.04f, 0.004f, 0.3f, 0.3f, 0.2f)
         .op (4, 1, 0.95f, 0.004f, 0.4f, 0.85f, 0.2f).wave (4, roundSaw, 0.7f).set ("op4fine", 6).pan (4, 0.3f)
         .op (6, 0.5f, 0.55f, 0.004f, 0.4f, 0.9f, 0.2f).wave (6, warmSine, 0.4f)
         .mute ({ 3, 5, 7 })
         .set ("voiceMode", 2).set ("glide", 0.06f).set ("unison", 1).set ("unisonDetune", 10)
         .set ("unisonWidth", 0.7f).set ("vibOn", 1).set ("vibRate", 5.4f).set ("vibDepth", 20)
         .set ("vibFade", 0).set ("vibWheel", 1).pin ("vel", "op2level", 0.6f);
    });

    add ("Soft Square Lead", "leads", [] (Builder& b)
    {
        // op3fine 6 pairs with pan 0.35 and op5fine -6 with pan -0.35, so operators 3 and 5 mirror
        // each other in both offset and side.
        b.algorithm (4).gain (-5)
         .op (1, 1, 1, 0.012f, 0.4f, 0.85f, 0.2f).wave (1, sagSquare, 0.3f)
         .op (2, 1, 0.04f, 0.012f, 0.4f, 0.5f, 0.2f)
         .op (3, 1, 0.7f, 0.012f, 0.4f, 0.85f, 0.2f).wave (3, sagSquare, 0.3f).set ("op3fine", 6).pan (3, 0.35f)
         .op (5, 1, 0.7f, 0.012f, 0.4f, 0.85f, 0.2f).wave (5, sagSquare, 0.3f).set ("op5fine", -6)
             .pan (5, -0.35f)
         .op (7, 0.5f, 0.45f, 0.012f, 0.4f, 0.9f, 0.2f)
         .mute ({ 4, 6 })
         .set ("voiceMode", 2).set ("glide", 0.04f).set ("unison", 0).set ("unisonDetune", 15)
         .set ("unisonWidth", 0.5f).set ("vibOn", 1).set ("vibRate", 5.2f).set ("vibDepth", 16)
         .set ("vibFade", 0.45f).set ("vibWheel", 0).pin ("at", "op1position", 0.3f);
    });

    add ("Glass Bits Pad", "pads", [] (Builder& b)
    {
        // Two LFOs with different rates, 0.06 and 0.09, each drive one operator's position ID, so
        // the two sides move independently.
        b.algorithm (3).gain (-9.2f)
         .op (1, 1, 0.8f, 1.2f, 2, 0.85f, 2.5f).wave (1, glassBits, 0.2f).pan (1, -0.5f)
         .op (2, 2, 0.05f, 1.5f, 2, 0.7f, 2.5f)
         .op (4, 1, 0.7f, 1.4f, 2, 0.85f, 2.5f).wave (4, glassBits, 0.6f).set ("op4fine", 6).pan (4, 0.5f)
         .op (6, 0.5f, 0.5f, 1, 2, 0.9f, 2.5f).wave (6, warmSine, 0.3f)
         .mute ({ 3, 5, 7 })
         .set ("lfo1shape", Shape::triangle).set ("lfo1rate", 0.06f).set ("lfo2shape", Shape::sine)
         .set ("lfo2rate", 0.09f).set ("spread", 0.4f).pin ("lfo1", "op1position", 0.5f)
         .pin ("lfo2", "op4position", 0.5f);
    });

    add ("Formant Scan Choir", "pads", [] (Builder& b)
    {
        // position without an operator prefix is a different ID from op1position or op3position.
        // Pins here target the unprefixed one from two sources.
        b.algorithm (4).gain (-6.8f)
         .op (1, 1, 0.9f, 0.9f, 1, 0.9f, 1.8f).wave (1, formantScan, 0.2f).pan (1, -0.4f)
         .op (3, 1, 0.7f, 1, 1, 0.9f, 1.8f).wave (3, formantScan, 0.5f).set ("op3fine", 5).pan (3, 0.4f)
             .set ("op3lfoShape", Shape::sine).set ("op3lfoTarget", 0).set ("op3lfoRate", 0.31f)
             .set ("op3lfoDepth", 0.004f)
         .op (5, 0.5f, 0.4f, 1.1f, 1, 0.9f, 1.8f).wave (5, warmSine, 0.3f)
         .op (7, 1, 0.3f, 0.9f, 1, 0.9f, 1.8f)
         .mute ({ 2, 4, 6 })
         .set ("lfo1shape", Shape::sine).set ("lfo1rate", 0.11f).set ("spread", 0.4f)
         .pin ("lfo1", "position", 0.2f).pin ("at", "position", 0.25f);
    });

    add ("Warm Saw Pad", "pads", [] (Builder& b)
    {
        // This is the only recipe that sets voiceMode to 0. It pairs that with unison 1 and
        // unisonDetune 14.
        b.algorithm (3).gain (-8.7f)
         .op (1, 1, 0.8f, 0.7f, 1.5f, 0.8f, 1.8f).wave (1, roundSaw, 0.3f).pan (1, -0.4f)
         .op (2, 1, 0.06f, 0.9f, 1.5f, 0.6f, 1.8f)
         .op (4, 1, 0.6f, 0.8f, 1.5f, 0.8f, 1.8f).wave (4, chargeRamp, 0.3f).set ("op4fine", -5).pan (4, 0.4f)
         .op (6, 0.5f, 0.35f, 0.7f, 1.5f, 0.8f, 1.8f).wave (6, sagSquare, 0.3f)
         .mute ({ 3, 5, 7 })
         .set ("voiceMode", 0).set ("glide", 0).set ("unison", 1).set ("unisonDetune", 14)
         .set ("unisonWidth", 0.8f).pin ("mac1", "position", 0.5f);
    });

    add ("Four Corners Pad", "pads", [] (Builder& b)
    {
        // joyx and joyy each carry opposite amounts, -0.7 and 0.7, onto a pair of operator levels.
        // Each source therefore pushes one operator of its pair one way and the other the opposite
        // way.
        b.algorithm (12).gain (-4.6f)
         .op (1, 1, 1, 0.8f, 1.5f, 0.9f, 2).wave (1, warmSine, 0.4f).pan (1, -0.5f)
         .op (2, 1, 1, 0.8f, 1.5f, 0.9f, 2).wave (2, glassBits, 0.4f).pan (2, 0.5f)
         .op (3, 1, 1, 0.8f, 1.5f, 0.9f, 2).wave (3, vowel, 0.4f).pan (3, -0.3f)
         .op (4, 1, 1, 0.8f, 1.5f, 0.9f, 2).wave (4, roundSaw, 0.5f).pan (4, 0.3f)
         .op (5, 0.5f, 0.8f, 0.8f, 1.5f, 0.9f, 2)
         .mute ({ 6, 7 })
         .set ("lfo1shape", Shape::sine).set ("lfo1rate", 0.08f).pin ("joyx", "op1level", -0.7f)
         .pin ("joyx", "op2level", 0.7f).pin ("joyy", "op3level", -0.7f).pin ("joyy", "op4level", 0.7f)
         .pin ("lfo1", "position", 0.2f);
    });

    add ("Slow Bell Pad", "pads", [] (Builder& b)
    {
        // The gain of -12 is among the lowest in the bank. Operator 6's 5.19 sits beside whole and
        // half values used elsewhere in this recipe.
        b.algorithm (2).gain (-12)
         .op (1, 1, 0.9f, 0.8f, 3, 0.6f, 3)
         .op (2, 3.5f, 0.12f, 1.5f, 3, 0.5f, 3)
         .op (5, 2, 0.5f, 1.2f, 3, 0.6f, 3).set ("op5fine", 4)
         .op (6, 5.19f, 0.06f, 0.001f, 2.5f, 0, 2)
         .mute ({ 3, 4, 7 })
         .set ("lfo1shape", Shape::sine).set ("lfo1rate", 0.2f).set ("spread", 0.5f)
         .pin ("lfo1", "op2level", 0.5f);
    });

    add ("Fixed Drone", "pads", [] (Builder& b)
    {
        // No mute call is needed because every operator from 1 to 7 is named by op. The fixed
        // operators 2, 4 and 6 take their frequency from the opNfreq IDs: 1.3, 2.1 and 110.
        b.algorithm (4).gain (-8.2f)
         .op (1, 1, 0.9f, 1.5f, 1, 1, 3).pan (1, -0.4f)
         .op (2, 1, 0.3f, 1.5f, 1, 1, 3).set ("op2fixed", 1).set ("op2freq", 1.3f)
         .op (3, 1.5f, 0.5f, 1.5f, 1, 1, 3).set ("op3fine", 2).pan (3, 0.4f)
         .op (4, 1, 0.25f, 1.5f, 1, 1, 3).set ("op4fixed", 1).set ("op4freq", 2.1f)
         .op (5, 0.5f, 0.6f, 1.5f, 1, 1, 3)
         .op (6, 1, 0.08f, 1.5f, 1, 1, 3).set ("op6fixed", 1).set ("op6freq", 110)
         .op (7, 2, 0.2f, 2, 1, 1, 3);
    });

    add ("Velvet Strings", "pads", [] (Builder& b)
    {
        // The detunes come in near-mirrored pairs, -7 with 7 and -13 with 12, set alongside pans
        // of ±0.7 and ±0.3. Each of operators 1 to 4 gets its own LFO rate (0.37, 0.46, 0.29,
        // 0.53), so the rates are not shared.
        b.algorithm (12).gain (-6.9f)
         .op (1, 1, 0.9f, 0.45f, 1, 0.9f, 1.4f).wave (1, roundSaw, 0.5f).set ("op1fine", -7).pan (1, -0.7f)
             .set ("op1lfoShape", Shape::sine).set ("op1lfoTarget", 0).set ("op1lfoRate", 0.37f)
             .set ("op1lfoDepth", 0.005f)
         .op (2, 1, 0.9f, 0.5f, 1, 0.9f, 1.4f).wave (2, roundSaw, 0.5f).set ("op2fine", 7).pan (2, 0.7f)
             .set ("op2lfoShape", Shape::sine).set ("op2lfoTarget", 0).set ("op2lfoRate", 0.46f)
             .set ("op2lfoDepth", 0.005f)
         .op (3, 1, 0.7f, 0.55f, 1, 0.9f, 1.4f).wave (3, chargeRamp, 0.4f).set ("op3fine", -13).pan (3, -0.3f)
             .set ("op3lfoShape", Shape::sine).set ("op3lfoTarget", 0).set ("op3lfoRate", 0.29f)
             .set ("op3lfoDepth", 0.004f)
         .op (4, 1, 0.7f, 0.5f, 1, 0.9f, 1.4f).wave (4, chargeRamp, 0.4f).set ("op4fine", 12).pan (4, 0.3f)
             .set ("op4lfoShape", Shape::sine).set ("op4lfoTarget", 0).set ("op4lfoRate", 0.53f)
             .set ("op4lfoDepth", 0.004f)
         .op (5, 2, 0.3f, 0.6f, 1, 0.9f, 1.4f).wave (5, roundSaw, 0.3f).set ("op5fine", 4)
         .op (6, 0.5f, 0.55f, 0.45f, 1, 0.9f, 1.4f).wave (6, warmSine, 0.3f)
         .mute ({ 7 })
         .set ("spread", 0.3f).pin ("vel", "volume", 0.5f);
    });

    add ("Warm Air Pad", "pads", [] (Builder& b)
    {
        // All seven operators are named, so no mute is needed. Operators 2, 4 and 6 have no wave,
        // pan or fine call and keep those defaults.
        b.algorithm (4).gain (-9.3f)
         .op (1, 1, 0.9f, 0.7f, 1.5f, 0.85f, 2.4f).wave (1, warmSine, 0.4f).set ("op1fine", -6).pan (1, -0.6f)
             .set ("op1lfoShape", Shape::sine).set ("op1lfoTarget", 0).set ("op1lfoRate", 0.31f)
             .set ("op1lfoDepth", 0.004f)
         .op (2, 1, 0.1f, 2, 2, 0.6f, 2.4f)
         .op (3, 1, 0.9f, 0.8f, 1.5f, 0.85f, 2.4f).wave (3, softTri, 0.4f).set ("op3fine", 6).pan (3, 0.6f)
             .set ("op3lfoShape", Shape::sine).set ("op3lfoTarget", 0).set ("op3lfoRate", 0.43f)
             .set ("op3lfoDepth", 0.004f)
         .op (4, 2, 0.05f, 2.4f, 2, 0.5f, 2.4f)
         .op (5, 1, 0.6f, 0.9f, 1.5f, 0.85f, 2.4f).wave (5, roundSaw, 0.3f).set ("op5fine", 11)
         .op (6, 1, 0.05f, 1.5f, 2, 0.6f, 2.4f)
         .op (7, 0.5f, 0.5f, 0.7f, 1.5f, 0.9f, 2.4f)
         .set ("lfo1shape", Shape::sine).set ("lfo1rate", 0.07f).set ("spread", 0.4f)
         .pin ("lfo1", "position", 0.15f).pin ("at", "op2level", 0.5f);
    });

    add ("Hollow Choir", "pads", [] (Builder& b)
    {
        // Operators 1 and 2 form a mirrored pair, with fine -6 and 6 and pans ±0.6, as do 3 and 4,
        // with fine 11 and -11 and pans ±0.25. mac1 and lfo1 both pin to the unprefixed position
        // ID.
        b.algorithm (12).gain (-7.1f)
         .op (1, 1, 0.9f, 0.8f, 1, 0.9f, 2).wave (1, hollow, 0.3f).set ("op1fine", -6).pan (1, -0.6f)
             .set ("op1lfoShape", Shape::sine).set ("op1lfoTarget", 0).set ("op1lfoRate", 0.27f)
             .set ("op1lfoDepth", 0.004f)
         .op (2, 1, 0.9f, 0.9f, 1, 0.9f, 2).wave (2, hollow, 0.3f).set ("op2fine", 6).pan (2, 0.6f)
             .set ("op2lfoShape", Shape::sine).set ("op2lfoTarget", 0).set ("op2lfoRate", 0.35f)
             .set ("op2lfoDepth", 0.004f)
         .op (3, 1, 0.6f, 1, 1, 0.9f, 2).wave (3, softTri, 0.4f).set ("op3fine", 11).pan (3, 0.25f)
         .op (4, 1, 0.45f, 1, 1, 0.9f, 2).wave (4, roundSaw, 0.2f).set ("op4fine", -11).pan (4, -0.25f)
         .op (5, 0.5f, 0.55f, 0.8f, 1, 0.9f, 2).wave (5, warmSine, 0.3f)
         .mute ({ 6, 7 })
         .set ("lfo1shape", Shape::sine).set ("lfo1rate", 0.06f).set ("vibOn", 1).set ("vibRate", 4.8f)
         .set ("vibDepth", 6).set ("vibFade", 1.5f).set ("vibWheel", 0).set ("spread", 0.4f)
         .pin ("lfo1", "position", 0.12f).pin ("mac1", "position", 0.35f);
    });

    add ("Trapezoid Pulse", "rhythmic", [] (Builder& b)
    {
        // Operators 1 and 4 both set envMode and envSync to 1 and then give four Div values. Only
        // decayDiv and offDiv differ between them, 3 and 0 against 6 and 3.
        b.algorithm (3).gain (-8.6f)
         .op (1, 1, 0.9f, 0.005f, 0.2f, 0.8f, 0.2f).wave (1, pulse, 0.3f).pan (1, -0.4f).set ("op1envMode", 1)
             .set ("op1envSync", 1).set ("op1attackDiv", 1).set ("op1holdDiv", 1).set ("op1decayDiv", 3)
             .set ("op1offDiv", 0)
         .op (2, 1, 0.15f, 0.005f, 0.2f, 0.8f, 0.2f)
         .op (4, 2, 0.6f, 0.005f, 0.2f, 0.8f, 0.2f).wave (4, softTri, 0.4f).pan (4, 0.4f).set ("op4envMode", 1)
             .set ("op4envSync", 1).set ("op4attackDiv", 1).set ("op4holdDiv", 1).set ("op4decayDiv", 6)
             .set ("op4offDiv", 3)
         .op (6, 0.5f, 0.5f, 0.01f, 0.3f, 0.9f, 0.3f)
         .mute ({ 3, 5, 7 });
    });

    add ("Synced Step Pluck", "rhythmic", [] (Builder& b)
    {
        // Each LFO is synced with its own division and shape, and each is pinned to one operator's
        // position ID with a different amount.
        b.algorithm (4).gain (-4.9f)
         .op (1, 1, 1, 0.001f, 0.5f, 0, 0.3f).wave (1, dataScan, 0.1f)
         .op (2, 2, 0.15f, 0.001f, 0.12f, 0, 0.1f)
         .op (3, 2, 0.4f, 0.001f, 0.35f, 0, 0.3f).wave (3, stepPulse, 0.2f).pan (3, 0.4f)
         .mute ({ 4, 5, 6, 7 })
         .set ("lfo1shape", Shape::sawDown).set ("lfo1rate", 1).set ("lfo1sync", 1).set ("lfo1division", 5)
         .set ("lfo2shape", Shape::triangle).set ("lfo2rate", 1).set ("lfo2sync", 1).set ("lfo2division", 6)
         .pin ("lfo1", "op1position", 0.8f).pin ("lfo2", "op3position", 0.6f);
    });

    add ("Sidechain Pump Pad", "rhythmic", [] (Builder& b)
    {
        // followerRelease is a global ID set once, and fol1 is pinned to volume with a negative
        // amount, -0.7.
        b.algorithm (3).gain (-5.8f)
         .op (1, 1, 1, 0.3f, 1, 0.9f, 1).wave (1, roundSaw, 0.4f).pan (1, -0.4f)
         .op (2, 1, 0.08f, 0.3f, 1, 0.7f, 1)
         .op (4, 1, 0.9f, 0.3f, 1, 0.9f, 1).wave (4, softTri, 0.4f).set ("op4fine", 6).pan (4, 0.4f)
         .op (6, 0.5f, 0.7f, 0.3f, 1, 0.9f, 1)
         .mute ({ 3, 5, 7 })
         .set ("followerRelease", 0.25f).pin ("fol1", "volume", -0.7f);   // follower 1's IDs carry no number
    });

    add ("Clockwork Bells", "rhythmic", [] (Builder& b)
    {
        // Operators 2 and 6 use the same envMode and envSync settings with holdDiv 0 and offDiv 1.
        // They differ only in decayDiv, 3 against 6.
        b.algorithm (2).gain (-14.4f)
         .op (1, 1, 1, 0.001f, 2.5f, 0, 1.5f)
         .op (2, 3.5f, 0.3f, 0.001f, 0.2f, 0, 0.2f).set ("op2envMode", 1).set ("op2envSync", 1)
             .set ("op2attackDiv", 1).set ("op2holdDiv", 0).set ("op2decayDiv", 3).set ("op2offDiv", 1)
         .op (5, 2, 0.5f, 0.001f, 2, 0, 1.5f)
         .op (6, 7, 0.2f, 0.001f, 0.2f, 0, 0.2f).set ("op6envMode", 1).set ("op6envSync", 1)
             .set ("op6attackDiv", 1).set ("op6holdDiv", 0).set ("op6decayDiv", 6).set ("op6offDiv", 1)
         .mute ({ 3, 4, 7 })
         .set ("spread", 0.4f);
    });

    add ("Gamelan", "mallets", [] (Builder& b)
    {
        // All seven operators are named, with pans spread from -0.7 to 0.7. Operators 1 and 6 set
        // pan 0 explicitly. Algorithm 8 is shared only with FM Hat.
        b.algorithm (8).gain (-4.1f)
         .op (1, 1, 1, 0.001f, 4, 0, 2).pan (1, 0)
         .op (2, 2.76f, 0.5f, 0.001f, 2.5f, 0, 1.5f).pan (2, -0.5f)
         .op (3, 5.4f, 0.3f, 0.001f, 1.6f, 0, 1).pan (3, 0.5f)
         .op (4, 8.93f, 0.18f, 0.001f, 1, 0, 0.8f).pan (4, -0.7f)
         .op (5, 13.3f, 0.1f, 0.001f, 0.6f, 0, 0.5f).pan (5, 0.7f)
         .op (6, 0.5f, 0.35f, 0.001f, 5, 0, 2.5f).pan (6, 0)
         .op (7, 3.5f, 0.12f, 0.001f, 1.5f, 0, 1);
    });

    add ("Rosewood Mallets", "mallets", [] (Builder& b)
    {
        // keyRate 0.5 is set on operators 1, 3 and 5, and envCurve 0.6 on operators 1 and 5, each
        // through its own prefixed ID.
        b.algorithm (4).gain (-5)
         .op (1, 1, 1, 0.001f, 0.9f, 0, 0.5f).set ("op1keyRate", 0.5f).set ("op1envCurve", 0.6f)
         .op (2, 4, 0.14f, 0.001f, 0.07f, 0, 0.07f)
         .op (3, 4, 0.12f, 0.001f, 0.25f, 0, 0.2f).set ("op3keyRate", 0.5f)
         .op (5, 1, 0.7f, 0.001f, 0.8f, 0, 0.5f).set ("op5fine", 2).set ("op5keyRate", 0.5f)
             .set ("op5envCurve", 0.6f)
         .mute ({ 4, 6, 7 })
         .pin ("vel", "op2level", 0.7f);
    });

    add ("Motor Vibes", "mallets", [] (Builder& b)
    {
        // lfo1 is given only a shape and rate with set and reaches volume through a pin at 0.3.
        // There is no lfo1amount call.
        b.algorithm (4).gain (-4.3f)
         .op (1, 1, 1, 0.001f, 4, 0, 1.2f)
         .op (2, 4, 0.1f, 0.001f, 0.4f, 0, 0.3f)
         .op (3, 4, 0.25f, 0.001f, 2, 0, 1)
         .op (5, 10, 0.05f, 0.001f, 0.3f, 0, 0.2f)
         .mute ({ 4, 6, 7 })
         .set ("lfo1shape", Shape::sine).set ("lfo1rate", 5).set ("spread", 0.3f)
         .pin ("vel", "op2level", 0.6f).pin ("lfo1", "volume", 0.3f);
    });

    add ("FM Kick", "drums", [] (Builder& b)
    {
        // Only operators 1 and 2 play. The env shorthand is followed by no pin here.
        b.algorithm (1).gain (-7.9f)
         .op (1, 1, 1, 0.001f, 0.45f, 0, 0.2f)
         .op (2, 1, 0.12f, 0.001f, 0.03f, 0, 0.03f)
         .mute ({ 3, 4, 5, 6, 7 })
         .env (1, Mode::ad, 1, 0.6f, 0, 0.001f, 0, 0.09f, 0, 0.1f);
    });

    add ("FM Snare", "drums", [] (Builder& b)
    {
        // Every played operator is fixed, with its own frequency from 190 to 3000, and the
        // unprefixed feedback is set to 1.
        b.algorithm (4).gain (-1.1f)
         .op (1, 1, 1, 0.001f, 0.18f, 0, 0.08f).set ("op1fixed", 1).set ("op1freq", 190)
         .op (3, 1, 1, 0.001f, 0.1f, 0, 0.05f).set ("op3fixed", 1).set ("op3freq", 330)
         .op (4, 1, 0.6f, 0.001f, 0.09f, 0, 0.05f).set ("op4fixed", 1).set ("op4freq", 1700)
         .op (7, 1, 1, 0.001f, 0.22f, 0, 0.1f).set ("op7fixed", 1).set ("op7freq", 3000)
         .mute ({ 2, 5, 6 })
         .set ("feedback", 1).set ("env1mode", Mode::ad).set ("env1delay", 0).set ("env1attack", 0.001f)
         .set ("env1hold", 0).set ("env1decay", 0.05f).set ("env1sustain", 0).set ("env1release", 0.1f)
         .pin ("env1", "op1pitch", 0.2f);
    });

    add ("FM Hat", "drums", [] (Builder& b)
    {
        // All seven operators are fixed at distinct frequencies, and no mute is needed. The gain
        // of 0 is the highest in the bank.
        b.algorithm (8).gain (0)
         .op (1, 1, 1, 0.001f, 0.09f, 0, 0.05f).set ("op1fixed", 1).set ("op1freq", 3170)
         .op (2, 1, 1, 0.001f, 0.09f, 0, 0.05f).set ("op2fixed", 1).set ("op2freq", 4410)
         .op (3, 1, 1, 0.001f, 0.1f, 0, 0.05f).set ("op3fixed", 1).set ("op3freq", 5230)
         .op (4, 1, 1, 0.001f, 0.1f, 0, 0.05f).set ("op4fixed", 1).set ("op4freq", 6870)
         .op (5, 1, 1, 0.001f, 0.11f, 0, 0.05f).set ("op5fixed", 1).set ("op5freq", 8050)
         .op (6, 1, 1, 0.001f, 0.11f, 0, 0.05f).set ("op6fixed", 1).set ("op6freq", 9300)
         .op (7, 1, 0.9f, 0.001f, 0.2f, 0.3f, 0.1f).set ("op7fixed", 1).set ("op7freq", 6100)
         .set ("feedback", 1);
    });

    add ("Brass Section", "winds-strings", [] (Builder& b)
    {
        // The gain of -15 is the lowest in the bank. Operator 5's 1.004 against operator 1's 1 is
        // the only offset between the two played pairs.
        b.algorithm (2).gain (-15)
         .op (1, 1, 1, 0.06f, 0.3f, 0.85f, 0.25f)
         .op (2, 1, 0.28f, 0.09f, 0.4f, 0.75f, 0.25f)
         .op (5, 1.004f, 0.8f, 0.07f, 0.3f, 0.85f, 0.25f)
         .op (6, 1, 0.26f, 0.1f, 0.4f, 0.7f, 0.25f)
         .mute ({ 3, 4, 7 })
         .lfo (1, Shape::sine, 1, 5.5f, 0.012f).env (1, Mode::ad, 1, -0.02f, 0, 0.001f, 0, 0.08f, 0, 0.1f);
    });

    add ("Soft Horn", "winds-strings", [] (Builder& b)
    {
        // op1attackCurve is the only attackCurve ID set in this bank. env1 is written out in full
        // with set and reaches pitch at -0.015.
        b.algorithm (2).gain (-12.8f)
         .op (1, 1, 1, 0.08f, 0.4f, 0.85f, 0.25f).set ("op1attackCurve", 0.4f)
         .op (2, 1, 0.2f, 0.12f, 0.5f, 0.6f, 0.25f)
         .op (3, 1, 0.25f, 0.12f, 0.5f, 0.8f, 0.25f)
         .op (5, 1, 0.5f, 0.09f, 0.4f, 0.85f, 0.25f).wave (5, halfSine, 0.3f).set ("op5fine", 3)
         .op (6, 1, 0.1f, 0.12f, 0.5f, 0.6f, 0.25f)
         .mute ({ 4, 7 })
         .set ("env1mode", Mode::ad).set ("env1delay", 0).set ("env1attack", 0.001f).set ("env1hold", 0)
         .set ("env1decay", 0.1f).set ("env1sustain", 0).set ("env1release", 0.1f).set ("vibOn", 1)
         .set ("vibRate", 5).set ("vibDepth", 10).set ("vibFade", 1).set ("vibWheel", 0)
         .pin ("vel", "op2level", 0.6f).pin ("at", "op3level", 1).pin ("env1", "pitch", -0.015f);
    });

    add ("Bowed Glass", "winds-strings", [] (Builder& b)
    {
        // op2lfoTarget is 1 here, while other recipes set per-operator lfoTarget to 0 or 2. The
        // value is a plain number chosen per operator.
        b.algorithm (3).gain (-14.6f)
         .op (1, 1, 0.9f, 0.5f, 1, 0.9f, 1.5f).wave (1, pinchSine, 0.4f).pan (1, -0.3f)
         .op (2, 2, 0.1f, 0.7f, 1, 0.8f, 1.5f).set ("op2lfoShape", Shape::sine).set ("op2lfoTarget", 1)
             .set ("op2lfoRate", 0.4f).set ("op2lfoDepth", 0.4f)
         .op (4, 2, 0.4f, 0.8f, 1, 0.9f, 1.5f).wave (4, altSine, 0.3f).set ("op4fine", 4).pan (4, 0.3f)
         .op (5, 3, 0.06f, 0.8f, 1, 0.7f, 1.5f)
         .op (6, 1, 0.5f, 0.6f, 1, 0.9f, 1.5f).wave (6, camelSine, 0.3f)
         .mute ({ 3, 7 })
         .set ("lfo1shape", Shape::sine).set ("lfo1rate", 0.15f).set ("vibOn", 1).set ("vibRate", 5)
         .set ("vibDepth", 12).set ("vibFade", 1.2f).set ("vibWheel", 0).pin ("lfo1", "position", 0.3f)
         .pin ("slide", "position", 0.4f);
    });

    // bank is returned by value. When reached through getFactoryPresets, the recipes run only on
    // the first call there.
    return bank;
}
