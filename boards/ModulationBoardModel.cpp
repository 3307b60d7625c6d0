/*
 * Builds the modulation board's grid. The constructor resolves one depth parameter per source and
 * destination pair into a table, and setPage picks the destination indices that form the visible
 * columns, so every column query goes through columns into getModDestinations. Colours, dimming
 * and notes are worked out at each call from the live "algorithm" and envelope mode parameters.
 * getAppearanceKey folds those same values into one number. releaseVelocityCannotAct judges a
 * release-velocity depth from its parameter ID text alone.
 */
#include "ModulationBoardModel.h"

namespace
{
    // A row's position in modEnvModes is the raw value of an envelope's mode parameter, as
    // envelopeMode returns it and stageUnused indexes it.
    struct EnvelopeModeInfo
    {
        const char* name;
        /** Bit k: stage k (delay, attack, hold, decay, sustain, release, off) is used. */
        int stages;
    };

    // One bit per stage, in the order of ModDestination::stage, so stage k is tested with 1 << k;
    // e.g. hold is stage 2, bit value 4.
    constexpr int delay = 1, attack = 2, hold = 4, decay = 8, sustain = 16, release = 32, off = 64;

    // The order must follow the mode parameter's choices. E.g. mode 3 (AHDSR) has no delay bit, so
    // a delay hole on that envelope is dimmed.
    constexpr EnvelopeModeInfo modEnvelopeModes[] {
        { "AD",        attack | decay },
        { "ASR",       attack | release },
        { "ADSR",      attack | decay | sustain | release },
        { "AHDSR",     attack | hold | decay | sustain | release },
        { "DADSR",     delay | attack | decay | sustain | release },
        { "Trapezoid", attack | hold | decay | off },
    };

    // Keeps the table index in range; stageUnused treats every stage of an unknown mode as unused,
    // and getNote then names no mode.
    bool isModeKnown (int mode) noexcept
    {
        return mode >= 0 && mode < (int) std::size (modEnvelopeModes);
    }

    // The ID is prefix + number + field, e.g. "env", 2, "mode" gives "env2mode". A missing
    // parameter asserts in debug builds and reads as 0, the first mode, otherwise.
    float plainValue (juce::AudioProcessorValueTreeState& parameters, const char* prefix, int n, const char* field)
    {
        auto* raw = parameters.getRawParameterValue (prefix + juce::String (n) + field);
        jassert (raw != nullptr);
        return raw != nullptr ? raw->load() : 0.0f;
    }

    const juce::String blankedReason { "not possible (envelopes, velocity, aftertouch and slide work per note, "
                                       "but the global LFOs are shared)" };
    const juce::String releaseVelocityNote { "Release Vel can't act here: it is 0 until the key comes up, "
                                             "and by then only the release is left" };
}

// Decay and release are absent from the modulation envelope list, because the key is already up
// when they run; e.g. "mod_relvel_env1release" gives false, "mod_relvel_env1hold" gives true.
bool releaseVelocityCannotAct (const juce::String& parameterID)
{
    static const juce::String prefix { "mod_relvel_" };

    if (! parameterID.startsWith (prefix))
        return false;

    const auto rest = parameterID.substring (prefix.length());

    if (rest.startsWith ("env"))
        for (auto* stage : { "delay", "attack", "hold", "sustain", "off" })
            if (rest.endsWith (stage))
                return true;

    // Operator envelopes: e.g. "mod_relvel_op3envattack" gives true, "mod_relvel_op3envdecay"
    // false.
    if (rest.startsWith ("op"))
        return rest.endsWith ("envattack") || rest.endsWith ("envsuson");

    return false;
}

//==============================================================================
ModulationBoardModel::ModulationBoardModel (juce::AudioProcessorValueTreeState& tree)
    : parameters (tree)
{
    // Rows and entries follow getModSources and getModDestinations in full, whatever the page; the
    // tree's getParameter yields null for a pair with no depth.
    for (const auto& source : getModSources())
    {
        auto& row = table.emplace_back();

        for (const auto& destination : getModDestinations())
            row.push_back (parameters.getParameter ("mod_" + source.id + "_" + destination.id));
    }

    setPage (0);
}

void ModulationBoardModel::setPage (int page)
{
    // Cleared first, so a page that no destination names leaves zero columns.
    columns.clear();
    const auto& destinations = getModDestinations();

    for (int d = 0; d < (int) destinations.size(); ++d)
        if (destinations[(size_t) d].page == page)
            columns.push_back (d);
}

int ModulationBoardModel::currentAlgorithm() const
{
    // The float is truncated, then clamped so it can always index getAlgorithms.
    const auto value = (int) parameters.getRawParameterValue ("algorithm")->load();
    return juce::jlimit (0, (int) getAlgorithms().size() - 1, value);
}

int ModulationBoardModel::envelopeMode (int n) const
{
    // n 0 to 3 read "env1mode" to "env4mode"; n 4 to 10 read "op1envMode" to "op7envMode", e.g. n
    // = 6 reads "op3envMode".
    if (n < 4)
        return (int) plainValue (parameters, "env", n + 1, "mode");

    return (int) plainValue (parameters, "op", n - 3, "envMode");
}

const ModDestination& ModulationBoardModel::destinationOf (int column) const
{
    return getModDestinations()[(size_t) columns[(size_t) column]];
}

