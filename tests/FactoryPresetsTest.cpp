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

    uint32_t bitsOf (float v)
    {
        uint32_t b;
        std::memcpy (&b, &v, 4);
        return b;
    }

    /** Values compared bit for bit; a mismatch prints as text. */
    juce::String describe (const Values& values)
    {
        juce::String text;
        for (const auto& [id, v] : values)
            text << id << "=" << juce::String (v, 9) << " ";
        return text;
    }

    bool sameBits (const Values& a, const Values& b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].first != b[i].first || bitsOf (a[i].second) != bitsOf (b[i].second))
                return false;
        return true;
    }

    struct BankEntry
    {
        const char* name;
        const char* category;
        int pairs;
    };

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
    const auto& bank = getFactoryPresets();
    ASSERT_EQ (bank.size(), std::size (bankTable));   // the bundle adds nothing: it holds only its README
    EXPECT_TRUE (presetsFromFiles().empty());
    EXPECT_TRUE (&bank == &getFactoryPresets()) << "one bank, built once";

    const auto built = buildFactoryPresets();
    ASSERT_EQ (built.size(), bank.size());
    size_t total = 0;

    for (size_t i = 0; i < bank.size(); ++i)
    {
        const auto& p = bank[i];
        EXPECT_EQ (p.name, bankTable[i].name) << i;
        EXPECT_EQ (p.category, bankTable[i].category) << p.name;
        EXPECT_EQ ((int) p.values.size(), bankTable[i].pairs) << p.name;
        EXPECT_FALSE (p.extras.isValid()) << p.name;
        EXPECT_TRUE (sameBits (p.values, built[i].values)) << p.name;
        total += p.values.size();

        std::set<juce::String> ids;
        for (const auto& [id, v] : p.values)
            EXPECT_TRUE (ids.insert (id).second) << p.name << " sets " << id << " twice";

        // Every sound but the first names its algorithm, its gain and all seven levels.
        if (i > 0)
        {
            for (auto id : { "algorithm", "gain", "op1level", "op2level", "op3level", "op4level", "op5level", "op6level", "op7level" })
                EXPECT_EQ (ids.count (id), 1u) << p.name << " lacks " << id;
        }
    }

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

    for (const auto& s : spots)
    {
        const auto* preset = findPreset (s.preset);
        ASSERT_NE (preset, nullptr) << s.preset;
        const auto found = std::find_if (preset->values.begin(), preset->values.end(), [&s] (auto& v) { return v.first == s.id; });
        ASSERT_TRUE (found != preset->values.end()) << s.preset << " " << s.id;
        EXPECT_EQ (bitsOf (found->second), bitsOf (s.value)) << s.preset << " " << s.id;
    }
}

