/*
 * Builds seven operator strips bound to each operator's wavetable, tuning, position, pan, level
 * and sync parameters. update() refreshes the waveform views and swaps the ratio and frequency
 * knobs. It also greys the pan of modulators, runs each level bar as a decaying peak taken from
 * processor.operatorLevels, and renames the "User" menu items when the user-table change count
 * moves. LOAD opens an asynchronous file chooser. Its callback remembers the folder and passes the
 * file to loadFile, which reads the table and records the read's status in
 * processor.userWavetables. loadFile then stores the frames (unless the file refers to a built-in
 * table), sets the wave parameter as a gesture and shows any notice.
 */
#include "OperatorsDrawer.h"
#include "../engine/ModulationTables.h"
#include "../processor/KovraProcessor.h"

namespace
{
    /** The wavetable menu: every built-in table under its section's heading. */
    std::vector<ui::AttachedChoice::Section> waveSections()
    {
        // Each section names a contiguous run of entries in this list.
        const auto names = dv::wavetable::getWavetableNames();
        std::vector<ui::AttachedChoice::Section> sections;

        for (const auto& s : dv::wavetable::getWavetableSections())
        {
            juce::StringArray items;
            // For example, a section with first 4 and count 3 takes names 4, 5 and 6.
            for (int k = s.first; k < s.first + s.count; ++k)
                items.add (names[k]);
            sections.push_back ({ s.name, items });
        }

        return sections;
    }

    /** Below this a falling level bar drops to 0: without it the bar would stop a
        step short of the bottom, where the skewed level range still shows it. */
    constexpr float meterFloor = 0.001f;

    juce::StringArray syncItems (int index)
    {
        // The target is the next operator's one-based number, which is index + 2: strip 0 (OP 1)
        // points to 2.
        const auto next = dv::compat::utf8 (u8"\u2192 ") + juce::String (index + 2);
        return { "No sync", "Hard " + next, "Soft " + next };
    }

    /** The folder every operator's chooser opens in: the music folder until a file is chosen. */
    juce::File& lastFolder()
    {
        // A function-local static shared by every strip and every drawer, so it outlives any one
        // drawer. It stays an empty File until first use.
        static juce::File folder;
        return folder;
    }
}

//==============================================================================
OperatorsDrawer::Strip::Strip (KovraProcessor& processor, int stripIndex)
    : index (stripIndex),
      wave (processor.parameterTree, operatorId (stripIndex, "wave"), waveSections(),
            "Wavetable (morphed by Position). User plays your own table: press LOAD"),
      load ("LOAD"),
      waveform (processor.userWavetables, processor.parameterTree, stripIndex),
      ratioMode (processor.parameterTree, operatorId (stripIndex, "fixed"), juce::StringArray { "Ratio", "Fixed Hz" },
                 "Ratio follows the keyboard (x the note's pitch); Fixed stays at one frequency whatever you play"),
      ratio (processor.parameterTree, operatorId (stripIndex, "ratio"), "Ratio", "Frequency as a multiple of the note's pitch"),
      freq (processor.parameterTree, operatorId (stripIndex, "freq"), "Freq", "Fixed frequency in Hz"),
      fine (processor.parameterTree, operatorId (stripIndex, "fine"), "Fine", "Fine tuning in cents"),
      position (processor.parameterTree, operatorId (stripIndex, "position"), "Position",
                "Where in the wavetable to read (morphs the wave)"),
      pan (processor.parameterTree, operatorId (stripIndex, "pan"), "Pan",
           "Stereo position (only for operators you hear: carriers)"),
      level (*processor.parameterTree.getParameter (operatorId (stripIndex, "level"))),
      waveValue (processor.parameterTree.getRawParameterValue (operatorId (stripIndex, "wave"))),
      fixedValue (processor.parameterTree.getRawParameterValue (operatorId (stripIndex, "fixed")))
{
    // The list alternates each full wavetable name with a shorter form of it.
    wave.getProperties().set (ui::shortNamesProperty,
                              juce::Array<juce::var> { "Divide-Down Mellow", "Div-Dn Mellow", "Divide-Down Bright", "Div-Dn Bright",
                                                       "Drawbar Sweep", "Drawbar Swp", "Tonewheel 888", "Tonewhl 888" });
    load.setTooltip ("Load your own wavetable into this operator (WAV, AIFF or FLAC: a single cycle, or frames of 2048 "
                     "samples). It plays when the menu is on User, and is saved with the session and in user presets.");
    level.setTooltip ("Operator level: drag (Shift = fine), scroll to nudge, double-click to reset. The bar beside it "
                      "shows how loud this operator is right now.");

    // Only strips 0 to 5 get a sync menu. Strip 6 has no operator above it, so sync stays null and
    // the drawer shows noSyncLabel instead.
    if (index < 6)
        sync = std::make_unique<ui::AttachedChoice> (processor.parameterTree, operatorId (index, "sync"), syncItems (index),
                                                     "Oscillator sync to the next operator up");

    showOperatorEnvelope (envelope, processor, index);
}

OperatorsDrawer::Strip::~Strip() = default;

