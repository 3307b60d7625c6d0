#pragma once

#include <nesk_family/nesk_family.h>
#include "SavePresetDialog.h"

/**
    The panel's preset commands over the preset store: stepping to the previous
    or next preset (wrapping at both ends), the "Save Preset" dialog with its
    "Replace Preset?" question, and saving the current sound through the store's
    writer, with a warning when the file cannot be written. It also fills the
    preset browser's source with these commands.

    A preset that will not load is told through `showNotice` ("Couldn't load
    “Name”: it is not well-formed XML"; an empty text once a preset loads), and
    the arrows step past it: the next press in the same direction goes on from
    the preset that failed. Any other press steps from the playing preset, or
    from the place where it stood when a rescan found its file gone.

    Dialogs are centred on `owner` and are answered asynchronously: an answer
    that arrives after the commands are gone does nothing. `presetsChanged` runs
    after every load, rescan and save attempt (the panel puts the new name on its
    plate and refreshes an open browser). Message thread only; the store must
    outlive the commands.
*/
class PresetCommands
{
public:
    PresetCommands (dv::presets::Manager& store, juce::Component& owner, std::function<void()> presetsChanged,
                    std::function<void (const juce::String& notice)> showNotice = {});
    ~PresetCommands();

    /** The index `step` places after `current` among `count` presets, wrapping;
        with no current preset (−1) the steps count from the first one. */
    static int steppedIndex (int current, int count, int step);

    /** The index `step` leads to from the place before index `place`, where a
        preset no longer listed stood, wrapping: next lands on `place` itself. */
    static int steppedFromPlace (int place, int count, int step);

    /** The notice for a preset that would not load, as in
        "Couldn't load “Name”: it is not well-formed XML". */
    static juce::String loadFailureNotice (const juce::String& name, const juce::String& problem);

    /** Loads the previous (−1) or next (+1) preset: from the current one, or,
        continuing a run of presses the same way, from the one the last press
        failed to load. */
    void step (int direction);

    /** Loads a preset (a click in the browser); tells the notice when it can't.
        Returns whether it loaded. */
    bool load (int index);

    /** Opens the save dialog: the current name (with " copy" after a factory
        preset's), and a choice of category when the store lists categories. */
    void showSaveDialog();

    /** The dialog last opened; it stays after it is answered, until the next one. */
    SavePresetDialog* getSaveDialog() const noexcept;

    /** Writes the current sound as the user preset `name` in category `category`
        and makes it current; warns "Couldn't Save Preset" when it can't. */
    bool savePreset (const juce::String& name, const juce::String& category);

    /** The browser's source: the store's presets, with loads, rescans, Save and
        Save As... going through these commands. */
    ui::PresetBrowser::Source makeBrowserSource();

    /** What the save dialog says when it can't take a name: nothing for a name
        that leaves a file name. */
    static juce::String nameRefusal (const juce::String& trimmedName);

private:
    /** The arrow press that failed last: the index it tried and its direction,
        valid while the current preset and the number of presets stay what they
        were and nothing else is loaded, saved or listed again. */
    struct FailedStep
    {
        int index = -1, current = -1, count = 0, direction = 0;
    };

    /** Loads a preset and tells what came of it; the caller keeps `failedStep`. */
    bool loadAndTell (int index);
    void runSaveDialog();
    void saveDialogFinished (int result);
    void changed() const;
    void notify (const juce::String& text) const;
    int presetCount() const;

    dv::presets::Manager& store;
    juce::Component& owner;
    std::function<void()> presetsChanged;
    std::function<void (const juce::String&)> showNotice;
    std::unique_ptr<SavePresetDialog> saveDialog;
    FailedStep failedStep;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetCommands)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetCommands)
};