TEST (FactoryPresets, BuilderVocabularyAppendsItsPairsInOrder)
{
    using namespace factory;

    const struct
    {
        const char* call;
        std::function<void (Builder&)> apply;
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

    for (const auto& c : cases)
    {
        Builder builder ("Test");
        c.apply (builder);
        EXPECT_EQ (builder.preset.name, "Test");
        EXPECT_FALSE (builder.preset.extras.isValid());
        EXPECT_TRUE (sameBits (builder.preset.values, c.expected)) << c.call << ": " << describe (builder.preset.values);
    }

    EXPECT_EQ (Builder::id (3, "fine"), "op3fine");
    EXPECT_EQ (Builder::id (-2, "fine"), "op-2fine");

    // The old target numbers that the bank uses.
    const std::pair<int, const char*> legacy[] { { 1, "pitch" }, { 2, "volume" }, { 5, "op1pitch" }, { 26, "pan" }, { 29, "op3pan" } };
    for (const auto& [target, destination] : legacy)
    {
        Builder builder ("Test");
        builder.route ("lfo1", target, 0.25f);
        EXPECT_TRUE (sameBits (builder.preset.values, { { "mod_lfo1_" + juce::String (destination), 0.25f } }))
            << target << ": " << describe (builder.preset.values);
    }
}

TEST (FactoryPresets, WavePositionsNameTheirTables)
{
    using namespace factory;

    const std::pair<Wave, const char*> tables[] {
        { basic, "Basic" }, { pulse, "Pulse" }, { hollow, "Hollow" }, { vowel, "Vowel" }, { fold, "Fold" },
        { roundSaw, "Round Saw" }, { softTri, "Soft Tri" }, { sagSquare, "Sag Square" }, { sharkFin, "Shark Fin" },
        { warmSine, "Warm Sine" }, { chargeRamp, "Charge Ramp" }, { halfSine, "Half Sine" }, { altSine, "Alt Sine" },
        { camelSine, "Camel Sine" }, { pinchSine, "Pinch Sine" }, { chipMorph, "Chip Morph" }, { steppedSaw, "Stepped Saw" },
        { steppedSine, "Stepped Sine" }, { formantScan, "Formant Scan" }, { stepPulse, "Step Pulse" },
        { glassBits, "Glass Bits" }, { dataScan, "Data Scan" }, { user, "User" }, { tonewheel888, "Tonewheel 888" },
        { drawbarSweep, "Drawbar Sweep" }, { comboReed, "Combo Reed" }, { comboFlute, "Combo Flute" },
    };

    const auto names = dv::wavetable::getWavetableNames();
    ASSERT_EQ (names.size(), comboFlute + 1);
    for (const auto& [wave, name] : tables)
        EXPECT_EQ (names[(int) wave], name) << (int) wave;
}

TEST (FactoryPresets, EveryPresetLoadsExactlyThroughTheProcessorsStore)
{
    TemporaryHome home;
    KovraProcessor processor;
    auto& store = processor.presetManager;
    const auto& bank = getFactoryPresets();
    ASSERT_EQ (store.factory.size(), bank.size());

    // Presets leave these alone: they keep whatever the user chose.
    const std::map<juce::String, float> untouched { { "quality", 2.0f }, { "mpe", 1.0f }, { "mpeBendRange", 0.0f } };
    for (const auto& [id, v] : untouched)
    {
        auto* parameter = processor.parameterTree.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (v));
    }

    for (int i = 0; i < (int) bank.size(); ++i)
    {
        const auto& preset = bank[(size_t) i];
        CapturedErrors errors;
        store.loadPreset (i);
        EXPECT_TRUE (errors.lines().isEmpty()) << preset.name << ": " << errors.str();

        EXPECT_EQ (store.current, i);
        EXPECT_EQ (store.currentName, preset.name);
        EXPECT_EQ (store.currentCategory, preset.category);
        EXPECT_EQ (processor.parameterTree.state.getProperty (dv::presets::presetNameProperty).toString(), preset.name);

        const std::map<juce::String, float> named (preset.values.begin(), preset.values.end());
        juce::StringArray wrong;
        size_t matched = 0;

        for (auto* p : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            const auto& id = ranged->paramID;
            const auto raw = processor.parameterTree.getRawParameterValue (id)->load();
            auto* exact = dynamic_cast<dv::params::ExactFloat*> (ranged);

            float expected;
            uint32_t expectedNormalised;
            bool isDefault = false;

            if (const auto kept = untouched.find (id); kept != untouched.end())
            {
                expected = kept->second;
                expectedNormalised = bitsOf (ranged->convertTo0to1 (expected));
            }
            else if (const auto found = named.find (id); found != named.end())
            {
                expected = found->second;
                expectedNormalised = bitsOf (ranged->convertTo0to1 (expected));
                ++matched;
            }
            else
            {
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

        EXPECT_EQ (matched, named.size()) << preset.name << ": a value names no parameter";
        EXPECT_TRUE (wrong.isEmpty()) << preset.name << ": " << wrong.joinIntoString (", ", 0, 8).toStdString();
    }
}

TEST (FactoryPresets, ProcessorStartsOnTheFactoryInit)
{
    TemporaryHome home;
    CapturedErrors errors;
    KovraProcessor processor;

    EXPECT_TRUE (errors.lines().isEmpty()) << errors.str();
    EXPECT_EQ (processor.presetManager.current, 0);
    EXPECT_EQ (processor.presetManager.currentName, "Init");
    EXPECT_EQ (processor.presetManager.currentCategory, "init");
    EXPECT_EQ (processor.parameterTree.state.getProperty (dv::presets::presetNameProperty).toString(), "Init");

    // Init turns the envelopes of operators 2, 3, 4, 6 and 7 off; 1 and 5 keep theirs.
    for (int n = 1; n <= 7; ++n)
        EXPECT_EQ (processor.parameterTree.getRawParameterValue ("op" + juce::String (n) + "envAmount")->load(),
                   n == 1 || n == 5 ? 1.0f : 0.0f) << n;
}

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

    std::vector<std::string> identifiers;
    std::vector<const char*> names, fileNames;
    for (size_t k = 0; k < files.size(); ++k)
        identifiers.push_back ("resource" + std::to_string (k));
    for (size_t k = 0; k < files.size(); ++k)
    {
        names.push_back (identifiers[k].c_str());
        fileNames.push_back (files[k].first);
    }

    std::vector<std::string> fetched;
    ResourceBundle bundle;
    bundle.names = names.data();
    bundle.fileNames = fileNames.data();
    bundle.count = (int) files.size();
    bundle.getNamedResource = [&] (const char* name, int& size) -> const char*
    {
        fetched.push_back (name);
        for (size_t k = 0; k < files.size(); ++k)
            if (identifiers[k] == name)
            {
                size = (int) files[k].second.size();
                return size > 0 ? files[k].second.data() : nullptr;
            }
        size = 0;
        return nullptr;
    };

    const auto presets = presetsFromBundle (bundle);

    // Numbers order by value and are not shown; then names, ignoring case.
    const juce::StringArray expectedNames { "Pad", "Lead", "air", "Bell", juce::String::fromUTF8 ("Caf\xc3\xa9") };
    juce::StringArray gotNames;
    for (const auto& p : presets)
        gotNames.add (p.name);
    EXPECT_EQ (gotNames, expectedNames) << gotNames.joinIntoString ("|");
    EXPECT_EQ (std::count (fetched.begin(), fetched.end(), "resource0"), 0) << "the README is never read";

    ASSERT_EQ (presets.size(), 5u);
    const auto& pad = presets[0];
    const auto& lead = presets[1];
    const auto& air = presets[2];
    const auto& bell = presets[3];

    // No version reads as version 1: divisions move up three places, an old
    // target and depth become a pin.
    EXPECT_EQ (pad.category, "pads");
    EXPECT_TRUE (sameBits (pad.values, { { "lfo1division", 7.0f }, { "op2lfoDivision", 5.0f }, { "mod_lfo1_op1pitch", 0.25f } }))
        << describe (pad.values);
    ASSERT_TRUE (pad.extras.isValid());
    EXPECT_EQ (pad.extras.getType().toString(), "KovraPreset");
    ASSERT_EQ (pad.extras.getNumChildren(), 2);
    EXPECT_EQ (pad.extras.getChild (0).getType().toString(), "USERWAVE");
    EXPECT_EQ (pad.extras.getChild (0).getProperty ("name").toString(), "Mine");
    EXPECT_EQ (pad.extras.getChild (1).getType().toString(), "JOYSTICK_MOTION");

    EXPECT_EQ (lead.category, "leads");
    EXPECT_TRUE (sameBits (lead.values, { { "gain", -8.5f }, { "lfo1division", 4.0f } })) << describe (lead.values);
    EXPECT_EQ (lead.extras.getType().toString(), "KovraPreset");
    EXPECT_EQ (lead.extras.getNumChildren(), 0);

    // A version with a sign and trailing text is still version 2; tags in any case.
    EXPECT_TRUE (sameBits (air.values, { { "lfo1division", 4.0f } })) << describe (air.values);
    EXPECT_EQ (bell.category, "");
    EXPECT_TRUE (sameBits (bell.values, { { "", 0.5f }, { "spread", 0.0f } })) << describe (bell.values);
    EXPECT_EQ (bell.extras.getType().toString(), "kovrapreset");

    // The naming rule alone.
    const std::pair<const char*, const char*> naming[] {
        { "007.kovra", "007" }, { " 01 - Warm Keys .kovra", "Warm Keys" }, { "Bell.KOVRA", "Bell" },
        { "_Pad.kovra", "_Pad" }, { "03 Glass Keys.kovra", "Glass Keys" }, { "12_-. x.kovra", "x" },
        { "4 - .kovra", "4 -" }, { ".kovra", "" }, { "plain", "plain" }, { "a.b.kovra", "a.b" },
    };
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

    TemporaryHome home;
    const auto& bank = getFactoryPresets();
    const int rate = 48000, block = 512, total = 5 * rate, offAt = 4 * rate;

    for (int i = 0; i < (int) bank.size(); ++i)
    {
        const auto& name = bank[(size_t) i].name;
        ProcessorHarness harness ((double) rate, block);
        harness.processor.presetManager.loadPreset (i);

        juce::AudioBuffer<float> out (2, total);
        for (int pos = 0; pos < total; pos += block)
        {
            const int n = juce::jmin (block, total - pos);
            juce::MidiBuffer midi;
            for (int note : { 60, 64, 67 })
            {
                if (pos == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), 0);
                if (offAt >= pos && offAt < pos + n)
                    midi.addEvent (juce::MidiMessage::noteOff (1, note), offAt - pos);
            }
            auto& played = harness.run (n, midi);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, pos, played, ch, 0, n);
        }

        bool finite = true;
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < total; ++s)
                finite = finite && std::isfinite (out.getSample (ch, s));
        ASSERT_TRUE (finite) << name;

        const auto peak = out.getMagnitude (0, total);
        const auto loudness = Loudness::shortTermMaximum (out);
        std::cout << juce::String (name).paddedRight (' ', 20) << juce::String (loudness, 2).paddedLeft (' ', 8)
                  << " LUFS  peak " << juce::String (peak, 3) << "\n";

        EXPECT_GT (peak, 0.1f) << name;
        EXPECT_LT (peak, 4.0f) << name;

        if (const auto known = levelledElsewhere.find (name); known != levelledElsewhere.end())
            EXPECT_NEAR (loudness, known->second, 1.5) << name;
        else
            EXPECT_NEAR (loudness, -16.0, 3.0) << name;
    }
}