//==============================================================================
OperatorsDrawer::OperatorsDrawer (KovraProcessor& p)
    : DrawerPage (p)
{
    for (int i = 0; i < 7; ++i)
    {
        auto& s = *strips.emplace_back (std::make_unique<Strip> (processor, i));
        // The index is captured by value, and loadWavetable checks its range again.
        s.load.onClick = [this, i] { loadWavetable (i); };

        for (auto* c : std::initializer_list<juce::Component*> { &s.wave, &s.load, &s.waveform, &s.ratioMode, &s.ratio, &s.freq,
                                                                 &s.fine, &s.position, &s.pan, &s.level, &s.envelope })
            addAndMakeVisible (*c);

        if (s.sync != nullptr)
            addAndMakeVisible (*s.sync);
    }

    // A single label, which resized() places in the strip that has no sync menu.
    noSyncLabel.setText (dv::compat::utf8 (u8"\u2014"), juce::dontSendNotification);
    noSyncLabel.setJustificationType (juce::Justification::centred);
    noSyncLabel.setColour (juce::Label::textColourId, ui::palette().slot (5));
    addAndMakeVisible (noSyncLabel);
}

OperatorsDrawer::~OperatorsDrawer()
{
    // The chooser goes first, before the strips; its callback also holds only a SafePointer to the
    // drawer.
    chooser.reset();
    while (! strips.empty())
        strips.pop_back();
}

//==============================================================================
void OperatorsDrawer::update()
{
    const auto algorithm = currentAlgorithm();
    const auto& carriers = getAlgorithms()[(size_t) algorithm].carrier;

    // Returns at once unless the user tables have changed since the last pass.
    nameUserEntries();

    for (auto& strip : strips)
    {
        auto& s = *strip;
        const auto colour = operatorColour (s.index);

        s.waveform.refresh();

        const bool fixed = s.fixedValue->load() > 0.5f;
        s.freq.setVisible (fixed);
        s.ratio.setVisible (! fixed);

        // Pan is greyed for every operator that the algorithm does not mark as a carrier.
        setGreyed (s.pan, carriers[s.index] != 1);

        // The bar rises at once and falls by at most a factor 0.8 a tick. A fall that
        // has all but ended ends at 0, so a silent operator's bar goes down all the way.
        const auto live = processor.operatorLevels[(size_t) s.index].load();
        // For example, a bar at 0.5 with a live level of 0.1 shows 0.4, then 0.32, 0.256 and so
        // on, until 0.8 times the previous value falls below meterFloor and the bar reads 0.
        // Non-finite live values count as 0, and live values are clamped to the 0 to 1 range.
        const auto falling = 0.8f * s.meterLevel;
        const auto meter = juce::jmax (std::isfinite (live) ? juce::jlimit (0.0f, 1.0f, live) : 0.0f,
                                       falling < meterFloor ? 0.0f : falling);
        s.meterLevel = meter;

        // The bar repaints only on a move of more than 0.002, on a colour change, or on reaching
        // 0. The last case catches a final step too small to pass the threshold, such as 0.0009 to
        // 0.
        if (std::abs (meter - s.level.meterValue) > 0.002f || (meter == 0.0f && s.level.meterValue != 0.0f)
             || s.level.colour != colour)
        {
            s.level.meterValue = meter;
            s.level.colour = colour;
            s.level.repaint();
        }

        s.envelope.setCurveColour (colour);
    }

    // Repaints the whole drawer only when the algorithm changes.
    if (algorithm != shownAlgorithm)
    {
        shownAlgorithm = algorithm;
        repaint();
    }
}

void OperatorsDrawer::nameUserEntries()
{
    const auto& tables = processor.userWavetables;
    // shownTablesGeneration starts at -1, so the first pass normally renames the entries.
    const auto generation = tables.changeCount.load();

    if (generation == shownTablesGeneration)
        return;

    shownTablesGeneration = generation;

    for (auto& strip : strips)
    {
        auto& s = *strip;
        const auto* owned = tables.owners[(size_t) s.index].get();
        // With no table in the slot, or a table with an empty name, the item reads just "User".
        const auto text = owned != nullptr && owned->name.isNotEmpty() ? "User: " + owned->name : juce::String ("User");

        // ComboBox item ids start at 1, which is why userItemId is the table index plus one.
        s.wave.changeItemText (userItemId, text);

        const auto w = s.waveValue->load();
        // While the parameter rounds to the user table, the item is reselected without
        // notification, so the box shows it under its new text and does not write the parameter
        // again.
        if (std::isfinite (w) && juce::roundToInt (w) == dv::wavetable::userTableIndex)
            s.wave.setSelectedId (userItemId, juce::dontSendNotification);
    }
}

//==============================================================================
void OperatorsDrawer::paint (juce::Graphics& g)
{
    for (size_t i = 0; i < columns.size(); ++i)
        paintPlatedColumn (g, columns[i], "OP " + juce::String ((int) i + 1), operatorColour ((int) i));
}