bool ModulationBoardModel::stageUnused (const ModDestination& d) const
{
    const auto mode = envelopeMode (d.index);
    // E.g. mode 0 (AD) has stages 2 | 8 = 10; sustain is stage 4, 10 & 16 = 0, so it is unused.
    return ! isModeKnown (mode) || (modEnvelopeModes[mode].stages & (1 << d.stage)) == 0;
}

//==============================================================================
int ModulationBoardModel::getNumRows() const
{
    return (int) getModSources().size();
}

int ModulationBoardModel::getNumColumns() const
{
    return (int) columns.size();
}

juce::String ModulationBoardModel::getRowName (int row) const
{
    return getModSources()[(size_t) row].name;
}

juce::Colour ModulationBoardModel::getRowColour (int row) const
{
    const auto& p = ui::palette();

    switch (getModSources()[(size_t) row].kind)
    {
        case ModSource::globalLfo:      return p.lfoColour;
        case ModSource::modEnvelope:    return p.envelopeColour;
        case ModSource::follower:       return p.followerColour;
        case ModSource::velocity:
        case ModSource::aftertouch:
        case ModSource::slide:
        case ModSource::joystick:
        case ModSource::macro:
        case ModSource::releaseVelocity: return p.performColour;
        default:                         return p.textColour;
    }
}

int ModulationBoardModel::getRowSection (int row) const
{
    // Macros share the joystick's section; aftertouch, slide and release velocity share velocity's.
    switch (const auto kind = getModSources()[(size_t) row].kind)
    {
        // The returned value is a ModSource kind used as a section number, so rows of these kinds
        // join the section of the named kind.
        case ModSource::macro:           return ModSource::joystick;
        case ModSource::aftertouch:
        case ModSource::slide:
        case ModSource::releaseVelocity: return ModSource::velocity;
        default:                         return kind;
    }
}

juce::String ModulationBoardModel::getColumnName (int column) const
{
    return destinationOf (column).label;
}

juce::String ModulationBoardModel::getColumnGroup (int column) const
{
    return destinationOf (column).group;
}

juce::String ModulationBoardModel::getColumnTitle (int column) const
{
    return destinationOf (column).name;
}

juce::Colour ModulationBoardModel::getColumnGroupColour (int column) const
{
    const auto& p = ui::palette();
    const auto& d = destinationOf (column);

    if (d.group == "ALL")             return p.textColour.withAlpha ((juce::uint8) 0xbf);
    if (d.group.startsWith ("LFO"))   return p.lfoColour;
    if (d.group.startsWith ("ENV"))   return p.envelopeColour;

    // Only operator destinations with an index from 0 to 6 test the current algorithm's carrier
    // flags; any other index counts as a modulator.
    const auto carrier = d.index >= 0 && d.index < 7 && getAlgorithms()[(size_t) currentAlgorithm()].carrier[d.index] != 0;
    return carrier ? p.carrierColour : p.modulatorColour;
}

juce::RangedAudioParameter* ModulationBoardModel::getParameter (int row, int column) const
{
    // The visible column is first mapped through columns to its index in the full destination
    // table.
    return table[(size_t) row][(size_t) columns[(size_t) column]];
}

bool ModulationBoardModel::isDimmed (int row, int column) const
{
    // Tested before the stage check, in getNote too, so a release-velocity hole always gets its
    // own note.
    if (auto* p = getParameter (row, column); p != nullptr && releaseVelocityCannotAct (p->paramID))
        return true;

    const auto& d = destinationOf (column);
    return d.kind == ModDestination::modEnvStage && stageUnused (d);
}

juce::String ModulationBoardModel::getNote (int row, int column) const
{
    if (auto* p = getParameter (row, column); p != nullptr && releaseVelocityCannotAct (p->paramID))
        return releaseVelocityNote;

    const auto& d = destinationOf (column);

    if (d.kind == ModDestination::modEnvStage && stageUnused (d))
    {
        const auto mode = envelopeMode (d.index);
        // Reached for unknown modes as well, where the mode name is left empty.
        return "not used in " + juce::String (isModeKnown (mode) ? modEnvelopeModes[mode].name : "")
             + " mode; the value is kept";
    }

    if (d.kind == ModDestination::opEnvStage && d.stage >= 2)
    {
        // d.index 0 is operator 1, so its mode is envelope n = 4; any mode above 0 counts as
        // timed.
        const auto timed = envelopeMode (d.index + 4) > 0;

        // Stage 2 is Sus/On; stage 3 and any later stage fall through to Rel/Off.
        if (d.stage == 2)
            return timed ? "currently the On time" : "currently the Sustain level";

        return timed ? "currently the Off time" : "currently the Release time";
    }

    return {};
}

juce::String ModulationBoardModel::getBlankedReason (int, int) const
{
    // Row and column are ignored: every blanked hole gets the same reason.
    return blankedReason;
}

juce::int64 ModulationBoardModel::getAppearanceKey() const
{
    // Mixed radix 7: the algorithm, then the 11 modes in order, each step multiplying by 7. E.g.
    // algorithm 1 with all modes 0 gives 7^11. Keys differ for every combination while each mode
    // is 0 to 6; the largest, about 12 * 7^11, fits in 64 bits.
    juce::int64 key = currentAlgorithm();

    for (int n = 0; n <= 10; ++n)
        key = 7 * key + envelopeMode (n);

    return key;
}