void OperatorsDrawer::resized()
{
    // Uses the same seven-column layout as the envelopes drawer.
    columns = columnsAcross (getWidth(), getHeight(), 7, 8);

    for (auto& strip : strips)
    {
        auto& s = *strip;
        auto area = belowHeaderPlate (columns[(size_t) s.index]);
        // The fader takes a 46 px strip down the right side, followed by a 3 px gap.
        s.level.setBounds (area.removeFromRight (46));
        area.removeFromRight (3);

        // The width is measured after the fader is removed and is used for every half split below.
        const auto w = area.getWidth();

        auto row = area.removeFromTop (22);
        s.load.setBounds (row.removeFromRight (36));
        row.removeFromRight (2);
        s.wave.setBounds (row);

        area.removeFromTop (3);
        s.waveform.setBounds (area.removeFromTop (30));

        area.removeFromTop (4);
        row = area.removeFromTop (22);
        // The mode switch gets half the width less 1, clamped to the area: at w = 100 it gets 49
        // px, then a 2 px gap, and the sync menu takes the remaining 49 px. At w = 1 the width
        // clamps to 0.
        s.ratioMode.setBounds (row.removeFromLeft (juce::jlimit (0, w, w / 2 - 1)));
        row.removeFromLeft (2);
        if (s.sync != nullptr)
            s.sync->setBounds (row);
        else
            noSyncLabel.setBounds (row);

        area.removeFromTop (4);
        // The envelope view takes the bottom 34 px; the rest becomes a 2 by 2 grid.
        s.envelope.setBounds (area.removeFromBottom (34));
        area.removeFromBottom (4);

        const auto cw = w / 2, ch = area.getHeight() / 2;
        const auto cell = [&] (int column, int line) { return juce::Rectangle<int> (area.getX() + column * cw, area.getY() + line * ch, cw, ch); };
        s.ratio.setBounds (cell (0, 0));
        // Freq shares ratio's cell; update() shows only one of them.
        s.freq.setBounds (cell (0, 0));
        s.fine.setBounds (cell (1, 0));
        s.position.setBounds (cell (0, 1));
        s.pan.setBounds (cell (1, 1));
    }
}

//==============================================================================
void OperatorsDrawer::loadWavetable (int index)
{
    if (! juce::isPositiveAndBelow (index, (int) strips.size()))
        return;

    auto& folder = lastFolder();
    // On first use the folder is the music folder, and later the parent of the last chosen file.
    if (folder == juce::File())
        folder = juce::File::getSpecialLocation (juce::File::userMusicDirectory);

    // A folder that has gone (or a music folder that never existed) opens the home folder.
    const auto start = folder.isDirectory() ? folder : juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    // zenity's patterns are case-sensitive; the framework's own dialog ignores case.
    chooser = std::make_unique<juce::FileChooser> ("Load a wavetable into operator " + juce::String (index + 1), start,
                                                   "*.wav;*.aif;*.aiff;*.flac;*.WAV;*.AIF;*.AIFF;*.FLAC");

    // The chooser runs asynchronously. The callback holds a SafePointer, so if the drawer is
    // destroyed first, the folder is still remembered but nothing is loaded.
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [drawer = juce::Component::SafePointer<OperatorsDrawer> (this), index] (const juce::FileChooser& fc)
                          {
                              const auto result = fc.getResult();
                              // A cancelled dialog gives an empty path.
                              if (result.getFullPathName().isEmpty())
                                  return;

                              lastFolder() = result.getParentDirectory();

                              if (drawer != nullptr)
                                  drawer->loadFile (index, result);
                          });
}

void OperatorsDrawer::loadFile (int index, const juce::File& file)
{
    if (! juce::isPositiveAndBelow (index, (int) strips.size()))
        return;

    using dv::wavetable::TableRead;
    dv::wavetable::LoadedTables& tables = processor.userWavetables;

    TableRead read;
    // The read is capped at the tables' maxFrames setting and fills read's status, built-in index,
    // info and notice.
    const auto result = dv::wavetable::readTable (file, read, tables.config.maxFrames);

    // These fields are written even when the read fails, so they always describe the latest
    // attempt.
    tables.lastStatus = read.status;
    tables.lastBuiltIn = read.builtInIndex;
    tables.lastInfo = read.info;
    tables.lastNotice = read.notice;

    // On failure, the wave parameter and the stored frames stay as they were.
    if (result.failed())
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Couldn't Load Wavetable",
                                                result.getErrorMessage(), "OK", this);
        return;
    }

    // When the file refers to a built-in table, no frames are stored and the wave switches to that
    // built-in index instead of the user table.
    if (read.status != TableRead::builtInReference)
        tables.set (index, read.frames, true);

    switchWave (index, read.status == TableRead::builtInReference ? read.builtInIndex : dv::wavetable::userTableIndex);

    if (read.notice.isNotEmpty())
    {
        // A report callback, when one is set, takes the notice; otherwise an information box shows
        // it.
        if (auto& report = ui::importReportShown())
            report (read.notice);
        else
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Wavetable loaded", read.notice, "OK", this);
    }

    // Runs at once, so the "User" entry's name and the views catch up without waiting for the next
    // tick.
    update();
}

void OperatorsDrawer::switchWave (int index, int wave)
{
    setAsGesture (operatorId (index, "wave"), (float) wave);
}
